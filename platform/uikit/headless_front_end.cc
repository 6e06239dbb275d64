/*
 * Drives the scripted screen from lines of text and prints its description whenever that differs
 * from the last one printed. Both directions run on the run loop current at construction: watch_
 * calls ReadInput, and a change signals redraw_, which calls Print later. Input that has not
 * reached its newline waits in pending_ between reads.
 */
#include "platform/uikit/headless_front_end.h"

#include <unistd.h>

#include <utility>

#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_source.h"
#include "platform/uikit/view.h"

namespace uikit {
namespace {

// A line longer than this is dropped: no command needs more.
constexpr size_t kMaxLine = 4096;

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(int input_fd,
                                   FILE* output,
                                   std::function<void()> quit)
    : input_fd_(input_fd), output_(output), quit_(std::move(quit)) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  redraw_ = std::make_unique<cf::RunLoopSource>(loop, [this] { Print(); });
  redraw_->Add({cf::kCommonModes});
  SetChangeListener([this] { redraw_->Signal(); });
  watch_ = std::make_unique<cf::FdWatch>(loop, input_fd_,
                                         [this](uint32_t) { ReadInput(); });
  watch_->SetEvents(cf::FdWatch::kReadable);
  watch_->Add({cf::kCommonModes});
  // Prints the first screen without waiting for a change.
  redraw_->Signal();
}

HeadlessFrontEnd::~HeadlessFrontEnd() {
  // The listener captures this and uses redraw_, so it goes before the members are destroyed.
  SetChangeListener(nullptr);
}

void HeadlessFrontEnd::ReadInput() {
  char buffer[1024];
  const ssize_t got = read(input_fd_, buffer, sizeof(buffer));
  if (got <= 0) {
    // End of input and a read error both end the watch; printing goes on.
    watch_.reset();
    return;
  }
  pending_.append(buffer, static_cast<size_t>(got));
  size_t end;
  // One read may bring several lines or a part of one: "a\nb" runs a and leaves b pending.
  while ((end = pending_.find('\n')) != std::string::npos) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    switch (screen_.Execute(line)) {
      case ScriptedFrontEnd::Result::kDone:
        break;
      case ScriptedFrontEnd::Result::kRefused:
        std::fprintf(output_, "refused: %s\n", PrintableText(line).c_str());
        break;
      case ScriptedFrontEnd::Result::kUnknown:
        std::fprintf(output_, "unknown command: %s\n",
                     PrintableText(line).c_str());
        break;
      case ScriptedFrontEnd::Result::kQuit:
        quit_();
        // Lines after the quit command are not run.
        return;
    }
    std::fflush(output_);
  }
  if (pending_.size() > kMaxLine)
    pending_.clear();
}

void HeadlessFrontEnd::Print() {
  const std::string now = screen_.Describe();
  if (now == shown_)
    return;
  shown_ = now;
  std::fputs(now.c_str(), output_);
  std::fflush(output_);
}

}  // namespace uikit
