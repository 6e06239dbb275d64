// Byte counts and transfer speeds as short display text ("1.5 kB",
// "2.0 MB/s"). Reentrant.
#ifndef BASE_FORMAT_BYTES_H_
#define BASE_FORMAT_BYTES_H_

#include "base/basictypes.h"
#include "base/string16.h"

enum DataUnits {
  DATA_UNITS_BYTE = 0,
  DATA_UNITS_KIBIBYTE,
  DATA_UNITS_MEBIBYTE,
  DATA_UNITS_GIBIBYTE,
};

// The unit to show |bytes| in; 0 for a negative count.
DataUnits GetByteDisplayUnits(int64 bytes);

// |bytes| in |units|, with one decimal below 100 of a unit above bytes, then
// " " and the unit name when |show_units|. Empty for a negative count.
string16 FormatBytes(int64 bytes, DataUnits units, bool show_units);
// The same with "/s" unit names.
string16 FormatSpeed(int64 bytes, DataUnits units, bool show_units);

#endif  // BASE_FORMAT_BYTES_H_
