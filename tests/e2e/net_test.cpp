// Network ports end to end: the main window on the Qt serial layer, a TCP connection to
// ser2net, and the simulated module on the pseudo-terminal ser2net serves. The module
// answers only at its own rate, so an answer over rfc2217:// shows that the window's rate
// reached the line, and silence at another rate that it did too.

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include "e2e_rig.h"
#include "ser2net_process.h"

namespace tqm::e2e {
namespace {

class NetE2eTest : public E2eTest {
 protected:
  void TearDown() override {
    window_.reset();  // the port closes before its server goes
    server_.Stop();
    E2eTest::TearDown();
  }

  // The module with `sim_args`, behind ser2net whose own line setting is `server_line`.
  void Serve(const QStringList& sim_args, const QString& server_line) {
    ASSERT_NO_FATAL_FAILURE(StartModule(sim_args));
    ASSERT_TRUE(server_.Start(sim_->Device(), server_line, dir_.path()))
        << server_.Error().toStdString();
  }

  // Reads the temperature with "读取" and waits for the reply.
  void ReadTemperature() {
    QLineEdit& tc = Edit("TC");
    tc.setText(QStringLiteral("old"));
    ASSERT_NO_FATAL_FAILURE(Click("Command8"));
    ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty() && tc.text() != "old"; }))
        << NetContext();
    EXPECT_EQ(tc.text(), QStringLiteral("23.5")) << NetContext();
    EXPECT_EQ(Received(), QStringList{Framed("01 03 02 00 EB")}) << NetContext();
  }

  std::string NetContext() { return Context() + "\nser2net:\n" + server_.Log().toStdString(); }

  Ser2netProcess server_;
};

const QStringList kAt19200 = {"--steady", "--temp", "235", "--baud", "19200"};

TEST_F(NetE2eTest, Rfc2217SetsTheServersLineToTheWindowsRate) {
  // ser2net opens the line at 9600; the module lives at 19200 and answers only there.
  ASSERT_NO_FATAL_FAILURE(Serve(kAt19200, QStringLiteral("9600n81")));
  ASSERT_NO_FATAL_FAILURE(LoadWindow(server_.Rfc2217Address()));
  ASSERT_NO_FATAL_FAILURE(OpenAt("19200"));
  ASSERT_NO_FATAL_FAILURE(ReadTemperature());
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

TEST_F(NetE2eTest, Rfc2217AtAnotherRateThanTheModulesGetsNoAnswer) {
  // The server's own setting is the module's rate: only the window's 9600 can spoil it.
  ASSERT_NO_FATAL_FAILURE(Serve(kAt19200, QStringLiteral("19200n81")));
  ASSERT_NO_FATAL_FAILURE(LoadWindow(server_.Rfc2217Address()));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  QLineEdit& tc = Edit("TC");
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  // The module hears the request, at the window's rate, as noise.
  ASSERT_TRUE(WaitFor([&] { return sim_->Log().contains(QStringLiteral("heard garbage")); }))
      << NetContext();
  EXPECT_TRUE(sim_->Log().contains(QStringLiteral("sent at 9600"))) << NetContext();
  EXPECT_FALSE(sim_->Log().contains(QStringLiteral("tx "))) << NetContext();
  EXPECT_EQ(tc.text(), QString());
  EXPECT_TRUE(Received().isEmpty()) << NetContext();
  EXPECT_TRUE(window_->Logic().oComm()->PortOpen());
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

TEST_F(NetE2eTest, RawTcpCarriesTheBytesAtTheServersOwnRate) {
  ASSERT_NO_FATAL_FAILURE(Serve(kAt19200, QStringLiteral("19200n81")));
  ASSERT_NO_FATAL_FAILURE(LoadWindow(server_.TcpAddress()));
  // The window's rate is not sent over a raw connection: the server's 19200 holds.
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  ASSERT_NO_FATAL_FAILURE(ReadTemperature());
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

TEST_F(NetE2eTest, SearchFindsTheModuleBehindTheServerAtItsRate) {
  ASSERT_NO_FATAL_FAILURE(Serve({"--steady", "--baud", "19200"}, QStringLiteral("9600n81")));
  ASSERT_NO_FATAL_FAILURE(LoadWindow(server_.Rfc2217Address(), /*hermetic=*/true));
  window_->SetExpertView(true);  // the search button is only shown there
  QComboBox& ports = Combo("ComboPort");
  ports.setCurrentIndex(-1);
  ASSERT_NO_FATAL_FAILURE(Choose("Combt", QStringLiteral("38400")));

  ASSERT_NO_FATAL_FAILURE(Click("Command1"));
  ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("检测完成!")); }))
      << NetContext();
  EXPECT_EQ(ports.currentText(), PortEntry()) << NetContext();
  EXPECT_EQ(Combo("Combt").currentText(), QStringLiteral("19200")) << NetContext();
  EXPECT_TRUE(
      Monitor().contains(QStringLiteral("完成检测: COM-%1, 波特率 = 19200, 通讯正常").arg(kPort)))
      << NetContext();
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen()) << "the search leaves the port closed";
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

TEST_F(NetE2eTest, ServerStoppedWhileOpenClosesThePortAndSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(Serve(kAt19200, QStringLiteral("9600n81")));
  ASSERT_NO_FATAL_FAILURE(LoadWindow(server_.Rfc2217Address()));
  ASSERT_NO_FATAL_FAILURE(OpenAt("19200"));
  ASSERT_NO_FATAL_FAILURE(ReadTemperature());

  server_.Stop();
  ASSERT_TRUE(WaitFor([&] { return !messages_.shown.empty(); })) << NetContext();
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen());
  EXPECT_TRUE(Widget<QPushButton>("cmdOpenPort").isEnabled());
  ASSERT_EQ(messages_.shown.size(), 1u) << Messages();
  const std::string& text = messages_.shown.front();
  EXPECT_NE(text.find("已断开"), std::string::npos) << text;
  EXPECT_NE(text.find(server_.Rfc2217Address().toStdString()), std::string::npos) << text;
  EXPECT_NE(text.find("关闭了连接"), std::string::npos) << text;
}

TEST_F(NetE2eTest, NoServerOnThePortIsReportedAsRefused) {
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  ASSERT_NO_FATAL_FAILURE(StartModule({"--steady"}));
  ASSERT_NO_FATAL_FAILURE(LoadWindow(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port)));
  Choose("ComboPort", PortEntry());
  Choose("Combt", QStringLiteral("9600"));
  Click("cmdOpenPort");
  // Refused on the spot (a failed open) or a moment later (the port closes): either way
  // the user reads why, and the port ends closed.
  ASSERT_TRUE(WaitFor([&] { return !messages_.shown.empty(); })) << NetContext();
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen());
  EXPECT_NE(messages_.shown.front().find("拒绝连接"), std::string::npos) << Messages();
}

}  // namespace
}  // namespace tqm::e2e
