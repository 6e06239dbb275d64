// component::FFVideoFile: the host's movie recorder. While recording it keeps
// a copy of the last picture of the video component and the sound of both
// sides (the phone's and the desktop's) from the audio component in two
// rings of its own; a capture thread turns them into a movie at a constant
// picture rate, repeating the last picture when no new one came and mixing
// one 10 ms block of both sound streams every 10 ms. After a delay the
// thread catches up with whole periods, so the movie keeps real time.
//
// Threads: construction, destruction, StartRecording, StopRecording and the
// observer calls run on the host's main run loop; recording() and elapsed()
// may be read on any thread.
#ifndef COMPONENTS_RECORDER_FF_VIDEO_FILE_H_
#define COMPONENTS_RECORDER_FF_VIDEO_FILE_H_

#include <atomic>
#include <memory>
#include <optional>

#include "base/file_path.h"
#include "base/lock_impl.h"
#include "base/platform_thread.h"
#include "components/audio/audio_ring_buffer.h"
#include "components/audio/audio_stream_sync.h"
#include "components/audio/host/audio_component.h"
#include "components/video/host/video_component.h"

namespace component {

class MovieWriter;

class FFVideoFile : public VideoComponent::Observer,
                    public AudioComponent::Observer {
 public:
  // The capture thread's time. Tests step it by hand.
  class Clock {
   public:
    virtual ~Clock() = default;
    // Microseconds of a monotonic clock.
    virtual int64 Now() = 0;
    // The pause between two passes of the capture loop.
    virtual void Sleep(int milliseconds) = 0;
  };

  // On the system's monotonic clock.
  FFVideoFile();
  // On `clock`, which must outlive the recorder.
  explicit FFVideoFile(Clock* clock);
  // Stops a recording that still runs, so that the movie gets its end.
  ~FFVideoFile();
  FFVideoFile(const FFVideoFile&) = delete;
  FFVideoFile& operator=(const FFVideoFile&) = delete;

  // Starts recording pictures of `width` x `height` (odd sizes rounded down
  // to even) into `path`, in the container its extension names (AVI when
  // none matches). False, logged, when no movie could be started; nothing is
  // then left behind. A movie whose container's sound encoder cannot be
  // used is recorded without sound.
  bool StartRecording(const FilePath& path, int width, int height);
  // Joins the capture thread and finishes the movie; always true.
  bool StopRecording();

  bool recording() const { return recording_.load(); }
  // Microseconds since the capture thread started; about every 2 ms.
  int64 elapsed() const { return elapsed_.load(); }

  // VideoComponent::Observer: keeps a copy of the picture while recording.
  void videoComponentHasFrame(VideoComponent* sender,
                              const VideoFrameData& frame) override;
  // AudioComponent::Observer: stores the block at its 48 kHz time stamp in
  // the phone's ring (source 1) or the desktop's (source 0) while recording.
  void audioComponentHasSampleBuffer(AudioComponent* sender,
                                     const AudioPacketData& packet) override;

  // Adds two blocks of `bytes` bytes of signed 16-bit samples, saturating at
  // -32768 and 32767.
  static void MixAudioData(const uint8* a,
                           const uint8* b,
                           uint8* out,
                           int bytes);

 private:
  class CaptureThreadDelegate : public PlatformThread::Delegate {
   public:
    explicit CaptureThreadDelegate(FFVideoFile* file) : file_(file) {}
    void ThreadMain() override { file_->CaptureLoop(); }

   private:
    FFVideoFile* const file_;
  };

  // Capture thread.
  void CaptureLoop();
  void WritePicture();
  // One block of `ms` milliseconds of both rings, mixed, requested for the
  // 48 kHz time `time`.
  void WriteSoundBlock(int64 time, int ms);

  Clock* const clock_;
  std::atomic<bool> recording_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int64> elapsed_{0};
  // Used by the capture thread while it runs.
  std::unique_ptr<MovieWriter> movie_;
  // One writer (the main thread) and one reader (the capture thread) each.
  AudioRingBuffer phone_ring_;
  AudioRingBuffer local_ring_;
  // Capture thread.
  PlaybackCursor phone_reader_;
  PlaybackCursor local_reader_;
  std::unique_ptr<CaptureThreadDelegate> capture_thread_delegate_;
  std::optional<PlatformThreadHandle> capture_thread_;
  LockImpl lock_;
  // Guarded by lock_.
  VideoFrameData last_picture_;
  // Capture thread: its copy of the last picture.
  VideoFrameData encoding_copy_;
};

}  // namespace component

#endif  // COMPONENTS_RECORDER_FF_VIDEO_FILE_H_
