// WAV files of 16-bit mono PCM at 48 kHz, the sound tonquay-ctl plays into
// a device. Recordings are written with component::WavWriter.
#ifndef TOOLS_TONQUAY_CTL_WAV_FILE_H_
#define TOOLS_TONQUAY_CTL_WAV_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonquay_ctl {

constexpr uint32_t kWavSampleRate = 48000;

// The samples of a whole file in memory. False, with the reason in
// `*error`, for anything but a complete 16-bit mono 48 kHz PCM file.
bool ParseWav(const uint8_t* data,
              size_t size,
              std::vector<int16_t>* samples,
              std::string* error);
bool ReadWavFile(const std::string& path,
                 std::vector<int16_t>* samples,
                 std::string* error);

}  // namespace tonquay_ctl

#endif  // TOOLS_TONQUAY_CTL_WAV_FILE_H_
