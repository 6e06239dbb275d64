// 16.16 fixed-point arithmetic. Results that do not fit saturate at the
// largest or smallest Fixed.
#ifndef PLATFORM_TOOLBOX_FIXED_POINT_H_
#define PLATFORM_TOOLBOX_FIXED_POINT_H_

#include "platform/toolbox/types.h"

namespace toolbox {

inline constexpr Fixed kFixedOne = 0x10000;

// a / b, rounded to the nearest; division by zero saturates by a's sign.
// With a whole number as a, FixDiv(a, rate) is a / rate as a whole number.
Fixed FixDiv(Fixed a, Fixed b);
double Fix2X(Fixed value);
Fixed X2Fix(double value);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_FIXED_POINT_H_
