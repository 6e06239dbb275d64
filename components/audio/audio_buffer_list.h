// AudioBufferList_t: the sample-buffer list that the audio ring, the audio
// driver and their callers hand each other, one buffer per channel. The
// receiver of a list neither reads nor writes the byte sizes.
#ifndef COMPONENTS_AUDIO_AUDIO_BUFFER_LIST_H_
#define COMPONENTS_AUDIO_AUDIO_BUFFER_LIST_H_

#include "base/basictypes.h"

namespace component {

struct AudioBuffer_t {
  uint32 byte_size;
  void* data;
};

// The project's streams are mono or stereo, so a list holds up to two
// buffers in place; count says how many are in use.
struct AudioBufferList_t {
  static constexpr uint32 kMaxBuffers = 2;

  uint32 count;
  AudioBuffer_t buffers[kMaxBuffers];
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_BUFFER_LIST_H_
