// The window through a Modbus TCP gateway: the real main window (offscreen) reaches the
// module at modbus-tcp:// pointed at the gateway's door, as a technician would behind a
// hardware gateway, while the gateway goes on polling the same module; its monitor shows the
// module's frames as on any line.

#include <QFile>

#include "e2e_rig.h"
#include "plant_processes.h"
#include "ser2net_process.h"

namespace tqm::e2e {
namespace {

class WindowModbusTcpTest : public E2eTest {
 protected:
  void TearDown() override {
    window_.reset();  // the window lets go of the door before the gateway goes
    if (HasFailure()) std::cerr << "--- gateway log\n" << gateway_.Log().toStdString() << "\n";
    gateway_.Stop();
    E2eTest::TearDown();
  }

  double Polled() {
    return Sample(HttpGet(metrics_, QStringLiteral("/metrics")),
                  QStringLiteral("tqm26_requests_total{line=\"bench\",result=\"ok\"}"));
  }

  GatewayProcess gateway_;
  uint16_t metrics_ = FreeLoopbackPort();
};

TEST_F(WindowModbusTcpTest, TheWindowReadsAModuleThroughTheDoorWhilePollingGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartModule({QStringLiteral("--steady")}));
  const uint16_t door = FreeLoopbackPort();
  const QString config = dir_.filePath(QStringLiteral("gateway.toml"));
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral("[metrics]\nlisten = \"127.0.0.1:%1\"\n[[line]]\nname = \"bench\"\n"
                            "port = \"%2\"\nmodbus_tcp = \"%3\"\n[[line.module]]\nstation = 1\n"
                            "read = [\"temperature\", \"module-temperature\"]\ninterval = 0.2\n")
                 .arg(metrics_)
                 .arg(ModuleLink())
                 .arg(door)
                 .toUtf8());
  file.close();
  ASSERT_TRUE(gateway_.Start({config}));
  ASSERT_TRUE(WaitFor([&] { return Polled() >= 4; })) << gateway_.Log().toStdString();

  ASSERT_NO_FATAL_FAILURE(LoadWindow(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(door)));
  ASSERT_NO_FATAL_FAILURE(OpenAt(QStringLiteral("9600")));
  const double before = Polled();
  QLineEdit& tc = Edit("TC");
  for (int i = 0; i < 3; ++i) {
    tc.setText(QStringLiteral("old"));
    ASSERT_NO_FATAL_FAILURE(Click("Command8"));
    ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty() && tc.text() != QStringLiteral("old"); }))
        << Context();
    EXPECT_EQ(tc.text(), QStringLiteral("23.5")) << Context();
  }
  EXPECT_EQ(Received().size(), 3) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
  EXPECT_TRUE(WaitFor([&] { return Polled() >= before + 3 + 4; }));
}

}  // namespace
}  // namespace tqm::e2e
