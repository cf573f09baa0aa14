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
  // A bit error rate of 1 flips every bit the module sends: the line's own fault.
  const QStringList cases[] = {{"--garbage-only"}, {"--bad-crc"}, {"--ber", "1"}};
  for (const QStringList& fault : cases) {
    SCOPED_TRACE(fault.join(' ').toStdString());
    ASSERT_NO_FATAL_FAILURE(Start(QStringList(kSteady235) << fault));
    ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
    QLineEdit& tc = Edit("TC");
    tc.setText(QStringLiteral("old"));

    ASSERT_NO_FATAL_FAILURE(Click("Command8"));
    // The bytes arrived, were delimited and were taken by the reply handling.
    ASSERT_TRUE(WaitFor([&] { return !window_->Logic().RxData.empty(); })) << Context();
    const ByteArray rx = window_->Logic().RxData;
    EXPECT_FALSE(CheckCRC(rx, rx.size())) << GetHEXString(rx);

    EXPECT_EQ(tc.text(), QString()) << "emptied by the button, and left so";
    EXPECT_EQ(Sent().size(), 1) << Context();
    EXPECT_TRUE(Received().isEmpty()) << Context();
    EXPECT_TRUE(messages_.shown.empty()) << Messages();
    Stop();
  }
}

// A read at every rate the window offers, on the paced line: at 1200 baud the request and
// the reply take 125 ms on the wires, and the reply must still be whole when it is taken.
class ReadAtEveryRate : public E2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReadAtEveryRate, ShowsTheTemperatureAtTheRateOfTheList) {
  const QString rate = QString::fromLatin1(GetParam());
  ASSERT_NO_FATAL_FAILURE(Start(QStringList(kSteady235) << "--baud" << rate));
  ASSERT_NO_FATAL_FAILURE(OpenAt(rate));
  QLineEdit& tc = Edit("TC");
  tc.setText(QStringLiteral("old"));
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty(); })) << Context();
  EXPECT_EQ(tc.text(), QStringLiteral("23.5")) << Context();
  EXPECT_EQ(Received(), QStringList{Framed("01 03 02 00 EB")}) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

INSTANTIATE_TEST_SUITE_P(PacedLine, ReadAtEveryRate,
                         ::testing::Values("1200", "2400", "4800", "9600", "19200", "38400"),
                         [](const auto& info) { return std::string("At") + info.param; });

// Silence inside a reply, as a module that stalls mid-frame or a converter that buffers
// leaves: the port object reports each part, and the window, which takes a reply only after
// its reply wait has passed quietly, joins them. A gap beyond that wait splits the reply
// into two that each fail their check.
TEST_F(E2eTest, AGapInsideAReplyShorterThanTheReplyWaitIsBridged) {
  const struct {
    const char* gap;
    bool whole;
  } cases[] = {{"150@3", true}, {"600@3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    ASSERT_NO_FATAL_FAILURE(Start(QStringList(kSteady235) << "--gap-in-frame" << c.gap));
    ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
    QLineEdit& tc = Edit("TC");
    tc.setText(QStringLiteral("old"));
    ASSERT_NO_FATAL_FAILURE(Click("Command8"));
    if (c.whole) {
      ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty(); })) << Context();
      EXPECT_EQ(tc.text(), QStringLiteral("23.5")) << Context();
      EXPECT_EQ(Received(), QStringList{Framed("01 03 02 00 EB")}) << Context();
    } else {
      // Each part is taken as a reply of its own, the second one last.
      const ByteArray tail = {0x00, 0xEB, 0xF8, 0x0B};
      ASSERT_TRUE(WaitFor([&] { return window_->Logic().RxData == tail; })) << Context();
      EXPECT_EQ(tc.text(), QString()) << Context();
      EXPECT_TRUE(Received().isEmpty()) << Context();
    }
    EXPECT_TRUE(messages_.shown.empty()) << Messages();
    Stop();
  }
}

}  // namespace
}  // namespace tqm::e2e
