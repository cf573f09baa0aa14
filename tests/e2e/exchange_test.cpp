// Requests and replies end to end: the main window's buttons, the port object on the Qt
// serial layer, a pseudo-terminal and the simulated module in its own process.

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include "e2e_rig.h"

namespace tqm::e2e {
namespace {

const QStringList kSteady235 = {"--steady", "--temp", "235"};

TEST_F(E2eTest, ReadButtonShowsTheModulesTemperatureAndLogsBothFrames) {
  ASSERT_NO_FATAL_FAILURE(Start(kSteady235));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  QLineEdit& tc = Edit("TC");
  tc.setText(QStringLiteral("old"));

  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty(); })) << Context();

  EXPECT_EQ(tc.text(), QStringLiteral("23.5"));
  EXPECT_EQ(Sent(), QStringList{Framed("01 03 00 00 00 01")}) << Context();
  // 235 tenths = 0x00EB.
  EXPECT_EQ(Received(), QStringList{Framed("01 03 02 00 EB")}) << Context();
  EXPECT_TRUE(Monitor().startsWith(QStringLiteral("发送: \n"))) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

TEST_F(E2eTest, NewStationAndRateAreSetAndReadBackAtTheNewRate) {
  ASSERT_NO_FATAL_FAILURE(Start(kSteady235));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));

  // Station 7 at 19200 (position 4 of the list): 07 04 into register 3.
  Edit("fhGPRSaddr").setText(QStringLiteral("7"));
  ASSERT_NO_FATAL_FAILURE(Choose("bt", QStringLiteral("19200")));
  ASSERT_NO_FATAL_FAILURE(Click("Command21"));
  const QString request = Framed("01 06 00 03 07 04");
  ASSERT_TRUE(WaitFor([&] { return !Received().isEmpty(); })) << Context();
  EXPECT_EQ(Sent(), QStringList{request});
  EXPECT_EQ(Received(), QStringList{request}) << "the module echoes the write";

  // The echo went out at 9600; the module lives at 19200 from then on.
  ASSERT_NO_FATAL_FAILURE(Click("cmdClosePort"));
  ASSERT_FALSE(window_->Logic().oComm()->PortOpen());
  ASSERT_NO_FATAL_FAILURE(OpenAt("19200", QStringLiteral("7")));

  QLineEdit& address = Edit("fhGPRSaddr");
  QComboBox& rate = Combo("bt");
  ASSERT_NO_FATAL_FAILURE(Click("Command20"));
  EXPECT_EQ(rate.currentIndex(), -1) << "prepared: no selection until the reply";
  ASSERT_TRUE(WaitFor([&] { return Received().size() == 2; })) << Context();
  EXPECT_EQ(address.text(), QStringLiteral("7"));
  EXPECT_EQ(rate.currentText(), QStringLiteral("19200"));
  EXPECT_EQ(Received().last(), Framed("07 03 02 07 04")) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

TEST_F(E2eTest, AutomaticSendingFramesAppearAsReceivedFrames) {
  ASSERT_NO_FATAL_FAILURE(Start(kSteady235));
  window_->SetExpertView(true);  // the automatic-sending panel is only shown there
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));

  ASSERT_NO_FATAL_FAILURE(Click("Command19"));
  // The echo of the switch, then at least two frames the module sends unasked (one a
  // second by its default interval).
  ASSERT_TRUE(WaitFor([&] { return Received().size() >= 3; })) << Context();
  const QStringList received = Received();
  EXPECT_EQ(Sent(), QStringList{Framed("01 06 00 0E 00 01")});
  EXPECT_EQ(received[0], Framed("01 06 00 0E 00 01"));
  for (int i = 1; i < received.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(received[i], Framed("01 03 02 00 EB"));
  }
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

// A reply that fails its check is taken from the port and dropped: the control stays as
// the button prepared it and the monitor shows no received frame.
TEST_F(E2eTest, AFaultyReplyLeavesTheControlAsPreparedAndIsNotLogged) {
  const struct { const char* fault; } cases[] = {{"--garbage-only"}, {"--bad-crc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(Start(QStringList(kSteady235) << QString::fromLatin1(c.fault)));
    ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
    QLineEdit& tc = Edit("TC");
    tc.setText(QStringLiteral("old"));

    ASSERT_NO_FATAL_FAILURE(Click("Command8"));
    // The bytes arrived, were delimited and were taken by the reply handling.
    ASSERT_TRUE(WaitFor([&] { return !window_->Logic().RxData.empty(); })) << Context();
    const ByteArray rx = window_->Logic().RxData;
    EXPECT_FALSE(CheckCRC(rx, static_cast<int16_t>(rx.size()))) << GetHEXString(rx);

    EXPECT_EQ(tc.text(), QString()) << "emptied by the button, and left so";
    EXPECT_EQ(Sent().size(), 1) << Context();
    EXPECT_TRUE(Received().isEmpty()) << Context();
    EXPECT_TRUE(messages_.shown.empty()) << Messages();
    Stop();
  }
}

}  // namespace
}  // namespace tqm::e2e
