// Points, sizes, rectangles and affine transforms of the drawing layer. User
// space is y-up with its origin at the bottom left of a bitmap, as the
// picture code expects of the platform.
#ifndef PLATFORM_CG_GEOMETRY_H_
#define PLATFORM_CG_GEOMETRY_H_

namespace cg {

struct Point {
  float x = 0;
  float y = 0;
};

struct Size {
  float width = 0;
  float height = 0;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Maps (x, y) to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;
};

AffineTransform MakeTranslation(float tx, float ty);
AffineTransform MakeScale(float sx, float sy);
// Counterclockwise in y-up space by `angle` radians.
AffineTransform MakeRotation(float angle);

// The transform that applies `first`, then `second`.
AffineTransform Concat(const AffineTransform& first,
                       const AffineTransform& second);
// False (and `inverse` unchanged) for a singular transform.
bool Invert(const AffineTransform& transform, AffineTransform* inverse);

Point ApplyToPoint(const Point& point, const AffineTransform& transform);

}  // namespace cg

#endif  // PLATFORM_CG_GEOMETRY_H_
