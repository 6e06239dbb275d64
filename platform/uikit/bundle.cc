/*
 * Holds the program's information values and its resource folder in two process-wide objects and
 * reads resource files on request. Until the setters have run, the lookups give empty results.
 * BundleResourcePath turns a name into a checked path, and the image and text readers both go
 * through it, so they share its rules. Nothing read is cached.
 */
#include "platform/uikit/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace uikit {
namespace {

std::map<std::string, std::string>& Info() {
  static auto* info = new std::map<std::string, std::string>;
  return *info;
}

std::string& ResourceDirectory() {
  static auto* directory = new std::string;
  return *directory;
}

// PNG stores numbers high byte first: 00 00 01 40 gives 320. The first byte is widened before its
// shift because 24 places could reach the sign bit of an int.
uint32_t BigEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 |
         bytes[2] << 8 | bytes[3];
}

}  // namespace

void SetBundleInfo(std::map<std::string, std::string> info) {
  Info() = std::move(info);
}

std::string BundleInfoValue(const std::string& key) {
  const auto found = Info().find(key);
  return found == Info().end() ? std::string() : found->second;
}

void SetBundleResourceDirectory(std::string directory) {
  ResourceDirectory() = std::move(directory);
}

std::string BundleResourcePath(const std::string& name) {
  // With slashes refused, only direct entries of the folder can match.
  if (ResourceDirectory().empty() || name.empty() ||
      name.find('/') != std::string::npos)
    return {};
  std::string path = ResourceDirectory() + "/" + name;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  return path;
}

cg::Size BundleImageSize(const std::string& name) {
  const std::string path = BundleResourcePath(name);
  if (path.empty())
    return {};
  // The signature, then the IHDR chunk's length and type, then the width
  // and height.
  static constexpr unsigned char kSignature[] = {0x89, 'P',  'N',  'G',
                                                 '\r', '\n', 0x1a, '\n'};
  // Signature 8, length 4, type 4, width 4 and height 4 make 24 bytes; a shorter file fails the
  // read.
  unsigned char head[24];
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(head), sizeof(head)) ||
      !std::equal(std::begin(kSignature), std::end(kSignature), head) ||
      !std::equal(head + 12, head + 16, "IHDR"))
    return {};
  return {static_cast<float>(BigEndian32(head + 16)),
          static_cast<float>(BigEndian32(head + 20))};
}

std::string BundleResourceText(const std::string& name) {
  const std::string path = BundleResourcePath(name);
  if (path.empty())
    return {};
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace uikit
