/*
 * Makes effects by name and inverts the colours of a picture. CreateEffect compares the name with
 * the one known effect and hands ownership to the caller. EffectNegative fills its attributes
 * once, when it is built, and Apply then works from its input alone, so pictures leave no state
 * behind in the effect.
 */
#include "components/recorder/effect.h"

#include <algorithm>

#include "base/four_char_code.h"
#include "base/values.h"

namespace component {

namespace {

constexpr char kNegativeName[] = "Negative";

// Bytes per pixel of the formats the negative inverts; 0 for the others.
size_t NegativeBytesPerPixel(uint32 format) {
  if (format == 24)
    return 3;
  if (format == base::FourCharCode("RGBX"))
    return 4;
  return 0;
}

}  // namespace

Effect::~Effect() = default;

bool Effect::CreateEffect(const std::string& name,
                          std::unique_ptr<Effect>* effect) {
  if (!effect)
    return false;
  // Clearing comes before the name is compared, so an unknown name also deletes the effect the
  // caller held.
  effect->reset();
  if (name == kNegativeName)
    *effect = std::make_unique<EffectNegative>();
  return *effect != nullptr;
}

const std::vector<std::string>& Effect::GetEffectNames() {
  static const std::vector<std::string> s_effect_names = {kNegativeName};
  return s_effect_names;
}

EffectNegative::EffectNegative() : attributes_(new DictionaryValue) {
  attributes_->SetString("EffectName", kNegativeName);
  attributes_->SetString("EffectDisplayName", "Negative effect");
}

EffectNegative::~EffectNegative() = default;

const DictionaryValue* EffectNegative::GetAttributes() const {
  return attributes_.get();
}

void EffectNegative::Apply(const VideoFrameData& in, VideoFrameData& out) {
  out.width = in.width;
  out.height = in.height;
  out.format = in.format;
  out.key_frame = in.key_frame;
  // The rows keep their places, so the result has the input's stride.
  out.stride = in.stride;
  // Zeros come first, so the early returns below, the gaps between rows and missing rows need no
  // further work.
  out.data.assign(in.data.size(), 0);
  const size_t pixel = NegativeBytesPerPixel(in.format);
  if (!pixel || in.width == 0xFFFFFFFF || in.height == 0xFFFFFFFF)
    return;
  const size_t row = in.width * pixel;
  // A stride of zero or less means the rows adjoin: a 24-bit picture 2 pixels wide then advances
  // by 6 bytes.
  const size_t stride = in.stride > 0 ? static_cast<size_t>(in.stride) : row;
  if (stride < row)
    return;
  // Rows that the data does not hold in full stay zero.
  for (size_t y = 0, offset = 0;
       y < in.height && offset + row <= in.data.size(); ++y, offset += stride) {
    // Flipping all bits equals 255 minus the byte, so 10 becomes 245.
    std::transform(in.data.begin() + offset, in.data.begin() + offset + row,
                   out.data.begin() + offset,
                   [](char byte) { return static_cast<char>(~byte); });
  }
}

}  // namespace component
