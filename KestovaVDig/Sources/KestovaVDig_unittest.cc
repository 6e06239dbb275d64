// The plug-in as a capture application sees it: loaded and driven through
// the component manager.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/test/scoped_test_dir.h"
#include "components/video/frame_file.h"
#include "gtest/gtest.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "platform/toolbox/component_dispatch.h"
#include "platform/toolbox/component_manager.h"
#include "platform/toolbox/fixed_point.h"
#include "platform/toolbox/gestalt.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_string.h"
#include "platform/toolbox/video_digitizer.h"

namespace {

using namespace toolbox;

constexpr OSType k2vuy = FourCC("2vuy");

// Each test gets its own runtime folder and a clock that moves only when Advance is called, so
// frame times come out exact. The plug-in library is registered once for the suite; instances are
// opened by the tests and closed in TearDown.
class KestovaVDigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    component_ = RegisterComponentLibrary(KESTOVA_VDIG_PATH, &error);
    ASSERT_NE(component_, nullptr) << error;
  }
  static void TearDownTestSuite() { UnregisterComponent(component_); }

  void SetUp() override {
    ASSERT_FALSE(scoped_dir_.path().empty());
    setenv(runtime_dir::kOverrideVariable, dir_.c_str(), 1);
    SetClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    SetAllocationFailureHookForTesting(nullptr);
    SetGestaltHookForTesting(nullptr);
    if (vdig_) {
      // The instance goes before the time base it was given, and both before the test clock, which
      // reads a member of this fixture. A test that closes its instance itself sets vdig_ to null
      // to keep this from closing it twice.
      EXPECT_EQ(CloseComponent(vdig_), noErr);
    }
    if (time_base_) {
      DisposeTimeBase(time_base_);
    }
    SetClockForTesting(nullptr);
    unsetenv(runtime_dir::kOverrideVariable);
  }

  void Open() { ASSERT_EQ(OpenAComponent(component_, &vdig_), noErr); }

  // Arguments are passed on with the types deduced at the call, so write int16_t{0} or 0L where
  // the routine's parameter is a short or a long.
  template <typename... Args>
  ComponentResult Call(int16_t selector, Args... args) {
    return CallComponent(vdig_, selector, args...);
  }

  std::string FramePath() const {
    return dir_ + "/com.trevalloc.shmem.KestovaVdig";
  }

  // The instance's image description, or null.
  ImageDescriptionHandle Description() {
    // The handle stays in description_ for the destructor to dispose. That member holds one
    // handle, so call this once per test.
    description_ = NewHandleClear(0);
    if (VDGetImageDescription(vdig_, description_) != noErr) {
      return nullptr;
    }
    return description_;
  }

  // Brings an open instance to the state in which paced frames arrive: compression on, format and
  // size, a running time base, then the rate. Compression has to come first, since set-compression
  // is refused while it is off.
  void StartCapture(Fixed rate) {
    ASSERT_EQ(VDSetCompressionOnOff(vdig_, true), noErr);
    Rect bounds{0, 0, 240, 320};
    ASSERT_EQ(VDSetCompression(vdig_, k2vuy, 0, &bounds, 0, 0, 0), noErr);
    time_base_ = NewTimeBase();
    SetTimeBaseRate(time_base_, kFixedOne);
    ASSERT_EQ(VDSetTimeBase(vdig_, time_base_), noErr);
    ASSERT_EQ(VDSetFrameRate(vdig_, rate), noErr);
  }

  // Moves the clock so the time base (at rate 1) reads `units` more at 2997.
  void Advance(int64_t units) {
    // The total is converted each time, so rounding does not add up, and it is rounded up because
    // a value cut short would read one unit low. For 100 units, 100 * 1000000000 / 2997 =
    // 33366700.03 becomes 33366701 ns; 33366700 ns would be 99.9999999 units, or 99 when
    // truncated.
    elapsed_units_ += units;
    now_ = kStart + (elapsed_units_ * 1000000000 + 2996) / 2997;
  }

  struct Frame {
    ComponentResult result;
    uint8_t queued;
    Ptr data;
    long size;
    uint8_t similarity;
    TimeRecord time;
  };
  Frame CompressDone() {
    Frame frame{};
    // The outputs start with junk, and data with a non-null address, so an output the plug-in
    // leaves alone shows up in the test.
    frame.queued = 9;
    frame.data = reinterpret_cast<Ptr>(this);
    frame.size = 9;
    frame.similarity = 9;
    frame.result = VDCompressDone(vdig_, &frame.queued, &frame.data,
                                  &frame.size, &frame.similarity, &frame.time);
    return frame;
  }

  TimeCodeRecord TimeCode(TimeCodeDef* definition = nullptr) {
    TimeRecord time;
    TimeCodeDef def;
    TimeCodeRecord code{};
    EXPECT_EQ(Call(kVDGetTimeCodeSelect, &time, &def, &code), noErr);
    if (definition) {
      *definition = def;
    }
    return code;
  }

  static constexpr int64_t kStart = 5000000000;
  static inline Component component_ = nullptr;
  base::test::ScopedTestDir scoped_dir_;
  const std::string dir_ = scoped_dir_.path();
  int64_t now_ = kStart;
  int64_t elapsed_units_ = 0;
  ComponentInstance vdig_ = nullptr;
  TimeBase time_base_ = nullptr;
  Handle description_ = nullptr;

 public:
  ~KestovaVDigTest() override { DisposeHandle(description_); }
};

// Numbers are not padded with zeros: one hour, one minute and two frames read 1:1:0:2.
std::string Text(const TimeCodeRecord& code) {
  return std::to_string(code.hours) + ":" + std::to_string(code.minutes) + ":" +
         std::to_string(code.seconds) + ":" + std::to_string(code.frames);
}

TEST_F(KestovaVDigTest, DispatchAndCanDoCoverTheImplementedSelectors) {
  Open();
  // The numbers -1 to -4 are the component manager's own requests: open, close, can-do and
  // version. The positive ones are digitizer requests.
  const int implemented[] = {
      1,  2,  3,  4,  5,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 25, 26, 41,
      42, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 68, 69, 70, 71, 72, 73, 74,
      75, 76, 77, 78, 81, 84, 85, 88, 91, 92, 94, 95, 96, 97, -4, -3, -2, -1};
  // Runs one past the list at both ends, so -5 and 98 check that numbers just outside it are
  // refused; the gaps, such as 6 to 11, are checked on the way.
  for (int selector = -5; selector <= 98; ++selector) {
    bool expected = std::find(std::begin(implemented), std::end(implemented),
                              selector) != std::end(implemented);
    EXPECT_EQ(ComponentFunctionImplemented(vdig_, selector), expected)
        << selector;
    // Without its parameters an implemented routine is never reached.
    ComponentResult result =
        CallComponent(vdig_, static_cast<int16_t>(selector));
    EXPECT_EQ(result == badComponentSelector, !expected) << selector;
  }
  // 0x0101 has the low byte 1, which is an implemented request. It must still be refused, which
  // shows that the whole selector is compared and not just its low byte.
  EXPECT_EQ(ComponentFunctionImplemented(vdig_, 0x0101), 0);
  EXPECT_EQ(CallComponent(vdig_, 0x0101), badComponentSelector);
  EXPECT_EQ(GetComponentVersion(vdig_), 0x20001);
  EXPECT_EQ(Call(kVDResetCompressSequenceSelect), noErr);
}

TEST_F(KestovaVDigTest, OpenWritesTheHeaderAndBuildsTheDescription) {
  Open();
  ASSERT_EQ(std::filesystem::file_size(FramePath()), 307224u);
  // Its space is reserved: a full filesystem fails the open, not a write
  // through the mapping later.
  struct stat st;
  ASSERT_EQ(stat(FramePath().c_str(), &st), 0);
  // st_blocks counts units of 512 bytes that are really allocated. A file that was only stretched
  // to its length would be sparse and show fewer.
  EXPECT_GE(st.st_blocks * 512, 307224);
  int fd = open(FramePath().c_str(), O_RDONLY);
  char header[20];
  ASSERT_EQ(pread(fd, header, sizeof(header), 0), 20);
  close(fd);
  EXPECT_EQ(component::ReadFrameWord(header, 8), 320u);
  EXPECT_EQ(component::ReadFrameWord(header, 12), 240u);
  EXPECT_EQ(component::ReadFrameWord(header, 16), k2vuy);

  ImageDescriptionHandle handle = Description();
  ASSERT_NE(handle, nullptr);
  const ImageDescription& d = *ImageDescriptionOf(handle);
  // 86 bytes for the fixed part, then four extensions, each with 8 bytes of size and type before
  // its data: fiel 8 + 2, clap 8 + 32, pasp 8 + 8, nclc 8 + 10. That makes 170.
  EXPECT_EQ(d.idSize, 86 + 10 + 40 + 16 + 18);
  EXPECT_EQ(GetHandleSize(handle), d.idSize);
  EXPECT_EQ(d.cType, k2vuy);
  EXPECT_EQ(d.version, 2);
  EXPECT_EQ(d.vendor, static_cast<int32_t>(FourCC("dts ")));
  EXPECT_EQ(d.spatialQuality, 0x400u);
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.hRes, 72 * kFixedOne);
  EXPECT_EQ(d.frameCount, 1);
  EXPECT_EQ(PascalToString(d.name), "Kestova 4:2:2");
  EXPECT_EQ(d.depth, 24);
  EXPECT_EQ(d.clutID, -1);
  // The data is compared byte for byte in little-endian order. In clap, 40 01 00 00 is 0x140 = 320
  // and F0 00 00 00 is 240, each over the denominator 1; the type code inside nclc reads clcn for
  // the same reason. The explicit lengths keep the zero bytes, at which a plain string literal
  // would end.
  struct {
    OSType type;
    std::string data;
  } extensions[] = {
      {FourCC("fiel"), std::string("\1\0", 2)},
      {FourCC("clap"), std::string("\x40\1\0\0\1\0\0\0\xF0\0\0\0\1\0\0\0"
                                   "\0\0\0\0\1\0\0\0\0\0\0\0\1\0\0\0",
                                   32)},
      {FourCC("pasp"), std::string("\1\0\0\0\1\0\0\0", 8)},
      {FourCC("nclc"), std::string("clcn\6\0\1\0\6\0", 10)},
  };
  for (const auto& e : extensions) {
    Handle data = nullptr;
    ASSERT_EQ(GetImageDescriptionExtension(handle, &data, e.type, 1), noErr);
    EXPECT_EQ(std::string(*data, GetHandleSize(data)), e.data);
    DisposeHandle(data);
  }

  Rect rect;
  ASSERT_EQ(Call(kVDGetActiveSrcRectSelect, int16_t{0}, &rect), noErr);
  EXPECT_EQ(rect.bottom, 240);
  EXPECT_EQ(rect.right, 320);
  ASSERT_EQ(Call(kVDGetDigitizerRectSelect, &rect), noErr);
  EXPECT_EQ(rect.bottom, 240);
  Str255 name;
  ASSERT_EQ(Call(kVDGetInputNameSelect, 0L, name), noErr);
  EXPECT_EQ(PascalToString(name), "Kestova Video Source");
  uint32_t flags = 0;
  ASSERT_EQ(VDGetDeviceNameAndFlags(vdig_, name, &flags), noErr);
  EXPECT_EQ(PascalToString(name), "Kestova Camera");
  EXPECT_EQ(flags, 1u);
}

TEST_F(KestovaVDigTest, OneInstanceAtATime) {
  Open();
  ComponentInstance second = nullptr;
  testing::internal::CaptureStderr();
  // The second open is refused and leaves its pointer null. Closing the first instance frees the
  // place, as the open at the end shows.
  EXPECT_EQ(OpenAComponent(component_, &second), -1);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("Only one instance allowed"),
      std::string::npos);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(CloseComponent(vdig_), noErr);
  vdig_ = nullptr;
  Open();
}

TEST_F(KestovaVDigTest, RefusesOldSystems) {
  // 0x1048 is the lowest version accepted: its digits read as 10.4.8, and 0x1047 is one below it.
  // In the second case the number is high enough but the query itself failed, and the error must
  // win.
  struct Case {
    OSErr error;
    int32_t version;
    ComponentResult expected;
  } cases[] = {
      {noErr, 0x1047, -1},
      {gestaltUndefSelectorErr, 0x1050, -1},
      {noErr, 0x1048, noErr},
  };
  for (const Case& c : cases) {
    SetGestaltHookForTesting([&](OSType selector, int32_t* response) {
      EXPECT_EQ(selector, gestaltSystemVersion);
      *response = c.version;
      return c.error;
    });
    ComponentInstance instance = nullptr;
    EXPECT_EQ(OpenAComponent(component_, &instance), c.expected);
    if (instance) {
      CloseComponent(instance);
    }
  }
}

TEST_F(KestovaVDigTest, WithoutARuntimeFolderOpensWithoutDescription) {
  setenv(runtime_dir::kOverrideVariable, (dir_ + "/missing").c_str(), 1);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Open();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // The application's own output stays its own.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(errors.find("no pictures will arrive"), std::string::npos)
      << errors;
  EXPECT_EQ(Description(), nullptr);
  Rect rect;
  EXPECT_EQ(Call(kVDGetActiveSrcRectSelect, int16_t{0}, &rect),
            badCallOrderErr);
  long ms, bps;
  Fixed fps;
  EXPECT_EQ(Call(kVDGetDataRateSelect, &ms, &fps, &bps), badCallOrderErr);
  Str255 name;
  ASSERT_EQ(Call(kVDGetInputNameSelect, 0L, name), noErr);
  EXPECT_EQ(PascalToString(name), "");

  // Capture can be set up even without the frame file, and compress-done then delivers the grey
  // picture of 320 * 240 * 2 = 153600 bytes.
  StartCapture(X2Fix(15.0));
  Frame frame = CompressDone();
  ASSERT_EQ(frame.result, noErr);
  ASSERT_EQ(frame.size, 153600);
  EXPECT_EQ(std::string(frame.data, frame.size), std::string(153600, '\x80'));
}

TEST_F(KestovaVDigTest, MissingDescriptionNameFailsOpenWithoutLeaks) {
  // The plug-in's entry point is registered again under a resource of the test's own, whose string
  // list 200 has one string. The second string, the description's name, is then missing, and open
  // fails with resNotFound.
  void* library = dlopen(KESTOVA_VDIG_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<ComponentEntryPoint>(
      dlsym(library, "KestovaVDigComponentDispatch"));
  const char* const strings[] = {"Only a device name"};
  const ComponentResource resource = {
      {kVideoDigitizerComponentType, 0, 0, 0, 0}, nullptr, 200, strings, 1};
  Component substitute = RegisterComponent(&resource, entry);
  ComponentInstance instance = nullptr;
  EXPECT_EQ(OpenAComponent(substitute, &instance), resNotFound);
  // Getting noErr here shows that the failed open left no instance behind. The component goes
  // before dlclose, because its entry point lies in the library.
  EXPECT_EQ(UnregisterComponent(substitute), noErr);
  dlclose(library);
}

TEST_F(KestovaVDigTest, FailedAllocationsLeakNothing) {
  // Fails each allocation of Open in turn, until Open needs no more.
  for (int fail_at = 1;; ++fail_at) {
    int allocations = 0;
    // Counts allocations from 1 and fails just the one numbered fail_at: round 1 fails the first,
    // round 2 the second, and so on.
    SetAllocationFailureHookForTesting(
        [&](Size) { return ++allocations == fail_at; });
    ComponentInstance instance = nullptr;
    ComponentResult result = OpenAComponent(component_, &instance);
    SetAllocationFailureHookForTesting(nullptr);
    if (result == noErr) {
      CloseComponent(instance);
      EXPECT_GT(fail_at, 3);
      break;
    }
    // A failed open also has to give back the place of the single instance; otherwise the next
    // round would end with -1 instead of memFullErr.
    EXPECT_EQ(result, memFullErr) << fail_at;
    EXPECT_EQ(instance, nullptr);
  }
}

TEST_F(KestovaVDigTest, PictureLevelsAreStored) {
  Open();
  struct Case {
    int16_t set, get;
    uint16_t initial;
  } cases[] = {
      {kVDSetBrightnessSelect, kVDGetBrightnessSelect, 32767},
      {kVDSetContrastSelect, kVDGetContrastSelect, 57670},
      {kVDSetHueSelect, kVDGetHueSelect, 31456},
      {kVDSetSharpnessSelect, kVDGetSharpnessSelect, 64224},
      {kVDSetSaturationSelect, kVDGetSaturationSelect, 35388},
      {kVDSetBlackLevelValueSelect, kVDGetBlackLevelValueSelect, 0},
      {kVDSetWhiteLevelValueSelect, kVDGetWhiteLevelValueSelect, 58981},
  };
  for (const Case& c : cases) {
    uint16_t value = 1;
    EXPECT_EQ(Call(c.get, &value), noErr);
    EXPECT_EQ(value, c.initial) << c.get;
    // The value is derived from the selector, so each level gets a different one. All seven are
    // set before the second loop reads any back, which exposes a setter that hits another level's
    // field.
    value = static_cast<uint16_t>(1000 + c.set);
    EXPECT_EQ(Call(c.set, &value), noErr);
  }
  for (const Case& c : cases) {
    uint16_t value = 0;
    EXPECT_EQ(Call(c.get, &value), noErr);
    EXPECT_EQ(value, 1000 + c.set) << c.get;
  }
  uint16_t d[7];
  // Asked after all seven levels were changed, so the defaults must not follow the stored levels.
  ASSERT_EQ(Call(kVDGetVideoDefaultsSelect, &d[0], &d[1], &d[2], &d[3], &d[4],
                 &d[5], &d[6]),
            noErr);
  const uint16_t defaults[] = {0, 58981, 32767, 31456, 35388, 57670, 64224};
  EXPECT_EQ(std::memcmp(d, defaults, sizeof(d)), 0);
}

TEST_F(KestovaVDigTest, Rectangles) {
  Open();
  Rect max;
  EXPECT_EQ(Call(kVDGetMaxSrcRectSelect, int16_t{1}, &max), qtParamErr);
  EXPECT_EQ(Call(kVDGetActiveSrcRectSelect, int16_t{1}, &max), qtParamErr);
  ASSERT_EQ(Call(kVDGetMaxSrcRectSelect, int16_t{0}, &max), noErr);
  EXPECT_EQ(max.top, 0);
  EXPECT_EQ(max.left, 0);
  EXPECT_EQ(max.bottom, 240);
  EXPECT_EQ(max.right, 320);
  // Rectangles are top, left, bottom, right. The refused ones are one row too tall, one row above
  // the source, empty because top equals bottom, and a null pointer.
  struct Case {
    Rect rect;
    bool null;
    ComponentResult expected;
  } cases[] = {
      {{0, 0, 240, 320}, false, noErr},
      {{10, 20, 100, 200}, false, noErr},
      {{0, 0, 241, 320}, false, qtParamErr},
      {{-1, 0, 240, 320}, false, qtParamErr},
      {{50, 50, 50, 100}, false, qtParamErr},
      {{0, 0, 0, 0}, true, qtParamErr},
  };
  for (const Case& c : cases) {
    Rect rect = c.rect;
    EXPECT_EQ(Call(kVDSetDigitizerRectSelect, c.null ? nullptr : &rect),
              c.expected);
    Rect stored;
    ASSERT_EQ(Call(kVDGetDigitizerRectSelect, &stored), noErr);
    if (c.expected == noErr) {
      EXPECT_EQ(std::memcmp(&stored, &c.rect, sizeof(Rect)), 0);
    }
  }
  Rect blank{1, 1, 1, 1};
  ASSERT_EQ(Call(kVDGetVBlankRectSelect, int16_t{5}, &blank), noErr);
  EXPECT_EQ(blank.bottom | blank.right | blank.top | blank.left, 0);
}

TEST_F(KestovaVDigTest, InputsAndFixedAnswers) {
  Open();
  int16_t value = -1;
  EXPECT_EQ(Call(kVDGetNumberOfInputsSelect, &value), noErr);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Call(kVDGetInputFormatSelect, int16_t{0}, &value), noErr);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(Call(kVDGetInputFormatSelect, int16_t{1}, &value), qtParamErr);
  EXPECT_EQ(Call(kVDGetInputSelect, &value), noErr);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Call(kVDGetPLLFilterTypeSelect, &value), noErr);
  EXPECT_EQ(value, 0);
  struct Case {
    int16_t selector;
    int16_t argument;
    ComponentResult expected;
  } cases[] = {
      {kVDSetInputSelect, 0, noErr},
      {kVDSetInputSelect, 1, qtParamErr},
      {kVDSetInputStandardSelect, 0, noErr},
      {kVDSetInputStandardSelect, 3, noErr},
      {kVDSetInputStandardSelect, 1, qtParamErr},
      {kVDSetPLLFilterTypeSelect, 0, digiUnimpErr},
      {kVDSetDataRateSelect, 100, digiUnimpErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.selector, c.argument), c.expected) << c.selector;
  }
  Str255 name;
  EXPECT_EQ(Call(kVDGetInputNameSelect, 1L, name), qtParamErr);
  long width, height;
  EXPECT_EQ(Call(kVDGetPreferredImageDimensionsSelect, &width, &height),
            digiUnimpErr);
  uint64_t device, input;
  EXPECT_EQ(Call(kVDGetUniqueIDsSelect, &device, &input), digiUnimpErr);
  EXPECT_EQ(Call(kVDSelectUniqueIDsSelect, &device, &input), digiUnimpErr);
  TimeScale scale = 0;
  EXPECT_EQ(Call(kVDGetPreferredTimeScaleSelect, &scale), noErr);
  EXPECT_EQ(scale, 2997);
  EXPECT_EQ(Call(kVDSetTimeBaseSelect, TimeBase{nullptr}), qtParamErr);
}

TEST_F(KestovaVDigTest, DigitizerInfoAndCurrentFlags) {
  Open();
  uint32_t input = 1, output = 1;
  ASSERT_EQ(Call(kVDGetCurrentFlagsSelect, &input, &output), noErr);
  EXPECT_EQ(input | output, 0u);
  DigitizerInfo info;
  // Filled with ones so that a field the call leaves unwritten does not pass for 0.
  std::memset(&info, 0xFF, sizeof(info));
  ASSERT_EQ(Call(kVDGetDigitizerInfoSelect, &info), noErr);
  EXPECT_EQ(info.vdigType, 0);
  EXPECT_EQ(info.inputCapabilityFlags, 0x1401u);
  EXPECT_EQ(info.outputCapabilityFlags, 0x98000020u);
  EXPECT_EQ(info.inputCurrentFlags, 0x80001401u);
  EXPECT_EQ(info.outputCurrentFlags, 0x98000020u);
  EXPECT_EQ(info.gdh, nullptr);
  EXPECT_EQ(info.minDestHeight, 0);
  EXPECT_EQ(info.maxDestHeight, 240);
  EXPECT_EQ(info.maxDestWidth, 320);
  EXPECT_EQ(info.blendLevels, 0);
  ASSERT_EQ(Call(kVDGetCurrentFlagsSelect, &input, &output), noErr);
  EXPECT_EQ(input, 0x80001401u);
  EXPECT_EQ(output, 0x98000020u);
}

TEST_F(KestovaVDigTest, CompressionSettings) {
  Open();
  Rect bounds{0, 0, 240, 320};
  // While compression is off.
  EXPECT_EQ(VDSetCompression(vdig_, k2vuy, 0, &bounds, 0, 0, 0),
            badCallOrderErr);
  EXPECT_EQ(Call(kVDCompressOneFrameAsyncSelect), badCallOrderErr);
  EXPECT_EQ(VDReleaseCompressBuffer(vdig_, nullptr), badCallOrderErr);
  TimeRecord time;
  TimeCodeDef def;
  TimeCodeRecord code;
  EXPECT_EQ(Call(kVDGetTimeCodeSelect, &time, &def, &code), badCallOrderErr);

  ASSERT_EQ(VDSetCompressionOnOff(vdig_, true), noErr);
  EXPECT_EQ(Call(kVDCompressOneFrameAsyncSelect), noErr);
  EXPECT_EQ(VDReleaseCompressBuffer(vdig_, nullptr), noErr);
  EXPECT_EQ(VDSetCompression(vdig_, FourCC("jpeg"), 0, &bounds, 0, 0, 0),
            noCodecErr);
  long ms = 1, bps = 1;
  Fixed fps = 0;
  // With rate 0 the data rate is reported for 30 frames a second, which is 30 * 65536 = 0x1E0000.
  ASSERT_EQ(VDSetFrameRate(vdig_, 0), noErr);
  ASSERT_EQ(Call(kVDGetDataRateSelect, &ms, &fps, &bps), noErr);
  EXPECT_EQ(bps, 0);  // the description is 0x0 until set-compression
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(fps, 0x1E0000);

  // Type 0 stands for the plug-in's own format. Setting it twice must not add a second pair of
  // encw and ench extensions, as the size below shows: 170 + 12 + 12, with 8 bytes of size and
  // type and 4 of value in each.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(VDSetCompression(vdig_, 0, 0, &bounds, 0, 0, 0), noErr);
  }
  EXPECT_EQ(VDSetCompression(vdig_, 0, 0, nullptr, 0, 0, 0), noErr);
  ImageDescriptionHandle description = Description();
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(ImageDescriptionOf(description)->width, 320);
  EXPECT_EQ(ImageDescriptionOf(description)->height, 240);
  EXPECT_EQ(ImageDescriptionOf(description)->idSize, 170 + 12 + 12);
  struct {
    OSType type;
    int32_t value;
  } sizes[] = {{FourCC("encw"), 320}, {FourCC("ench"), 240}};
  for (const auto& size : sizes) {
    Handle data = nullptr;
    ASSERT_EQ(GetImageDescriptionExtension(description, &data, size.type, 1),
              noErr);
    int32_t value;
    std::memcpy(&value, *data, sizeof(value));
    EXPECT_EQ(value, size.value);
    DisposeHandle(data);
  }
  ASSERT_EQ(Call(kVDGetDataRateSelect, &ms, &fps, &bps), noErr);
  EXPECT_EQ(bps, 4608000);

  // Rates above 30 (and negative ones) keep the old rate.
  for (Fixed rate : {X2Fix(31.0), X2Fix(-1.0)}) {
    EXPECT_EQ(VDSetFrameRate(vdig_, rate), qtParamErr);
    ASSERT_EQ(Call(kVDGetDataRateSelect, &ms, &fps, &bps), noErr);
    EXPECT_EQ(bps, 4608000);
  }
  ASSERT_EQ(VDSetFrameRate(vdig_, X2Fix(15.0)), noErr);
  ASSERT_EQ(Call(kVDGetDataRateSelect, &ms, &fps, &bps), noErr);
  EXPECT_EQ(bps, 2304000);

  CodecQ spatial = 0, temporal = 1;
  unsigned long compress_time = 1;
  EXPECT_EQ(Call(kVDGetCompressionTimeSelect, k2vuy, int16_t{0}, &bounds,
                 &spatial, &temporal, &compress_time),
            noErr);
  EXPECT_EQ(spatial, 0x400u);
  EXPECT_EQ(temporal, 0u);
  EXPECT_EQ(compress_time, 0u);
  EXPECT_EQ(Call(kVDGetCompressionTimeSelect, k2vuy, int16_t{0}, &bounds,
                 &spatial, &temporal, static_cast<unsigned long*>(nullptr)),
            noErr);
  EXPECT_EQ(Call(kVDGetCompressionTimeSelect, OSType{0}, int16_t{0}, &bounds,
                 &spatial, &temporal, &compress_time),
            noCodecErr);
}

TEST_F(KestovaVDigTest, CompressionTypesNameTheCodecAndKeepTheHandleState) {
  Open();
  Handle list = NewHandleClear(0);
  // The call has to enlarge an empty handle that is locked and give it back locked.
  HLock(list);
  ASSERT_EQ(Call(kVDGetCompressionTypesSelect, list), noErr);
  EXPECT_EQ(HGetState(list), kHandleLockedState);
  ASSERT_EQ(GetHandleSize(list), static_cast<Size>(sizeof(VDCompressionList)));
  auto* entry = reinterpret_cast<VDCompressionList*>(*list);
  // No codec for the format is registered yet, so the codec is null and both names fall back on
  // the plug-in's own.
  EXPECT_EQ(entry->codec, nullptr);
  EXPECT_EQ(entry->cType, k2vuy);
  EXPECT_EQ(PascalToString(entry->name), "Kestova 4:2:2");
  EXPECT_EQ(PascalToString(entry->typeName), "Kestova 4:2:2");
  EXPECT_EQ(entry->formatFlags, 0x40);
  EXPECT_EQ(entry->compressFlags, 0x20);

  static const ComponentResource kCodec = {
      {kImageCompressorComponentType, k2vuy, FourCC("KeyG"), 0, 0},
      nullptr,
      0,
      nullptr,
      0};
  Component codec = RegisterComponent(&kCodec, nullptr);
  ASSERT_EQ(Call(kVDGetCompressionTypesSelect, list), noErr);
  // Refilling the list may move its block, so the pointer is fetched from the handle again.
  entry = reinterpret_cast<VDCompressionList*>(*list);
  EXPECT_EQ(entry->codec, codec);
  EXPECT_EQ(PascalToString(entry->name), "Uncompressed 8-bit 4:2:2");
  EXPECT_EQ(PascalToString(entry->typeName), "Uncompressed 8-bit 4:2:2");
  UnregisterComponent(codec);

  Handle empty = NewHandleClear(0);
  HLock(empty);
  // From here each allocation that asks the hook fails. Both requests must report memFullErr, and
  // the handle must still be locked after the first. The hook is removed before the handles are
  // disposed.
  SetAllocationFailureHookForTesting([](Size) { return true; });
  EXPECT_EQ(Call(kVDGetCompressionTypesSelect, empty), memFullErr);
  EXPECT_EQ(HGetState(empty), kHandleLockedState);
  EXPECT_EQ(VDGetImageDescription(vdig_, empty), memFullErr);
  SetAllocationFailureHookForTesting(nullptr);
  DisposeHandle(empty);
  DisposeHandle(list);
}

TEST_F(KestovaVDigTest, DeliversTheFilesPictureInPlace) {
  Open();
  int fd = open(FramePath().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // A second, shared mapping of the same file plays the host: what is written here reaches the
  // plug-in without a call. The mapping stays valid after its descriptor is closed.
  void* mapping =
      mmap(nullptr, 307224, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(mapping, MAP_FAILED);
  char* picture = static_cast<char*>(mapping) + 20;
  for (int i = 0; i < 153600; ++i) {
    picture[i] = static_cast<char>(i * 31 + 7);
  }
  StartCapture(X2Fix(29.97));
  Frame frame = CompressDone();
  ASSERT_EQ(frame.result, noErr);
  EXPECT_EQ(frame.queued, 1);
  ASSERT_EQ(frame.size, 153600);
  EXPECT_EQ(std::memcmp(frame.data, picture, 153600), 0);
  picture[0] = 'Q';
  EXPECT_EQ(frame.data[0], 'Q');
  munmap(mapping, 307224);
}

TEST_F(KestovaVDigTest, OutputsAreResetOnEveryCall) {
  Open();
  // Called while compression is off, so it fails, and yet the junk in the outputs has to be
  // overwritten.
  Frame frame = CompressDone();
  EXPECT_EQ(frame.result, badCallOrderErr);
  EXPECT_EQ(frame.queued, 1);
  EXPECT_EQ(frame.data, nullptr);
  EXPECT_EQ(frame.size, 0);
  EXPECT_EQ(frame.similarity, 0);

  // On, but no time base and no rate: no frame.
  ASSERT_EQ(VDSetCompressionOnOff(vdig_, true), noErr);
  frame = CompressDone();
  EXPECT_EQ(frame.result, noErr);
  EXPECT_EQ(frame.data, nullptr);
  ASSERT_EQ(VDSetFrameRate(vdig_, X2Fix(15.0)), noErr);
  EXPECT_EQ(CompressDone().data, nullptr);  // still no time base
  // The conditions for a paced frame are met one by one: compression, rate, time base, and last a
  // time base that runs. Only the last step brings a picture.
  time_base_ = NewTimeBase();
  ASSERT_EQ(VDSetTimeBase(vdig_, time_base_), noErr);
  EXPECT_EQ(CompressDone().data, nullptr);  // stopped time base
  SetTimeBaseRate(time_base_, kFixedOne);
  EXPECT_NE(CompressDone().data, nullptr);
}

TEST_F(KestovaVDigTest, TimeCodeAt2997DropsFrames) {
  Open();
  StartCapture(X2Fix(29.97));
  ASSERT_NE(CompressDone().data, nullptr);
  TimeCodeDef def;
  EXPECT_EQ(Text(TimeCode(&def)), "1:0:0:0");
  EXPECT_EQ(def.flags, tcDropFrame | tc24HourMax);
  EXPECT_EQ(def.fTimeScale, 2997);
  EXPECT_EQ(def.frameDuration, 100);
  EXPECT_EQ(def.numFrames, 30);
  // Codes start at one hour. A frame lasts 100 units, so 17982 of them take 1798200 / 2997 = 600
  // seconds. Drop-frame counting skips two numbers in each minute except every tenth: frame 1800
  // is 1:1:0:2, and 10 * 1800 - 9 * 2 = 17982 lands on 1:10:0:0.
  for (int frame = 1; frame <= 17982; ++frame) {
    Advance(100);
    Frame delivered = CompressDone();
    ASSERT_NE(delivered.data, nullptr) << frame;
    EXPECT_EQ(delivered.time.value, elapsed_units_);
    if (frame == 1800) {
      EXPECT_EQ(Text(TimeCode()), "1:1:0:2");
    }
  }
  EXPECT_EQ(Text(TimeCode()), "1:10:0:0");
}

TEST_F(KestovaVDigTest, PacesFramesAt15) {
  Open();
  StartCapture(X2Fix(15.0));
  Frame first = CompressDone();
  ASSERT_NE(first.data, nullptr);
  EXPECT_EQ(first.time.scale, 2997);
  EXPECT_EQ(first.time.base, time_base_);
  Advance(199);
  EXPECT_EQ(CompressDone().data, nullptr);  // within one duration
  for (int frame = 1; frame <= 900; ++frame) {
    // The first step adds the one unit that was missing after 199, which makes a full duration of
    // 200. After 900 frames at 15 a second the code has moved by 60 seconds.
    Advance(frame == 1 ? 1 : 200);
    ASSERT_NE(CompressDone().data, nullptr) << frame;
  }
  TimeCodeDef def;
  EXPECT_EQ(Text(TimeCode(&def)), "1:1:0:0");
  EXPECT_EQ(def.flags, tc24HourMax);
  EXPECT_EQ(def.numFrames, 15);
}

TEST_F(KestovaVDigTest, SlowRatesKeepOneFramePerSecondAtLeast) {
  Open();
  StartCapture(X2Fix(0.5));
  ASSERT_NE(CompressDone().data, nullptr);
  TimeCodeDef def;
  TimeCode(&def);
  // 2997 / 0.5 = 5994 units. The frame count per second is held at 1, so each frame moves the time
  // code by one second although two seconds pass.
  EXPECT_EQ(def.frameDuration, 5994);
  EXPECT_EQ(def.numFrames, 1);
  Advance(5994);
  ASSERT_NE(CompressDone().data, nullptr);
  EXPECT_EQ(Text(TimeCode()), "1:0:1:0");
}

TEST_F(KestovaVDigTest, KeepsDeliveringAcrossThe32BitWrap) {
  Open();
  StartCapture(X2Fix(29.97));
  // Frames fall at 250, 150 and 50 units below the largest signed 32-bit value and then at 50
  // above it, so the fourth one is past the limit. The second request in each round must find
  // nothing due.
  SetTimeBaseValue(time_base_, 0x7FFFFFFF - 250, 2997);
  for (int frame = 0; frame < 10; ++frame) {
    Frame delivered = CompressDone();
    ASSERT_NE(delivered.data, nullptr) << frame;
    EXPECT_EQ(delivered.time.value, int64_t{0x7FFFFFFF} - 250 + 100 * frame);
    EXPECT_EQ(CompressDone().data, nullptr) << frame;
    Advance(100);
  }
}

TEST_F(KestovaVDigTest, TimeCodeCountsFromTheFirstFrameLateInTheTimeBase) {
  Open();
  StartCapture(X2Fix(29.97));
  // 17 * 86400 * 2997 = 4401993600 units, more than 2^32 = 4294967296. The time reported is the
  // full value, while the code starts with the first frame delivered. In Advance the product is
  // about 4.4e18, still below the int64 limit of about 9.2e18.
  Advance(int64_t{17} * 86400 * 2997);  // beyond 32 bits of time
  Frame first = CompressDone();
  ASSERT_NE(first.data, nullptr);
  EXPECT_EQ(first.time.value, elapsed_units_);
  EXPECT_EQ(Text(TimeCode()), "1:0:0:0");
  Advance(100);
  ASSERT_NE(CompressDone().data, nullptr);
  EXPECT_EQ(Text(TimeCode()), "1:0:0:1");
}

TEST_F(KestovaVDigTest, RateChangeWhileRunningStartsTheScheduleAnew) {
  Open();
  StartCapture(X2Fix(29.97));
  for (int frame = 0; frame < 10; ++frame) {
    ASSERT_NE(CompressDone().data, nullptr);
    Advance(100);
  }
  // Changed in the middle of a run: one frame is due immediately, and the next a full new duration
  // of 200 units after it, not at the old distance of 100.
  ASSERT_EQ(VDSetFrameRate(vdig_, X2Fix(15.0)), noErr);
  ASSERT_NE(CompressDone().data, nullptr);  // due at once
  EXPECT_EQ(CompressDone().data, nullptr);  // no burst of duplicates
  Advance(199);
  EXPECT_EQ(CompressDone().data, nullptr);
  Advance(1);
  EXPECT_NE(CompressDone().data, nullptr);
}

TEST_F(KestovaVDigTest, CaptureStateChanges) {
  Open();
  StartCapture(X2Fix(29.97));
  for (int frame = 0; frame < 40; ++frame) {
    ASSERT_NE(CompressDone().data, nullptr);
    Advance(100);
  }
  // The first frame has number 0, so the fortieth has 39: one second of 30 frames and 9 more.
  EXPECT_EQ(Text(TimeCode()), "1:0:1:9");

  // Unpaced: every call gives the picture and the current time, and the time
  // code stands still.
  ASSERT_EQ(Call(kVDCaptureStateChangingSelect, kVDCaptureStateUnpaced), noErr);
  for (int i = 0; i < 3; ++i) {
    Frame frame = CompressDone();
    ASSERT_NE(frame.data, nullptr);
    EXPECT_EQ(frame.time.value, elapsed_units_);
    // One unit is far less than the frame duration of 100, so paced delivery would give nothing on
    // the later rounds.
    Advance(1);
  }
  EXPECT_EQ(Text(TimeCode()), "1:0:1:9");

  // Starting again restarts pacing and the time code from the next frame.
  ASSERT_EQ(Call(kVDCaptureStateChangingSelect, kVDCaptureStateStarting),
            noErr);
  Frame frame = CompressDone();
  ASSERT_NE(frame.data, nullptr);
  EXPECT_EQ(frame.time.value, elapsed_units_);
  EXPECT_EQ(Text(TimeCode()), "1:0:0:0");
}

}  // namespace
