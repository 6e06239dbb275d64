// JPEG and PNG coding of images. Decoders take untrusted bytes: they check
// lengths, refuse pictures above kMaxImageSide on a side and give null on
// a corrupt stream; nothing here ends the process.
#ifndef PLATFORM_CG_IMAGE_CODEC_H_
#define PLATFORM_CG_IMAGE_CODEC_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cg/image.h"

namespace cg {

// R, G, B, X pixels (kImageAlphaNoneSkipLast), rows width x 4 bytes apart;
// greyscale pictures come out as RGB too. The image keeps no reference to
// `data`.
std::unique_ptr<Image> DecodeJPEG(const void* data, size_t length);
// A, R, G, B pixels with straight alpha (kImageAlphaFirst), rows width x 4
// bytes apart.
std::unique_ptr<Image> DecodePNG(const void* data, size_t length);

// `quality` from 0 to 1 (scaled to the coder's 1 to 100); alpha is
// dropped. 4:2:0 chroma.
std::optional<std::vector<char>> EncodeJPEG(const Image& image, float quality);
// RGB for opaque layouts, else RGBA with straight alpha.
std::optional<std::vector<char>> EncodePNG(const Image& image);

}  // namespace cg

#endif  // PLATFORM_CG_IMAGE_CODEC_H_
