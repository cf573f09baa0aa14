/*
 * Checks SimModule, which takes a framed request and the time in milliseconds and returns an
 * Outcome: the reply, or none, and the line settings that reply goes out at. The module keeps the
 * register map that RegisterTable lists and answers reads (function 03) and writes (function 06),
 * with Modbus exception replies for anything else. New line settings take effect only after their
 * echo. A restart and a guarded reset are honoured, the reset only within 2 s of power-up or a
 * restart. The temperature drifts with time, and the module sends the temperature reply on its own
 * while automatic sending is on.
 */
#include "sim/sim_module.h"

#include <gtest/gtest.h>

#include <set>

#include "protocol/guard_values.h"
#include "sim/register_map.h"
#include "sim_test_util.h"

namespace tqm::sim {
namespace {

using test::Bytes;
using test::Framed;

// With drift off, each temperature read gives the configured value whatever the time.
ModuleConfig Steady() {
  ModuleConfig config;
  config.drift = false;
  return config;
}

std::string Hex(const std::optional<ByteArray>& bytes) {
  return bytes ? GetHEXString(*bytes) : std::string("(no answer)");
}

// Formats a 16-bit value as two hex byte pairs, so 0x1234 gives "12 34" and guard values can be
// spliced into request text.
std::string Guard(uint16_t value) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  for (int shift : {12, 8, 4, 0}) {
    text += kDigits[(value >> shift) & 0xF];
    if (shift == 8) text += ' ';
  }
  return text;
}

TEST(SimModule, AnswersTheWorkedFramesOfTheProtocol) {
  SimModule module(Steady());
  EXPECT_EQ(Hex(module.HandleRequest(Bytes("01 03 00 00 00 01 84 0A"), 0).reply),
            "01 03 02 00 EB F8 0B");
  // The search probe: station 0, five registers from 0; the reply names the real station.
  EXPECT_EQ(Hex(module.HandleRequest(Bytes("00 03 00 00 00 05 84 18"), 0).reply),
            Hex(Framed("01 03 0A 00 EB 00 00 00 00 01 03 00 00")));

  ModuleConfig faulty = Steady();
  faulty.errorTemperature = true;
  SimModule broken(faulty);
  EXPECT_EQ(Hex(broken.HandleRequest(Bytes("01 03 00 00 00 01 84 0A"), 0).reply),
            "01 03 02 F8 00 FB 84");
  EXPECT_EQ(Hex(broken.HandleRequest(Framed("01 03 00 50 00 01"), 0).reply),
            Hex(Framed("01 03 02 FF FF")));
}

// Each row sends one framed request to a fresh module. An exception reply carries the function
// with its high bit set and a code: 01 for functions 04 and 10, 02 for registers the module lacks
// or may not write, 03 for refused values or a count of 0 or over 125, and 04 for a reset outside
// its window.
TEST(SimModule, RequestTable) {
  struct Row {
    const char* what;
    // Only the restart and reset rows depend on the time: a reset is echoed at 2000 ms after
    // power-up and refused at 2001.
    uint64_t nowMs;
    // Register 0x0003 holds the station in its high byte and the baud position in its low byte, so
    // it reads 01 03 for station 1 at 9600.
    std::string request;
    std::string reply;  // empty: no answer
  } rows[] = {
      {"broadcast read, answered as station 1", 0, "00 03 00 00 00 01", "01 03 02 00 EB"},
      {"another station is not answered", 0, "02 03 00 00 00 01", ""},
      {"station address and baud position", 0, "01 03 00 03 00 01", "01 03 02 01 03"},
      {"module temperature 27.5", 0, "01 03 00 05 00 01", "01 03 02 01 13"},
      {"sensor type PT100", 0, "01 03 00 07 00 01", "01 03 02 00 00"},
      {"automatic sending interval 1 s", 0, "01 03 00 0F 00 01", "01 03 02 00 0A"},
      {"ID", 0, "01 03 00 21 00 01", "01 03 02 3A 7C"},
      {"PT100 resistance at 23.5 degrees, tenths of an ohm", 0, "01 03 00 50 00 01",
       "01 03 02 04 42"},
      {"PWM upper limit 100.0", 0, "01 03 02 1C 00 01", "01 03 02 03 E8"},
      {"command registers read 0", 0, "01 03 01 09 00 01", "01 03 02 00 00"},
      {"write is echoed", 0, "01 06 00 04 FF F1", "01 06 00 04 FF F1"},
      {"broadcast write echoed as station 1", 0, "00 06 00 04 00 05", "01 06 00 04 00 05"},
      {"sensor type RES", 0, "01 06 00 07 00 1E", "01 06 00 07 00 1E"},
      {"PWM value -1 (any 16 bits)", 0, "01 06 01 A4 FF FF", "01 06 01 A4 FF FF"},
      {"register the module lacks", 0, "01 03 00 11 00 01", "01 83 02"},
      {"read running into a gap in the map", 0, "01 03 00 09 00 02", "01 83 02"},
      {"read past the last register number", 0, "01 03 FF FF 00 02", "01 83 02"},
      {"read of no register", 0, "01 03 00 00 00 00", "01 83 03"},
      {"read of more than 125 registers", 0, "01 03 00 00 00 7E", "01 83 03"},
      {"function 04", 0, "01 04 00 00 00 01", "01 84 01"},
      {"function 10", 0, "01 10 00 04 00 01 02 00 05", "01 90 01"},
      {"write to the live temperature", 0, "01 06 00 00 00 01", "01 86 02"},
      {"write to the ID", 0, "01 06 00 21 00 01", "01 86 02"},
      {"write to a register the module lacks", 0, "01 06 00 11 00 01", "01 86 02"},
      {"baud position 6", 0, "01 06 00 03 01 06", "01 86 03"},
      {"no baud chosen in the tool (FF)", 0, "01 06 00 03 05 FF", "01 86 03"},
      {"station address 0", 0, "01 06 00 03 00 03", "01 86 03"},
      {"sensor calibration 12.8", 0, "01 06 00 04 00 80", "01 86 03"},
      {"cold-junction calibration -12.9", 0, "01 06 00 06 FF 7F", "01 86 03"},
      {"sensor code 31, which has no sensor", 0, "01 06 00 07 00 1F", "01 86 03"},
      {"automatic sending interval 0", 0, "01 06 00 0F 00 00", "01 86 03"},
      {"protocol with none chosen in the tool (00 FF)", 0, "01 06 00 10 00 FF", "01 86 03"},
      {"PWM prescaler 0", 0, "01 06 01 0E 00 00", "01 86 03"},
      {"restart with another value", 0, "01 06 00 25 00 00", "01 86 03"},
      {"restart with its guard value", 5000, "01 06 00 25 " + Guard(kRestartGuardValue),
       "01 06 00 25 " + Guard(kRestartGuardValue)},
      {"reset with the restart's guard value", 0, "01 06 01 09 " + Guard(kRestartGuardValue),
       "01 86 03"},
      {"reset within 2 s of power-up", 2000, "01 06 01 09 " + Guard(kResetGuardValue),
       "01 06 01 09 " + Guard(kResetGuardValue)},
      {"reset after the window: refused, not echoed", 2001,
       "01 06 01 09 " + Guard(kResetGuardValue), "01 86 04"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh module per row keeps one row's writes from changing the next row.
    SimModule module(Steady());
    const Outcome outcome = module.HandleRequest(Framed(row.request), row.nowMs);
    EXPECT_EQ(Hex(outcome.reply), row.reply.empty() ? "(no answer)" : Hex(Framed(row.reply)));
  }
}

TEST(SimModule, IgnoresFramesWithABadCrcOrTooShort) {
  SimModule module(Steady());
  ByteArray frame = Framed("01 03 00 00 00 01");
  for (std::size_t i = 0; i < frame.size(); ++i) {
    SCOPED_TRACE(i);
    ByteArray bad = frame;
    // Flipping one bit of any byte, CRC bytes included, must leave the frame unanswered.
    bad[i] ^= 0x10;
    EXPECT_FALSE(module.HandleRequest(bad, 0).reply);
  }
  EXPECT_FALSE(module.HandleRequest(Bytes("01 03 00"), 0).reply);
  EXPECT_FALSE(module.HandleRequest(ByteArray{}, 0).reply);
}

TEST(SimModule, ReadsBackEverySettingWritten) {
  const std::pair<uint16_t, uint16_t> writes[] = {
      {0x0004, 0xFFF1}, {0x0006, 0x007F}, {0x0007, 0x0010}, {0x0008, 0x0002}, {0x0009, 0x0001},
      {0x000F, 0x00FF}, {0x0010, 0x0002}, {0x010A, 0x0001}, {0x010B, 0x0004}, {0x010C, 0x00FF},
      {0x010D, 0x0001}, {0x010E, 0x00FF}, {0x01A4, 0xFFFF}, {0x021C, 0xFF38}, {0x0230, 0x0064},
      {0x000E, 0x0001}, {0x0003, 0x1102},
  };
  SimModule module(Steady());
  for (const auto& [reg, value] : writes) {
    SCOPED_TRACE(reg);
    // Each request goes to the station the module has now, so rows keep being answered even after
    // the address write.
    const uint8_t station = module.Address();
    ByteArray request = {station,
                         0x06,
                         static_cast<uint8_t>(reg >> 8),
                         static_cast<uint8_t>(reg),
                         static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value)};
    const auto echo = module.HandleRequest(WithCrc(request), 0).reply;
    EXPECT_EQ(Hex(echo), Hex(WithCrc(request)));
    // ReadRegister gives back exactly the value written, including a negative calibration such as
    // 0xFFF1 as its 16-bit pattern.
    EXPECT_EQ(module.ReadRegister(reg, 0), value);
  }
  // The last write put 0x1102 into register 0x0003, so the station is now 0x11.
  EXPECT_EQ(module.Address(), 0x11);
}

// A module whose settings memory has failed echoes a write and keeps the old value, also
// for the station address: the read-back, not the echo, tells the tool.
TEST(SimModule, IgnoringWritesEchoesButKeepsTheOldValues) {
  ModuleConfig config = Steady();
  config.ignoreWrites = true;
  SimModule module(config);
  for (const auto& [reg, value] :
       {std::pair<uint16_t, uint16_t>{0x0004, 0x0005}, {0x0003, 0x0504}}) {
    SCOPED_TRACE(reg);
    const ByteArray request =
        WithCrc({0x01, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                 static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    EXPECT_EQ(Hex(module.HandleRequest(request, 0).reply), Hex(request));
  }
  EXPECT_EQ(module.ReadRegister(0x0004, 0), 0);
  // The address and baud written as 0x0504 were echoed but not taken, so the module is still
  // station 1 at 9600.
  EXPECT_EQ(module.Address(), 1);
  EXPECT_EQ(module.Line().baud, 9600);
}

TEST(SimModule, KnowsExactlyTheRegistersOfTheToolPlusTheProbeBlock) {
  const std::set<uint16_t> expected = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006,
                                       0x0007, 0x0008, 0x0009, 0x000E, 0x000F, 0x0010, 0x0021,
                                       0x0025, 0x0050, 0x0109, 0x010A, 0x010B, 0x010C, 0x010D,
                                       0x010E, 0x01A4, 0x021C, 0x0230};
  std::set<uint16_t> actual;
  // Comparing the set of register numbers makes any register added to or dropped from the table
  // fail here.
  for (const auto& row : RegisterTable()) actual.insert(row.reg);
  EXPECT_EQ(actual, expected);
}

// A write of new line settings is answered at the old ones; the new ones hold from then on.
TEST(SimModule, LineSettingsChangeAfterTheEcho) {
  SimModule module(Steady());
  const LineSettings before = module.Line();
  const Outcome outcome = module.HandleRequest(Framed("01 06 00 03 05 01"), 0);
  EXPECT_EQ(Hex(outcome.reply), Hex(Framed("01 06 00 03 05 01")));
  // sendAt holds the settings from before the write, and those are the settings the echo must go
  // out at.
  EXPECT_EQ(outcome.sendAt, before);
  EXPECT_EQ(module.Line().baud, 2400);
  EXPECT_EQ(module.Address(), 5);
  // Once the address has changed, station 1 is no longer answered.
  EXPECT_FALSE(module.HandleRequest(Framed("01 03 00 00 00 01"), 0).reply);
  EXPECT_EQ(Hex(module.HandleRequest(Framed("05 03 00 00 00 01"), 0).reply),
            Hex(Framed("05 03 02 00 EB")));

  // Parity (0x0009, where 2 is even) and stop bits (0x0008, where 2 is two) follow the same rule:
  // each echo goes out at the settings in force before its own write.
  EXPECT_EQ(module.HandleRequest(Framed("05 06 00 09 00 02"), 0).sendAt.parity, Parity::None);
  EXPECT_EQ(module.HandleRequest(Framed("05 06 00 08 00 02"), 0).sendAt.stop, StopBits::One);
  EXPECT_EQ(module.Line(), (LineSettings{2400, Parity::Even, StopBits::Two}));
}

// 300 and 600 baud lie below the module's list: it runs there, shows no position for them,
// and a write of its line settings moves it onto its list as usual.
TEST(SimModule, RunsAtARateBelowItsListUntilTheLineSettingsAreWritten) {
  ModuleConfig config = Steady();
  config.line.baud = 300;
  SimModule module(config);
  EXPECT_EQ(module.Line().baud, 300);
  // The high byte is station 1 and the low byte is FF, since 300 has no position.
  EXPECT_EQ(module.ReadRegister(0x0003, 0), 0x01FF);
  const Outcome outcome = module.HandleRequest(Framed("01 06 00 03 01 00"), 0);
  EXPECT_EQ(outcome.sendAt.baud, 300) << "the echo still goes out at the old rate";
  EXPECT_EQ(module.Line().baud, 1200);
}

// Each test starts from a steady module that Detune moves off its defaults, then sends the guarded
// reset to station 7 at a chosen time.
class ResetWindow : public ::testing::Test {
 protected:
  // Moves the module off its defaults: station 7 at 19200 8O2.
  void Detune(uint64_t nowMs) {
    // This write sets station 7 with baud position 4, so the next writes must go to station 7;
    // 0x0009 = 1 gives odd parity and 0x0008 = 2 gives two stop bits.
    module.HandleRequest(Framed("01 06 00 03 07 04"), nowMs);
    module.HandleRequest(Framed("07 06 00 09 00 01"), nowMs);
    module.HandleRequest(Framed("07 06 00 08 00 02"), nowMs);
    ASSERT_EQ(module.Line(), (LineSettings{19200, Parity::Odd, StopBits::Two}));
  }
  Outcome Reset(uint64_t nowMs) {
    return module.HandleRequest(Framed("07 06 01 09 " + Guard(kResetGuardValue)), nowMs);
  }
  SimModule module{Steady()};
};

TEST_F(ResetWindow, ResetsToStation1At9600N1WithinTwoSecondsOfARestart) {
  Detune(0);
  module.HandleRequest(Framed("07 06 00 25 " + Guard(kRestartGuardValue)), 10'000);
  // 12000 is exactly 2000 ms after the restart at 10000, so the window counts from the restart
  // rather than from power-up, and it includes its last millisecond.
  const Outcome outcome = Reset(12'000);
  EXPECT_EQ(Hex(outcome.reply), Hex(Framed("07 06 01 09 " + Guard(kResetGuardValue))));
  // The echo goes out at the detuned settings; only after it do station 1 and 9600 8N1 hold.
  EXPECT_EQ(outcome.sendAt, (LineSettings{19200, Parity::Odd, StopBits::Two}));
  EXPECT_EQ(module.Line(), (LineSettings{9600, Parity::None, StopBits::One}));
  EXPECT_EQ(module.Address(), 1);
}

TEST_F(ResetWindow, RefusesTheResetLaterAndKeepsTheSettings) {
  Detune(0);
  module.HandleRequest(Framed("07 06 00 25 " + Guard(kRestartGuardValue)), 10'000);
  // One millisecond later, the reset is refused with code 04 and nothing changes.
  EXPECT_EQ(Hex(Reset(12'001).reply), Hex(Framed("07 86 04")));
  EXPECT_EQ(module.Line(), (LineSettings{19200, Parity::Odd, StopBits::Two}));
  EXPECT_EQ(module.Address(), 7);
}

TEST_F(ResetWindow, ARestartLeavesSetupModeButKeepsTheSettings) {
  // Register 0x010A is set to 1, then a calibration of 7 is written, then a restart comes at 100
  // ms.
  module.HandleRequest(Framed("01 06 01 0A 00 01"), 0);
  module.HandleRequest(Framed("01 06 00 04 00 07"), 0);
  module.HandleRequest(Framed("01 06 00 25 " + Guard(kRestartGuardValue)), 100);
  EXPECT_EQ(module.ReadRegister(0x010A, 100), 0);
  EXPECT_EQ(module.ReadRegister(0x0004, 100), 7);
}

// As a real module, the temperature it reports is what it measures plus its sensor
// calibration: a calibration written moves the reading by as much.
TEST(SimModule, TheReportedTemperatureFollowsTheSensorCalibration) {
  ModuleConfig config;
  config.drift = false;
  config.temperatureTenths = 250;
  SimModule module{config};
  EXPECT_EQ(module.ReadRegister(0x0000, 0), 250);
  // 0xFFF1 is -15 tenths, so the reported 25.0 degrees becomes 23.5.
  module.HandleRequest(Framed("01 06 00 04 FF F1"), 0);  // -1.5
  EXPECT_EQ(module.ReadRegister(0x0000, 0), 235);
  EXPECT_EQ(module.ReadRegister(0x0050, 0), 1000 + 96) << "the resistance is measured, not corrected";
}

TEST(SimModule, TemperatureDriftsSlowlyAndDeterministically) {
  SimModule module{ModuleConfig{}};
  std::set<uint16_t> seen;
  // With the default config the temperature drifts. Sampled each second over a minute, the reading
  // stays within 230 to 240 tenths and equals what a new module reads at the same time, so it
  // depends on the time alone; it must also take more than five distinct values.
  for (uint64_t t = 0; t <= 60'000; t += 1'000) {
    const auto value = static_cast<int16_t>(*module.ReadRegister(0x0000, t));
    EXPECT_GE(value, 230);
    EXPECT_LE(value, 240);
    EXPECT_EQ(module.ReadRegister(0x0000, t), SimModule{ModuleConfig{}}.ReadRegister(0x0000, t));
    seen.insert(static_cast<uint16_t>(value));
  }
  EXPECT_GT(seen.size(), 5u);
}

// Take formats what TakeAutoSend gives at a time, and frame is the station-1 temperature reply
// expected from it.
class AutoSend : public ::testing::Test {
 protected:
  std::string Take(uint64_t nowMs) { return Hex(module.TakeAutoSend(nowMs)); }
  const std::string frame = Hex(Framed("01 03 02 00 EB"));
  SimModule module{Steady()};
};

TEST_F(AutoSend, SendsTheTemperatureReplyEveryInterval) {
  EXPECT_FALSE(module.NextAutoSendAt());
  // Writing 1 to 0x000E at 1000 ms turns sending on. The interval register's default of 0x0A means
  // 1 s, so the first frame is due at 2000.
  module.HandleRequest(Framed("01 06 00 0E 00 01"), 1'000);
  EXPECT_EQ(module.NextAutoSendAt(), 2'000u);
  EXPECT_EQ(Take(1'999), "(no answer)");
  EXPECT_EQ(Take(2'000), frame);
  EXPECT_EQ(Take(2'000), "(no answer)");
  EXPECT_EQ(Take(3'000), frame);
  // A new interval counts from its write.
  module.HandleRequest(Framed("01 06 00 0F 00 05"), 3'200);
  // An interval value of 5 means 500 ms, so the next frame is due at 3200 + 500 = 3700.
  EXPECT_EQ(module.NextAutoSendAt(), 3'700u);
  EXPECT_EQ(Take(3'700), frame);
  // Writing 0 to 0x000E turns sending off and clears the due time.
  module.HandleRequest(Framed("01 06 00 0E 00 00"), 3'800);
  EXPECT_FALSE(module.NextAutoSendAt());
  EXPECT_EQ(Take(10'000), "(no answer)");
}

TEST_F(AutoSend, AfterAStallSendsOneFrameNotTheBacklog) {
  module.HandleRequest(Framed("01 06 00 0E 00 01"), 0);
  // Ten intervals late, a single frame comes out, and the next is due one full interval after this
  // take, at 11500.
  EXPECT_EQ(Take(10'500), frame);
  EXPECT_EQ(Take(10'500), "(no answer)");
  EXPECT_EQ(module.NextAutoSendAt(), 11'500u);
}

TEST_F(AutoSend, CarriesTheCurrentStationAndRestartsWithTheModule) {
  module.HandleRequest(Framed("01 06 00 0E 00 01"), 0);
  // This sets station 9 at baud position 3; the restart at 500 ms then moves the next send to
  // 1500.
  module.HandleRequest(Framed("01 06 00 03 09 03"), 0);
  module.HandleRequest(Framed("09 06 00 25 " + Guard(kRestartGuardValue)), 500);
  EXPECT_EQ(module.NextAutoSendAt(), 1'500u);
  EXPECT_EQ(Take(1'500), Hex(Framed("09 03 02 00 EB")));
}

}  // namespace
}  // namespace tqm::sim
