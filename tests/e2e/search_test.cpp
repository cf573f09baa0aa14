// The search end to end: "自动查找" walks the ports and rates through the Qt serial layer
// until the simulated module answers the broadcast probe, and selects where it answered.

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include "e2e_rig.h"

namespace tqm::e2e {
namespace {

TEST_F(E2eTest, SearchFindsTheModuleOnItsPortAndRate) {
  // The slower rates come first in the search: a wait too short for the port object's
  // report would credit the answer to a later rate or port.
  const QString rates[] = {QStringLiteral("9600"), QStringLiteral("2400")};
  for (const QString& rate : rates) {
    SCOPED_TRACE(rate.toStdString());
    ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--baud", rate}, /*hermetic=*/true));
    window_->SetExpertView(true);  // the search button is only shown there
    QComboBox& ports = Combo("ComboPort");
    QComboBox& rates_list = Combo("Combt");
    ports.setCurrentIndex(-1);
    ASSERT_NO_FATAL_FAILURE(Choose("Combt", QStringLiteral("38400")));

    ASSERT_NO_FATAL_FAILURE(Click("Command1"));
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("检测完成!")); }))
        << Context();

    EXPECT_EQ(ports.currentText(), PortEntry()) << Context();
    EXPECT_EQ(rates_list.currentText(), rate) << Context();
    const QString found =
        QStringLiteral("完成检测: COM-%1, 波特率 = %2, 通讯正常").arg(kPort).arg(rate);
    EXPECT_TRUE(Monitor().contains(found)) << Context();
    EXPECT_EQ(Monitor().count(QStringLiteral("通讯正常")), 1) << Context();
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

}  // namespace
}  // namespace tqm::e2e
