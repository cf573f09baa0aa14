// The master's exchange on virtual time (fake_line.h): framing, timeouts, retries and the
// inter-frame silence checked to the microsecond without waiting.

#include "master/exchange.h"

#include <gtest/gtest.h>

#include "fake_line.h"
#include "master/line_timing.h"
#include "master/module_client.h"
#include "protocol/frames.h"

namespace tqm::master {
namespace {

constexpr LinkSettings k9600{};

TEST(LineTiming, CharacterSilenceAndTimeoutFollowTheSettings) {
  EXPECT_EQ(CharTime(k9600), 1042);                                              // 10 bits
  EXPECT_EQ(CharTime({9600, ParityKind::Even, StopSize::One}), 1146);            // 11 bits
  EXPECT_EQ(CharTime({9600, ParityKind::None, StopSize::OneAndHalf}), 1094);     // 10.5 bits
  EXPECT_EQ(InterFrameSilence({1200, ParityKind::None, StopSize::One}), 29169);  // 3.5 x 8334
  // Above 19200 the silence is the fixed 1.75 ms, longer than 3.5 characters there.
  EXPECT_EQ(InterFrameSilence({38400, ParityKind::None, StopSize::One}), 1750);
  EXPECT_EQ(DefaultTimeoutMs(k9600, 8, 8, false), 17 + kAnswerAllowanceMs);
  EXPECT_EQ(DefaultTimeoutMs({1200}, 8, 8, true), 134 + kAnswerAllowanceMs + kNetworkAllowanceMs);
}

TEST(ExpectedReplyLength, FromFunctionByteCountOrException) {
  const struct {
    ByteArray received;
    Function function;
    std::optional<std::size_t> length;
  } rows[] = {
      {{0x01}, Function::ReadRegisters, std::nullopt},
      {{0x01, 0x03}, Function::ReadRegisters, std::nullopt},  // the byte count is next
      {{0x01, 0x03, 0x02}, Function::ReadRegisters, 7},
      {{0x01, 0x03, 0x04}, Function::ReadRegisters, 9},
      {{0x01, 0x06}, Function::WriteRegister, 8},
      {{0x01, 0x83}, Function::ReadRegisters, 5},
      {{0x01, 0x86}, Function::WriteRegister, 5},
      {{0x01, 0x10, 0x00}, Function::ReadRegisters, std::nullopt},  // neither: to its silence
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(GetHEXString(row.received));
    EXPECT_EQ(ExpectedReplyLength(row.received, row.function), row.length);
  }
}

// A complete reply is taken the moment its last byte is in: no silence is waited for.
TEST(Exchange, TakesTheReplyAtItsLastByte) {
  FakeLine line(k9600);
  sim::SimModule module(Steady());
  line.answer = Module(module);
  Exchange exchange(line, k9600, {});
  const ExchangeResult result = exchange.Read(1, RegisterOf("temperature"));
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  EXPECT_EQ(std::get<Reply>(result).word, 235);
  EXPECT_EQ(line.clock.now, FrameTime(k9600, 8) + FakeLine::kTurnaround + FrameTime(k9600, 7));
}

TEST(Exchange, WaitsTheInterFrameSilenceBeforeTheNextRequest) {
  FakeLine line(k9600);
  sim::SimModule module(Steady());
  line.answer = Module(module);
  Exchange exchange(line, k9600, {});
  ASSERT_TRUE(std::holds_alternative<Reply>(exchange.Read(1, 0)));
  const Micros reply_end = line.clock.now;
  ASSERT_TRUE(std::holds_alternative<Reply>(exchange.Read(1, 0)));
  ASSERT_EQ(line.requests.size(), 2u);
  EXPECT_EQ(line.requests[1].at, reply_end + InterFrameSilence(k9600));
}

TEST(Exchange, AcceptsTheModulesOwnStationForAStationZeroRead) {
  FakeLine line(k9600);
  sim::SimModule module(Steady(42));
  line.answer = Module(module);
  Exchange exchange(line, k9600, {});
  const ExchangeResult result = exchange.Read(0, RegisterOf("address-baud"));
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  EXPECT_EQ(std::get<Reply>(result).station, 42);
}

TEST(Exchange, SkipsTheEchoOfItsOwnRequestOnATwoWireAdapter) {
  FakeLine line(k9600);
  sim::SimModule module(Steady());
  line.answer = [&module](const ByteArray& request) {
    ByteArray both = request;
    const ByteArray reply = *module.HandleRequest(request, 0).reply;
    both.insert(both.end(), reply.begin(), reply.end());
    return both;
  };
  Exchange exchange(line, k9600, {});
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  EXPECT_EQ(std::get<Reply>(result).word, 235);
}

// Each way a reply goes wrong, with the fault it gives and whether the request is retried.
TEST(Exchange, FaultsOfTheReply) {
  const ByteArray good = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});
  auto flipped = [](ByteArray b) {
    b.back() ^= 0x01;
    return b;
  };
  const struct {
    const char* name;
    ByteArray reply;
    ExchangeFault fault;
    std::size_t attempts;  // with 2 retries
    const char* says;
  } rows[] = {
      {"silence", {}, ExchangeFault::NoAnswer, 3, "no answer within 117 ms"},
      {"bad CRC", flipped(good), ExchangeFault::Corrupt, 3, "bad CRC"},
      {"another station", WithCrc({0x02, 0x03, 0x02, 0x00, 0xEB}), ExchangeFault::Corrupt, 3,
       "another station"},
      {"truncated",
       {0x01, 0x03, 0x02, 0x00},
       ExchangeFault::Corrupt,
       3,
       "incomplete reply (4 of 7 bytes)"},
      {"wrong byte count", WithCrc({0x01, 0x03, 0x04, 0x00, 0xEB, 0x00, 0x00}),
       ExchangeFault::Corrupt, 3, "wrong length"},
      {"another function", WithCrc({0x01, 0x04, 0x02, 0x00, 0xEB}), ExchangeFault::Corrupt, 3,
       "unexpected shape"},
      {"exception", WithCrc({0x01, 0x83, 0x02}), ExchangeFault::Exception, 1,
       "exception 02 (illegal data address)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeLine line(k9600);
    line.answer = [&row](const ByteArray&) { return row.reply; };
    Exchange exchange(line, k9600, {std::nullopt, 2});
    const ExchangeResult result = exchange.Read(1, 0);
    ASSERT_TRUE(std::holds_alternative<ExchangeError>(result));
    const auto& error = std::get<ExchangeError>(result);
    EXPECT_EQ(error.fault, row.fault);
    EXPECT_NE(error.text.find(row.says), std::string::npos) << error.text;
    EXPECT_EQ(line.requests.size(), row.attempts);
    // Only a whole, sound reply under another station names it.
    const bool other = std::string_view(row.name) == "another station";
    EXPECT_EQ(error.other_station, other ? 2 : 0);
    EXPECT_EQ(error.other_sound, other);
  }
}

// Another station's whole reply in bytes that hold none of our own, wherever it lies.
TEST(FindForeignReply, FindsAWholeSoundReplyOfAnotherStation) {
  const ByteArray seven = WithCrc({0x07, 0x03, 0x02, 0x3A, 0x7C});
  const ByteArray refusal = WithCrc({0x07, 0x83, 0x02});
  auto cat = [](std::initializer_list<ByteArray> parts) {
    ByteArray all;
    for (const ByteArray& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  ByteArray damaged = seven;
  damaged.back() ^= 0x01;
  const struct {
    const char* name;
    ByteArray bytes;
    uint8_t asked;
    bool whole;
    bool damaged;
    uint8_t station;
    std::size_t start;
    std::size_t length;  // 0: not known yet
  } rows[] = {
      {"a reply", seven, 8, true, false, 7, 0, 7},
      {"behind a stray byte", cat({{0x00}, seven}), 8, true, false, 7, 1, 7},
      {"a refusal", refusal, 8, true, false, 7, 0, 5},
      {"begun", ByteArray(seven.begin(), seven.begin() + 4), 8, false, false, 7, 0, 7},
      {"its first byte", cat({{0x00}, {0x07}}), 8, false, false, 7, 1, 0},
      {"damaged", damaged, 8, false, true, 7, 0, 7},
      {"a sound one behind a damaged one", cat({damaged, seven}), 8, true, false, 7, 7, 7},
      {"our own station", seven, 7, false, false, 0, 0, 0},
      {"station 0 takes every reply", seven, 0, false, false, 0, 0, 0},
      {"another function", WithCrc({0x07, 0x06, 0x00, 0x01, 0x00, 0x02}), 8, false, false, 0, 0, 0},
      {"noise", ByteArray{0x12, 0x34, 0x56}, 8, false, false, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ForeignReply found = FindForeignReply(row.bytes, row.asked, Function::ReadRegisters);
    EXPECT_EQ(found.whole, row.whole);
    EXPECT_EQ(found.damaged, row.damaged);
    EXPECT_EQ(found.station, row.station);
    if (row.station != 0) {
      EXPECT_EQ(found.start, row.start);
      EXPECT_EQ(found.length, row.length);
    }
  }
}

// A module answering later than its timeout answers into the next request's time: its
// reply, though it begins just before that request's timeout ends, is taken whole and named
// for its station, not cut in two and called damaged.
TEST(Exchange, AnotherStationsLateReplyIsTakenWholeAndNamed) {
  FakeLine line(k9600);
  Exchange exchange(line, k9600, {36, 0});
  const ByteArray seven = WithCrc({0x07, 0x03, 0x02, 0x3A, 0x7C});
  // Station 7 is silent now; its reply comes 35 ms after the request to 8 was sent (the
  // request's own 8.3 ms, the line's turnaround, then 24 ms): 1 ms before the timeout.
  line.timed_answer = [&](const ByteArray& request) {
    std::vector<FakeLine::Piece> pieces;
    if (request[0] == 8) pieces.push_back({35'000 - 8'334 - FakeLine::kTurnaround - 1'042, seven});
    return pieces;
  };
  const ExchangeResult result = exchange.ReadOnce(8, 0);
  ASSERT_TRUE(std::holds_alternative<ExchangeError>(result));
  const auto& error = std::get<ExchangeError>(result);
  EXPECT_EQ(error.fault, ExchangeFault::Corrupt);
  EXPECT_EQ(error.other_station, 7);
  EXPECT_NE(error.text.find("station 7, late to its own request"), std::string::npos)
      << error.text;
  EXPECT_NE(error.text.find(GetHEXString(seven)), std::string::npos) << error.text;
}

TEST(Exchange, ARetryThatIsAnsweredSucceeds) {
  FakeLine line(k9600);
  sim::SimModule module(Steady());
  int heard = 0;
  line.answer = [&](const ByteArray& request) {
    return ++heard == 1 ? ByteArray{} : *module.HandleRequest(request, 0).reply;
  };
  Exchange exchange(line, k9600, {std::nullopt, 1});
  EXPECT_TRUE(std::holds_alternative<Reply>(exchange.Read(1, 0)));
  EXPECT_EQ(line.requests.size(), 2u);
}

// Noise of no known shape is taken to its end; the retry goes out only after the line has
// fallen silent again, and its answer is not mixed with the noise.
TEST(Exchange, ARetryWaitsUntilNoiseHasEnded) {
  FakeLine line(k9600);
  sim::SimModule module(Steady());
  int heard = 0;
  line.answer = [&](const ByteArray& request) {
    if (++heard == 1) return ByteArray(40, 0x55);
    return *module.HandleRequest(request, 0).reply;
  };
  Exchange exchange(line, k9600, {std::nullopt, 1});
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  ASSERT_EQ(line.requests.size(), 2u);
  const Micros noise_end = FrameTime(k9600, 8) + FakeLine::kTurnaround + FrameTime(k9600, 40);
  EXPECT_GE(line.requests[1].at, noise_end + InterFrameSilence(k9600));
}

// A module stores a written value before it echoes: a write waits longer than a read.
TEST(Exchange, AWriteWaitsForTheSettingsMemory) {
  FakeLine line(k9600);
  Exchange exchange(line, k9600, {std::nullopt, 0});
  EXPECT_EQ(exchange.TimeoutMs(Function::WriteRegister), exchange.TimeoutMs() + kWriteAllowanceMs);
  line.timed_answer = [](const ByteArray& request) {
    return std::vector<FakeLine::Piece>{{300'000, request}};
  };
  EXPECT_TRUE(std::holds_alternative<Reply>(exchange.Write(1, 7, 3)));
  Exchange given(line, k9600, {150, 0});
  EXPECT_EQ(given.TimeoutMs(Function::WriteRegister), 150);
}

TEST(Exchange, TimeoutGivenOverridesTheScaledOne) {
  FakeLine line(k9600);
  Exchange exchange(line, k9600, {250, 0});
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<ExchangeError>(result));
  EXPECT_EQ(line.clock.now, 250'000);
}

// After a write of the station address and rate the module answers at the new ones; the
// read-back goes there.
TEST(ModuleClient, ReadsBackTheAddressAndRateChangeAtTheNewStationAndRate) {
  FakeLine line(k9600);
  sim::SimModule module(Steady());
  line.answer = [&](const ByteArray& request) {
    const int32_t module_rate = module.Line().baud;
    if (line.configured.empty() ? module_rate != 9600
                                : line.configured.back().baud != module_rate) {
      return ByteArray{};  // not heard at another rate
    }
    return module.HandleRequest(request, 0).reply.value_or(ByteArray{});
  };
  Exchange exchange(line, k9600, {});
  ModuleClient client(exchange, 1);
  const Parameter& param = *FindParameter("address-baud");
  const auto result = client.Write(param, AddressBaudValue{9, 4});
  ASSERT_TRUE(std::holds_alternative<WriteOutcome>(result)) << std::get<ModuleFailure>(result).text;
  EXPECT_EQ(client.Station(), 9);
  ASSERT_EQ(line.configured.size(), 1u);
  EXPECT_EQ(line.configured[0].baud, 19200);
  EXPECT_EQ(line.requests.back().bytes[0], 9);
}

TEST(ModuleClient, ReadBackThatDiffersIsReported) {
  FakeLine line(k9600);
  sim::ModuleConfig config = Steady();
  config.ignoreWrites = true;
  sim::SimModule module(config);
  line.answer = Module(module);
  Exchange exchange(line, k9600, {});
  ModuleClient client(exchange, 1);
  const auto result = client.Write(*FindParameter("de-lead"), UnsignedValue{33});
  ASSERT_TRUE(std::holds_alternative<ModuleFailure>(result));
  EXPECT_EQ(std::get<ModuleFailure>(result).fault, ModuleFault::ReadBackDiffers);
  EXPECT_EQ(std::get<ModuleFailure>(result).text, "de-lead: wrote 33 µs, reads back 10 µs");
}

TEST(ModuleClient, SensorFaultIsTheModulesRefusalNotACorruptReply) {
  FakeLine line(k9600);
  sim::ModuleConfig config = Steady();
  config.errorTemperature = true;
  sim::SimModule module(config);
  line.answer = Module(module);
  Exchange exchange(line, k9600, {});
  ModuleClient client(exchange, 1);
  const auto result = client.Read(*FindParameter("temperature"));
  ASSERT_TRUE(std::holds_alternative<ModuleFailure>(result));
  EXPECT_EQ(std::get<ModuleFailure>(result).fault, ModuleFault::SensorFault);
}

}  // namespace
}  // namespace tqm::master
