/*
 * Tests the index rules of the chain and the delivery of results. Marker effects carry a name,
 * which lets Chain spell out the order of the effects as a string. Receiver records what arrives,
 * and the delivery test runs the current run loop until at least one result is there.
 */
#include "components/recorder/effects_manager.h"

#include <climits>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace component {
namespace {

// An effect that leaves pictures as they are and knows its place.
class Marker : public Effect {
 public:
  explicit Marker(std::string name) : name_(std::move(name)) {}
  // The manager does not read attributes, so null is enough here.
  const DictionaryValue* GetAttributes() const override { return nullptr; }
  void Apply(const VideoFrameData& in, VideoFrameData& out) override {
    out = in;
  }
  const std::string name_;
};

// The chain's effects by name, the manager's own Negative as "N".
std::string Chain(EffectsManager& manager) {
  std::string chain;
  std::vector<std::unique_ptr<Effect>> taken;
  // The chain can only be read by taking it apart: the front effect is removed until none is left,
  // and all are then appended again in the same order, so the manager ends as it began.
  while (manager.EffectsCount() > 0) {
    std::unique_ptr<Effect> effect;
    manager.RemoveEffect(0, &effect);
    // The cast gives null for an effect that is not a Marker, which is how the manager's own one
    // becomes "N".
    auto* marker = dynamic_cast<Marker*>(effect.get());
    chain += marker ? marker->name_ : "N";
    taken.push_back(std::move(effect));
  }
  for (auto& effect : taken)
    manager.InsertEffect(std::move(effect), INT_MAX);
  return chain;
}

TEST(EffectsManagerTest, IndexRules) {
  // Insert steps name their effect; remove steps have no name.
  const struct {
    const char* insert;
    int index;
    bool result;
    const char* chain;
  } steps[] = {
      {"x", 2, false, "N"},
      {"x", -1, false, "N"},
      {"a", INT_MAX, true, "Na"},
      {"b", INT_MIN, true, "bNa"},
      {"c", 3, true, "bNac"},
      {"d", 1, true, "bdNac"},
      {nullptr, INT_MAX, true, "bdNa"},
      {nullptr, INT_MIN, true, "dNa"},
      {nullptr, 3, false, "dNa"},
      {nullptr, -2, false, "dNa"},
      {nullptr, 1, true, "da"},
      {nullptr, 0, true, "a"},
      {nullptr, 0, true, ""},
      {nullptr, INT_MAX, false, ""},
      {nullptr, INT_MIN, false, ""},
      {"e", INT_MAX, true, "e"},
  };
  // One manager serves all steps, so each expected chain builds on the step before. Index 3 shows
  // the difference between the calls: inserting "c" there into the three effects "bNa" appends it,
  // while removing at 3 from "dNa" fails because its last index is 2.
  EffectsManager manager;
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message()
                 << (step.insert ? "insert " : "remove ") << step.index);
    if (step.insert) {
      EXPECT_EQ(manager.InsertEffect(std::make_unique<Marker>(step.insert),
                                     step.index),
                step.result);
    } else {
      EXPECT_EQ(manager.RemoveEffect(step.index, nullptr), step.result);
    }
    EXPECT_EQ(Chain(manager), step.chain);
  }
}

class Receiver : public EffectsManager::Observer {
 public:
  void effectsManagerHasFrame(EffectsManager* sender,
                              const VideoFrameData& frame) override {
    senders.push_back(sender);
    loops.push_back(cf::RunLoop::Current());
    // The frame lives only for the call, so a copy is stored.
    frames.push_back(frame);
  }
  std::vector<EffectsManager*> senders;
  std::vector<cf::RunLoop*> loops;
  std::vector<VideoFrameData> frames;
};

TEST(EffectsManagerTest, DeliversEachResultOnItsRunLoop) {
  VideoFrameData picture;
  picture.width = 1;
  picture.height = 1;
  picture.format = base::FourCharCode("RGBX");
  picture.data = {10, 20, 30, 40};
  const struct {
    int negatives;
    // The explicit conversions are needed because 245 does not fit a signed char, and braces
    // reject such a narrowing.
    std::vector<char> out;
  } cases[] = {
      {1, {char(245), char(235), char(225), char(215)}},
      {2, {10, 20, 30, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.negatives);
    // Declared before the manager, the receiver is destroyed after it, so the registered pointer
    // stays valid for the manager's whole life.
    Receiver receiver;
    EffectsManager manager;
    manager.AddObserver(&receiver);
    // Counting starts at 1 because the manager already holds one negative. With two, 10 becomes
    // 245 and then 10 again.
    for (int i = 1; i < c.negatives; ++i)
      manager.InsertEffect(std::make_unique<EffectNegative>(), INT_MAX);
    // One delivery may carry the latest of several results.
    const int64 kLast = 7;
    for (int64 i = 1; i <= kLast; ++i) {
      picture.timestamp = i;
      manager.videoComponentHasFrame(nullptr, picture);
    }
    ASSERT_TRUE(cf::RunUntil(
        cf::RunLoop::Current(), [&] { return !receiver.frames.empty(); }, 60));
    // The number of deliveries depends on timing, so the loop takes however many came. The
    // pictures differ only in their time stamps, so the same bytes are expected from each.
    for (size_t i = 0; i < receiver.frames.size(); ++i) {
      EXPECT_EQ(receiver.senders[i], &manager);
      EXPECT_EQ(receiver.loops[i], cf::RunLoop::Current());
      EXPECT_EQ(receiver.frames[i].data, c.out);
    }
  }
}

}  // namespace
}  // namespace component
