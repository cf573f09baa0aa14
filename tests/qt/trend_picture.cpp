// Draws the trend window for the documentation: a run of four minutes at a 1 s interval on
// virtual time, against a scripted module whose temperature warms and settles, that is
// silent for 20 s (a loose wire) and reports a sensor error once.
//
//   build/tests/qt/trend_picture [docs/trend-window.png]

#include <QApplication>
#include <QDoubleSpinBox>
#include <cmath>
#include <cstdio>
#include <optional>

#include "qt/fonts.h"
#include "qt/trend_window.h"
#include "window_rig.h"

namespace {

class VirtualWallClock : public tqm::IWallClock {
 public:
  explicit VirtualWallClock(tqm::fakes::VirtualClock& clock) : clock_(clock) {}
  // 2026-12-13 09:30:00 UTC.
  tqm::WallTime Now() override {
    return {1'797'154'200'000 + static_cast<int64_t>(clock_.Now()), 0};
  }

 private:
  tqm::fakes::VirtualClock& clock_;
};

}  // namespace

int main(int argc, char** argv) {
  const QString out =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("trend-window.png");
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("TZ", "UTC");
  QApplication app(argc, argv);
  tqm::qt::InstallFontSubstitutions();

  tqm::fakes::WindowRig rig;
  rig.serial.AddPort(1).responder = [&](const tqm::ByteArray&, int32_t, int) {
    const double s = static_cast<double>(rig.clock.Now()) / 1000.0;
    std::optional<tqm::fakes::ScriptedSerial::Answer> none;
    if (s > 120 && s < 140) return none;
    uint16_t word = 0xF800;
    if (static_cast<int>(s) != 190) {
      const double t = 21.0 + 4.0 * (1.0 - std::exp(-s / 50.0)) + 0.15 * std::sin(s / 7.0);
      word = static_cast<uint16_t>(static_cast<int16_t>(std::lround(t * 10)));
    }
    return std::optional(tqm::fakes::ScriptedSerial::Answer{tqm::WithCrc(
        {0x01, 0x03, 0x02, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)})});
  };
  rig.LoadWith({});
  rig.OpenPort(1);
  rig.view.Box("Slaveaddr").SetText("1");

  tqm::fakes::FakeTimer timer{rig.clock};
  VirtualWallClock wall{rig.clock};
  tqm::qt::TrendWindow trend(nullptr, *rig.window, rig.clock, timer, wall);
  trend.resize(820, 560);
  trend.show();
  trend.StartClicked();
  rig.clock.Advance(240'000);
  trend.PauseClicked();
  rig.clock.Advance(2000);
  QApplication::processEvents();
  const bool ok = trend.grab().save(out, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(out));
  return ok ? 0 : 1;
}
