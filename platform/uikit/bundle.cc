#include "platform/uikit/bundle.h"

#include <utility>

namespace uikit {
namespace {

std::map<std::string, std::string>& Info() {
  static auto* info = new std::map<std::string, std::string>;
  return *info;
}

}  // namespace

void SetBundleInfo(std::map<std::string, std::string> info) {
  Info() = std::move(info);
}

std::string BundleInfoValue(const std::string& key) {
  const auto found = Info().find(key);
  return found == Info().end() ? std::string() : found->second;
}

}  // namespace uikit
