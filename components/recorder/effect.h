// Picture effects: component::Effect is the interface of one effect, which
// the effects manager applies to every picture on its worker thread;
// EffectNegative inverts the colours. Effects are made by name with
// CreateEffect. An effect is used on one thread at a time.
#ifndef COMPONENTS_RECORDER_EFFECT_H_
#define COMPONENTS_RECORDER_EFFECT_H_

#include <memory>
#include <string>
#include <vector>

#include "components/video/VideoFrameData.h"

class DictionaryValue;
class Value;

namespace component {

class Effect {
 public:
  virtual ~Effect();

  // The effect's description ("EffectName", "EffectDisplayName"), owned by
  // the effect.
  virtual const DictionaryValue* GetAttributes() const = 0;
  virtual void SetDefaults() {}
  // `out` takes the result of the effect on `in`.
  virtual void Apply(const VideoFrameData& in, VideoFrameData& out) = 0;
  virtual void SetKeyValue(const std::string& /*key*/, const Value& /*value*/) {
  }
  virtual void GetKeyValue(const std::string& /*key*/, Value* /*value*/) {}

  // Sets *effect to a new effect named exactly `name`, or to null; false
  // when no effect was made.
  static bool CreateEffect(const std::string& name,
                           std::unique_ptr<Effect>* effect);
  // The names CreateEffect knows.
  static const std::vector<std::string>& GetEffectNames();
};

// Inverts every colour byte of 24-bit and 'RGBX' pictures (X included);
// pictures of any other format come out as zeros of the same size.
class EffectNegative : public Effect {
 public:
  EffectNegative();
  ~EffectNegative() override;

  const DictionaryValue* GetAttributes() const override;
  void Apply(const VideoFrameData& in, VideoFrameData& out) override;

 private:
  std::unique_ptr<DictionaryValue> attributes_;
};

}  // namespace component

#endif  // COMPONENTS_RECORDER_EFFECT_H_
