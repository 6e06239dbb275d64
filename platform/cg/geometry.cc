/*
 * Builds, combines, inverts and applies affine transforms, treating a point as a row vector to the
 * left of the matrix, so in a product the transform applied first stands on the left.
 */
#include "platform/cg/geometry.h"

#include <cmath>

namespace cg {

AffineTransform MakeTranslation(float tx, float ty) {
  return {1, 0, 0, 1, tx, ty};
}

AffineTransform MakeScale(float sx, float sy) {
  return {sx, 0, 0, sy, 0, 0};
}

AffineTransform MakeRotation(float angle) {
  const float cos = std::cos(angle);
  const float sin = std::sin(angle);
  return {cos, sin, -sin, cos, 0, 0};
}

// Order matters: moving by (10, 0) and then scaling by 2 gives tx = 10 * 2 = 20, while scaling
// first leaves tx = 10.
AffineTransform Concat(const AffineTransform& t1, const AffineTransform& t2) {
  return {
      t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
      t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
      t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

bool Invert(const AffineTransform& t, AffineTransform* inverse) {
  const float det = t.a * t.d - t.b * t.c;
  // NaN compares unequal to 0, so it takes the finiteness test to refuse it.
  if (det == 0 || !std::isfinite(det))
    return false;
  const float a = t.d / det;
  const float b = -t.b / det;
  const float c = -t.c / det;
  const float d = t.a / det;
  *inverse = {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
  return true;
}

Point ApplyToPoint(const Point& p, const AffineTransform& t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

}  // namespace cg
