// Writes a '2vuy' picture (Cb Y0 Cr Y1 per pixel pair) as a file a viewer
// opens: binary PPM or PNG, 8-bit RGB.
#ifndef TOOLS_CAPTURE_PICTURE_FILE_H_
#define TOOLS_CAPTURE_PICTURE_FILE_H_

#include <string>

enum class PictureFormat { kPpm, kPng };

// width and height must be even; false with the reason in error.
bool WritePictureFile(const char* picture,
                      int width,
                      int height,
                      PictureFormat format,
                      const std::string& path,
                      std::string* error);

#endif  // TOOLS_CAPTURE_PICTURE_FILE_H_
