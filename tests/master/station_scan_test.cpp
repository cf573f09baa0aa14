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
    line.timed_answer = [this](const ByteArray& request) {
      std::vector<FakeLine::Piece> pieces;
      ByteArray reply = Answer(request);
      if (reply.empty()) return pieces;
      const auto late = slow.find(request[0]);
      pieces.push_back({late == slow.end() ? 0 : late->second, std::move(reply)});
      return pieces;
    };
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
  // Stations whose module answers this much later than the line's turnaround.
  std::map<uint8_t, Micros> slow;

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

// An absent station costs one request and the wait for a reply's first byte: the request's
// time, the turnaround allowed, one character and the adapter's latency timer.
TEST(StationScan, AnAbsentStationCostsTheWaitForAFirstByte) {
  const struct {
    LinkSettings line;
    int turnaround_ms;
    int latency_ms;
    bool network;
    int wait_ms;
  } rows[] = {
      {k9600, kScanTurnaroundMs, 0, false, 20},        // 8.3 + 10 + 1.0 ms
      {{1200}, kScanTurnaroundMs, 0, false, 86},       // 66.7 + 10 + 8.3 ms
      {{38400}, kScanTurnaroundMs, 0, false, 13},      // 2.1 + 10 + 0.3 ms
      {k9600, 0, 0, false, 10},                        // no turnaround allowed
      {k9600, kScanTurnaroundMs, 16, false, 36},       // 8.3 + 10 + 1.0 + 16 ms
      {{1200}, kScanTurnaroundMs, 1, false, 87},       // 66.7 + 10 + 8.3 + 1 ms, rounded up
      {k9600, kScanTurnaroundMs, 0, true, 20 + kNetworkAllowanceMs},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Describe(row.line) + ", turnaround " + std::to_string(row.turnaround_ms) +
                 ", latency " + std::to_string(row.latency_ms));
    EXPECT_EQ(FirstByteWaitMs(row.line, 8, row.turnaround_ms, row.latency_ms, row.network),
              row.wait_ms);
  }
  FakeLine line(k9600);
  Bus bus(line);
  StationScan scan(line, k9600, {Range(1, 247)});
  EXPECT_EQ(scan.TimeoutMs(), 20);
  const StationScanReport report = scan.Run();
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(line.requests.size(), 247u);
  // And, the last station being silent, the rest of the longer timeout, for a late reply.
  EXPECT_EQ(line.clock.now, 247 * 20'000 + (scan.LateTimeoutMs() - 20) * 1000);
  // A timeout given wins; the turnaround and latency given count.
  FakeLine slow(k9600);
  StationScan given(slow, k9600, {Range(1, 2), 150});
  EXPECT_EQ(given.TimeoutMs(), 150);
  StationScanOptions adapter{Range(1, 2)};
  adapter.turnaround_ms = 25;
  adapter.latency_ms = 16;
  EXPECT_EQ(StationScan(slow, k9600, adapter).TimeoutMs(),
            FirstByteWaitMs(k9600, 8, 25, 16, false));
}

// A module is waited for only until its first byte could have come; a reply begun by then is
// taken whole, however long after the wait it ends. A module slower than the turnaround
// allowed misses its probe, answers into the next one, and is still found, read and listed
// as late.
TEST(StationScan, AModuleSlowerThanTheTurnaroundAllowedIsFoundLate) {
  const struct {
    Micros turnaround;
    bool late;
  } rows[] = {
      {3'000, false},   // the fake line's own turnaround
      {10'000, false},  // the turnaround allowed: the first byte at 19.4 ms, the end at 25.6
      {11'000, true},   // the first byte at 20.4 ms, after the 20 ms wait
      {20'000, true},
      {50'000, true},  // longer than two probes: its reply comes two probes on
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.turnaround);
    FakeLine line(k9600);
    Bus bus(line);
    bus.Add(7);
    bus.slow[7] = row.turnaround - FakeLine::kTurnaround;
    bus.Add(12);
    StationScan scan(line, k9600, {Range(5, 14), std::nullopt, 0, 0, DefaultScanDetails()});
    const StationScanReport report = scan.Run();
    ASSERT_EQ(report.findings.size(), 2u);
    const StationFinding& seven = report.findings[0];
    EXPECT_EQ(seven.station, 7);
    EXPECT_EQ(seven.verdict, StationVerdict::Found);
    EXPECT_EQ(seven.late, row.late);
    ASSERT_EQ(seven.details.size(), 3u);
    EXPECT_EQ(std::get<Value>(seven.details[2].value), Value{TenthsValue{235}});
    EXPECT_EQ(report.findings[1].station, 12);
    EXPECT_FALSE(report.findings[1].late);
  }
}

// Behind a USB adapter with a 16 ms latency timer that hands each reply over 16 ms after its
// last byte (the slowest way such an adapter delivers): with the latency known, every module
// answers within its probe; with the latency ignored, every module's reply comes after its
// probe, and only the second look finds them.
TEST(StationScan, BehindAnAdaptersLatencyTimerEveryModuleIsFound) {
  for (const int latency_ms : {16, 0}) {
    SCOPED_TRACE(latency_ms);
    FakeLine line(k9600);
    line.usb_latency = 16'000;
    Bus bus(line);
    for (const uint8_t station : {3, 7, 12}) bus.Add(station);
    StationScanOptions options{Range(1, 20), std::nullopt, 0, 0, DefaultScanDetails()};
    options.latency_ms = latency_ms;
    const StationScanReport report = StationScan(line, k9600, options).Run();
    ASSERT_EQ(report.findings.size(), 3u);
    for (const StationFinding& finding : report.findings) {
      SCOPED_TRACE(finding.station);
      EXPECT_EQ(finding.verdict, StationVerdict::Found);
      EXPECT_EQ(finding.late, latency_ms == 0);
      EXPECT_EQ(std::get<Value>(finding.details[2].value), Value{TenthsValue{235}});
    }
  }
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

// A module slower than the probe's timeout answers into the next station's probe. Its reply
// is known by its station: the next station is asked again as if nothing had come, and the
// slow module is asked once more with the longer timeout, read with it and listed as late,
// before the station whose probe heard it. One that is silent at the second look is listed
// as late and damaged, with the reply that came.
TEST(StationScan, AModuleAnsweringAfterTheProbesTimeoutIsAskedAgainAndListedLate) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.Add(4);
  bus.slow[4] = 15'000;  // its reply begins 27 ms after the request, in the next probe's time
  bus.answers_left[4] = 1;
  bus.Add(7);
  bus.slow[7] = 15'000;
  bus.Add(9);
  StationScan scan(line, k9600, {Range(1, 10), std::nullopt, 0, 0, DefaultScanDetails()});
  EXPECT_EQ(scan.TimeoutMs(), 20);
  // At least a read's ordinary timeout (both frames' time and 100 ms).
  EXPECT_EQ(scan.LateTimeoutMs(), DefaultTimeoutMs(k9600, 8, 7, false));
  std::vector<uint8_t> reported;
  const StationScanReport report =
      scan.Run({}, nullptr, [&](const StationFinding& f) { reported.push_back(f.station); });

  EXPECT_EQ(reported, (std::vector<uint8_t>{4, 7, 9}));
  ASSERT_EQ(report.findings.size(), 3u);
  const StationFinding& four = report.findings[0];
  EXPECT_EQ(four.verdict, StationVerdict::Damaged);
  EXPECT_TRUE(four.late);
  EXPECT_NE(four.text.find("station 4, late"), std::string::npos) << four.text;

  const StationFinding& seven = report.findings[1];
  EXPECT_EQ(seven.verdict, StationVerdict::Found);
  EXPECT_TRUE(seven.late);
  ASSERT_EQ(seven.details.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Value>(seven.details[0].value));
  EXPECT_EQ(std::get<Value>(seven.details[2].value), Value{TenthsValue{235}});

  EXPECT_EQ(report.findings[2].verdict, StationVerdict::Found);
  EXPECT_FALSE(report.findings[2].late);

  // Each of 7's reads at the second look was answered within its longer timeout, at once.
  int asked_seven = 0;
  for (const auto& request : line.requests) asked_seven += request.bytes[0] == 7;
  EXPECT_EQ(asked_seven, 1 + 1 + 2);  // the probe, the second look, two details
}

// A late reply can also come between the probe's timeout and the next request (here the
// idle gap before each request holds the next one back): it is found among the bytes dropped
// before that request, and the module is asked again all the same.
TEST(StationScan, ALateReplyFoundWaitingBeforeTheNextRequestIsKnownToo) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.Add(7);
  // The reply ends 45 ms after the request went out: after the 20 ms wait, before the next
  // request, held back to 8.3 ms + 40 ms.
  bus.slow[7] = 45'000 - 8'334 - FakeLine::kTurnaround - 7 * 1'042;
  StationScan scan(line, k9600, {Range(6, 9), std::nullopt, 40, 0, DefaultScanDetails()});
  const StationScanReport report = scan.Run();
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].station, 7);
  EXPECT_EQ(report.findings[0].verdict, StationVerdict::Found);
  EXPECT_TRUE(report.findings[0].late);
  EXPECT_EQ(std::get<Value>(report.findings[0].details[2].value), Value{TenthsValue{235}});
}

// Two modules at one address, slow as well: their colliding reply comes damaged into the next
// station's probe. The next station is asked again, not listed; the doubled one, asked
// again with the longer timeout, is named for what it is. A damaged frame that only looks
// like another station's (a bit error in a station byte) lists nobody.
TEST(StationScan, ACollisionsLateDamagedReplyIsNoSignOfTheNextStation) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.doubled = {12};
  bus.slow[12] = 15'000;  // into the probe of 13, which is absent
  bus.Add(14);
  bus.damaged_next[14] = 1;
  StationScan scan(line, k9600, {Range(11, 16)});
  const StationScanReport report = scan.Run();
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].station, 12);
  EXPECT_EQ(report.findings[0].verdict, StationVerdict::Colliding);
  EXPECT_TRUE(report.findings[0].late);
  EXPECT_EQ(report.findings[1].station, 14);
  EXPECT_EQ(report.findings[1].verdict, StationVerdict::Found);
  EXPECT_FALSE(report.findings[1].late);

  // 14's first reply comes with the station byte of 13, walked and silent (0x0E ^ 0x03):
  // damaged, misnamed.
  FakeLine flipped_line(k9600);
  Bus flipped(flipped_line);
  flipped.Add(14);
  int replies = 0;
  auto answer = flipped_line.timed_answer;
  flipped_line.timed_answer = [&](const ByteArray& request) {
    auto pieces = answer(request);
    if (!pieces.empty() && ++replies == 1) pieces[0].bytes[0] ^= 0x03;
    return pieces;
  };
  StationScan misnamed(flipped_line, k9600, {Range(13, 16)});
  const StationScanReport seen = misnamed.Run();
  ASSERT_EQ(seen.findings.size(), 1u);
  EXPECT_EQ(seen.findings[0].station, 14);
  EXPECT_EQ(seen.findings[0].verdict, StationVerdict::Found);
}

// The last station of a walk (here the only one) answering late is heard all the same: the
// scan listens after its probe for the rest of the longer timeout.
TEST(StationScan, TheLastStationAnsweringLateIsHeardAfterTheWalk) {
  FakeLine line(k9600);
  Bus bus(line);
  bus.Add(7);
  bus.slow[7] = 40'000;
  StationScan scan(line, k9600, {{7}, std::nullopt, 0, 0, DefaultScanDetails()});
  const StationScanReport report = scan.Run();
  EXPECT_EQ(report.walked, 1u);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].station, 7);
  EXPECT_EQ(report.findings[0].verdict, StationVerdict::Found);
  EXPECT_TRUE(report.findings[0].late);
  EXPECT_EQ(std::get<Value>(report.findings[0].details[2].value), Value{TenthsValue{235}});
}

}  // namespace
}  // namespace tqm::master
