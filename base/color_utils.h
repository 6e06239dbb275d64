// color_utils: the pixel converters between RGB and the luma/chroma layouts
// of the camera ('420v', bi-planar 4:2:0, video range) and the video
// plug-in ('2vuy', 4:2:2: Cb Y0 Cr Y1 per pixel pair), and from the camera's
// layout to the planes a JPEG coder takes. Pure functions, one pass over the
// pixels, no allocation; rows have no gaps between them unless their row
// bytes are given. Any thread.
#ifndef BASE_COLOR_UTILS_H_
#define BASE_COLOR_UTILS_H_

#include <cstddef>

namespace color_utils {

// One pixel's R, G, B to Y, Cb, Cr, each clamped to 15..235.
void __RGB888toYUV444(const unsigned char* rgb,
                      unsigned char* y,
                      unsigned char* cb,
                      unsigned char* cr);

// 4-byte pixels whose first byte is ignored (X/A, R, G, B) to 4:2:2, each
// pixel as __RGB888toYUV444 converts it. Gives width x 2 x height, the
// output size; with a null pointer it converts nothing. Each pair shares the
// average of its two chroma values; the last pixel of an odd width is left
// unwritten.
int ARGBtoYUV422(const char* src, char* dst, int width, int height);

// Bi-planar 4:2:0 to packed R, G, B; one chroma pair serves a 2x2 block.
// Gives width x 3 x height.
int YUV420BiPlanarToRGB(const char* y_plane,
                        const char* cbcr_plane,
                        char* dst,
                        int width,
                        int height);

// The same into 4-byte pixels R, G, B, X (X opaque), for coders that read
// those faster. Gives width x 4 x height.
int YUV420BiPlanarToRGBX(const char* y_plane,
                         const char* cbcr_plane,
                         char* dst,
                         int width,
                         int height);

// Bi-planar 4:2:0 video range to the full-range (JFIF) planes of a 4:2:0
// JPEG: `y` width x height, `cb` and `cr` width / 2 x height / 2, rows
// without gaps. The values are those that converting to R, G, B as above
// and then to JFIF Y'CbCr gives, to within rounding, for colours that R,
// G, B can hold; others keep their chroma instead of having R, G, B
// clipped. Width and height even; source rows `*_row_bytes` apart.
void YUV420BiPlanarToFullRangePlanes(const char* y_plane,
                                     size_t y_row_bytes,
                                     const char* cbcr_plane,
                                     size_t cbcr_row_bytes,
                                     int width,
                                     int height,
                                     unsigned char* y,
                                     unsigned char* cb,
                                     unsigned char* cr);

// 4:2:2 to packed R, G, B, two rows at a time, so the last row of an odd
// height is left unwritten. Gives width x 3 x height.
int YUV422toRGB(const char* src, char* dst, int width, int height);

}  // namespace color_utils

#endif  // BASE_COLOR_UTILS_H_
