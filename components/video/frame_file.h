// Layout of the shared-memory frame file through which the host hands its
// pictures to the video plug-in. Header-only: the host's video driver and the
// plug-in each compile it; nothing is linked between them.
//
// The file is <runtime folder>/com.trevalloc.shmem.KestovaVdig:
//   0   8 bytes  reserved
//   8   int32    picture width the plug-in asks for
//   12  int32    picture height the plug-in asks for
//   16  uint32   pixel format code the plug-in asks for ('2vuy')
//   20  width x height x 2 bytes of '2vuy' (Cb Y0 Cr Y1 per pixel pair, top
//       row first)
// All words little-endian (both sides' native order).
#ifndef COMPONENTS_VIDEO_FRAME_FILE_H_
#define COMPONENTS_VIDEO_FRAME_FILE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace component {

static_assert(std::endian::native == std::endian::little,
              "the frame file's words are read in native order");

inline constexpr char kShmemNamePrefix[] = "com.trevalloc.shmem.";
inline constexpr char kVDigShmemName[] = "KestovaVdig";

inline constexpr size_t kFrameWidthOffset = 8;
inline constexpr size_t kFrameHeightOffset = 12;
inline constexpr size_t kFramePixelFormatOffset = 16;
inline constexpr size_t kFramePictureOffset = 20;

// '2vuy' as a four-character code.
inline constexpr uint32_t kFramePixelFormat2vuy = 0x32767579;

// The plug-in always reads one 320x240 picture.
inline constexpr int kPluginFrameWidth = 320;
inline constexpr int kPluginFrameHeight = 240;
inline constexpr size_t kPluginPictureSize =
    kPluginFrameWidth * kPluginFrameHeight * 2;

// Each side sets the file to its own length when it opens it. Both lengths
// end in the same page, so a mapping of either length never reaches past the
// file's last page whichever side opened last.
inline constexpr size_t kHostFrameFileSize = 320 * 240 * 4 + 8;
inline constexpr size_t kPluginFrameFileSize = 320 * 240 * 4 + 24;
static_assert(kHostFrameFileSize / 4096 == kPluginFrameFileSize / 4096);

// Header words live in memory another process writes at any time; memcpy
// keeps each access a plain, unaligned-safe load or store.
inline uint32_t ReadFrameWord(const void* file, size_t offset) {
  uint32_t value;
  std::memcpy(&value, static_cast<const char*>(file) + offset, sizeof(value));
  return value;
}

inline void WriteFrameWord(void* file, size_t offset, uint32_t value) {
  std::memcpy(static_cast<char*>(file) + offset, &value, sizeof(value));
}

}  // namespace component

#endif  // COMPONENTS_VIDEO_FRAME_FILE_H_
