// The station scan on a bus on virtual time: modules at some addresses, two modules at one
// address whose replies collide, a noisy station, progress and cancelling.

#include "master/station_scan.h"

#include <gtest/gtest.h>

#include <map>

#include "fake_line.h"

namespace tqm::master {
namespace {

constexpr LinkSettings k9600{};

// Several modules on one line, each answering at its own station; `doubled` stations hold
// two modules whose replies collide (their drivers AND the bits, as on most wired buses).
class Bus {
 public:
  explicit Bus(FakeLine& line) {
    line.answer = [this](const ByteArray& request) { return Answer(request); };
  }
  void Add(uint8_t station, sim::ModuleConfig config = Steady()) {
    config.address = station;
    modules_.emplace(station, sim::SimModule(config));
  }
  std::vector<uint8_t> doubled;
  // Stations whose module refuses every request (an exception): there all the same.
  std::vector<uint8_t> refusing;
  // Stations whose next `n` answers come with a flipped bit.
  std::map<uint8_t, int> damaged_next;
  // Stations that answer only this often more (then fall silent).
  std::map<uint8_t, int> answers_left;

 private:
  ByteArray Answer(const ByteArray& request) {
    const uint8_t station = request[0];
    if (auto left = answers_left.find(station); left != answers_left.end()) {
      if (left->second == 0) return {};
      --left->second;
    }
    if (std::find(refusing.begin(), refusing.end(), station) != refusing.end()) {
      return WithCrc({station, 0x83, 0x02});
    }
    if (std::find(doubled.begin(), doubled.end(), station) != doubled.end()) {
      ByteArray a = WithCrc({station, 0x03, 0x02, 0x3A, 0x7C});
      const ByteArray b = WithCrc({station, 0x03, 0x02, 0x51, 0x0E});
      for (std::size_t i = 0; i < a.size(); ++i) a[i] &= b[i];
      return a;
    }
    auto module = modules_.find(station);
    if (module == modules_.end()) return {};
    ByteArray reply = module->second.HandleRequest(request, 0).reply.value_or(ByteArray{});
    if (auto bad = damaged_next.find(station); bad != damaged_next.end() && bad->second > 0) {
      --bad->second;
      reply.back() ^= 0x01;
    }
    return reply;
  }
  std::map<uint8_t, sim::SimModule> modules_;
};

std::vector<uint8_t> Range(int first, int last) {
  std::vector<uint8_t> out;
  for (int s = first; s <= last; ++s) out.push_back(static_cast<uint8_t>(s));
  return out;
}

const StationFinding* At(const StationScanReport& report, uint8_t station) {
  for (const StationFinding& f : report.findings) {
    if (f.station == station) return &f;
  }
  return nullptr;
}

TEST(StationScan, FindsTheModulesAndNamesADoubledAddress) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.Add(3);
  sim::ModuleConfig faulty = Steady();
  faulty.errorTemperature = true;
  bus.Add(7, faulty);
  bus.doubled = {12};
  bus.refusing = {15};
  StationScan scan(line, k9600, {Range(1, 20), std::nullopt, 0, 0, DefaultScanDetails()});
  const StationScanReport report = scan.Run();
  EXPECT_EQ(report.walked, 20u);
  EXPECT_FALSE(report.cancelled);
  ASSERT_EQ(report.findings.size(), 4u);

  const StationFinding* three = At(report, 3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->verdict, StationVerdict::Found);
  ASSERT_EQ(three->details.size(), 3u);  // ID, sensor type, temperature
  EXPECT_EQ(three->details[0].param->id, "id");
  EXPECT_EQ(std::get<Value>(three->details[0].value), Value{UnsignedValue{0x3A7C}});
  EXPECT_EQ(three->details[1].param->id, "sensor-type");
  EXPECT_EQ(three->details[2].param->id, "temperature");
  EXPECT_EQ(std::get<Value>(three->details[2].value), Value{TenthsValue{235}});

  // A module whose sensor is faulty is found; its temperature says why it has none.
  const StationFinding* seven = At(report, 7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->verdict, StationVerdict::Found);
  EXPECT_EQ(std::get<ModuleFailure>(seven->details[2].value).fault, ModuleFault::SensorFault);

  const StationFinding* twelve = At(report, 12);
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(twelve->verdict, StationVerdict::Colliding);
  EXPECT_NE(twelve->text.find("bad CRC"), std::string::npos) << twelve->text;
  EXPECT_EQ(VerdictText(twelve->verdict),
            "probably two modules at one address (their replies collide)");

  // A module that refuses is a module: found, its refusals in its details.
  const StationFinding* fifteen = At(report, 15);
  ASSERT_NE(fifteen, nullptr);
  EXPECT_EQ(fifteen->verdict, StationVerdict::Found);
  EXPECT_EQ(std::get<ModuleFailure>(fifteen->details[0].value).fault, ModuleFault::Exception);
}

// An absent station costs one request and the short timeout: both frames' time and 20 ms.
TEST(StationScan, AnAbsentStationCostsOneShortTimeout) {
  EXPECT_EQ(ScanTimeoutMs(k9600, 8, 7, false), 36);
  EXPECT_EQ(ScanTimeoutMs({1200}, 8, 7, false), 126 + 20);
  EXPECT_EQ(ScanTimeoutMs({38400}, 8, 7, false), 4 + 20);
  FakeLine line(k9600);
  Bus bus(line);
  StationScan scan(line, k9600, {Range(1, 247)});
  EXPECT_EQ(scan.TimeoutMs(), 36);
  const StationScanReport report = scan.Run();
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(line.requests.size(), 247u);
  EXPECT_EQ(line.clock.now, 247 * 36'000);
  // A timeout given wins.
  FakeLine slow(k9600);
  StationScan given(slow, k9600, {Range(1, 2), 150});
  EXPECT_EQ(given.TimeoutMs(), 150);
}

// A damaged answer means something is there: asked once more, it tells a noisy line (a
// clean answer now) from a collision (damaged again) and from a station that fell silent.
TEST(StationScan, ADamagedAnswerIsAskedOnceMore) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.Add(4);
  bus.damaged_next[4] = 1;
  bus.Add(5);
  bus.damaged_next[5] = 1;
  bus.answers_left[5] = 1;
  StationScan scan(line, k9600, {Range(4, 6)});
  const StationScanReport report = scan.Run();
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].verdict, StationVerdict::Found);
  EXPECT_EQ(report.findings[1].verdict, StationVerdict::Damaged);
  EXPECT_NE(report.findings[1].text.find("bad CRC"), std::string::npos);
  // 4 and 5: two probes each; 6: one.
  EXPECT_EQ(line.requests.size(), 5u);
}

TEST(StationScan, ReportsProgressAndStopsWhenCancelled) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.Add(2);
  std::atomic<bool> cancel{false};
  std::vector<StationScanProgress> seen;
  StationScan scan(line, k9600, {Range(1, 10)});
  const StationScanReport report = scan.Run(
      [&](const StationScanProgress& p) {
        seen.push_back(p);
        if (p.done == 4) cancel = true;
      },
      &cancel);
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.walked, 4u);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].station, 2);
  EXPECT_EQ(seen[1].found, 1u);
  EXPECT_EQ(seen[3].done, 4u);
  EXPECT_EQ(seen[3].total, 10u);
  // Absent stations dominate: the time left is the time per station so far, six times over.
  EXPECT_EQ(seen[3].left, seen[3].elapsed * 6 / 4);
  EXPECT_EQ(line.requests.back().bytes[0], 4);
}

}  // namespace
}  // namespace tqm::master
