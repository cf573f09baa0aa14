// The scan of station addresses on the master library's exchange, on virtual time: a fake
// bus of simulated modules, where two modules at one address answer at once and their
// replies collide.

#include "ui/bus_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "fake_line.h"
#include "master/line_timing.h"

namespace tqm {
namespace {

using master::FakeLine;
constexpr master::LinkSettings k9600{};

// Modules by station; where two modules answer at once their drivers fight over the line
// and the reply arrives as bytes that fail their CRC.
class FakeBus {
 public:
  void Add(uint8_t station, int16_t temperature = 235) {
    sim::ModuleConfig config = master::Steady(station);
    config.temperatureTenths = temperature;
    modules_[station].push_back(std::make_unique<sim::SimModule>(config));
  }
  FakeLine::Answer Answer() {
    return [this](const ByteArray& request) {
      ByteArray line;
      int answering = 0;
      for (auto& [station, here] : modules_) {
        for (auto& module : here) {
          const auto reply = module->HandleRequest(request, 0).reply;
          if (!reply) continue;
          ++answering;
          line = *reply;
        }
      }
      if (answering > 1) line.back() ^= 0xFF;
      return line;
    };
  }

 private:
  std::map<uint8_t, std::vector<std::unique_ptr<sim::SimModule>>> modules_;
};

std::vector<uint8_t> Stations(const ScanResult& result) {
  std::vector<uint8_t> stations;
  for (const BusModule& m : result.modules) stations.push_back(m.station);
  return stations;
}

TEST(BusScan, FindsTheModulesServedReadsThemAndMarksADoubledStation) {
  FakeBus bus;
  bus.Add(3, 215);
  bus.Add(7);
  bus.Add(12);
  bus.Add(12);
  FakeLine line(k9600);
  line.answer = bus.Answer();
  std::atomic<bool> cancelled{false};
  std::vector<ScanProgress> progress;
  std::vector<uint8_t> heard;
  ScanHooks hooks{[&](const ScanProgress& p) { progress.push_back(p); },
                  [&](const BusModule& m) { heard.push_back(m.station); }};
  const ScanResult result = ScanStations(line, k9600, 1, 20, 0, cancelled, hooks);

  EXPECT_EQ(result.end, ScanEnd::Finished);
  EXPECT_EQ(Stations(result), (std::vector<uint8_t>{3, 7, 12}));
  EXPECT_EQ(heard, Stations(result));
  const BusModule& three = result.modules[0];
  EXPECT_TRUE(three.Found());
  ASSERT_EQ(three.values.size(), std::size(kBusColumns));
  EXPECT_EQ(three.values[1].value, Value(TenthsValue{215}));  // temperature
  EXPECT_TRUE(three.values[3].value.has_value());             // ID
  EXPECT_EQ(result.modules[2].verdict, master::StationVerdict::Colliding);
  EXPECT_TRUE(result.modules[2].values.empty()) << "a doubled station is not read: it collides";

  ASSERT_EQ(progress.size(), 20u);
  EXPECT_EQ(progress.back().done, 20u);
  EXPECT_EQ(progress.back().total, 20u);
  // The doubled station is no module: counted apart.
  EXPECT_EQ(progress.back().found, 2u);
  EXPECT_EQ(progress.back().damaged, 1u);
  EXPECT_EQ(progress.back().left, 0);
  EXPECT_GT(progress[9].left, 0);

  // The doubled station got its retry and no more: two probes.
  int probes_of_12 = 0;
  for (const FakeLine::Sent& s : line.requests) probes_of_12 += s.bytes[0] == 12;
  EXPECT_EQ(probes_of_12, 2);
}

// An absent station costs the probe's wait for a first byte and no retry: about 20 ms at
// 9600, so the whole range 1..247 takes about 5 s; behind an adapter's latency timer the
// wait takes the latency in.
TEST(BusScan, AnAbsentStationCostsTheWaitForAFirstByteAndNoRetry) {
  for (const int latency_ms : {0, 16}) {
    SCOPED_TRACE(latency_ms);
    FakeLine line(k9600);
    std::atomic<bool> cancelled{false};
    const ScanResult result = ScanStations(line, k9600, 1, 247, latency_ms, cancelled);
    EXPECT_TRUE(result.modules.empty());
    EXPECT_EQ(line.requests.size(), 247u);
    const master::Micros per_station = line.clock.now / 247;
    const master::Micros wait =
        master::FirstByteWaitMs(k9600, 8, master::kScanTurnaroundMs, latency_ms, false) * 1000;
    EXPECT_GE(per_station, wait);
    EXPECT_LE(per_station, wait + master::InterFrameSilence(k9600) + 500);
  }
  FakeLine line(k9600);
  std::atomic<bool> cancelled{false};
  ScanStations(line, k9600, 1, 247, 0, cancelled);
  EXPECT_LE(line.clock.now, 247 * 21'000);
}

TEST(BusScan, ACancelEndsTheScanBeforeTheNextExchange) {
  FakeBus bus;
  bus.Add(2);
  FakeLine line(k9600);
  line.answer = bus.Answer();
  std::atomic<bool> cancelled{false};
  ScanHooks hooks;
  hooks.progress = [&](const ScanProgress& p) {
    if (p.station == 5) cancelled = true;
  };
  const ScanResult result = ScanStations(line, k9600, 1, 247, 0, cancelled, hooks);
  EXPECT_EQ(result.end, ScanEnd::Cancelled);
  EXPECT_EQ(Stations(result), std::vector<uint8_t>{2});
  EXPECT_EQ(line.requests.back().bytes[0], 5) << "nothing after the station it was cancelled at";
}

TEST(BusScan, AModuleWithoutASensorIsListedWithItsFault) {
  sim::ModuleConfig config = master::Steady(9);
  config.errorTemperature = true;
  sim::SimModule module(config);
  FakeLine line(k9600);
  line.answer = master::Module(module);
  std::atomic<bool> cancelled{false};
  const ScanResult result = ScanStations(line, k9600, 9, 9, 0, cancelled);
  ASSERT_EQ(result.modules.size(), 1u);
  const BusValue& temperature = result.modules[0].values[1];
  EXPECT_FALSE(temperature.value.has_value());
  ASSERT_TRUE(temperature.failure.has_value());
  EXPECT_EQ(temperature.failure->fault, master::ModuleFault::SensorFault);
}

}  // namespace
}  // namespace tqm
