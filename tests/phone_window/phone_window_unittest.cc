/*
 * Walks the phone's app through its screens in a Qt window, from camera detection to the alert
 * after the host has gone, and saves a picture at each stop. The controllers are driven by calls
 * and taps, while a scripted host on loopback plays the desktop. Each step waits for the state it
 * needs, then syncs the window and grabs it. The saved pictures are for people to look at; the
 * checks read the controllers and widgets instead.
 */
#include <arpa/inet.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QToolButton>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/BonjourConnectViewController.h"
#include "LumoraiPhone/Sources/app/CameraSettingsController.h"
#include "LumoraiPhone/Sources/app/ConnectViewController.h"
#include "LumoraiPhone/Sources/app/HardwareDetectingController.h"
#include "LumoraiPhone/Sources/app/Localizable.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/app/ManualConnectViewController.h"
#include "LumoraiPhone/Sources/app/XButtonGroupControl.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/preview_layer.h"
#include "platform/cf/run_loop.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/fake_browser.h"
#include "platform/phone_audio/backend.h"
#include "platform/qt_loop/cf_qt_driver.h"
#include "platform/qt_loop/qt_test_util.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"
#include "platform/uikit/qt/qt_phone_window.h"
#include "tests/peer/host_video_messages.h"
#include "tests/peer/scripted_host.h"
#include "transport/transport_constants.h"

namespace {

// The window shows the camera screen with the live synthetic camera
// picture once the phone has connected and the host has asked for video.
TEST(PhoneWindowTest, CameraScreenShowsTheLivePicture) {
  // The process id gives each run a settings store of its own, so runs side by side do not share
  // one. It is chosen before the settings are first used.
  defaults::UserDefaults::SetStandardProgram("phone_window_test_" +
                                             std::to_string(getpid()));
  phone::InstallLocalizableStrings();
  uikit::SetBundleInfo({{"CFBundleDisplayName", "Lumora"}});
  uikit::SetBundleResourceDirectory(LUMORA_PHONE_RESOURCES);
  phone::Settings::initialize();
  // Qt keeps references to argc and argv, so both have to live as long as the application object.
  int argc = 1;
  char name[] = "phone_window_unittests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  phone_audio::Backend audio(phone_audio::Backend::Clock::kManual);
  qt_loop::CfQtDriver driver(cf::RunLoop::Current());

  phone::HardwareDetectingController detecting_screen;
  auto browser = std::make_unique<dnssd::FakeServiceBrowser>();
  // Ownership of the browser moves into service_list on the next line; this plain pointer lets the
  // test go on announcing services through it.
  dnssd::FakeServiceBrowser* found = browser.get();
  phone::BonjourConnectViewController service_list(std::move(browser));
  phone::ManualConnectViewController manual_form;
  phone::ConnectViewController connect_screen(&service_list, &manual_form,
                                              nullptr);
  // The screens are declared outside the block below, so they outlive the delegate and the window
  // that work with them.
  phone::LumoraViewController camera_screen;
  {
    // The delegate asks the connect screen through this callback at the time it needs the answer,
    // not once at launch.
    phone::LumoraAppDelegate delegate(
        {&detecting_screen, &connect_screen, &camera_screen,
         [&] { return connect_screen.isManualConnect(); }});
    uikit::Application::shared().Launch(&delegate);
    // The first run's tip is not what the pictures are of.
    phone::Settings::setBool(true, phone::kSettingInfoShown);
    uikit::QtPhoneWindow window;
    window.widget()->show();

    window.Sync();
    // A relative name, so the pictures land in the working directory.
    window.widget()->grab().save("phone_detection_screen.png");
    // The synthetic cameras are probed, then the connect form follows.
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      return uikit::Application::shared().visibleViewController() ==
             &connect_screen;
    }));
    // The service list with two desktops, the first one being resolved.
    found->Appear("Office desktop");
    found->Appear("Attic laptop");
    ASSERT_TRUE(qt_loop::RunUntil(
        [&] { return service_list.tableView()->cells().size() == 2; }));
    // Selecting a row starts resolving that service. The picture is taken in that state, and
    // stopResolving() ends it before the test turns to the manual form.
    ASSERT_TRUE(service_list.tableView()->selectRow(0));
    window.Sync();
    window.widget()->grab().save("phone_service_list.png");
    service_list.stopResolving();

    ASSERT_TRUE(service_list.manualConnectButton()->tap());
    ASSERT_TRUE(qt_loop::RunUntil([&] { return manual_form.appeared(); }));
    window.Sync();
    window.widget()->grab().save("phone_manual_connect.png");

    transport::test::ScriptedHost host({2, 0, 1, 17}, "Linux");
    // Connects the transport directly, without typing into the form, because the scripted host's
    // port is known only at run time.
    delegate.transport()->connectToAddress(htonl(INADDR_LOOPBACK), host.port());
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      // The host shares this thread, so it gets its turn inside the wait; without it the handshake
      // would have no partner.
      host.Poll();
      return uikit::Application::shared().visibleViewController() ==
             &camera_screen;
    }));
    host.Send(transport::kVideoComponentID,
              transport::test::VideoCapabilityList(true, true));
    // A picture has reached the screen's preview.
    QLabel* preview = nullptr;
    // Two things have to hold: the capture layer has a frame, and a label in the window carries a
    // picture. The first alone would not show that the frame got as far as the widgets.
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      host.Poll();
      avcapture::PreviewLayer* layer =
          camera_screen.previewPlaceholder()->layer();
      if (!layer || !layer->last_frame())
        return false;
      // The search covers the whole widget tree, and the last label with a picture wins.
      for (QLabel* label : window.widget()->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
          preview = label;
      }
      return preview != nullptr;
    }));
    window.Sync();
    const QImage shot = window.widget()->grab().toImage();
    shot.save("phone_camera_screen.png");
    // The test pattern's colour bars, not a black placeholder.
    const QImage picture = preview->pixmap().toImage();
    // Samples every eighth pixel of the middle row. Black and grey have a saturation of 0 and do
    // not count. More than a quarter of the samples must be coloured: a picture 192 wide gives 24
    // samples and a bound of 192 / 8 / 4 = 6, so at least 7.
    int coloured = 0;
    for (int x = 0; x < picture.width(); x += 8) {
      const QColor pixel = picture.pixelColor(x, picture.height() / 2);
      if (pixel.saturation() > 100)
        ++coloured;
    }
    EXPECT_GT(coloured, picture.width() / 8 / 4);
    EXPECT_EQ("192x144", camera_screen.resolutionIndicator()->text());

    // Recording, once the host has confirmed it.
    host.Send(transport::kActionComponentID,
              component::MessageBytes(component::MessageParser(1)));
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      host.Poll();
      return camera_screen.videoButton()->selected();
    }));
    window.Sync();
    window.widget()->grab().save("phone_camera_recording.png");

    // The camera settings over the camera screen: the toggles show their
    // icons over the group's background.
    ASSERT_TRUE(camera_screen.cameraSettingsButton()->tap());
    phone::XButtonGroupControl* toggles_group =
        camera_screen.cameraSettingsController()->buttonGroup();
    // Fatal, because items()[2] is read next.
    ASSERT_EQ(3u, toggles_group->count());
    ASSERT_TRUE(toggles_group->items()[2]->tap());
    EXPECT_TRUE(toggles_group->isSelectedButtonWithTag(
        phone::CameraSettingsController::kTorchButtonTag));
    window.Sync();
    window.widget()->grab().save("phone_camera_settings.png");
    QStringList toggles;
    // Hidden buttons and those without an icon are left out, so a toggle that lost its icon makes
    // the comparison fail. Sorting makes it independent of the order in the widget tree.
    for (QToolButton* button : window.widget()->findChildren<QToolButton*>()) {
      if (button->isVisible() && !button->icon().isNull())
        toggles << button->text();
    }
    toggles.sort();
    EXPECT_EQ(QStringList({"Flashlight", "Mute", "Speaker"}), toggles);
    ASSERT_TRUE(camera_screen.cameraSettingsController()->doneButton()->tap());
    EXPECT_EQ(&camera_screen,
              uikit::Application::shared().visibleViewController());

    // The host's end brings back the connect screen under one alert.
    host.Close();
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      host.Poll();
      return uikit::Application::shared().topAlert() != nullptr;
    }));
    EXPECT_EQ(&connect_screen,
              uikit::Application::shared().visibleViewController());
    window.Sync();
    window.widget()->grab().save("phone_alert.png");

    // Ends the app while its delegate and window still exist; both go at the end of this block.
    uikit::Application::shared().Terminate();
  }
  unlink(defaults::UserDefaults::Standard().path().c_str());
}

}  // namespace
