// One video digitizer driven through the component manager as a capture
// application drives it: registered from its library, opened, set to
// '2vuy' at a frame rate on a running time base, then polled for frames.
// Everything runs on the calling thread.
#ifndef TOOLS_CAPTURE_DIGITIZER_SESSION_H_
#define TOOLS_CAPTURE_DIGITIZER_SESSION_H_

#include <cstdint>
#include <string>

#include "platform/toolbox/component_manager.h"
#include "platform/toolbox/time_base.h"

class DigitizerSession {
 public:
  struct Frame {
    const char* data;  // valid until the next Poll
    long size;
    int64_t time;  // at `scale`
    toolbox::TimeScale scale;
  };
  enum class PollResult { kFrame, kNotDue, kError };

  DigitizerSession();
  ~DigitizerSession();
  DigitizerSession(const DigitizerSession&) = delete;
  DigitizerSession& operator=(const DigitizerSession&) = delete;

  // Registers the library and opens its first digitizer; false with the
  // reason in error.
  bool Open(const std::string& library_path, std::string* error);
  // Turns compression on ('2vuy' over the whole source) and paces frames at
  // frames_per_second on a time base running in real time.
  bool Start(double frames_per_second, std::string* error);
  // Releases the previous frame and asks for the next; a frame smaller than
  // width x height x 2 is an error.
  PollResult Poll(Frame* frame, std::string* error);

  const std::string& device_name() const { return device_name_; }
  // The image description's size, or 320x240 when the digitizer gave none
  // (it has no frame file and serves grey).
  int width() const { return width_; }
  int height() const { return height_; }
  bool has_description() const { return has_description_; }

 private:
  toolbox::Component component_ = nullptr;
  toolbox::ComponentInstance digitizer_ = nullptr;
  toolbox::TimeBase time_base_ = nullptr;
  toolbox::Ptr last_frame_ = nullptr;
  std::string device_name_;
  int width_ = 320;
  int height_ = 240;
  bool has_description_ = false;
};

#endif  // TOOLS_CAPTURE_DIGITIZER_SESSION_H_
