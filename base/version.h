// A dotted version number of unsigned 16-bit components. The handshake builds
// one from the peer's four numbers and compares it with "2.0", from which the
// peer understands the newer message forms.
#ifndef BASE_VERSION_H_
#define BASE_VERSION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace base {

class Version {
 public:
  Version();

  // Caller owns the result. The major number is always kept; of the other
  // three, the first 65535 marks the end of the list.
  static Version* GetVersionFromComponents(unsigned short major,
                                           unsigned short minor,
                                           unsigned short patch,
                                           unsigned short build);
  // Null when |version_str| is not a version.
  static Version* GetVersionFromString(const std::string& version_str);

  // Components 1 to 4; 0 when absent.
  uint16_t major() const { return Component(0); }
  uint16_t minor() const { return Component(1); }
  uint16_t patch() const { return Component(2); }
  uint16_t build() const { return Component(3); }

  bool IsValid() const { return is_valid_; }
  int GetInt() const;
  std::string GetString() const;
  const std::vector<uint16_t>& components() const { return components_; }

  // -1, 0 or 1; missing components count as 0.
  int CompareTo(const Version& other) const;
  // |version_str| must be a valid version; an invalid one compares as 0.
  int CompareToString(const std::string& version_str) const;
  bool Equals(const Version& other) const { return CompareTo(other) == 0; }

 private:
  uint16_t Component(size_t i) const {
    return i < components_.size() ? components_[i] : 0;
  }
  bool InitFromString(const std::string& version_str);

  bool is_valid_ = false;
  std::vector<uint16_t> components_;
};

}  // namespace base

#endif  // BASE_VERSION_H_
