/*
 * Linux cameras through V4L2. The constructor probes the video nodes and lists those that can
 * stream; Open agrees a size and pixel format with the driver and gives the file descriptor to a
 * V4L2Stream. That stream maps the driver's buffers and runs a thread that waits for a filled
 * buffer, copies it into a PixelBuffer, calls on_frame and queues the buffer again. Both callbacks
 * run on that thread. An error in its loop ends the thread after one on_error call, and the
 * destructor stops the thread before it unmaps and closes.
 */
#include "platform/avcapture/v4l2_camera.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/platform_thread.h"

namespace avcapture {

namespace {

constexpr int kMaxNodes = 64;
// A request only: the driver may grant another number, and Start maps as many as it reports.
constexpr unsigned kBufferCount = 4;

// Repeats a call that a signal interrupted, so callers never have to handle EINTR.
int Ioctl(int fd, unsigned long request, void* arg) {
  int result;
  do {
    result = ioctl(fd, request, arg);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Reads errno, so call it right after the failed call, before anything else can change it.
Error SystemError(const std::string& what) {
  return {"NSPOSIXErrorDomain", errno, what + ": " + std::strerror(errno)};
}

// A name may fill its field and leave no terminator, so the search for the end is bounded by size.
std::string Text(const __u8* bytes, size_t size) {
  const char* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, strnlen(text, size));
}

// Copies one driver frame into a new pixel buffer; null when the driver
// gave fewer bytes than the format needs.
std::shared_ptr<const PixelBuffer> Convert(const v4l2_pix_format& pix,
                                           uint32_t pixel_format,
                                           const uint8_t* data,
                                           size_t used) {
  std::shared_ptr<PixelBuffer> buffer =
      PixelBuffer::Create(pixel_format, pix.width, pix.height);
  const size_t stride = pix.bytesperline;
  if (!buffer) {
    return nullptr;
  }
  if (pixel_format == kPixelFormat420YpCbCr8BiPlanarVideoRange) {
    // A full Y plane and a CbCr plane of half the height: at stride 640 and height 480 that is
    // 460800 bytes. Sizes use the driver's stride, which may exceed the width.
    if (used < stride * pix.height * 3 / 2)
      return nullptr;
    for (size_t plane = 0; plane < 2; ++plane) {
      // The CbCr plane follows the whole Y plane. Its rows are also width bytes long, as each two
      // pixels share one Cb and one Cr byte.
      const uint8_t* in = data + plane * stride * pix.height;
      for (int row = 0; row < buffer->plane_height(plane); ++row) {
        std::memcpy(buffer->plane_address(plane) +
                        row * buffer->plane_bytes_per_row(plane),
                    in + row * stride, pix.width);
      }
    }
    return buffer;
  }
  if (used < stride * pix.height)
    return nullptr;
  // Y0 Cb Y1 Cr pairs become Cb Y0 Cr Y1.
  for (size_t row = 0; row < pix.height; ++row) {
    const uint8_t* in = data + row * stride;
    uint8_t* out =
        buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
    // Swapping the two bytes of each pair is enough: 10 20 30 40 becomes 20 10 40 30.
    for (size_t i = 0; i + 1 < pix.width * 2; i += 2) {
      out[i] = in[i + 1];
      out[i + 1] = in[i];
    }
  }
  return buffer;
}

class V4L2Stream : public CameraStream {
 public:
  // Takes ownership of fd: the destructor closes it, also when Start has failed.
  V4L2Stream(int fd,
             const v4l2_pix_format& pix,
             uint32_t pixel_format,
             FrameCallback on_frame,
             StreamErrorCallback on_error)
      : fd_(fd),
        pix_(pix),
        pixel_format_(pixel_format),
        on_frame_(std::move(on_frame)),
        on_error_(std::move(on_error)),
        stop_fd_(eventfd(0, EFD_CLOEXEC)) {}

  // Must not run on the camera thread, for instance from a callback, since it joins that thread.
  // After a failed Start there is no thread to join, and the rest releases what Start had set up.
  ~V4L2Stream() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      (void)!write(stop_fd_, &one, sizeof(one));
      // Run reads the mapped buffers, so it must have ended before they are unmapped.
      thread_.join();
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const Mapping& mapping : mappings_)
      munmap(mapping.address, mapping.length);
    close(stop_fd_);
    close(fd_);
  }

  // Maps the driver's buffers and starts streaming.
  bool Start(Error* error) {
    if (stop_fd_ < 0) {
      *error = SystemError("eventfd");
      return false;
    }
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
      *error = SystemError("VIDIOC_REQBUFS");
      return false;
    }
    for (unsigned i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) {
        *error = SystemError("VIDIOC_QUERYBUF");
        return false;
      }
      void* address = mmap(nullptr, buffer.length, PROT_READ, MAP_SHARED, fd_,
                           buffer.m.offset);
      if (address == MAP_FAILED) {
        *error = SystemError("mmap");
        return false;
      }
      // Recorded before the buffer is queued, so that the destructor unmaps it if a later step
      // fails.
      mappings_.push_back({address, buffer.length});
      if (Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
        *error = SystemError("VIDIOC_QBUF");
        return false;
      }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
      *error = SystemError("VIDIOC_STREAMON");
      return false;
    }
    // Started last: from here on mappings_ no longer changes, so the thread can read it without a
    // lock.
    thread_ = std::thread(&V4L2Stream::Run, this);
    return true;
  }

  // The size the driver settled on, which may differ from the preset's.
  FormatDescription format() const override {
    return {
        {static_cast<int32_t>(pix_.width), static_cast<int32_t>(pix_.height)},
        pixel_format_};
  }

 private:
  struct Mapping {
    void* address;
    size_t length;
  };

  void Run() {
    PlatformThread::SetName("V4L2Camera");
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
      // There is no timeout, so the wait ends with a camera event or a write to stop_fd_. Nothing
      // reads stop_fd_, so once written it stays readable and the stop is seen even if it came
      // during a callback.
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        on_error_(SystemError("poll"));
        return;
      }
      if (fds[1].revents)
        return;
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (Ioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        // The descriptor is non-blocking, so when no buffer is ready the thread goes back to poll,
        // where it also notices a stop.
        if (errno == EAGAIN)
          continue;
        on_error_(SystemError("VIDIOC_DQBUF"));
        return;
      }
      if (buffer.index < mappings_.size()) {
        const Mapping& mapping = mappings_[buffer.index];
        // The smaller of the two sizes keeps Convert from counting on bytes beyond the mapping. A
        // null frame is dropped, but its buffer is still queued again below.
        auto frame = Convert(
            pix_, pixel_format_, static_cast<const uint8_t*>(mapping.address),
            std::min<size_t>(buffer.bytesused, mapping.length));
        if (frame)
          on_frame_(std::move(frame));
      }
      // The frame is a copy, so the driver may refill this buffer while readers still hold the
      // picture. A buffer that was not queued again would be lost to the stream.
      if (Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
        on_error_(SystemError("VIDIOC_QBUF"));
        return;
      }
    }
  }

  const int fd_;
  const v4l2_pix_format pix_;
  const uint32_t pixel_format_;
  const FrameCallback on_frame_;
  const StreamErrorCallback on_error_;
  const int stop_fd_;
  std::vector<Mapping> mappings_;
  std::thread thread_;
};

// Asks for `fourcc` at the preset's size; true when the driver agreed on
// the pixel format (it may change the size) and both sides are even.
bool SetFormat(int fd, __u32 fourcc, Dimensions size, v4l2_pix_format* pix) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = size.width;
  format.fmt.pix.height = size.height;
  format.fmt.pix.pixelformat = fourcc;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  // Success alone is not enough, as the driver may change the request and still return 0. The
  // stride must also hold a full row, 1280 bytes for 640 pixels of YUYV, because Convert reads
  // that many from each row. *pix is set only on success.
  if (Ioctl(fd, VIDIOC_S_FMT, &format) < 0 ||
      format.fmt.pix.pixelformat != fourcc || format.fmt.pix.width % 2 ||
      format.fmt.pix.height % 2 ||
      format.fmt.pix.bytesperline <
          format.fmt.pix.width * (fourcc == V4L2_PIX_FMT_YUYV ? 2 : 1))
    return false;
  *pix = format.fmt.pix;
  return true;
}

}  // namespace

V4L2CameraBackend::V4L2CameraBackend() {
  for (int node = 0; node < kMaxNodes; ++node) {
    const std::string path = "/dev/video" + std::to_string(node);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Node numbers can have gaps, so a node that does not open is skipped and the search goes on.
    if (fd < 0)
      continue;
    v4l2_capability capability{};
    // The device_caps field describes this node and not the whole device, which may have other
    // nodes that capture no video.
    const bool capture = Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0 &&
                         (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) &&
                         (capability.device_caps & V4L2_CAP_STREAMING);
    close(fd);
    if (!capture)
      continue;
    // The path doubles as the unique id. The presets are not asked of the driver: each camera
    // lists the same five, and the real size is settled in SetFormat.
    cameras_.push_back(
        {path,
         Text(capability.card, sizeof(capability.card)),
         Text(capability.driver, sizeof(capability.driver)),
         DevicePosition::kUnspecified,
         false,
         {kSessionPresetLow, kSessionPresetMedium, kSessionPresetHigh,
          kSessionPreset640x480, kSessionPreset1280x720}});
  }
}

std::unique_ptr<CameraStream> V4L2CameraBackend::Open(
    const std::string& unique_id,
    const std::string& preset,
    FrameCallback on_frame,
    StreamErrorCallback on_error,
    Error* error) {
  Dimensions size;
  // The id is used as a path below, so one that is not in cameras_ is refused before anything is
  // opened.
  const bool known = std::any_of(
      cameras_.begin(), cameras_.end(),
      [&](const CameraDescription& c) { return c.unique_id == unique_id; });
  if (!known || !PresetDimensions(preset, &size)) {
    *error = {kErrorDomain, -11814,
              "No camera " + unique_id + " for " + preset};
    return nullptr;
  }
  const int fd = open(unique_id.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = SystemError("open " + unique_id);
    return nullptr;
  }
  v4l2_pix_format pix{};
  uint32_t pixel_format;
  // NV12 keeps its layout in Convert, while YUYV has its bytes swapped into '2vuy'. When NV12 is
  // refused, the same descriptor serves for the second try.
  if (SetFormat(fd, V4L2_PIX_FMT_NV12, size, &pix)) {
    pixel_format = kPixelFormat420YpCbCr8BiPlanarVideoRange;
  } else if (SetFormat(fd, V4L2_PIX_FMT_YUYV, size, &pix)) {
    pixel_format = kPixelFormat422YpCbCr8;
  } else {
    close(fd);
    *error = {kErrorDomain, -11800, unique_id + " gives neither NV12 nor YUYV"};
    return nullptr;
  }
  auto stream = std::make_unique<V4L2Stream>(
      fd, pix, pixel_format, std::move(on_frame), std::move(on_error));
  // Start has filled in the error, and dropping the stream here closes fd and unmaps the buffers.
  if (!stream->Start(error))
    return nullptr;
  return stream;
}

}  // namespace avcapture
