// The search end to end: "自动查找" walks the ports and rates through the Qt serial layer
// until the simulated module answers the broadcast probe, and selects where it answered.

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include "e2e_rig.h"

namespace tqm::e2e {
namespace {

class SearchTest : public E2eTest {
 protected:
  // Starts the module at `rate` on the only port there is, and runs the search from an
  // empty port choice and 38400 chosen, until it says it is done.
  void Search(const QString& rate) {
    ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--baud", rate}, /*hermetic=*/true));
    window_->SetExpertView(true);  // the search button is only shown there
    Combo("ComboPort").setCurrentIndex(-1);
    ASSERT_NO_FATAL_FAILURE(Choose("Combt", QStringLiteral("38400")));
    ASSERT_NO_FATAL_FAILURE(Click("Command1"));
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("检测完成!")); }))
        << Context();
  }
  bool FoundAt(const QString& rate) {
    const QString found =
        QStringLiteral("完成检测: COM-%1, 波特率 = %2, 通讯正常").arg(kPort).arg(rate);
    return Monitor().contains(found) && Monitor().count(QStringLiteral("通讯正常")) == 1;
  }
};

TEST_F(SearchTest, FindsTheModuleOnItsPortAndRate) {
  // The slower rates come first in the search: a wait too short for the port object's
  // report, or for the probe and the answer to cross the paced line, would credit the answer
  // to a later rate or port. At 1200 baud the two frames take 125 ms on the line.
  const QString rates[] = {QStringLiteral("9600"), QStringLiteral("2400"), QStringLiteral("1200")};
  for (const QString& rate : rates) {
    SCOPED_TRACE(rate.toStdString());
    ASSERT_NO_FATAL_FAILURE(Search(rate));
    QComboBox& ports = Combo("ComboPort");
    QComboBox& rates_list = Combo("Combt");

    EXPECT_EQ(ports.currentText(), PortEntry()) << Context();
    EXPECT_EQ(rates_list.currentText(), rate) << Context();
    EXPECT_TRUE(FoundAt(rate)) << Context();
    EXPECT_TRUE(Monitor().contains(QStringLiteral("收到: "))) << Context();
    EXPECT_TRUE(Widget<QPushButton>("Command1").isEnabled());
    EXPECT_FALSE(window_->Logic().oComm()->PortOpen()) << "the search leaves the port closed";

    // The selection is the one the open button then uses.
    ASSERT_NO_FATAL_FAILURE(Click("cmdOpenPort"));
    EXPECT_TRUE(window_->Logic().oComm()->PortOpen()) << Messages();
    EXPECT_TRUE(messages_.shown.empty()) << Messages();
    Stop();
  }
}

// A module at 300 baud, the search's first rate: probe and answer take half a second on the
// line, inside the 1.2 s wait of that rate. A test of its own, as the slow line makes it one
// of the longer ones. The rate list of the window has no 300, so its choice stays.
TEST_F(SearchTest, FindsAModuleAt300BaudAtItsFirstAttempt) {
  ASSERT_NO_FATAL_FAILURE(Search(QStringLiteral("300")));
  EXPECT_EQ(Combo("ComboPort").currentText(), PortEntry()) << Context();
  EXPECT_EQ(Combo("Combt").currentText(), QStringLiteral("38400")) << Context();
  EXPECT_TRUE(FoundAt(QStringLiteral("300"))) << Context();
  EXPECT_TRUE(Monitor().contains(QStringLiteral("收到: "))) << Context();
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen()) << "the search leaves the port closed";
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

}  // namespace
}  // namespace tqm::e2e
