/*
 * Tests a simulated bus of modules built from a station list, where a request goes in through
 * Receive, TakeHeard reports which modules heard a whole request and when, and Answer returns the
 * line's reply, the modules that answered, those now restarting and the settings the reply goes
 * out at. Receive, TakeHeard and Answer are called in that order for each exchange. Replies from
 * several modules are merged by Collide into bytes whose CRC fails. Restart and Restarting model a
 * module that hears nothing for a while, and TakeAutoSends returns the automatic sends due by a
 * given time.
 */
#include "sim/bus.h"

#include <gtest/gtest.h>

#include "protocol/guard_values.h"
#include "sim/register_map.h"
#include "sim/station_list.h"
#include "sim_test_util.h"

namespace tqm::sim {
namespace {

using test::Bytes;
using test::Framed;

// The bus counts time in Nanos, so test times are written as multiples of this millisecond.
constexpr Nanos kMs = kNanosPerMs;
// Program-side framing at 9600 and 19200 baud with parity shown as NoneOrEven; the third field
// stays false throughout.
const ProgramFraming k9600{9600, ParityShown::NoneOrEven, false};
const ProgramFraming k19200{19200, ParityShown::NoneOrEven, false};

// CheckCRC runs over the whole frame including its two CRC bytes; anything shorter than three
// bytes counts as failing.
bool CrcFits(const ByteArray& frame) {
  return frame.size() >= 3 && CheckCRC(frame, static_cast<int16_t>(frame.size()));
}

// Drift is off so a module's readings stay the same from one exchange to the next. std::get throws
// if the station list does not parse, so each list given here must be valid.
std::vector<ModuleConfig> Steady(const std::string& stations) {
  ModuleConfig first;
  first.drift = false;
  const auto entries = std::get<std::vector<StationEntry>>(ParseStationList(stations));
  return DrawModules(first, entries, 1);
}

// The program writes `request` at `now` (unpaced: heard at once); what the line carries back.
struct Exchanged {
  // Indices of the modules that heard the request; this stays empty when none heard it.
  std::vector<std::size_t> heardBy;
  std::optional<BusReply> reply;
};

// Unpaced, the whole request is heard at once, so TakeHeard at the same `now` finds it. The reply
// stays empty when no module heard it or Answer returned nothing.
Exchanged Exchange(Bus& bus, const ByteArray& request, Nanos now,
                   const ProgramFraming& program = k9600) {
  bus.Receive(request, program, now, /*paced=*/false);
  Exchanged out;
  if (const auto heard = bus.TakeHeard(now)) {
    out.heardBy = heard->stations;
    out.reply = bus.Answer(*heard);
  }
  return out;
}

// "3,7,12" gives modules 0, 1 and 2 in list order. Register 3 reads back the station in its high
// byte and the baud position in its low byte; for example, station 7 at 9600 answers 07 03 02 07
// 03.
TEST(Bus, EachModuleAnswersOnlyItsOwnStation) {
  Bus bus(Steady("3,7,12"));
  ASSERT_EQ(bus.Size(), 3u);
  const struct {
    uint8_t station;
    std::size_t module;
  } rows[] = {{3, 0}, {7, 1}, {12, 2}};
  Nanos now = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(int{row.station});
    const ByteArray read = Framed(GetHEXString(ByteArray{row.station}) + " 03 00 03 00 01");
    const Exchanged got = Exchange(bus, read, now += 100 * kMs);
    // All three modules run at 9600, so each one hears each request, even though only one answers.
    EXPECT_EQ(got.heardBy.size(), 3u) << "every module hears the request";
    ASSERT_TRUE(got.reply);
    EXPECT_EQ(got.reply->answered, std::vector<std::size_t>{row.module});
    EXPECT_EQ(got.reply->frame,
              Framed(GetHEXString(ByteArray{row.station, 0x03, 0x02, row.station, 0x03})));
  }
  // When no module answers, the bus carries nothing back.
  EXPECT_FALSE(Exchange(bus, Framed("05 03 00 00 00 01"), now + 100 * kMs).reply)
      << "no module at station 5";
}

// Station 0 reaches every module, so all three answer together. Even the write echo differs
// between modules because each echoes it under its own address, and the collided frame fails its
// CRC.
TEST(Bus, EveryModuleAnswersStationZeroAndTheLineCarriesACollision) {
  Bus bus(Steady("3,7,12"));
  const struct {
    const char* what;
    std::string request;
  } rows[] = {
      {"temperature", "00 03 00 00 00 01"},
      {"the search probe", "00 03 00 00 00 05"},
      {"ID", "00 03 00 21 00 01"},
      {"a write, echoed under each module's own address", "00 06 00 04 00 02"},
  };
  Nanos now = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Exchanged got = Exchange(bus, Framed(row.request), now += 100 * kMs);
    ASSERT_TRUE(got.reply);
    EXPECT_EQ(got.reply->answered.size(), 3u);
    EXPECT_FALSE(CrcFits(got.reply->frame)) << GetHEXString(got.reply->frame);
  }
}

// With a single module on the line there is nothing to collide with, so the station-0 request gets
// a clean reply carrying address 09.
TEST(Bus, ALoneModuleAnswersStationZeroUnderItsOwnAddress) {
  Bus bus(Steady("9"));
  const Exchanged got = Exchange(bus, Framed("00 03 00 00 00 01"), 0);
  ASSERT_TRUE(got.reply);
  EXPECT_EQ(got.reply->frame, Framed("09 03 02 00 EB"));
}

// Identical addresses make both modules answer each read, and the merged frame fails the CRC for
// each register tried.
TEST(Bus, TwoModulesAtOneAddressCollideOnTheirReadings) {
  Bus bus(Steady("3,3"));
  Nanos now = 0;
  for (const char* read : {"03 03 00 00 00 01", "03 03 00 21 00 01", "03 03 00 50 00 01"}) {
    SCOPED_TRACE(read);
    const Exchanged got = Exchange(bus, Framed(read), now += 100 * kMs);
    ASSERT_TRUE(got.reply);
    EXPECT_EQ(got.reply->answered, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(CrcFits(got.reply->frame)) << GetHEXString(got.reply->frame);
  }
  // Both echo a write with the same bytes: the drivers agree on every bit, and the echo
  // arrives whole, as it would on the wires.
  const ByteArray write = Framed("03 06 00 04 00 05");
  const Exchanged echoed = Exchange(bus, write, now += 100 * kMs);
  ASSERT_TRUE(echoed.reply);
  EXPECT_EQ(echoed.reply->answered.size(), 2u);
  EXPECT_EQ(echoed.reply->frame, write);
}

// "7:19200" gives station 7 its own rate. Receive returns the modules that got garbage, here only
// module 1.
TEST(Bus, EachModuleKeepsItsOwnLineSettings) {
  Bus bus(Steady("3,7:19200"));
  // Station 7 runs at 19200: a request at 9600 is garbage to it.
  const std::vector<std::size_t> garbled =
      bus.Receive(Framed("07 03 00 00 00 01"), k9600, 0, false);
  EXPECT_EQ(garbled, std::vector<std::size_t>{1});
  const auto heard = bus.TakeHeard(0);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->stations, std::vector<std::size_t>{0});
  // Only module 0 heard the request, and it is addressed to station 7, so Answer yields nothing.
  EXPECT_FALSE(bus.Answer(*heard)) << "station 3 heard it, and it is not for station 3";

  // Station 3 moves to 4800 (baud position 2): station 7 keeps its settings.
  const ByteArray toNew = Framed("03 06 00 03 03 02");
  Exchanged got = Exchange(bus, toNew, 100 * kMs);
  ASSERT_TRUE(got.reply);
  EXPECT_EQ(got.reply->frame, toNew);
  // The echo still goes out at 9600; the new rate takes effect only after the reply has been sent.
  EXPECT_EQ(got.reply->sendAt.baud, 9600) << "echoed at the old rate";
  EXPECT_EQ(bus.Module(0).Line().baud, 4800);
  EXPECT_EQ(bus.Module(1).Line().baud, 19200);
  // Module 0 no longer runs at 19200, so only module 1 hears this request and answers with 07 04,
  // which is baud position 4 (19200).
  got = Exchange(bus, Framed("07 03 00 03 00 01"), 200 * kMs, k19200);
  ASSERT_TRUE(got.reply);
  EXPECT_EQ(got.reply->frame, Framed("07 03 02 07 04"));
  EXPECT_EQ(got.heardBy, std::vector<std::size_t>{1}) << "station 3 no longer hears 19200";
}

// At 9600 each character takes about 1.04 ms, so 8 characters end near 8.3 ms: not yet heard at 7
// ms, heard at 9 ms. The time it was heard equals the end of the last character.
TEST(Bus, ModulesAtOneRateHearARequestAtTheSameMoment) {
  // Paced at 9600: both modules have the last byte a character time after the one before it,
  // so the request is one request to both, and their replies collide.
  Bus bus(Steady("4,4"));
  bus.Receive(Framed("04 03 00 00 00 01"), k9600, 0, /*paced=*/true);
  EXPECT_FALSE(bus.TakeHeard(7 * kMs)) << "8 characters at 9600 take 8.3 ms";
  const auto heard = bus.TakeHeard(9 * kMs);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->stations, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(heard->at, CharacterTimes(8, {9600, Parity::None, StopBits::One}, 0, true).back());
}

// Each guard value is split into its high byte, then its low byte. The reset goes to register
// 0x0109 and the restart to 0x0025.
TEST(Bus, AWriteOfLineSettingsRestartsTheModuleThatCarriesItOut) {
  const std::string reset =
      "01 09 " + GetHEXString(ByteArray{static_cast<uint8_t>(kResetGuardValue >> 8),
                                        static_cast<uint8_t>(kResetGuardValue & 0xFF)});
  const std::string restart =
      "00 25 " + GetHEXString(ByteArray{static_cast<uint8_t>(kRestartGuardValue >> 8),
                                        static_cast<uint8_t>(kRestartGuardValue & 0xFF)});
  // Calibration (register 4) does not touch line settings. Baud position 9 is refused, so nothing
  // changes and no restart follows.
  const struct {
    const char* what;
    std::string write;  // register and value
    bool restarts;
  } rows[] = {
      {"address and baud", "00 03 03 04", true},
      {"parity", "00 09 00 02", true},
      {"stop bits", "00 08 00 02", true},
      {"reset of the line settings", reset, true},
      {"restart", restart, true},
      {"sensor calibration", "00 04 00 02", false},
      {"a refused baud position", "00 03 03 09", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Bus bus(Steady("3"));
    const Exchanged got = Exchange(bus, Framed("03 06 " + row.write), 0);
    ASSERT_TRUE(got.reply);
    // A fresh single-module bus per row keeps one row's restart from affecting the next.
    EXPECT_EQ(got.reply->restarting.size(), row.restarts ? 1u : 0u);
  }
}

TEST(Bus, ARestartingModuleHearsNothingThenAnswersAtItsNewSettings) {
  Bus bus(Steady("3,5"));
  const Exchanged got = Exchange(bus, Framed("03 06 00 03 03 04"), 0);  // to 19200
  ASSERT_TRUE(got.reply);
  EXPECT_TRUE(got.reply->writeEcho);
  ASSERT_EQ(got.reply->restarting, std::vector<std::size_t>{0});
  // The loop's rule: silent until the restart time after the echo has gone.
  bus.Restart(0, 500 * kMs);
  EXPECT_TRUE(bus.Restarting(0, 499 * kMs));
  EXPECT_FALSE(bus.Restarting(1, 0)) << "the other module runs on";

  const ByteArray read = Framed("03 03 00 00 00 01");
  // At 300 ms module 0 is still restarting, so even a request at its new rate goes unanswered.
  // Module 1 at station 5 answers at 310 ms as before.
  EXPECT_FALSE(Exchange(bus, read, 300 * kMs, k19200).reply) << "restarting: deaf";
  EXPECT_TRUE(Exchange(bus, Framed("05 03 00 00 00 01"), 310 * kMs).reply);
  // After the restart, a request at the old 9600 rate is no longer heard.
  EXPECT_FALSE(Exchange(bus, read, 600 * kMs).reply) << "the old rate is gone";
  const Exchanged after = Exchange(bus, read, 700 * kMs, k19200);
  ASSERT_TRUE(after.reply);
  EXPECT_EQ(after.reply->frame, Framed("03 03 02 00 EB"));
}

// The request is paced at 9600 starting at 5 ms, so its first bytes arrive during the restart,
// which ends at 10 ms. The module never puts the request together, so nothing is heard even at 100
// ms.
TEST(Bus, ARequestCutByTheEndOfARestartIsLost) {
  Bus bus(Steady("3"));
  bus.Restart(0, 10 * kMs);
  // Paced at 9600 from 5 ms: the first bytes fall inside the restart, the rest after it.
  bus.Receive(Framed("03 03 00 00 00 01"), k9600, 5 * kMs, /*paced=*/true);
  EXPECT_FALSE(bus.TakeHeard(100 * kMs));
}

// Writing 1 to register 0x0E through station 0 switches automatic sending on in both modules at 0
// ms, so their first sends fall due together at 1000 ms and arrive as one collided frame.
TEST(Bus, AutomaticSendsOfModulesDueTogetherCollide) {
  Bus bus(Steady("3,7"));
  // Station 0: both switch automatic sending on (interval 1 s by default) at 0 ms.
  const Exchanged on = Exchange(bus, Framed("00 06 00 0E 00 01"), 0);
  ASSERT_TRUE(on.reply);
  EXPECT_TRUE(bus.TakeAutoSends(999 * kMs).empty());
  const auto sends = bus.TakeAutoSends(1000 * kMs);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].from, (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(CrcFits(sends[0].frame));
  // While a module restarts, its sends are lost and the other's arrive clean.
  bus.Restart(1, 3000 * kMs);
  const auto alone = bus.TakeAutoSends(2000 * kMs);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].frame, Framed("03 03 02 00 EB"));
}

// The merged frame has the longer frame's length. The loop compares every byte except the two CRC
// bytes against the AND of both frames. The five-byte exception frame ends before byte 6, so byte
// 6 comes from `a` unchanged. Identical frames pass through as they are.
TEST(Collide, AndsTheFramesByteByByteAndNeverPassesTheCrc) {
  const ByteArray a = Framed("03 03 02 00 EB");
  const ByteArray b = Framed("07 03 02 00 F1");
  const ByteArray line = Collide(std::vector<ByteArray>{a, b});
  ASSERT_EQ(line.size(), a.size());
  for (std::size_t i = 0; i + 2 < line.size(); ++i) EXPECT_EQ(line[i], a[i] & b[i]) << i;
  EXPECT_FALSE(CrcFits(line));
  // The longer frame's tail arrives as it was sent.
  const ByteArray exception = Framed("07 83 02");
  const ByteArray mixed = Collide(std::vector<ByteArray>{exception, a});
  ASSERT_EQ(mixed.size(), a.size());
  EXPECT_EQ(mixed[6], a[6]);
  EXPECT_FALSE(CrcFits(mixed));
  EXPECT_EQ(Collide(std::vector<ByteArray>{a, a}), a) << "identical replies arrive whole";
}

// The search tries each of the 65536 data words for a frame whose every byte, CRC included, holds
// all of `low`'s bits. The AND of such a pair is exactly `low`, a frame with a valid CRC, yet
// Collide must still return a frame that fails the check.
TEST(Collide, SpoilsTheCrcEvenWhereTheAndFormsAValidFrame) {
  // A frame whose bits all lie inside another's: their AND is the first frame itself.
  const ByteArray low = Framed("01 03 02 00 00");
  std::optional<ByteArray> high;
  for (uint32_t v = 0; v <= 0xFFFF && !high; ++v) {
    ByteArray candidate =
        WithCrc({0x01, 0x03, 0x02, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    // This excludes `low` itself, which would trivially cover its own bits.
    bool covers = candidate != low;
    for (std::size_t i = 0; i < low.size(); ++i)
      covers = covers && (candidate[i] & low[i]) == low[i];
    if (covers) high = candidate;
  }
  ASSERT_TRUE(high);
  const ByteArray line = Collide(std::vector<ByteArray>{low, *high});
  EXPECT_FALSE(CrcFits(line)) << GetHEXString(line);
}

}  // namespace
}  // namespace tqm::sim
