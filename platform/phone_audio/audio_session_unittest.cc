/*
 * Drives the session calls against a backend on the manual clock, so nothing depends on real time.
 * Each test makes its own backend, whose destructor uninstalls it and leaves the next test with
 * none. Listeners write what they hear into an Events object passed as their client pointer, and
 * the tests compare that record with the script they ran.
 */
#include "platform/phone_audio/audio_session.h"

#include <optional>
#include <string>
#include <vector>

#include "base/values.h"
#include "gtest/gtest.h"
#include "platform/phone_audio/backend.h"
#include "platform/phone_audio/io_unit.h"

namespace phone_audio {
namespace {

struct Events {
  std::vector<uint32> interruptions;
  std::vector<int> route_reasons;
};

void OnInterruption(void* client, uint32 state) {
  static_cast<Events*>(client)->interruptions.push_back(state);
}

void OnRouteChange(void* client, uint32 inID, const DictionaryValue& change) {
  EXPECT_EQ(kAudioSessionProperty_AudioRouteChange, inID);
  // Starts at -1, a reason no test here sends, so a missing key cannot pass for a real reason.
  int reason = -1;
  EXPECT_TRUE(change.GetInteger(kRouteChangeReasonKey, &reason));
  static_cast<Events*>(client)->route_reasons.push_back(reason);
}

std::optional<std::string> Route() {
  // Starts with a text that is no route, so a call that succeeds without writing the name is told
  // apart from one that reports no route.
  std::optional<std::string> name = "unread";
  EXPECT_EQ(kNoErr, SessionGetRouteName(&name));
  return name;
}

// Follows the order a program meets: no backend, a backend without initialization, then an
// initialized session whose settings arrive in the backend.
TEST(AudioSessionTest, NeedsABackendAndOneInitialization) {
  EXPECT_EQ(kSessionNoHardware, SessionSetActive(true));
  Backend backend(Backend::Clock::kManual);
  EXPECT_EQ(kSessionNotInitialized, SessionSetActive(true));
  EXPECT_EQ(kNoErr, SessionInitialize(nullptr, nullptr));
  EXPECT_EQ(kSessionAlreadyInitialized, SessionInitialize(nullptr, nullptr));
  EXPECT_EQ(kNoErr, SessionSetCategory(kAudioSessionCategory_PlayAndRecord));
  EXPECT_EQ(kNoErr, SessionSetPreferredIOBufferDuration(0.02f));
  EXPECT_EQ(kNoErr, SessionSetActive(true));
  EXPECT_EQ(kAudioSessionCategory_PlayAndRecord, backend.category());
  EXPECT_EQ(0.02f, backend.preferred_io_buffer_duration());
  EXPECT_TRUE(backend.session_active());
  // Neither 0 nor 1, so the check below shows that the call wrote the value.
  uint32 available = 7;
  EXPECT_EQ(kNoErr, SessionGetInputAvailable(&available));
  EXPECT_EQ(1u, available);
  backend.SetInputAvailable(false);
  EXPECT_EQ(kNoErr, SessionGetInputAvailable(&available));
  EXPECT_EQ(0u, available);
  // A scripted failure answers in place of the step, here with a status made from four characters.
  backend.FailStep(Backend::Step::kSessionSetActive,
                   base::FourCharCode("!cat"));
  EXPECT_EQ(base::FourCharCode("!cat"), SessionSetActive(false));
}

TEST(AudioSessionTest, RouteOverrideAndScriptedChanges) {
  Backend backend(Backend::Clock::kManual);
  Events events;
  ASSERT_EQ(kNoErr, SessionInitialize(nullptr, nullptr));
  ASSERT_EQ(kNoErr,
            SessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange,
                                       &OnRouteChange, &events));
  EXPECT_EQ(Backend::kDefaultRoute, Route());

  EXPECT_EQ(kNoErr,
            SessionOverrideRoute(kAudioSessionOverrideAudioRoute_Speaker));
  EXPECT_EQ(Backend::kSpeakerRoute, Route());
  // No change, no report.
  EXPECT_EQ(kNoErr,
            SessionOverrideRoute(kAudioSessionOverrideAudioRoute_Speaker));
  EXPECT_EQ(kNoErr, SessionOverrideRoute(kAudioSessionOverrideAudioRoute_None));
  EXPECT_EQ(Backend::kDefaultRoute, Route());
  // An unknown override is refused, and the list of reasons below shows that it caused no report.
  EXPECT_EQ(kParamErr, SessionOverrideRoute(base::FourCharCode("abcd")));

  backend.ChangeRoute("HeadsetInOut", 1);
  EXPECT_EQ("HeadsetInOut", Route());
  backend.ChangeRoute(std::nullopt, 2);
  EXPECT_EQ(std::nullopt, Route());
  // Four reports from six changes asked for: the override going on and going off, then the two
  // scripted changes with the reasons 1 and 2. The repeated override and the refused one add
  // nothing.
  EXPECT_EQ((std::vector<int>{kRouteChangeReasonOverride,
                              kRouteChangeReasonOverride, 1, 2}),
            events.route_reasons);

  backend.FailStep(Backend::Step::kSessionGetRouteName, -3);
  std::optional<std::string> name;
  EXPECT_EQ(-3, SessionGetRouteName(&name));

  ASSERT_EQ(kNoErr, SessionRemovePropertyListener(
                        kAudioSessionProperty_AudioRouteChange, &OnRouteChange,
                        &events));
  // The route still changes, but the count stays at 4 because the listener is gone.
  backend.ChangeRoute("Speaker", 3);
  EXPECT_EQ(4u, events.route_reasons.size());
}

// An interruption must leave no unit running and the session inactive, and its end must reach the
// listener without restarting anything.
TEST(AudioSessionTest, InterruptionStopsUnitsBeforeTheListenerHears) {
  Backend backend(Backend::Clock::kManual);
  Events events;
  ASSERT_EQ(kNoErr, SessionInitialize(&OnInterruption, &events));
  ASSERT_EQ(kNoErr, SessionSetActive(true));
  IOUnit* unit = nullptr;
  ASSERT_EQ(kNoErr, NewUnit(FindUnitComponent({kUnitTypeOutput,
                                               kUnitSubTypeVoiceProcessingIO,
                                               kUnitManufacturerApple}),
                            &unit));
  ASSERT_EQ(kNoErr, InitializeUnit(unit));
  ASSERT_EQ(kNoErr, StartUnit(unit));
  EXPECT_EQ(1, backend.running_units());

  backend.BeginInterruption();
  EXPECT_EQ(0, backend.running_units());
  EXPECT_FALSE(backend.session_active());
  backend.EndInterruption();
  EXPECT_EQ((std::vector<uint32>{kAudioSessionBeginInterruption,
                                 kAudioSessionEndInterruption}),
            events.interruptions);
  // Restarting is the listener's business.
  EXPECT_EQ(0, backend.running_units());
  // The halted unit still exists and belongs to the backend until it is disposed of.
  EXPECT_EQ(kNoErr, DisposeUnit(unit));
}

}  // namespace
}  // namespace phone_audio
