// The plug-in's view of the host's frame file: opens and maps it, writes the
// picture size and pixel format the plug-in asks for into its header, and
// hands out the picture behind the header, or a grey picture when there is
// no file. Owned by one plug-in instance and used on its caller's thread;
// the host writes the picture concurrently, without a lock.
#ifndef KESTOVAVDIG_SOURCES_HOSTAPPBRIDGE_H_
#define KESTOVAVDIG_SOURCES_HOSTAPPBRIDGE_H_

#include <cstdint>
#include <memory>

#include "KestovaVDig/Sources/SharedMemory.h"

class HostAppBridge {
 public:
  HostAppBridge();
  // Unmaps and closes the file; the header keeps its values.
  ~HostAppBridge();
  HostAppBridge(const HostAppBridge&) = delete;
  HostAppBridge& operator=(const HostAppBridge&) = delete;

  // Creates or opens and maps the frame file; false without it. Either way
  // the grey picture is made.
  bool Open();
  // False without a mapped header.
  bool SetFrameSize(int width, int height);
  bool SetPixelFormat(unsigned format);
  // The 320x240 picture in the file, in place, and true; or the grey picture
  // and false. The data stays valid while the bridge lives.
  bool GetFrame(char** data, long* size);
  // (Re)makes the grey picture.
  void AllocateSplash();
  // Zeroes width and height in the header, then unmaps and closes the file.
  void Close();

 private:
  std::unique_ptr<SharedMemory> shared_memory_;
  char* header_ = nullptr;
  std::unique_ptr<char[]> splash_;
  uint32_t splash_size_ = 0;
};

#endif  // KESTOVAVDIG_SOURCES_HOSTAPPBRIDGE_H_
