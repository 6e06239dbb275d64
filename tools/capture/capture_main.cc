// lumora-capture: opens the video digitizer through the component manager,
// captures frames at a frame rate and writes them as PNG or PPM files, or
// only counts them.
#include <stdio.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/capture/digitizer_session.h"
#include "tools/capture/picture_file.h"

namespace {

// Counted from the last frame, or from the start of the polling loop while none has come.
constexpr int kStallSeconds = 10;

struct Options {
  std::string plugin = LUMORA_VDIG_DEFAULT_PATH;
  long frames = 1;
  double fps = 15.0;
  std::string format = "png";
  std::string output = ".";
};

void Usage(FILE* out) {
  fprintf(out,
          "usage: lumora-capture [--plugin PATH] [--frames N] [--fps RATE]\n"
          "                      [--format png|ppm|count] [--output DIR]\n"
          "Captures N frames (default 1) at RATE frames per second (default\n"
          "15, at most 30) from the video digitizer in PATH and writes them\n"
          "to DIR as frame-0001.png and so on, or only counts them.\n");
}

// Reads flags in pairs with their values; a repeated flag overwrites the earlier value. False
// means a missing value, an unknown flag or a value out of range, and options may then be partly
// filled.
bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "-h" || flag == "--help") {
      Usage(stdout);
      exit(0);
    }
    // Help is handled above because it takes no value; any other flag in last place is an error.
    if (i + 1 >= argc) {
      return false;
    }
    const char* value = argv[++i];
    char* end = nullptr;
    if (flag == "--plugin") {
      options->plugin = value;
    } else if (flag == "--frames") {
      options->frames = strtol(value, &end, 10);
      // Text after the number leaves end on it, so "12x" is refused. An empty value parses as 0
      // and fails the lower bound.
      if (*end || options->frames < 1) {
        return false;
      }
    } else if (flag == "--fps") {
      options->fps = strtod(value, &end);
      // The range is negated as a whole so that "nan", which strtod accepts, is refused too: every
      // comparison with it is false.
      if (*end || !(options->fps > 0 && options->fps <= 30)) {
        return false;
      }
    } else if (flag == "--format") {
      options->format = value;
      if (options->format != "png" && options->format != "ppm" &&
          options->format != "count") {
        return false;
      }
    } else if (flag == "--output") {
      options->output = value;
    } else {
      return false;
    }
  }
  return true;
}

// The monotonic clock keeps a change of the wall clock from looking like a stall.
double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

int Fail(const std::string& error) {
  fprintf(stderr, "lumora-capture: %s\n", error.c_str());
  return 1;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the digitizer or a file fails, and 0 once all frames
// are captured.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage(stderr);
    return 2;
  }
  DigitizerSession session;
  std::string error;
  if (!session.Open(options.plugin, &error) ||
      !session.Start(options.fps, &error)) {
    return Fail(error);
  }
  printf("lumora-capture: %s, %dx%d '2vuy'%s\n", session.device_name().c_str(),
         session.width(), session.height(),
         session.has_description() ? "" : " (no image description: assumed)");

  long captured = 0;
  double last_frame = Seconds();
  while (captured < options.frames) {
    DigitizerSession::Frame frame;
    switch (session.Poll(&frame, &error)) {
      case DigitizerSession::PollResult::kError:
        return Fail(error);
      case DigitizerSession::PollResult::kNotDue: {
        if (Seconds() - last_frame > kStallSeconds) {
          return Fail("no frame for " + std::to_string(kStallSeconds) +
                      " seconds");
        }
        // 2,000,000 ns is 2 ms, short against the 33 ms between frames at the highest rate of 30.
        timespec pause{0, 2000000};
        nanosleep(&pause, nullptr);
        // Goes back to the while loop, whereas the break below leaves only the switch and so
        // reaches the code that handles a frame.
        continue;
      }
      case DigitizerSession::PollResult::kFrame:
        break;
    }
    // Raised before the name is built, so the first file is number 1.
    ++captured;
    last_frame = Seconds();
    if (options.format == "count") {
      continue;
    }
    char name[32];
    // Four digits are a minimum: frame 7 gives "/frame-0007.png" and frame 10000 takes five. Even
    // a 19-digit number needs 31 bytes with the final null.
    snprintf(name, sizeof(name), "/frame-%04ld.%s", captured,
             options.format.c_str());
    std::string path = options.output + name;
    if (!WritePictureFile(
            frame.data, session.width(), session.height(),
            options.format == "png" ? PictureFormat::kPng : PictureFormat::kPpm,
            path, &error)) {
      return Fail(error);
    }
    // A time scale of 0 would divide by zero, so such a frame is shown at 0.0 s.
    printf("frame %ld at %.3f s: %s\n", captured,
           frame.scale ? static_cast<double>(frame.time) / frame.scale : 0.0,
           path.c_str());
  }
  printf("captured %ld frames\n", captured);
  return 0;
}
