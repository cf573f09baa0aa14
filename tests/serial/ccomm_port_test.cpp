// Listing, opening, closing and writing ports: the result codes of OpenComm with exactly
// what each one changes, and the write timeout scaled to the baud rate around each write.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm_rig.h"

namespace tqm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The calls made on the serial layer, as (operation, port) pairs; `with_arg` adds the
// recorded argument (baud code, flow mode, line mode, timeout or byte count).
std::vector<std::pair<std::string, int>> Ops(const fakes::ScriptedSerial& serial) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& c : serial.Calls()) out.emplace_back(c.op, c.port);
  return out;
}
std::vector<int64_t> ArgsOf(const fakes::ScriptedSerial& serial, const std::string& op) {
  std::vector<int64_t> out;
  for (const auto& c : serial.Calls()) {
    if (c.op == op) out.push_back(c.arg);
  }
  return out;
}

struct Codes {
  int32_t port;
  int16_t baud, stop, parity;
};
Codes CodesOf(const cComm& comm) {
  const auto& s = comm.PortSettings();
  return {s.Port, s.BaudCode, s.StopBitsCode, s.ParityCode};
}
void ExpectCodes(const cComm& comm, Codes want) {
  const Codes got = CodesOf(comm);
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(got.baud, want.baud);
  EXPECT_EQ(got.stop, want.stop);
  EXPECT_EQ(got.parity, want.parity);
}

TEST(CommOpen, ConstructionAndInitObjectLeaveThePortClosedAndTheTimerOffAt50ms) {
  CommRig rig;
  EXPECT_FALSE(rig.comm.PortOpen());
  EXPECT_EQ(rig.comm.DataLen(), 0);
  ExpectCodes(rig.comm, {1, 12, 0, 0});
  EXPECT_FALSE(rig.timer.Enabled());
  EXPECT_EQ(rig.timer.Interval(), 50);
  EXPECT_TRUE(rig.serial.Calls().empty());
}

// Result 0: the port is configured with 8 data bits, no flow control, DTR and RTS on, and
// a write timeout of 100 ms; the poll runs.
TEST(CommOpen, SuccessConfiguresTheLineAndStartsThePoll) {
  CommRig rig;
  rig.serial.AddPort(4);
  EXPECT_EQ(rig.comm.OpenComm(4, 19200, 0, 0), cComm::kOpenOk);
  EXPECT_TRUE(rig.comm.PortOpen());
  ExpectCodes(rig.comm, {4, 13, 0, 0});
  EXPECT_TRUE(rig.timer.Enabled());
  EXPECT_THAT(Ops(rig.serial),
              ElementsAre(Pair("open", 4), Pair("ioctl", 4), Pair("flowctrl", 4), Pair("DTR", 4),
                          Pair("RTS", 4), Pair("getbaud", 4), Pair("SetWriteTimeouts", 4)));
  EXPECT_THAT(ArgsOf(rig.serial, "ioctl"), ElementsAre(13));
  EXPECT_THAT(ArgsOf(rig.serial, "flowctrl"), ElementsAre(0));
  EXPECT_THAT(ArgsOf(rig.serial, "DTR"), ElementsAre(1));
  EXPECT_THAT(ArgsOf(rig.serial, "RTS"), ElementsAre(1));
  EXPECT_THAT(ArgsOf(rig.serial, "SetWriteTimeouts"), ElementsAre(100));
  EXPECT_EQ(rig.serial.Find(4)->mode, 3);
  EXPECT_TRUE(rig.serial.Find(4)->open);
}

TEST(CommOpen, StopBitsAndParityBecomeCodesAndOneLineMode) {
  struct Row {
    int32_t stop_bit, parity;
    int16_t stop_code, parity_code;
    int mode;
  } rows[] = {
      {0, 0, 0, 0, 3}, {1, 0, 4, 0, 7}, {0, 1, 0, 8, 11}, {0, 2, 0, 24, 27}, {1, 1, 4, 8, 15},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "stop " << r.stop_bit << " parity " << r.parity);
    CommRig rig;
    rig.serial.AddPort(1);
    ASSERT_EQ(rig.comm.OpenComm(1, 9600, r.stop_bit, r.parity), cComm::kOpenOk);
    ExpectCodes(rig.comm, {1, 12, r.stop_code, r.parity_code});
    EXPECT_EQ(rig.serial.Find(1)->mode, r.mode);
  }
}

// StopBit and Parity outside their lists keep what the object held before.
TEST(CommOpen, UnknownStopBitOrParityKeepsTheEarlierCode) {
  CommRig rig;
  rig.serial.AddPort(1);
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, 1, 2), cComm::kOpenOk);
  rig.comm.CloseComm();
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, 2, 3), cComm::kOpenOk);
  ExpectCodes(rig.comm, {1, 12, 4, 24});
  EXPECT_EQ(rig.serial.Find(1)->mode, 4 | 24 | 3);
  rig.comm.CloseComm();
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, -1, 0), cComm::kOpenOk);
  ExpectCodes(rig.comm, {1, 12, 4, 0});
}

TEST(CommOpen, SecondOpenReturns2AndChangesNothing) {
  CommRig rig;
  rig.serial.AddPort(2);
  rig.Open(1, 9600);
  rig.serial.ClearCalls();
  EXPECT_EQ(rig.comm.OpenComm(2, 19200, 1, 2), cComm::kOpenAlreadyOpen);
  EXPECT_TRUE(rig.comm.PortOpen());
  ExpectCodes(rig.comm, {1, 12, 0, 0});
  EXPECT_TRUE(rig.timer.Enabled());
  EXPECT_TRUE(rig.serial.Calls().empty());
  EXPECT_FALSE(rig.serial.Find(2)->open);
}

// Result 3: the request is stored with baud code -1, nothing is called and the timer is
// as it was, here still polling after a close; a later good rate opens.
TEST(CommOpen, RateOutsideTheTableReturns3AndCallsNothing) {
  for (bool polling : {false, true}) {
    SCOPED_TRACE(polling ? "after a close" : "fresh");
    CommRig rig;
    rig.serial.AddPort(2);
    if (polling) {
      rig.Open(1);
      rig.comm.CloseComm();
    }
    rig.serial.ClearCalls();
    EXPECT_EQ(rig.comm.OpenComm(2, 56000, 1, 2), cComm::kOpenBadBaudrate);
    ExpectCodes(rig.comm, {2, -1, 4, 24});
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_EQ(rig.timer.Enabled(), polling);
    EXPECT_TRUE(rig.serial.Calls().empty());

    EXPECT_EQ(rig.comm.OpenComm(2, 9600, 0, 0), cComm::kOpenOk);
    ExpectCodes(rig.comm, {2, 12, 0, 0});
    EXPECT_TRUE(rig.comm.PortOpen());
  }
}

// Result 1 from a port that does not open: the request is stored, sio_close is called for
// it, the port stays closed and the poll stops (it was running after an earlier close).
TEST(CommOpen, PortThatDoesNotOpenReturns1AfterClosingIt) {
  CommRig rig;
  rig.Open(1);
  rig.comm.CloseComm();
  rig.serial.ClearCalls();
  EXPECT_EQ(rig.comm.OpenComm(7, 19200, 1, 2), cComm::kOpenFailed);
  ExpectCodes(rig.comm, {7, 13, 4, 24});
  EXPECT_FALSE(rig.comm.PortOpen());
  EXPECT_FALSE(rig.timer.Enabled());
  EXPECT_THAT(Ops(rig.serial), ElementsAre(Pair("open", 7), Pair("close", 7)));
}

// Result 1 from a settings call that refuses: the calls stop at it, the port is closed
// again and nothing is left open or polling.
TEST(CommOpen, RefusedLineSettingReturns1AndClosesThePort) {
  struct Row {
    const char* op;
    int fakes::ScriptedSerial::Port::*result;
  } rows[] = {
      {"ioctl", &fakes::ScriptedSerial::Port::ioctl_result},
      {"flowctrl", &fakes::ScriptedSerial::Port::flowctrl_result},
      {"DTR", &fakes::ScriptedSerial::Port::dtr_result},
      {"RTS", &fakes::ScriptedSerial::Port::rts_result},
  };
  const std::vector<std::string> order = {"open", "ioctl", "flowctrl", "DTR", "RTS"};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.op);
    CommRig rig;
    rig.serial.AddPort(3).*r.result = -5;
    EXPECT_EQ(rig.comm.OpenComm(3, 4800, 1, 1), cComm::kOpenFailed);
    ExpectCodes(rig.comm, {3, 10, 4, 8});
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.timer.Enabled());
    EXPECT_FALSE(rig.serial.Find(3)->open);

    std::vector<std::pair<std::string, int>> want;
    for (const auto& op : order) {
      want.emplace_back(op, 3);
      if (op == r.op) break;
    }
    want.emplace_back("close", 3);
    EXPECT_EQ(Ops(rig.serial), want);
  }
}

// A burst under way when an open fails waits with the stopped poll and is delivered once
// a later open starts it again.
TEST(CommOpen, BurstUnderWayWaitsWhileAFailedOpenHasStoppedThePoll) {
  CommRig rig;
  rig.Open(1);
  rig.serial.DeliverAt(1, rig.Poll(0), {9, 8});
  rig.clock.AdvanceTo(rig.Poll(0));
  rig.comm.CloseComm();
  ASSERT_EQ(rig.comm.OpenComm(7, 9600, 0, 0), cComm::kOpenFailed);
  rig.clock.Advance(5000);
  EXPECT_TRUE(rig.on_comm_at.empty());
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenOk);
  rig.clock.Advance(1000);
  EXPECT_EQ(rig.on_comm_at.size(), 1u);
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(9, 8));
}

TEST(CommClose, PollGoesOnAfterCloseAndDeliversTheBurstUnderWay) {
  CommRig rig;
  rig.Open(1);
  rig.serial.DeliverAt(1, rig.Poll(0), {1, 2, 3});
  rig.clock.AdvanceTo(rig.Poll(0) + 10);
  rig.serial.ClearCalls();
  rig.comm.CloseComm();
  EXPECT_FALSE(rig.comm.PortOpen());
  EXPECT_THAT(Ops(rig.serial), ElementsAre(Pair("close", 1)));
  EXPECT_TRUE(rig.timer.Enabled());
  rig.clock.AdvanceTo(rig.Poll(10));
  EXPECT_THAT(rig.on_comm_at, ElementsAre(rig.Poll(3)));
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(1, 2, 3));
}

TEST(CommClose, CloseWithNothingOpenStillClosesThePortNumber) {
  CommRig rig;
  rig.comm.CloseComm();
  EXPECT_THAT(Ops(rig.serial), ElementsAre(Pair("close", 1)));
  EXPECT_FALSE(rig.comm.PortOpen());
}

// Destruction stops the poll and closes the port; the lender's timer may go on ticking
// without reaching the gone object.
TEST(CommClose, DestructionStopsThePollClosesThePortAndDetachesFromTheTimer) {
  fakes::VirtualClock clock;
  fakes::FakeTimer timer{clock};
  fakes::ScriptedSerial serial{clock};
  serial.AddPort(2);
  auto comm = std::make_unique<cComm>(serial, clock);
  comm->InitObject(timer);
  ASSERT_EQ(comm->OpenComm(2, 9600, 0, 0), cComm::kOpenOk);
  serial.ClearCalls();
  comm.reset();
  EXPECT_FALSE(timer.Enabled());
  EXPECT_THAT(Ops(serial), ElementsAre(Pair("close", 2)));
  EXPECT_EQ(timer.Tick.ListenerCount(), 0u);
  timer.SetEnabled(true);
  serial.Deliver(2, {1});
  clock.Advance(500);
  EXPECT_EQ(timer.TickCount(), 10);
}

TEST(CommPortList, ListsTheOpenablePortsFirstThenZerosAndLeavesNoneOpen) {
  struct Row {
    std::vector<int> present;
    int32_t count;
  } rows[] = {{{3, 5}, 2}, {{}, 0}, {{1, 100}, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.count);
    CommRig rig;
    for (int n : r.present) rig.serial.AddPort(n);
    rig.serial.AddPort(9).present = false;
    std::vector<int32_t> list(7, 42);
    EXPECT_EQ(rig.comm.GetComPortList(list), r.count);

    std::vector<int32_t> want(100, 0);
    std::copy(r.present.begin(), r.present.end(), want.begin());
    EXPECT_EQ(list, want);
    std::vector<std::pair<std::string, int>> calls;
    for (int n = 1; n <= 100; ++n) {
      calls.emplace_back("open", n);
      calls.emplace_back("close", n);
    }
    EXPECT_EQ(Ops(rig.serial), calls);
    for (int n : r.present) EXPECT_FALSE(rig.serial.Find(n)->open) << n;
    EXPECT_FALSE(rig.comm.PortOpen());
    ExpectCodes(rig.comm, {1, 12, 0, 0});
  }
}

// Room for 256 characters of two bit times each, at least 512 ms, around each write; the
// 100 ms set at open is back afterwards.
TEST(CommSend, WriteTimeoutScalesWithTheBaudRateAndIsRestoredAfter) {
  struct Row {
    int32_t baud, timeout;
  } rows[] = {{921600, 512}, {9600, 512}, {1200, 512}, {600, 853}, {300, 1707}, {50, 10240}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.baud);
    CommRig rig;
    rig.Open(1, r.baud);
    rig.serial.ClearCalls();
    const ByteArray frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    rig.comm.SendData(frame);
    EXPECT_THAT(ArgsOf(rig.serial, "SetWriteTimeouts"), ElementsAre(r.timeout, 100));
    const auto& port = *rig.serial.Find(1);
    EXPECT_THAT(port.written, ElementsAre(frame));
    EXPECT_THAT(port.timeout_at_write, ElementsAre(r.timeout));
    EXPECT_EQ(port.write_timeout, 100);
    EXPECT_THAT(Ops(rig.serial), ElementsAre(Pair("GetWriteTimeouts", 1), Pair("getbaud", 1),
                                             Pair("SetWriteTimeouts", 1), Pair("write", 1),
                                             Pair("SetWriteTimeouts", 1)));
  }
}

// What comes back is the timeout read before the write, whoever set it.
TEST(CommSend, RestoresTheTimeoutThatWasInForceBefore) {
  CommRig rig;
  rig.Open(1, 300);
  rig.serial.Find(1)->write_timeout = 2500;
  rig.comm.SendData({0x01});
  EXPECT_THAT(rig.serial.Find(1)->timeout_at_write, ElementsAre(1707));
  EXPECT_EQ(rig.serial.Find(1)->write_timeout, 2500);
}

// OnSend carries the caller's own array, and follows a write that failed (port closed).
TEST(CommSend, OnSendCarriesTheVeryArrayEvenAfterAFailedWrite) {
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "closed");
    CommRig rig;
    if (open) rig.Open(1);
    std::vector<const ByteArray*> seen;
    ScopedConnection a(rig.comm.OnSend, [&](const ByteArray& bytes) { seen.push_back(&bytes); });
    ScopedConnection b(rig.comm.OnSend, [&](const ByteArray& bytes) { seen.push_back(&bytes); });
    const ByteArray frame = {0x01, 0x06, 0x00, 0x02, 0x00, 0x05};
    rig.comm.SendData(frame);
    EXPECT_THAT(seen, ElementsAre(&frame, &frame));
    EXPECT_EQ(rig.serial.AllWritten().size(), open ? 1u : 0u);
  }
}

// Sending nothing writes nothing (there is no first byte to hand over) but is still
// reported, like any other write the library did not carry out.
TEST(CommSend, EmptyArrayWritesNothingAndIsStillReported) {
  CommRig rig;
  rig.Open(1);
  int sent = 0;
  ScopedConnection on_send(rig.comm.OnSend, [&](const ByteArray&) { ++sent; });
  rig.comm.SendData({});
  EXPECT_EQ(rig.serial.CountCalls("write"), 0);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(rig.serial.Find(1)->write_timeout, 100);
}

// A layer that cannot tell the rate (0) or gives nonsense (negative): both timeouts fall
// back to their floors instead of dividing by zero.
class UnknownRateSerial : public fakes::ScriptedSerial {
 public:
  using ScriptedSerial::ScriptedSerial;
  int32_t sio_getbaud(int port) override {
    ScriptedSerial::sio_getbaud(port);
    return rate;
  }
  int32_t rate = 0;
};

TEST(CommSend, ZeroOrNegativeBaudFromTheLayerGivesTheFloorTimeouts) {
  for (int32_t rate : {0, -1, -9600, INT32_MIN}) {
    SCOPED_TRACE(rate);
    fakes::VirtualClock clock;
    fakes::FakeTimer timer{clock};
    UnknownRateSerial serial{clock};
    serial.rate = rate;
    serial.AddPort(1);
    cComm comm(serial, clock);
    comm.InitObject(timer);
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), cComm::kOpenOk);
    comm.SendData({0x01, 0x03});
    EXPECT_THAT(ArgsOf(serial, "SetWriteTimeouts"), ElementsAre(100, 512, 100));
    EXPECT_THAT(serial.Find(1)->timeout_at_write, ElementsAre(512));
  }
}

}  // namespace
}  // namespace tqm::testing
