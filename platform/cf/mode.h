// Run-loop modes. A run of a loop serves only what is registered in the mode
// it runs in; a registration in kCommonModes is in every mode of the common
// set, kDefaultMode and kModalMode, so a modal run (a dialog's nested run)
// keeps serving it while default-only registrations wait.
#ifndef PLATFORM_CF_MODE_H_
#define PLATFORM_CF_MODE_H_

#include <string>
#include <vector>

namespace cf {

using Mode = std::string;
using ModeList = std::vector<Mode>;

inline constexpr char kDefaultMode[] = "default";
inline constexpr char kModalMode[] = "modal";
// Only for registrations; a loop never runs in it.
inline constexpr char kCommonModes[] = "common";

// The modes that one registration is in. Adding a mode twice is harmless.
class ModeSet {
 public:
  void Add(const ModeList& modes);
  void Remove(const ModeList& modes);
  bool empty() const { return modes_.empty(); }
  bool Matches(const Mode& running) const;

 private:
  std::vector<Mode> modes_;
};

}  // namespace cf

#endif  // PLATFORM_CF_MODE_H_
