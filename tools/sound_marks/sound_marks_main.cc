// lumora-sound-marks: finds the time marks (components/audio/sound_marks.h)
// in a recording whose blocks' clock times lie beside it, and prints how
// many there are, the tone they carry and how long after their whole second
// they were heard (median, least and most). The marks must have been made
// on this machine's monotonic clock. Exits 1 when a file cannot be read.
//
// usage: lumora-sound-marks FILE.wav TIMES

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "components/audio/sound_marks.h"
#include "components/audio/wav_file.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumora-sound-marks FILE.wav TIMES\n");
    return 2;
  }
  component::WavAudio wav;
  std::vector<component::SoundBlockTime> blocks;
  std::string error;
  if (!component::ReadWavFile(argv[1], &wav, &error) ||
      !component::ReadSoundBlockTimes(argv[2], &blocks, &error)) {
    std::fprintf(stderr, "lumora-sound-marks: %s\n", error.c_str());
    return 1;
  }
  if (wav.channels != 1) {
    std::fprintf(stderr, "lumora-sound-marks: %s is not mono\n", argv[1]);
    return 1;
  }
  const std::vector<component::SoundMark> marks =
      component::FindSoundMarks(wav.samples, wav.sample_rate, blocks);
  if (marks.empty()) {
    std::printf("no time marks heard\n");
    return 0;
  }
  std::vector<double> delays_ms;
  std::vector<double> hz;
  for (const component::SoundMark& mark : marks) {
    delays_ms.push_back(static_cast<double>(mark.delay_microseconds) / 1000);
    hz.push_back(mark.hz);
  }
  std::printf("%zu marks of %.0f Hz: delay median %.1f ms, %.1f to %.1f ms\n",
              marks.size(), Median(hz), Median(delays_ms),
              *std::min_element(delays_ms.begin(), delays_ms.end()),
              *std::max_element(delays_ms.begin(), delays_ms.end()));
  return 0;
}
