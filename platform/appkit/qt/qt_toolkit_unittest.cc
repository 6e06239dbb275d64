/*
 * Drives the Qt backend through its toolkit interfaces, then reaches for the Qt widgets behind
 * them to click buttons and read texts, flags and modality. The fixture builds a new toolkit for
 * each test and takes the thread's run loop after it. RunModal blocks until the alert is answered,
 * so a test arranges its button press beforehand, as a Qt timer or a run-loop watch that fires
 * inside the alert's own loop.
 */
#include "platform/appkit/qt/qt_toolkit.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/appkit/alerts.h"
#include "platform/appkit/auth_request_window.h"
#include "platform/appkit/main_window.h"
#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"

namespace appkit {
namespace {

// Kept at namespace scope because the toolkit needs argc and argv for as long as it lives; each
// test's toolkit shares them.
int g_argc = 1;
char g_name[] = "appkit_qt_unittests";
char* g_argv[] = {g_name, nullptr};

// Clicks the button titled `title` of the modal message box on top; false
// when there is none.
bool PressModalButton(const std::string& title) {
  // qobject_cast gives null both for no modal widget and for one of another class, so one check
  // covers both.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box)
    return false;
  for (QAbstractButton* button : box->buttons()) {
    if (button->text().toStdString() == title) {
      button->click();
      return true;
    }
  }
  return false;
}

class QtToolkitTest : public ::testing::Test {
 protected:
  QtToolkit toolkit_{g_argc, g_argv};
  cf::RunLoop* loop_ = cf::RunLoop::Current();
};

TEST_F(QtToolkitTest, ModalAlertAnswersThePressedButton) {
  // The answer is the button's index in the list; an empty list still gives an OK button, which
  // answers 0.
  const struct {
    std::vector<std::string> buttons;
    std::string press;
    int expected;
  } cases[] = {
      {{"Download Now", "Later"}, "Download Now", 0},
      {{"Download Now", "Later"}, "Later", 1},
      {{}, "OK", 0},
  };
  for (const auto& c : cases) {
    bool pressed = false;
    // Must be queued before RunModal blocks; the 20 ms timer then fires while the box is up.
    QTimer::singleShot(20, [&] { pressed = PressModalButton(c.press); });
    EXPECT_EQ(
        toolkit_.alerts()->RunModal("Update available", "info", c.buttons),
        c.expected)
        << c.press;
    EXPECT_TRUE(pressed) << c.press;
  }
}

// Sockets, timers and posts from other threads keep being served while a
// modal alert waits for the user.
TEST_F(QtToolkitTest, RunLoopServesDuringModalAlert) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  int ticks = 0;
  std::string received;
  cf::RunLoopTimer ticker(loop_, loop_->Now(), cf::Seconds(0.01), [&] {
    // Ticks 1 to 3 each send one byte and later ones send none, so exactly "xxx" can arrive.
    if (++ticks <= 3) {
      ASSERT_EQ(write(fds[1], "x", 1), 1);
    }
  });
  ticker.Add({cf::kCommonModes});
  cf::FdWatch watch(loop_, fds[0], [&](uint32_t) {
    char byte;
    // The socket is non-blocking, so the loop drains what has arrived and ends when read has
    // nothing more.
    while (read(fds[0], &byte, 1) == 1)
      received += byte;
    // The press waits for the third byte, so it comes only if the timer and the watch were both
    // served while the alert was up.
    if (received.size() == 3)
      PressModalButton("Later");
  });
  watch.SetEvents(cf::FdWatch::kReadable);
  watch.Add({cf::kCommonModes});

  EXPECT_EQ(toolkit_.alerts()->RunModal("m", "", {"Now", "Later"}), 1);
  EXPECT_EQ(received, "xxx");
  EXPECT_GE(ticks, 3);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(QtToolkitTest, SheetReturnsAtOnce) {
  std::unique_ptr<MainWindowView> window = toolkit_.CreateMainWindow();
  window->MakeKeyAndOrderFront();
  toolkit_.alerts()->ShowSheet(window.get(), "Bad service port", "info");
  // Returned before anyone pressed anything: the sheet is still up.
  auto sheets = QtToolkit::WidgetOf(window.get())->findChildren<QMessageBox*>();
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_TRUE(sheets[0]->isVisible());
  EXPECT_EQ(sheets[0]->text().toStdString(), "Bad service port");
  EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);

  // Without a window nothing is shown.
  auto boxes = [] {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
      count += qobject_cast<QMessageBox*>(widget) != nullptr;
    return count;
  };
  // The first sheet still exists, so the test compares counts rather than expecting none.
  const int before = boxes();
  toolkit_.alerts()->ShowSheet(nullptr, "lost", "");
  EXPECT_EQ(boxes(), before);
}

TEST_F(QtToolkitTest, AuthorisationButtonsAnswerOnceEach) {
  std::unique_ptr<AuthRequestWindow> window =
      toolkit_.CreateAuthRequestWindow();
  std::vector<std::string> pressed;
  window->SetButtons({[&] { pressed.push_back("allow"); },
                      [&] { pressed.push_back("always"); },
                      [&] { pressed.push_back("deny"); }});
  window->SetLabel("Device name: <b>%@</b>");
  window->MakeKeyAndOrderFront();
  QWidget* widget = QtToolkit::WidgetOf(window.get());
  // Closing it otherwise would leave the phone waiting.
  EXPECT_FALSE(widget->windowFlags() & Qt::WindowCloseButtonHint);
  const struct {
    const char* title;
    const char* expected;
  } cases[] = {
      {"Allow", "allow"}, {"Allow Always", "always"}, {"Deny", "deny"}};
  for (const auto& c : cases) {
    // Emptied for each button, so the comparison fails if a click reaches another action or
    // reports twice.
    pressed.clear();
    for (QPushButton* button : widget->findChildren<QPushButton*>()) {
      if (button->text().toStdString() == c.title)
        button->click();
    }
    EXPECT_EQ(pressed, std::vector<std::string>{c.expected}) << c.title;
  }
  // The label shows its text as it stands, markup and all.
  auto labels = widget->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
  EXPECT_EQ(labels[0]->text().toStdString(), "Device name: <b>%@</b>");
}

}  // namespace
}  // namespace appkit
