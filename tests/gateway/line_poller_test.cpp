// One line of the gateway on virtual time against a bus of simulated modules: what each read
// reports, what a silent module costs the others, requests taken between polls, the idle
// gap, and a line that goes away and comes back.

#include "gateway/line_poller.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "../master/fake_line.h"
#include "fake_bus.h"
#include "gateway/gathering_line.h"
#include "master/line_timing.h"
#include "protocol/frames.h"

namespace tqm::gateway {
namespace {

using testing::FakeBus;
using testing::RecordedEvents;
using testing::RunUntil;
using testing::VirtualClock;

constexpr Micros kSecond = 1'000'000;

ModuleConfig Module(uint8_t station, std::vector<std::string_view> read, Micros interval = kSecond,
                    std::vector<std::string_view> settable = {}) {
  ModuleConfig m;
  m.station = station;
  m.interval_us = interval;
  for (auto id : read) m.read.push_back({FindParameter(id), interval});
  for (auto id : settable) m.settable.push_back(FindParameter(id));
  return m;
}

// The register a request frame asks for.
uint16_t RegisterAsked(const ByteArray& frame) {
  return static_cast<uint16_t>(frame[2] << 8 | frame[3]);
}

class LinePollerTest : public ::testing::Test {
 protected:
  LinePollerTest() : bus_(clock_, master::LinkSettings{}), events_(clock_) {}

  LinePoller& Poller(std::vector<ModuleConfig> modules, int gap_ms = 0) {
    LineConfig config;
    config.name = "hall-a";
    config.port = "/dev/ttyFAKE";
    config.gap_ms = gap_ms;
    config.modules = std::move(modules);
    poller_ = std::make_unique<LinePoller>(config, bus_.Opener(), clock_, queue_, events_, log_,
                                           [this] {
                                             return std::chrono::system_clock::time_point(
                                                 std::chrono::microseconds(clock_.Now()));
                                           });
    return *poller_;
  }
  void Run(Micros until) { RunUntil(*poller_, clock_, until); }
  // The exchange timeout of the default line (no answer within it).
  static Micros Timeout() {
    return Micros{master::DefaultTimeoutMs(master::LinkSettings{}, 8, 8, false)} * 1000;
  }
  // The longest answered read on the default line, from its request to the end of the
  // silence after the reply, with a character to spare.
  static Micros Exchange() {
    const master::LinkSettings line;
    return master::FrameTime(line, 8) + FakeBus::kTurnaround + master::FrameTime(line, 7) +
           master::InterFrameSilence(line) + master::CharTime(line);
  }

  VirtualClock clock_;
  FakeBus bus_;
  RecordedEvents events_;
  RequestQueue queue_;
  MemoryLog log_;
  std::unique_ptr<LinePoller> poller_;
};

TEST_F(LinePollerTest, EveryReadIsReportedWithItsValueOrStatus) {
  bus_.Add(3, -55);
  bus_.Add(4).SetErrorTemperature(true);
  Poller({Module(3, {"temperature", "sensor-type"}), Module(4, {"temperature"}),
          Module(5, {"temperature"})});
  Run(kSecond / 2);

  auto three = events_.ReadingsOf(3);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].reading.status, ReadingStatus::Ok);
  EXPECT_EQ(three[0].reading.param->id, "temperature");
  EXPECT_EQ(NumberOf(*three[0].reading.value), -5.5);
  EXPECT_EQ(FormatValue(*three[1].reading.param, *three[1].reading.value), "pt100");
  auto four = events_.ReadingsOf(4);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].reading.status, ReadingStatus::SensorError);
  EXPECT_FALSE(four[0].reading.value);
  auto five = events_.ReadingsOf(5);
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].reading.status, ReadingStatus::NoAnswer);
  EXPECT_EQ(StatusText(five[0].reading.status, 0), "no-answer");
  EXPECT_EQ(events_.results["ok"], 2);
  EXPECT_EQ(events_.results["sensor-error"], 1);
  EXPECT_EQ(events_.results["no-answer"], 1);
  // A module that answers is online at once; an absent one is not yet offline.
  ASSERT_EQ(events_.availability.size(), 2u);
  EXPECT_TRUE(events_.availability[0].online);
  ASSERT_TRUE(events_.line_states.size() == 1 && events_.line_states[0].first);
}

TEST_F(LinePollerTest, AModuleStoppedMidRunCostsTheOthersAtMostOneTimeoutPerCycle) {
  for (uint8_t s : {1, 2, 3}) bus_.Add(s);
  Poller({Module(1, {"temperature", "module-temperature"}),
          Module(2, {"temperature", "module-temperature"}),
          Module(3, {"temperature", "module-temperature"})});
  Run(3 * kSecond);
  const Micros quiet_cycle_start = events_.ReadingsOf(3).back().at;
  bus_.Silence(2);
  Run(12 * kSecond);

  // Offline after its second silent cycle, said once, and no reading while offline.
  std::vector<RecordedEvents::Availability> of_two;
  for (const auto& a : events_.availability) {
    if (a.station == 2) of_two.push_back(a);
  }
  ASSERT_EQ(of_two.size(), 2u);
  EXPECT_FALSE(of_two[1].online);
  EXPECT_LT(of_two[1].at, 5 * kSecond + kSecond / 2);
  const auto two = events_.ReadingsOf(2);
  EXPECT_EQ(std::count_if(two.begin(), two.end(),
                          [](const auto& r) { return r.reading.status == ReadingStatus::NoAnswer; }),
            2);
  // On the wire: one probe per cycle for station 2 once it was silent.
  int probes = 0;
  for (const auto& sent : bus_.Requests()) {
    if (sent.frame[0] == 2 && sent.at > 3 * kSecond) ++probes;
  }
  EXPECT_EQ(probes, 9);

  // Station 3, polled after station 2 each cycle, starts each cycle at most one timeout
  // later than it did while station 2 answered.
  const Micros normal_offset = quiet_cycle_start % kSecond;
  for (const auto& r : events_.ReadingsOf(3)) {
    if (r.at < 3 * kSecond || r.reading.param->id != "temperature") continue;
    const Micros offset = r.at % kSecond;
    EXPECT_LE(offset, normal_offset + Timeout()) << "at " << r.at;
  }
  EXPECT_TRUE(log_.Contains("hall-a: station 2 is offline"));

  bus_.Silence(2, false);
  Run(14 * kSecond);
  EXPECT_TRUE(events_.availability.back().online);
  EXPECT_EQ(events_.availability.back().station, 2);
  EXPECT_TRUE(log_.Contains("station 2 answers again"));
}

TEST_F(LinePollerTest, AParameterEverySecondAndOthersEveryHourOnOneModuleKeepTheirOwnRates) {
  constexpr Micros kHour = 3600 * kSecond;
  bus_.Add(1);
  bus_.Add(2);
  ModuleConfig one = Module(1, {"temperature", "sensor-type", "module-temperature"});
  one.read[1].interval_us = kHour;
  one.read[2].interval_us = kHour;
  Poller({one, Module(2, {"temperature"})});
  Run(2 * kHour + 10 * kSecond);

  std::map<std::pair<int, std::string_view>, std::vector<Micros>> at;
  for (const auto& r : events_.readings) {
    ASSERT_EQ(r.reading.status, ReadingStatus::Ok);
    at[{r.reading.station, r.reading.param->id}].push_back(r.at);
  }
  for (const std::string_view slow : {"sensor-type", "module-temperature"}) {
    SCOPED_TRACE(slow);
    const auto& times = at[{1, slow}];
    ASSERT_EQ(times.size(), 3u);  // at the start, after one hour, after two
    for (std::size_t i = 1; i < times.size(); ++i) {
      EXPECT_GE(times[i] - times[i - 1], kHour);
      EXPECT_LE(times[i] - times[i - 1], kHour + 2 * Exchange());
    }
  }
  // Both temperatures every second, the hour's slow reads holding either back by one
  // exchange at most.
  for (const int station : {1, 2}) {
    SCOPED_TRACE(station);
    const auto& times = at[{station, "temperature"}];
    EXPECT_EQ(times.size(), 7210u);
    for (std::size_t i = 1; i < times.size(); ++i) {
      ASSERT_GE(times[i] - times[i - 1], kSecond - Exchange()) << "reading " << i;
      ASSERT_LE(times[i] - times[i - 1], kSecond + Exchange()) << "reading " << i;
    }
  }
}

TEST_F(LinePollerTest, AGetIsReadWithinOneExchangeAndGetsWaitingTogetherShareOneRead) {
  bus_.Add(1);
  // Station 9 is absent: its reads are the longest exchanges a get can arrive in. Station 1
  // polls its temperature only.
  Poller({Module(1, {"temperature"}), Module(9, {"temperature"})});
  Run(kSecond);
  std::vector<GetOutcome> sensor_type;
  std::optional<GetOutcome> module_temperature;
  Micros asked_at = 0;
  clock_.At(kSecond + 30'000, [&] {
    asked_at = clock_.Now();
    auto get = [&](std::string_view param, GetDone done) {
      EXPECT_TRUE(queue_.Push(GetRequest{1, FindParameter(param), {std::move(done)}}));
    };
    for (int i = 0; i < 3; ++i) {
      get("sensor-type", [&](const GetOutcome& o) { sensor_type.push_back(o); });
    }
    get("module-temperature", [&](const GetOutcome& o) { module_temperature = o; });
  });
  Run(2 * kSecond);

  // One read answered all three gets of the sensor type, within the exchange under way.
  ASSERT_EQ(sensor_type.size(), 3u);
  for (const GetOutcome& o : sensor_type) {
    EXPECT_TRUE(o.sent);
    ASSERT_TRUE(o.reading);
    EXPECT_EQ(o.reading->status, ReadingStatus::Ok);
    EXPECT_EQ(FormatValue(*o.reading->param, *o.reading->value), "pt100");
    EXPECT_EQ(o.reading->time, sensor_type[0].reading->time);
  }
  std::vector<Micros> sensor_type_reads;
  Micros module_temperature_read = 0;
  for (const auto& sent : bus_.Requests()) {
    if (RegisterAsked(sent.frame) == RegisterOf("sensor-type"))
      sensor_type_reads.push_back(sent.at);
    if (RegisterAsked(sent.frame) == RegisterOf("module-temperature")) {
      module_temperature_read = sent.at;
    }
  }
  ASSERT_EQ(sensor_type_reads.size(), 1u);
  EXPECT_LE(sensor_type_reads[0] - asked_at, Timeout() + Exchange());
  // The other parameter's get went next.
  ASSERT_TRUE(module_temperature && module_temperature->reading);
  EXPECT_EQ(module_temperature->reading->status, ReadingStatus::Ok);
  EXPECT_GT(module_temperature_read, sensor_type_reads[0]);
  EXPECT_LE(module_temperature_read - sensor_type_reads[0], Exchange());
  // Their readings are reported as any reading is; a parameter read on demand does not join
  // the plan.
  const auto one = events_.ReadingsOf(1);
  EXPECT_EQ(std::count_if(one.begin(), one.end(),
                          [](const auto& r) { return r.reading.param->id == "sensor-type"; }),
            1);
}

TEST_F(LinePollerTest, ASetWaitsAtMostForTheExchangeUnderWay) {
  bus_.Add(1);
  // Station 9 is absent: its reads are the longest exchanges a request can arrive in.
  Poller({Module(1, {"temperature"}), Module(9, {"temperature"})});
  Run(kSecond);
  std::optional<SetOutcome> outcome;
  Micros asked_at = 0;
  // Station 9's read starts a few ms after the cycle at 1 s; the set comes 5 ms into its
  // timeout.
  clock_.At(kSecond + 30'000, [&] {
    asked_at = clock_.Now();
    queue_.Push(SetRequest{1, FindParameter("sensor-calibration"), TenthsValue{-15},
                           "mqtt tqm26/hall-a/1/sensor-calibration/set",
                           [&](const SetOutcome& o) { outcome = o; }});
  });
  Run(2 * kSecond);

  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->sent);
  EXPECT_FALSE(outcome->failure) << outcome->failure->text;
  ASSERT_TRUE(outcome->read_back);
  EXPECT_EQ(*outcome->read_back, Value(TenthsValue{-15}));
  const auto write = std::find_if(bus_.Requests().begin(), bus_.Requests().end(),
                                  [](const auto& s) { return s.frame[1] == 0x06; });
  ASSERT_NE(write, bus_.Requests().end());
  EXPECT_LE(write->at - asked_at, Timeout() + master::InterFrameSilence(master::LinkSettings{}));
  EXPECT_TRUE(log_.Contains("hall-a: write station 1 sensor-calibration = -1.5 °C from mqtt "
                            "tqm26/hall-a/1/sensor-calibration/set: ok, read back -1.5 °C"));
}

TEST_F(LinePollerTest, AWriteThatMovesTheModuleLeavesTheLineAtItsConfiguredSettings) {
  bus_.Add(1);
  bus_.Add(2);
  Poller({Module(1, {"temperature"}), Module(2, {"temperature"})});
  Run(kSecond / 2);
  std::optional<SetOutcome> outcome;
  queue_.Push(SetRequest{1, FindParameter("address-baud"), AddressBaudValue{7, 3}, "test",
                         [&](const SetOutcome& o) { outcome = o; }});
  Run(3 * kSecond);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->failure) << outcome->failure->text;
  EXPECT_NE(outcome->note.find("now answers at station 7"), std::string::npos) << outcome->note;
  EXPECT_NE(outcome->note.find("still polls station 1"), std::string::npos);
  // Station 2 is still read, at the line's settings, after the write.
  const auto two = events_.ReadingsOf(2);
  EXPECT_EQ(two.back().reading.status, ReadingStatus::Ok);
  EXPECT_GT(two.back().at, 2 * kSecond);
}

TEST_F(LinePollerTest, SharedLineRequestsGetTheModulesOwnReplyFrames) {
  bus_.Add(1);
  Poller({Module(1, {"temperature"})});
  Run(kSecond / 10);
  std::vector<std::optional<ByteArray>> replies;
  auto ask = [&](SharedRequest r) {
    queue_.Push(RawRequest{r, "127.0.0.1:40000",
                           [&](std::optional<ByteArray> reply) { replies.push_back(reply); }});
  };
  ask({1, Function::ReadRegisters, RegisterOf("temperature"), 1});
  ask({1, Function::WriteRegister, RegisterOf("sensor-calibration"), 0x000F});
  ask({1, Function::ReadRegisters, 0x7777, 1});  // no such register: the module refuses
  ask({8, Function::ReadRegisters, RegisterOf("temperature"), 1});  // nobody there
  Run(kSecond);

  ASSERT_EQ(replies.size(), 4u);
  ASSERT_TRUE(replies[0]);
  EXPECT_EQ(GetHEXString(*replies[0]), "01 03 02 00 EB F8 0B");
  ASSERT_TRUE(replies[1]);
  EXPECT_EQ(*replies[1], WriteRequest(1, RegisterOf("sensor-calibration"), 0x000F));
  ASSERT_TRUE(replies[2]);
  EXPECT_EQ(*replies[2], ExceptionFrame(1, 0x03, 0x02));
  EXPECT_FALSE(replies[3]);
  EXPECT_TRUE(log_.Contains("hall-a: write from the shared line's client 127.0.0.1:40000: "
                            "station 1 register 0x0004 = 0x000F (sensor-calibration 1.5 °C): ok"));
}

TEST_F(LinePollerTest, TheIdleGapSeparatesEveryReplyFromTheNextRequest) {
  // Three parameters read back to back each cycle: the next request waits for the gap after
  // the reply's last byte, and for little more.
  const master::LinkSettings line;
  const Micros reply_end =
      master::FrameTime(line, 8) + FakeBus::kTurnaround + master::FrameTime(line, 7);
  for (const int gap_ms : {0, 25}) {
    SCOPED_TRACE(gap_ms);
    const Micros gap = master::IdleGap(line, gap_ms);
    const std::size_t before = bus_.Requests().size();
    if (before == 0) bus_.Add(1);
    Poller({Module(1, {"temperature", "module-temperature", "sensor-type"}, kSecond / 10)}, gap_ms);
    Run(clock_.Now() + kSecond);
    const auto& sent = bus_.Requests();
    ASSERT_GT(sent.size(), before + 20);
    for (std::size_t i = before + 1; i < sent.size(); ++i) {
      const Micros apart = sent[i].at - sent[i - 1].at;
      EXPECT_GE(apart, reply_end + gap) << "request " << i;
      if (apart < kSecond / 20) {  // within one cycle
        EXPECT_LE(apart, reply_end + gap + master::CharTime(line)) << "request " << i;
      }
    }
  }
}

TEST_F(LinePollerTest, ALineThatGoesAwayIsReopenedWithinFiveSecondsOfItsReturn) {
  bus_.Add(1);
  std::optional<SetOutcome> refused;
  Poller({Module(1, {"temperature"})});
  Run(kSecond);
  bus_.Unplug();
  Run(2 * kSecond);
  ASSERT_GE(events_.line_states.size(), 2u);
  EXPECT_FALSE(events_.line_states.back().first);
  EXPECT_FALSE(events_.availability.back().online);
  // While it is away a set is answered at once, with the reason.
  queue_.Push(SetRequest{1, FindParameter("sensor-calibration"), TenthsValue{1}, "test",
                         [&](const SetOutcome& o) { refused = o; }});
  Run(2 * kSecond + 1000);
  ASSERT_TRUE(refused && refused->failure);
  EXPECT_FALSE(refused->sent);
  EXPECT_NE(refused->failure->text.find("line hall-a is not open"), std::string::npos);
  // So is a get, and nothing goes out for it.
  std::optional<GetOutcome> get;
  const std::size_t sent_before = bus_.Requests().size();
  queue_.Push(GetRequest{1, FindParameter("temperature"), {[&](const GetOutcome& o) { get = o; }}});
  Run(2 * kSecond + 2000);
  ASSERT_TRUE(get);
  EXPECT_FALSE(get->sent);
  EXPECT_FALSE(get->reading);
  EXPECT_NE(get->reason.find("line hall-a is not open"), std::string::npos) << get->reason;
  EXPECT_EQ(bus_.Requests().size(), sent_before);

  // Away for a minute: the attempts back off, but never beyond 5 s.
  Run(61 * kSecond);
  const int opens_before = bus_.Opens();
  bus_.PlugIn();
  const Micros back = clock_.Now();
  Run(back + 6 * kSecond);
  EXPECT_EQ(bus_.Opens(), opens_before + 1);
  EXPECT_TRUE(events_.line_states.back().first);
  ASSERT_TRUE(events_.availability.back().online);
  EXPECT_LE(events_.availability.back().at - back, kLastReopenUs + Timeout());
  // One warning for the loss, not one per attempt.
  const auto lines = log_.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("cannot open") != l.npos; }),
            1);
}

// How a reply is gathered, on the master's fake line: when it is handed over, and when the
// line says it ended. The line's silence before the next request counts from that end, so
// it must never be earlier than the reply's true last byte; and the reply should be handed
// over no later than a character and the idle gap after it, in two wakes or three.
TEST(GatheringLine, AReplysEndIsNeverTakenForEarlierThanItsLastByte) {
  const master::LinkSettings link;
  const Micros c = master::CharTime(link);
  const Micros gap = master::InterFrameSilence(link);
  const ByteArray read = ReadRequest(1, RegisterOf("temperature"));
  const ByteArray reply = {0x01, 0x03, 0x02, 0x00, 0xEB, 0xF8, 0x0B};
  const ByteArray write = WriteRequest(1, RegisterOf("sensor-calibration"), 3);
  const ByteArray exception = ExceptionFrame(1, 0x03, 0x02);
  using Piece = master::FakeLine::Piece;
  // The fake's module starts kTurnaround after the request's end; a pause shifts that.
  const Micros at_once = -master::FakeLine::kTurnaround;
  const struct {
    const char* what;
    ByteArray request;
    std::vector<Piece> pieces;
    Micros usb_latency;
    bool end_known;  // the line can tell the reply ended before it was read
  } rows[] = {
      {"a read's reply after 3 ms", read, {{0, reply}}, 0, true},
      {"an answer with no turnaround, whole at the first look", read, {{at_once, reply}}, 0, true},
      {"an answer after 20 ms, nothing at the first look", read, {{17'000, reply}}, 0, true},
      {"a write's echo", write, {{0, write}}, 0, true},
      {"an exception, shorter than the reply asked for", read, {{0, exception}}, 0, true},
      {"a stray 00 in front of the reply", read, {{0, {0x00}}, {0, reply}}, 0, true},
      {"our own request heard first", read,
       {{at_once - master::FrameTime(link, 8), read}, {master::FakeLine::kTurnaround, reply}}, 0,
       true},
      {"a USB adapter's burst", read, {{0, reply}}, 16'000, true},
      {"a reply that stops for 10 characters", read,
       {{0, ByteArray(reply.begin(), reply.begin() + 3)}, {10 * c, ByteArray(reply.begin() + 3, reply.end())}},
       0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto owned = std::make_unique<master::FakeLine>(link);
    master::FakeLine& far = *owned;
    far.usb_latency = row.usb_latency;
    far.timed_answer = [&](const ByteArray&) { return row.pieces; };
    GatheringLine line(std::move(owned), link);
    ASSERT_FALSE(line.Write(row.request));
    const Micros last_byte = far.incoming.back().at;
    const std::size_t all = far.incoming.size();
    std::array<uint8_t, 64> buffer{};
    std::size_t have = 0;
    Micros ended = 0;
    while (have < all) {  // as the exchange reads on while a reply is not whole
      const auto got = line.Read(std::span(buffer).subspan(have), 500'000);
      ASSERT_TRUE(std::holds_alternative<std::size_t>(got));
      ASSERT_GT(std::get<std::size_t>(got), 0u);
      have += std::get<std::size_t>(got);
      ended = line.LastArrival();
    }
    EXPECT_EQ(ByteArray(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(have)).back(),
              row.pieces.back().bytes.back());
    EXPECT_GE(ended, last_byte);
    if (row.end_known) {
      EXPECT_LT(ended, last_byte + c);
      EXPECT_LE(far.clock.now, last_byte + c + gap);
    } else {
      EXPECT_EQ(ended, far.clock.now);
    }
  }
}

TEST(RequestQueue, AFullQueueAnswersAtOnceWithTheReason) {
  RequestQueue queue(2);
  std::vector<std::string> answers;
  auto set = [&] {
    return SetRequest{1, FindParameter("sensor-calibration"), TenthsValue{1}, "test",
                      [&](const SetOutcome& o) { answers.push_back(o.failure->text); }};
  };
  EXPECT_TRUE(queue.Push(set()));
  EXPECT_TRUE(queue.Push(set()));
  EXPECT_FALSE(queue.Push(set()));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "the line is busy: 2 requests are waiting");
  queue.Stop();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2], "the gateway is stopping");
}

}  // namespace
}  // namespace tqm::gateway
