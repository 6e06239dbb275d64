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

// A JPEG whose frame header claims more pixels than this for each of its
// bytes is refused before anything is allocated for it: its bytes cannot
// carry such a picture. Camera pictures come to a few dozen pixels a byte
// (a flat 4:2:0 picture with the standard tables to about 64).
inline constexpr size_t kMaxJpegPixelsPerByte = 1024;

// R, G, B, X pixels (kImageAlphaNoneSkipLast), rows width x 4 bytes apart;
// greyscale pictures come out as RGB too. The image keeps no reference to
// `data`. Null, too, when the scan data ends before the picture does.
std::unique_ptr<Image> DecodeJPEG(const void* data, size_t length);

// Decodes a stream of pictures with one decoder handle, into a pixel buffer
// that the caller keeps: a stream of one size allocates nothing and clears
// nothing, since every byte is overwritten. One thread at a time.
class JPEGDecoder {
 public:
  JPEGDecoder();
  ~JPEGDecoder();
  JPEGDecoder(const JPEGDecoder&) = delete;
  JPEGDecoder& operator=(const JPEGDecoder&) = delete;

  // Decodes as DecodeJPEG does into `pixels`, resized to the picture, and
  // gives its layout; none for a stream DecodeJPEG refuses, with `pixels`
  // untouched when its headers are refused and holding anything otherwise.
  std::optional<BitmapLayout> DecodeInto(const void* data,
                                         size_t length,
                                         std::vector<char>* pixels);

 private:
  void* handle_;
};
// A, R, G, B pixels with straight alpha (kImageAlphaFirst), rows width x 4
// bytes apart.
std::unique_ptr<Image> DecodePNG(const void* data, size_t length);

// `quality` from 0 to 1 (scaled to the coder's 1 to 100); alpha is
// dropped. 4:2:0 chroma.
std::optional<std::vector<char>> EncodeJPEG(const Image& image, float quality);

// A 4:2:0 picture as planes: Y width x height, Cb and Cr half the width
// and height rounded up; each plane's rows `row_bytes` apart.
struct YCbCr420Planes {
  size_t width = 0;
  size_t height = 0;
  const unsigned char* y = nullptr;
  const unsigned char* cb = nullptr;
  const unsigned char* cr = nullptr;
  size_t y_row_bytes = 0;
  size_t chroma_row_bytes = 0;
};

// Codes a stream of pictures as EncodeJPEG does with one coder handle and
// one output buffer, kept while the picture size stays. One thread at a
// time.
class JPEGEncoder {
 public:
  JPEGEncoder();
  ~JPEGEncoder();
  JPEGEncoder(const JPEGEncoder&) = delete;
  JPEGEncoder& operator=(const JPEGEncoder&) = delete;

  // Replaces `jpeg`'s bytes with the coded picture; false, with `jpeg` as
  // it was, when coding fails.
  bool Encode(const Image& image, float quality, std::vector<char>* jpeg);

  // The same for a picture that is already full-range (JFIF) Y, Cb and Cr
  // planes with 4:2:0 chroma, which the coder takes as they are.
  bool EncodeYCbCr420(const YCbCr420Planes& planes,
                      float quality,
                      std::vector<char>* jpeg);

 private:
  // Runs `compress` (a libturbojpeg call given the output buffer and its
  // size) for a picture of `width` x `height` and keeps what it coded.
  template <typename Compress>
  bool Code(int width,
            int height,
            std::vector<char>* jpeg,
            const Compress& compress);

  void* handle_;
  std::vector<unsigned char> buffer_;
};
// RGB for opaque layouts, else RGBA with straight alpha.
std::optional<std::vector<char>> EncodePNG(const Image& image);

}  // namespace cg

#endif  // PLATFORM_CG_IMAGE_CODEC_H_
