/*
 * Keeps a pointer to the mapped frame file in header_, and that pointer doubles as the state: Open
 * sets it once the memory has been both created and mapped, and the setters and GetFrame test it
 * before they touch the mapping. Without it, GetFrame falls back on the grey buffer in splash_,
 * and its false return tells the caller which of the two pictures it got.
 */
#include "KestovaVDig/Sources/HostAppBridge.h"

#include <errno.h>

#include <cstring>
#include <new>

#include "KestovaVDig/Sources/logging.h"
#include "components/video/frame_file.h"

HostAppBridge::HostAppBridge() = default;

HostAppBridge::~HostAppBridge() = default;

bool HostAppBridge::Open() {
  shared_memory_ = std::make_unique<SharedMemory>();
  bool opened = shared_memory_->Create(component::kVDigShmemName, false, true,
                                       component::kPluginFrameFileSize);
  if (opened) {
    LogInfo("Success to create shmem object");
    opened = shared_memory_->Map(component::kPluginFrameFileSize);
  }
  if (opened) {
    LogInfo("Success to map memory");
    header_ = static_cast<char*>(shared_memory_->memory());
  } else {
    LogWarning("Couldn't open shared memory object %d", errno);
  }
  AllocateSplash();
  return opened;
}

bool HostAppBridge::SetFrameSize(int width, int height) {
  if (!header_) {
    return false;
  }
  component::WriteFrameWord(header_, component::kFrameWidthOffset, width);
  component::WriteFrameWord(header_, component::kFrameHeightOffset, height);
  return true;
}

bool HostAppBridge::SetPixelFormat(unsigned format) {
  if (!header_) {
    return false;
  }
  component::WriteFrameWord(header_, component::kFramePixelFormatOffset,
                            format);
  return true;
}

bool HostAppBridge::GetFrame(char** data, long* size) {
  if (header_) {
    *data = header_ + component::kFramePictureOffset;
    *size = component::kPluginPictureSize;
    return true;
  }
  // Asked before Open: serve grey rather than nothing.
  if (!splash_) {
    AllocateSplash();
  }
  *data = splash_.get();
  *size = splash_size_;
  return false;
}

void HostAppBridge::AllocateSplash() {
  splash_.reset(new (std::nothrow) char[component::kPluginPictureSize]);
  // A failed allocation leaves a null picture of size 0, so the fill is skipped; GetFrame tries
  // again on its next call.
  splash_size_ = splash_ ? component::kPluginPictureSize : 0;
  if (splash_) {
    std::memset(splash_.get(), 0x80, splash_size_);
  }
}

void HostAppBridge::Close() {
  if (header_) {
    // Has to come before the unmapping, since it writes through header_.
    SetFrameSize(0, 0);
  }
  if (shared_memory_) {
    shared_memory_->Close();
  }
  header_ = nullptr;
}
