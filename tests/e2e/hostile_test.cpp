// Misbehaving devices end to end: a module that keeps sending exception replies nobody asked
// for, and a two-wire adapter that hands our own request back in front of the reply.

#include <QEventLoop>
#include <QLineEdit>
#include <QStringList>
#include <algorithm>
#include <functional>

#include "e2e_rig.h"
#include "ui/monitor.h"

namespace tqm::e2e {
namespace {

// A message box that behaves as the real one does: modal, with its own event loop, so the
// port keeps being polled while it is open. It stays open until `close_when` holds (at once
// when unset) and records how many boxes were ever open at the same time.
class ModalMessages : public IMessageBox {
 public:
  void Show(const std::string& text, MessageIcon, const std::string&) override {
    shown.push_back(text);
    ++open;
    most_open = std::max(most_open, open);
    if (close_when) timed_out |= !QTest::qWaitFor(close_when, kBoundMs);
    --open;
  }
  std::vector<std::string> shown;
  std::function<bool()> close_when;
  int open = 0;
  int most_open = 0;
  bool timed_out = false;
};

class HostileDeviceTest : public E2eTest {
 protected:
  // The rig's window, with the modal stand-in for the message boxes.
  void LoadModal() {
    window_.reset();
    window_ = std::make_unique<qt::MainWindow>(*layer_, ticks_, settings_, &modal_);
    window_->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), kBoundMs));
  }
  void TearDown() override {
    modal_.close_when = nullptr;
    E2eTest::TearDown();
  }

  int Exceptions() { return static_cast<int>(Received().count(Framed("01 83 04"))); }

  ModalMessages modal_;
};

// One unsolicited exception every 500 ms, slower than the window's end-of-frame silence, so
// each arrives as a frame of its own. While the first box is open the others used to open a
// box each inside it, until the program crashed; now they go to the monitor.
TEST_F(HostileDeviceTest, UnsolicitedExceptionsNeverStackBoxesAndTheWindowStillAnswers) {
  ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--exceptions", "500"}));
  ASSERT_NO_FATAL_FAILURE(LoadModal());
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  constexpr int kWhileOpen = 8;
  int at_open = 0;
  modal_.close_when = [&] { return Exceptions() >= at_open + kWhileOpen; };
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));  // any request: its kind stays set
  ASSERT_TRUE(WaitFor([&] {
    if (modal_.shown.empty()) return false;
    if (at_open == 0) at_open = Exceptions();
    return modal_.open == 0;
  })) << Context();
  const frmMain& logic = window_->Logic();
  EXPECT_EQ(modal_.most_open, 1) << Context();
  EXPECT_FALSE(modal_.timed_out) << Context();
  EXPECT_EQ(modal_.shown.size(), 1u) << Context();
  EXPECT_GE(logic.Messages().HeldBack(), kWhileOpen - 1) << Context();
  EXPECT_NE(modal_.shown[0].find("异常码 04：从站设备故障"), std::string::npos) << modal_.shown[0];
  const QString monitor = Monitor();
  EXPECT_EQ(
      monitor.count(QStringLiteral("提示（已有提示框打开，未弹出）：模块返回异常响应，异常码 04")),
      logic.Messages().HeldBack())
      << Context();

  // The next frame after the box closed opens one box again, never two.
  modal_.close_when = nullptr;
  const std::size_t boxes = modal_.shown.size();
  ASSERT_TRUE(WaitFor([&] { return modal_.shown.size() > boxes; })) << Context();
  EXPECT_EQ(modal_.most_open, 1);

  // What the flood left behind does not grow with it: one gate, counters, and a monitor
  // bounded in rows; no box, and so no stack frame, per frame received.
  const int64_t rows = Widget<QPlainTextEdit>("txtMonitor").blockCount();
  EXPECT_LE(rows, kMonitorMaxRows + 1);
  EXPECT_EQ(logic.Messages().Shown(), static_cast<int64_t>(modal_.shown.size()));

  // The window answers clicks: the monitor clears, the port closes.
  ASSERT_NO_FATAL_FAILURE(Click("Command23"));
  EXPECT_EQ(Monitor(), QStringLiteral(" "));
  ASSERT_NO_FATAL_FAILURE(Click("cmdClosePort"));
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen());
}

// A two-wire adapter's echo in front of the reply: the reply still reads, and the monitor
// shows what arrived, the echo marked as such.
TEST_F(HostileDeviceTest, AnEchoingAdapterStillReadsAndTheEchoIsShownAsEcho) {
  ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--temp", "235", "--echo"}));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  QLineEdit& tc = Edit("TC");
  tc.setText(QStringLiteral("old"));
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty(); })) << Context();
  EXPECT_EQ(tc.text(), QStringLiteral("23.5")) << Context();
  EXPECT_EQ(FramesAfter(QStringLiteral("接收(回显): ")), QStringList{Framed("01 03 00 00 00 01")})
      << Context();
  EXPECT_EQ(Received(), QStringList{Framed("01 03 02 00 EB")}) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

}  // namespace
}  // namespace tqm::e2e
