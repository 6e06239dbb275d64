/*
 * Turns a byte count into display text. A caller usually picks a unit with GetByteDisplayUnits and
 * passes it to FormatBytes or FormatSpeed, which share one formatter and differ only in their
 * table of unit names.
 */
#include "base/format_bytes.h"

#include <string>

#include "base/stringprintf.h"
#include "base/utf_string_conversions.h"

namespace {

// Indexed by DataUnits.
const char* const kByteStrings[] = {"B", "kB", "MB", "GB"};
// Must keep the order of kByteStrings, as the formatter indexes either table with the same value.
const char* const kSpeedStrings[] = {"B/s", "kB/s", "MB/s", "GB/s"};

string16 FormatBytesInternal(int64 bytes,
                             DataUnits units,
                             bool show_units,
                             const char* const* unit_names) {
  if (bytes < 0)
    return string16();

  double amount = static_cast<double>(bytes);
  // The enum value is also the number of divisions by 1024: 1536 bytes in kilobytes takes one step
  // and gives 1.5.
  for (int step = 0; step < units; ++step)
    amount *= 1.0 / 1024.0;

  char buffer[64];
  if (bytes == 0 || units == DATA_UNITS_BYTE || !(amount < 100))
    base::snprintf(buffer, sizeof(buffer), "%.0lf", amount);
  else
    base::snprintf(buffer, sizeof(buffer), "%.1lf", amount);

  std::string text = buffer;
  if (show_units) {
    text += ' ';
    text += unit_names[units];
  }
  return ASCIIToUTF16(text);
}

}  // namespace

// Limits are tested from the largest down. They are 3 * 1024, 2 * 1024^2 and 1024^3, so 2048 bytes
// still show as bytes.
DataUnits GetByteDisplayUnits(int64 bytes) {
  if (bytes >= 1073741824)
    return DATA_UNITS_GIBIBYTE;
  if (bytes >= 2097152)
    return DATA_UNITS_MEBIBYTE;
  if (bytes >= 3072)
    return DATA_UNITS_KIBIBYTE;
  return DATA_UNITS_BYTE;
}

string16 FormatBytes(int64 bytes, DataUnits units, bool show_units) {
  return FormatBytesInternal(bytes, units, show_units, kByteStrings);
}

string16 FormatSpeed(int64 bytes, DataUnits units, bool show_units) {
  return FormatBytesInternal(bytes, units, show_units, kSpeedStrings);
}
