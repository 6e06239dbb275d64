// quartz_utils: every picture path's way to the platform's 2-D graphics and
// image coding. Makes images from raw pixel buffers in the system's pixel
// formats, draws them resized, turned or mirrored into new bitmaps, copies
// their pixels out, and codes them to and from JPEG and PNG. Each function
// that returns an image, context or data block makes a new one for the
// caller; none keeps or frees the image it is given, and a null image gives
// a null or false result. Any thread, one image or context per thread.
//
// Pixel formats (four-character codes) and their bytes in memory:
//   'ARGB' A R G B    'PRGB' A R G B, premultiplied    'XRGB' X R G B
//   'RGBX' R G B X    'BGRA' B G R A, premultiplied    24     R G B
#ifndef BASE_QUARTZ_UTILS_H_
#define BASE_QUARTZ_UTILS_H_

#include <memory>
#include <optional>
#include <vector>

#include "base/basictypes.h"
#include "platform/cg/bitmap_context.h"
#include "platform/cg/geometry.h"
#include "platform/cg/image.h"

namespace quartz_utils {

// The platform layout of a format of the table above; false for any other.
bool LayoutForFormat(uint32 format,
                     size_t* bits_per_pixel,
                     uint32* bitmap_info);

// A copy of `length` bytes as an image; `bytes_per_row` 0 means rows without
// gaps. Null for a format outside the table, or bytes that do not hold the
// picture.
std::unique_ptr<cg::Image> ImageCreateFromBytes(cg::Size size,
                                                uint32 format,
                                                unsigned long bytes_per_row,
                                                const char* data,
                                                int length);
std::unique_ptr<cg::Image> ImageCreateFromBytes(int width,
                                                int height,
                                                uint32 format,
                                                unsigned long bytes_per_row,
                                                const char* data,
                                                int length);
std::unique_ptr<cg::Image> ImageCreateFromBytesARGB(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length);
std::unique_ptr<cg::Image> ImageCreateFromBytesPRGB(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length);
std::unique_ptr<cg::Image> ImageCreateFromBytesXRGB(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length);
std::unique_ptr<cg::Image> ImageCreateFromBytesRGBX(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length);
std::unique_ptr<cg::Image> ImageCreateFromBytesBGRA(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length);
std::unique_ptr<cg::Image> ImageCreateFromBytesRGB(cg::Size size,
                                                   unsigned long bytes_per_row,
                                                   const char* data,
                                                   int length);

// Bitmaps of 'PRGB' and of 'XRGB' pixels, rows width x 4 bytes apart.
std::unique_ptr<cg::BitmapContext> CreateBitmapContextARGB(int width,
                                                           int height);
std::unique_ptr<cg::BitmapContext> CreateBitmapContextXRGB(int width,
                                                           int height);

// Copies the image's bytes into `buffer` and stores their count in *size.
// When *size is smaller than that count, stores the count and gives false:
// ask with a null buffer and size 0 to learn it.
bool GetImageBytes(const cg::Image* image, char* buffer, int* size);

// Decoded pictures; null for empty, corrupt or oversized input.
std::unique_ptr<cg::Image> ImageFromBufferJPEG(const char* bytes, int length);
std::unique_ptr<cg::Image> ImageFromBufferPNG(const char* bytes, int length);

// `quality` from 0 to 1.
std::optional<std::vector<char>> JPEGRepresentation(const cg::Image* image,
                                                    float quality);
std::optional<std::vector<char>> PNGRepresentation(const cg::Image* image);

// The whole image stretched over a 'PRGB' bitmap of `size`.
std::unique_ptr<cg::Image> ResizeImage(const cg::Image* image, cg::Size size);
// Scaled to cover `size`, centred and cropped.
std::unique_ptr<cg::Image> ResizeImageAspectFill(const cg::Image* image,
                                                 cg::Size size);
// Scaled to fit inside `size`, at the origin (the bottom left); the rest
// stays transparent black.
std::unique_ptr<cg::Image> ResizeImageAspectFit(const cg::Image* image,
                                                cg::Size size);
// Turned by `degrees` counterclockwise about the far corner into an 'XRGB'
// bitmap of the same size; only a half turn keeps the whole picture.
std::unique_ptr<cg::Image> RotateImage(const cg::Image* image, float degrees);
std::unique_ptr<cg::Image> MirrorImage(const cg::Image* image);
std::unique_ptr<cg::Image> MirrorImageVert(const cg::Image* image);

// Writes INFO lines naming the parts of a bitmap-info word.
void PrintBitmapInfo(unsigned bitmap_info);

}  // namespace quartz_utils

#endif  // BASE_QUARTZ_UTILS_H_
