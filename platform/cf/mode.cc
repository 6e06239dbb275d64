/*
 * Keeps a registration's modes as a list without duplicates and tells whether a running mode is
 * covered, by name or through the common set.
 */
#include "platform/cf/mode.h"

#include <algorithm>

namespace cf {

void ModeSet::Add(const ModeList& modes) {
  for (const Mode& mode : modes) {
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end())
      modes_.push_back(mode);
  }
}

void ModeSet::Remove(const ModeList& modes) {
  for (const Mode& mode : modes)
    std::erase(modes_, mode);
}

bool ModeSet::Matches(const Mode& running) const {
  // A set holding only "common" matches a run in "modal" but not one in a custom mode.
  bool common = running == kDefaultMode || running == kModalMode;
  for (const Mode& mode : modes_) {
    if (mode == running || (common && mode == kCommonModes))
      return true;
  }
  return false;
}

}  // namespace cf
