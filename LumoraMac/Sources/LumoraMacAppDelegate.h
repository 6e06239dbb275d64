// The desktop host's application delegate: it owns the whole chain (the
// transport, the four components, the frame feed, the snapshot taker, the
// audio-device driver and the bridge they report through), the main
// window, the status item and the authorisation dialog; it registers the
// default settings, launches and terminates the chain in order, publishes
// the service while listening, and decides who may connect. Everything
// runs on the main run loop.
#ifndef LUMORAMAC_SOURCES_LUMORAMACAPPDELEGATE_H_
#define LUMORAMAC_SOURCES_LUMORAMACAPPDELEGATE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "LumoraMac/Sources/AuthRequestController.h"
#include "LumoraMac/Sources/UpdatesChecker.h"
#include "components/auth/AuthData.h"
#include "platform/dnssd/service.h"

namespace appkit {
class MainWindowView;
class ToolButton;
class StatusItem;
class Toolkit;
}  // namespace appkit

namespace component {
class EffectsManager;
class FFVideoFile;
class AudioComponent;
class AudioDriver;
class AuthComponent;
class ActionComponent;
class Snapshot;
class VideoComponent;
class VideoDriver;
struct VideoFrameData;
}  // namespace component

namespace cf {
class RunLoopTimer;
}

namespace transport {
class Transport;
}

class AppDelegateCppBridge;
class SettingsController;
class VideoPreviewView;

class LumoraMacAppDelegate : public AuthRequestControllerDelegate,
                             public UpdatesCheckerDelegate,
                             public dnssd::Service::Delegate {
 public:
  // What the program runs on; all must outlive the delegate.
  struct Environment {
    appkit::Toolkit* toolkit;
    dnssd::ServiceFactory services;
    // The virtual audio devices' driver (the program's IOKitAudioDriver).
    component::AudioDriver* audio_driver;
  };

  explicit LumoraMacAppDelegate(const Environment& environment);
  LumoraMacAppDelegate(const LumoraMacAppDelegate&) = delete;
  LumoraMacAppDelegate& operator=(const LumoraMacAppDelegate&) = delete;
  ~LumoraMacAppDelegate();

  // The one delegate, or null before it was made.
  static LumoraMacAppDelegate* instance();

  // Registers the defaults and migrates older settings; before anything
  // reads a setting.
  static void setupDefaults();
  static bool isAppVersionChanged();
  // "ListeningPort" when it is a port (1 to 65535), else 54321.
  static int storedListeningPort();

  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  // Brings the main window to the front; answers false.
  bool applicationShouldHandleReopen(bool has_visible_windows);

  void activateApplication();
  void showHelp();
  void openCompanyPage();
  void openProductPage();
  void effectsPressed() {}
  void settingsPressed();
  // The status menu's support request (spelled so).
  void supportReuestPressed();
  // The menu command (automatic false) or the check at start-up, which
  // asks at most once a day and reports only a found update.
  void checkForUpdates(bool automatic);

  // Bridge notifications.
  void transportDidStartListening(transport::Transport* transport);
  void transportDidStopListening(transport::Transport* transport);
  void transportDidConnect(transport::Transport* transport);
  void transportDidDisconnect(transport::Transport* transport);
  void authComponentDidReceiveAuthData(component::AuthComponent* sender,
                                       const component::AuthData& data);
  void authComponentDidAccept(component::AuthComponent* sender);
  void authComponentDidReject(component::AuthComponent* sender);
  void videoComponentHasFrame(component::VideoComponent* sender,
                              const component::VideoFrameData& frame);
  void actionComponentDidReceiveAction(component::ActionComponent* sender,
                                       unsigned int action);
  void effectsManagerHasFrame(component::EffectsManager*,
                              const component::VideoFrameData&) {}

  void publishService();
  void removeService();
  // Listens again: on any free port with "ListeningPortAuto", else on the
  // stored port; the service follows.
  void restartTransport();
  void showAuthRequestDialog(const std::string& device_name);
  // With a phone that sent a picture: the record button on, the clock
  // and the preview's badge shown, and a movie of the picture's size in
  // "MoviesPath" unless one is being recorded; the phone hears of a movie
  // that really started.
  void startRecording();
  // Resets the record button, the clock and the badge; ends a recording
  // that runs (the movie gets its end) and tells the phone.
  void stopRecording();
  void startRecordTimer();
  void stopRecordTimer();
  void recordTimerFireMethod();
  void makeSnapshot();
  // The last picture as a JPEG named `file_name` (else a dated "Image_"
  // name) in `dir` (else "PicturesPath"); the phone is told. False when no
  // phone is connected or nothing could be written.
  bool makeSnapshotToDir(const std::optional<std::string>& dir,
                         const std::optional<std::string>& file_name);

  // Window actions.
  void videoPressed(appkit::ToolButton* sender);
  void snapshotPressed();
  void videoDirPressed();
  void snapshotDirPressed();

  // What a tick of the record clock does with the recorder's elapsed
  // microseconds.
  struct RecordTick {
    unsigned int milliseconds;
    double seconds;
    // The phone hears the time during every fifth second.
    bool send;
  };
  static RecordTick RecordTickFor(int64_t elapsed_us);

  // AuthRequestControllerDelegate:
  void authRequestDidAccept(AuthRequestController* controller,
                            bool permanent) override;
  void authRequestDidReject(AuthRequestController* controller,
                            bool permanent) override;

  // UpdatesCheckerDelegate:
  void updatesCheckerDidFindUpdate(UpdatesChecker* checker) override;
  void updatesCheckerDidNotFindUpdate(UpdatesChecker* checker) override;
  void updatesCheckerDidFail(UpdatesChecker* checker) override;

  // dnssd::Service::Delegate:
  void netServiceDidPublish(dnssd::Service* service) override;
  void netServiceDidNotPublish(dnssd::Service* service) override;
  void netServiceDidStop(dnssd::Service* service) override;

  // A phone is connected.
  bool connected() const;
  // "CrashFlag" as the previous run left it.
  bool crash_flag() const { return crash_flag_; }

  transport::Transport* transport() const { return transport_.get(); }
  component::VideoDriver* videoDriver() const { return videoDriver_.get(); }
  appkit::MainWindowView* window() const { return window_.get(); }
  VideoPreviewView* preview() const { return preview_.get(); }
  component::FFVideoFile* videoFile() const { return videoFile_.get(); }
  AuthRequestController* authRequestController() const {
    return authRequestController_.get();
  }

 private:
  void prepareForLaunching();
  void prepareForTerminating();
  // Accepts the phone of this connection: the answer, "connected.png" and
  // the record and snapshot buttons.
  void acceptClient();
  void setClientButtonsEnabled(bool enabled);
  void openAudio();
  void closeAudio();
  void startListening(int port);
  void openWebPage(const char* path);
  void openFolderSetting(const char* key);
  // Ends a check: clears withUI_, releases the checker on a later pass and
  // stores the date.
  void finishUpdateCheck();

  const Environment environment_;

  // Outlives everything it observes.
  std::unique_ptr<AppDelegateCppBridge> cppBridge_;
  std::unique_ptr<appkit::MainWindowView> window_;
  std::unique_ptr<VideoPreviewView> preview_;
  std::unique_ptr<cf::RunLoopTimer> recordTimer_;
  std::unique_ptr<SettingsController> settingsController;
  std::unique_ptr<AuthRequestController> authRequestController_;
  std::unique_ptr<transport::Transport> transport_;
  std::unique_ptr<component::AuthComponent> authComponent_;
  std::unique_ptr<component::VideoComponent> videoComponent_;
  std::unique_ptr<component::AudioComponent> audioComponent_;
  std::unique_ptr<component::ActionComponent> actionComponent_;
  std::unique_ptr<component::Snapshot> snapshot_;
  std::unique_ptr<component::VideoDriver> videoDriver_;
  std::unique_ptr<component::FFVideoFile> videoFile_;
  std::unique_ptr<dnssd::Service> appServise;
  std::unique_ptr<appkit::StatusItem> statusItem_;
  bool crash_flag_ = false;
  std::unique_ptr<UpdatesChecker> updatesChecker_;
  bool withUI_ = false;
  int frame_width_ = 0;
  int frame_height_ = 0;

  // Beyond the members of the platform's delegate: which connection the
  // dialog asks about, the request it shows, and whether the audio units
  // are open, so that answers and repeated requests apply only where they
  // belong.
  int connection_serial_ = 0;
  int auth_request_serial_ = -1;
  component::AuthData auth_request_;
  bool audio_open_ = false;
  int mirror_observer_ = 0;
};

#endif  // LUMORAMAC_SOURCES_LUMORAMACAPPDELEGATE_H_
