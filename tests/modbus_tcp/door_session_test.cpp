// The Modbus TCP door's decisions, without sockets: which requests reach the line and as
// what, which the door answers itself, and that a client's pipelined requests are answered
// in order with their own transaction ids.

#include <gtest/gtest.h>

#include <map>

#include "gateway/modbus_door.h"
#include "gateway/polled_registers.h"

namespace tqm::gateway {
namespace {

LineConfig Line(bool all_writes = false) {
  LineConfig line;
  line.name = "hall-a";
  ModuleConfig three;
  three.station = 3;
  three.read = {PolledParameter{FindParameter("temperature")}};
  three.settable = {FindParameter("sensor-calibration"), FindParameter("restart")};
  line.modules = {three};
  line.modbus_tcp_all_writes = all_writes;
  return line;
}

ByteArray Pdu(std::initializer_list<uint8_t> bytes) {
  return ByteArray(bytes);
}

// Each row is planned alone against the station-3 line, and only the kind of plan is checked: an
// answer from the door with its exception, or anything else. cal and type go into the low byte of
// the PDU's register field, whose high byte is 0, so these rows need both registers below 256.
TEST(DoorPlan, EachRequestIsReadWrittenOrAnsweredByTheDoor) {
  const uint8_t cal = static_cast<uint8_t>(RegisterOf("sensor-calibration"));
  const uint8_t type = static_cast<uint8_t>(RegisterOf("sensor-type"));
  struct Row {
    const char* what;
    uint8_t unit;
    ByteArray pdu;
    std::optional<uint8_t> exception;  // none: it goes to the line
  } rows[] = {
      {"a read of one register", 3, Pdu({0x03, 0, 0, 0, 1}), std::nullopt},
      {"a block of 125 at any station", 9, Pdu({0x03, 0, 0, 0, 125}), std::nullopt},
      {"a block of 126", 3, Pdu({0x03, 0, 0, 0, 126}), kModbusIllegalValue},
      {"a read of none", 3, Pdu({0x03, 0, 0, 0, 0}), kModbusIllegalValue},
      {"a read past the last register", 3, Pdu({0x03, 0xFF, 0xFF, 0, 2}), kModbusIllegalAddress},
      {"unit 0", 0, Pdu({0x03, 0, 0, 0, 1}), kGatewayPathUnavailable},
      {"unit 248", 248, Pdu({0x03, 0, 0, 0, 1}), kGatewayPathUnavailable},
      {"a write the set list opens", 3, Pdu({0x06, 0, cal, 0, 15}), std::nullopt},
      {"a value outside its range", 3, Pdu({0x06, 0, cal, 0x02, 0}), kModbusIllegalValue},
      {"a write the set list does not open", 3, Pdu({0x06, 0, type, 0, 1}), kModbusIllegalAddress},
      {"a write to a station not configured", 4, Pdu({0x06, 0, cal, 0, 15}), kModbusIllegalAddress},
      {"a register that holds no parameter", 3, Pdu({0x06, 0x77, 0x77, 0, 1}),
       kModbusIllegalAddress},
      {"16 of one register the set list opens", 3, Pdu({0x10, 0, cal, 0, 1, 2, 0, 15}),
       std::nullopt},
      {"16 whose second register is closed", 3, Pdu({0x10, 0, cal, 0, 2, 4, 0, 15, 0, 1}),
       kModbusIllegalAddress},
      {"16 whose byte count disagrees with its quantity", 3, Pdu({0x10, 0, cal, 0, 2, 2, 0, 15}),
       kModbusIllegalValue},
      {"function 04", 3, Pdu({0x04, 0, 0, 0, 1}), kModbusIllegalFunction},
      {"function 2B", 3, Pdu({0x2B, 0x0E, 1, 0}), kModbusIllegalFunction},
  };
  // PlanRequest is handed transaction id 1 for every row, so these rows test only what the unit
  // and the PDU decide.
  const LineConfig line = Line();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const DoorPlan plan = PlanRequest(Adu{1, r.unit, r.pdu}, line);
    // get_if yields null when the plan is a read or a write for the line, so the rows that expect
    // no exception do not tell a read from a write.
    const auto* answer = std::get_if<DoorAnswer>(&plan);
    if (r.exception) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->exception, *r.exception);
    } else {
      // The streamed message is built only when the expectation fails, which is when answer is
      // non-null, so answer->why is read only then.
      EXPECT_FALSE(answer) << answer->why;
    }
  }
}

// With modbus_tcp_all_writes set, three writes go to the line as DoorWrite: register 7 at station
// 3 (sensor-type, which the refused-write test shows closed), station 40 (not configured) and
// 0x7777 (no parameter). The plain Line() refuses each of these.
TEST(DoorPlan, AllWritesOpensEveryWriteOnPurpose) {
  const LineConfig line = Line(true);
  for (const Adu& request :
       {Adu{1, 3, Pdu({0x06, 0, 7, 0, 1})}, Adu{1, 40, Pdu({0x06, 0, 4, 0, 1})},
        Adu{1, 3, Pdu({0x06, 0x77, 0x77, 0, 1})}}) {
    EXPECT_TRUE(std::holds_alternative<DoorWrite>(PlanRequest(request, line)));
  }
}

// A line that answers from a table of registers (station, register) -> word or exception.
class TableLine {
 public:
  // Keyed by (station, register). A key that is absent answers kGatewayTargetFailed, as a station
  // that never replies would. A present key may hold an exception the module gives.
  std::map<std::pair<uint8_t, uint16_t>, RegisterOutcome> registers;
  // Each request the session handed to the line, in the order it was taken, so tests can see how
  // blocks were split and where they stopped.
  std::vector<SharedRequest> asked;

  // Serves what the session hands out until it has nothing more.
  void Serve(DoorSession& session) {
    // One request is taken and answered with Done before the next is asked for. The loop ends only
    // when NextForLine comes back empty.
    while (auto request = session.NextForLine()) {
      asked.push_back(*request);
      const auto found = registers.find({request->station, request->reg});
      RegisterOutcome outcome =
          found == registers.end() ? RegisterOutcome{0, kGatewayTargetFailed} : found->second;
      // A successful write stores the written value, so a later read in the same test sees it. A
      // failed write leaves the table as it was.
      if (request->function == Function::WriteRegister && outcome.exception == 0) {
        outcome.word = request->value;
        registers[{request->station, request->reg}] = outcome;
      }
      session.Done(outcome);
    }
  }
};

// Splits the session's output into reply ADUs by their own length. A scan that is not Complete
// fails the test and stops the loop, so leftover bytes cannot make it loop forever.
std::vector<Adu> Replies(ByteArray stream) {
  std::vector<Adu> replies;
  while (!stream.empty()) {
    const AduScan scan = ScanAdu(stream, AduSide::Reply);
    EXPECT_EQ(scan.state, AduScan::State::Complete) << scan.problem;
    if (scan.state != AduScan::State::Complete) break;
    replies.push_back(scan.adu);
    stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(scan.size));
  }
  return replies;
}

TEST(DoorSession, PipelinedRequestsAreAnsweredInOrderEachWithItsId) {
  const LineConfig config = Line();
  DoorSession session(config);
  TableLine line;
  // 235 is 0x00EB, so the block of two comes back as data bytes 00 EB 01 03 with a byte count of
  // 4.
  line.registers[{3, 0}] = {235, 0};
  line.registers[{3, 1}] = {0x0103, 0};
  line.registers[{3, 4}] = {0, 0};
  ByteArray stream;
  for (const Adu& a : {Adu{0x0101, 3, Pdu({0x03, 0, 0, 0, 2})},     // a block of two
                       Adu{0x0102, 3, Pdu({0x04, 0, 0, 0, 1})},     // answered by the door
                       Adu{0x0103, 3, Pdu({0x06, 0, 4, 0, 15})},    // a write
                       Adu{0x0104, 9, Pdu({0x03, 0, 0, 0, 1})}}) {  // nobody at 9
    const ByteArray b = EncodeAdu(a);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  // Cut anywhere: the session takes whole requests only.
  ASSERT_TRUE(session.Feed(std::span(stream).first(17)));
  ASSERT_TRUE(session.Feed(std::span(stream).subspan(17)));
  // Four requests are taken, including the function-04 one that the door answers itself.
  EXPECT_EQ(session.RequestsTaken(), 4u);
  line.Serve(session);

  const std::vector<Adu> replies = Replies(session.TakeOutput());
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], (Adu{0x0101, 3, Pdu({0x03, 4, 0x00, 0xEB, 0x01, 0x03})}));
  // An exception reply carries the function code with its high bit set: 0x04 becomes 0x84, and
  // 0x03 becomes 0x83 in the last reply.
  EXPECT_EQ(replies[1], (Adu{0x0102, 3, Pdu({0x84, kModbusIllegalFunction})}));
  EXPECT_EQ(replies[2], (Adu{0x0103, 3, Pdu({0x06, 0, 4, 0, 15})}));
  EXPECT_EQ(replies[3], (Adu{0x0104, 9, Pdu({0x83, kGatewayTargetFailed})}));
  // Register by register, in order; nothing for the door's own answer.
  ASSERT_EQ(line.asked.size(), 4u);
  // The read of two becomes two single-register reads, 0 then 1. That makes four line requests for
  // three requests that reach the line.
  EXPECT_EQ(line.asked[0], (SharedRequest{3, Function::ReadRegisters, 0, 1}));
  EXPECT_EQ(line.asked[1], (SharedRequest{3, Function::ReadRegisters, 1, 1}));
  EXPECT_EQ(line.asked[2], (SharedRequest{3, Function::WriteRegister, 4, 15}));
  EXPECT_EQ(line.asked[3], (SharedRequest{9, Function::ReadRegisters, 0, 1}));
}

// all_writes opens registers 5 and 6, which the set list does not name, so the write of three
// reaches the line.
TEST(DoorSession, ABlockStopsAtItsFirstFailureAndAnswersWithIt) {
  const LineConfig config = Line(true);
  DoorSession session(config);
  TableLine line;
  line.registers[{3, 0}] = {235, 0};
  line.registers[{3, 1}] = {0, 0x02};  // the module refuses this one
  line.registers[{3, 4}] = {0, 0};
  line.registers[{3, 5}] = {0, 0x04};
  ByteArray stream = EncodeAdu({1, 3, Pdu({0x03, 0, 0, 0, 3})});
  // A write of three registers starting at 4, byte count 6, values 1, 2 and 3.
  const ByteArray write = EncodeAdu({2, 3, Pdu({0x10, 0, 4, 0, 3, 6, 0, 1, 0, 2, 0, 3})});
  stream.insert(stream.end(), write.begin(), write.end());
  ASSERT_TRUE(session.Feed(stream));
  line.Serve(session);
  const std::vector<Adu> replies = Replies(session.TakeOutput());
  ASSERT_EQ(replies.size(), 2u);
  // The read fails at register 1 and the reply is that register's exception, not a partial block.
  // The write fails at register 5 with 0x04, answered as 0x90 (0x10 with the high bit).
  EXPECT_EQ(replies[0].pdu, Pdu({0x83, 0x02}));
  EXPECT_EQ(replies[1].pdu, Pdu({0x90, 0x04}));
  // Nothing after a failure: register 2 of the read and register 6 of the write stay unasked.
  ASSERT_EQ(line.asked.size(), 4u);
  // The registers asked are 0 and 1 of the read, then 4 and 5 of the write.
  EXPECT_EQ(line.asked[1].reg, 1);
  EXPECT_EQ(line.asked[3].reg, 5);
}

TEST(DoorSession, ACompleteWriteOfSeveralRegistersIsAnsweredWithStartAndQuantity) {
  const LineConfig config = Line();
  DoorSession session(config);
  TableLine line;
  line.registers[{3, 4}] = {0, 0};
  const uint8_t cal = static_cast<uint8_t>(RegisterOf("sensor-calibration"));
  // Function 16 with quantity 1 and byte count 2 reaches the line as one WriteRegister of 0xFFF1.
  // The reply echoes start and quantity, not the value.
  ASSERT_TRUE(session.Feed(EncodeAdu({7, 3, Pdu({0x10, 0, cal, 0, 1, 2, 0xFF, 0xF1})})));
  line.Serve(session);
  const std::vector<Adu> replies = Replies(session.TakeOutput());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].pdu, Pdu({0x10, 0, cal, 0, 1}));
  ASSERT_EQ(line.asked.size(), 1u);
  EXPECT_EQ(line.asked[0], (SharedRequest{3, Function::WriteRegister, cal, 0xFFF1}));
}

TEST(DoorSession, ARefusedWriteSendsNothingAndIsNoted) {
  const LineConfig config = Line();
  DoorSession session(config);
  TableLine line;
  // Register 7 at station 3 is sensor-type. The plan refuses it, so the door answers 0x86 with
  // illegal address, and the note names the parameter.
  ASSERT_TRUE(session.Feed(EncodeAdu({5, 3, Pdu({0x06, 0, 7, 0, 1})})));
  line.Serve(session);
  EXPECT_TRUE(line.asked.empty());
  const std::vector<Adu> replies = Replies(session.TakeOutput());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].pdu, Pdu({0x86, kModbusIllegalAddress}));
  const auto notes = session.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("sensor-type is not open to remote writes"), std::string::npos)
      << notes[0];
}

TEST(DoorSession, FreshPolledWordsAnswerWithoutTheLine) {
  const LineConfig config = Line();
  // The cache holds register 0 of station 3 only.
  DoorSession session(config, [](uint8_t station, uint16_t reg) -> std::optional<uint16_t> {
    if (station == 3 && reg == 0) return 240;
    return std::nullopt;
  });
  TableLine line;
  line.registers[{3, 1}] = {0x0103, 0};
  ASSERT_TRUE(session.Feed(EncodeAdu({1, 3, Pdu({0x03, 0, 0, 0, 1})})));
  // The read of register 0 alone is answered in full from the cache, so nothing is handed to the
  // line.
  EXPECT_FALSE(session.NextForLine()) << "answered from the cache";
  // In this block, register 0 comes from the cache and only register 1 goes to the line, as asked
  // then holds a single entry.
  ASSERT_TRUE(session.Feed(EncodeAdu({2, 3, Pdu({0x03, 0, 0, 0, 2})})));
  line.Serve(session);
  const std::vector<Adu> replies = Replies(session.TakeOutput());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].pdu, Pdu({0x03, 2, 0, 240}));
  EXPECT_EQ(replies[1].pdu, Pdu({0x03, 4, 0, 240, 0x01, 0x03}));
  ASSERT_EQ(line.asked.size(), 1u);
  EXPECT_EQ(line.asked[0].reg, 1);
}

TEST(DoorSession, AMalformedHeaderEndsTheSessionAndABoundHoldsTheRest) {
  const LineConfig config = Line();
  {
    DoorSession session(config);
    ByteArray bad = EncodeAdu({1, 3, Pdu({0x03, 0, 0, 0, 1})});
    // Byte 3 is the low byte of the protocol id (bytes 2 and 3). After the bad header, Feed
    // returns false and the session stops being Hungry.
    bad[3] = 1;  // protocol id 1
    EXPECT_FALSE(session.Feed(bad));
    EXPECT_NE(session.Problem().find("protocol id"), std::string::npos);
    EXPECT_FALSE(session.Hungry());
  }
  // More requests than the bound: the session stops taking them until it has answered.
  DoorSession session(config);
  ByteArray stream;
  // Each id is also the reply's expected position, which the check at the end of the test relies
  // on.
  for (uint16_t id = 0; id < kDoorPendingBound + 4; ++id) {
    const ByteArray b = EncodeAdu({id, 3, Pdu({0x03, 0, 0, 0, 1})});
    stream.insert(stream.end(), b.begin(), b.end());
  }
  ASSERT_TRUE(session.Feed(stream));
  // Only kDoorPendingBound requests are taken. The other four stay in the session until answers
  // free room, and Serve drains them too, since NextForLine keeps yielding.
  EXPECT_FALSE(session.Hungry());
  EXPECT_EQ(session.RequestsTaken(), kDoorPendingBound);
  TableLine line;
  line.registers[{3, 0}] = {235, 0};
  line.Serve(session);
  const std::vector<Adu> replies = Replies(session.TakeOutput());
  ASSERT_EQ(replies.size(), kDoorPendingBound + 4);
  for (std::size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i].transaction, i);
  EXPECT_TRUE(session.Hungry());
}

TEST(PolledRegisters, AWordIsFreshForItsParametersIntervalAndTheLatenessOfItsNextPoll) {
  LineConfig line = Line();
  // The timeout sets how late the next poll may be, and it adds to the interval.
  line.timeout_ms = 100;  // two reads polled on the line: the next poll is up to 200 ms late
  line.modules[0].interval_us = 500'000;
  line.modules[0].read[0].interval_us = 500'000;  // a plain name: the module's interval
  const Parameter* sensor_type = FindParameter("sensor-type");
  line.modules[0].read.push_back(PolledParameter{sensor_type, 3'600'000'000});  // hourly
  PolledRegisters words(line);
  const auto t0 = PolledRegisters::Clock::time_point{} + std::chrono::hours(1);
  Reading reading;
  reading.line = "hall-a";
  reading.station = 3;
  reading.param = FindParameter("temperature");
  reading.value = TenthsValue{235};
  reading.word = 235;
  words.Put(reading, t0);
  // The window is the 500 ms interval plus 200 ms of lateness, 700 ms in all, so 699 ms is fresh
  // and 701 ms is not.
  EXPECT_EQ(words.Fresh(3, 0, t0 + std::chrono::milliseconds(699)), 235);
  EXPECT_FALSE(words.Fresh(3, 0, t0 + std::chrono::milliseconds(701)));
  Reading type = reading;
  type.param = sensor_type;
  type.value.reset();
  type.word = 2;
  words.Put(type, t0);
  // 3,600,000,000 µs is one hour. With the lateness added, 59 minutes is inside the window and 61
  // minutes is past it.
  EXPECT_EQ(words.Fresh(3, sensor_type->reg, t0 + std::chrono::minutes(59)), 2)
      << "a parameter polled hourly stays fresh for its own interval";
  EXPECT_FALSE(words.Fresh(3, sensor_type->reg, t0 + std::chrono::minutes(61)));
  EXPECT_FALSE(words.Fresh(3, 4, t0)) << "a register no poll reads is never cached";
  EXPECT_FALSE(words.Fresh(2, 0, t0)) << "nor another station's";
  Reading other = reading;
  other.line = "kiln";
  other.word = 1;
  words.Put(other, t0);
  // The reading named "kiln" with word 1 does not replace the 235 held for hall-a.
  EXPECT_EQ(words.Fresh(3, 0, t0), 235) << "another line's reading is not this line's";
  Reading failed = reading;
  failed.status = ReadingStatus::NoAnswer;
  failed.value.reset();
  failed.word.reset();
  // A failed read at t0 + 10 ms clears the word even though the 700 ms window has not run out.
  words.Put(failed, t0 + std::chrono::milliseconds(10));
  EXPECT_FALSE(words.Fresh(3, 0, t0 + std::chrono::milliseconds(10)))
      << "a failed read forgets the word";
}

}  // namespace
}  // namespace tqm::gateway
