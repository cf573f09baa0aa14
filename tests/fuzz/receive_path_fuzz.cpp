// The port object's receive path on virtual time: bytes arrive in chunks of any size with
// gaps of any length, and the owner takes them at any moment. The buffer stays within its
// bound, nothing taken is invented, and a burst ends only after more than 100 ms of silence.

#include <cstdint>
#include <vector>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "fuzz_input.h"
#include "serial/ccomm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  // The tick counter starts anywhere, its wrap included.
  const uint32_t start = static_cast<uint32_t>(in.Byte()) << 24 | 0x00FFFF00u;
  fakes::VirtualClock clock(start);
  fakes::ScriptedSerial serial(clock);
  serial.AddPort(1);
  fakes::FakeTimer poll(clock);
  cComm comm(serial, clock);
  comm.InitObject(poll);
  if (comm.OpenComm(1, 9600, 0, 0) != cComm::kOpenOk) fuzz::Fail("the scripted port opens");

  uint64_t last_delivery = 0;
  bool delivered = false;
  std::size_t arrived = 0;  // bytes delivered and not yet taken by the owner
  int bursts = 0;
  comm.OnComm.Connect([&] {
    ++bursts;
    fuzz::Require(delivered && clock.Now() - last_delivery > 100,
                  "a burst ends only after more than 100 ms of silence");
  });

  while (!in.Empty()) {
    const uint8_t op = in.Byte();
    switch (op % 4) {
      case 0:
      case 1: {  // a chunk of up to 2 KiB (several polls' worth when large)
        const std::size_t n = (static_cast<std::size_t>(in.Byte()) << 3) + (op >> 2);
        const auto bytes = in.Bytes(n);
        if (bytes.empty()) break;
        serial.Deliver(1, ByteArray(bytes.begin(), bytes.end()));
        last_delivery = clock.Now();
        delivered = true;
        arrived += bytes.size();
        break;
      }
      case 2:  // a gap of up to about 2 s
        clock.Advance(static_cast<uint64_t>(in.Byte()) * ((op >> 2) % 8 + 1));
        break;
      case 3: {  // the owner takes what has come
        clock.Advance(op >> 2);
        const ByteArray taken = comm.GetData();
        fuzz::Require(taken.size() >= 1, "GetData gives at least one byte");
        fuzz::Require(taken.size() <= static_cast<std::size_t>(cComm::kRxBufferSize),
                      "never more than the buffer holds");
        fuzz::Require(comm.DataLen() == 0, "taking empties the buffer");
        // What the driver still holds has arrived but not yet been read.
        arrived = serial.Find(1)->pending.size();
        break;
      }
    }
    fuzz::Require(comm.DataLen() >= 0 && comm.DataLen() <= cComm::kRxBufferSize,
                  "the buffer stays within its bound");
    fuzz::Require(static_cast<std::size_t>(comm.DataLen()) <= arrived,
                  "the buffer holds no byte that did not arrive");
  }
  clock.Advance(1000);
  (void)bursts;
  return 0;
}
