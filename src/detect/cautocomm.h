#pragma once
// cAutoComm: walks serial ports 1..16 and a list of baud rates with a probe until some
// device answers. It borrows its owner's port object and one timer, runs one step per
// timer tick (never waiting in a loop) and reports every attempt through its events.
//
// The port object and the timer must outlive the engine (or be released after it): the
// engine holds connections to their events and drops them when it is destroyed. It never
// restores either of them; they stay as the last step left them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/codec.h"
#include "serial/ccomm.h"
#include "platform/event.h"
#include "platform/platform.h"

namespace tqm {

class cAutoComm {
 public:
  explicit cAutoComm(IEventPump& pump);
  ~cAutoComm();
  cAutoComm(const cAutoComm&) = delete;
  cAutoComm& operator=(const cAutoComm&) = delete;

  // Binds the engine to the owner's port object and timer and closes the owner's port.
  // The probe is the complete frame, CRC included.
  void InitComm(cComm& oFrmComm, ITimer& oFrmTimer, const ByteArray& arrSendBuff);
  void StartAutoDetect();

  // The codec, offered again as methods of the engine (they forward to the one codec).
  bool CheckCRC(std::span<const uint8_t> Data, std::size_t Nums) const;
  void GetCRC(std::span<const uint8_t> Data, std::size_t Nums, uint8_t& crcL, uint8_t& crcH) const;
  std::string GetHEXString(std::span<const uint8_t> bData) const;
  std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                  std::string_view Delimiter) const;

  int32_t ComPort() const { return ComPort_; }
  // The rate of the current attempt; no value before the first attempt on a port.
  std::optional<int32_t> Baudrate() const;

  // RecvData(outData, isContinue): a receiver that sets isContinue makes the search go on.
  Event<ByteArray&, bool&> RecvData;
  Event<int32_t, int32_t> StartDetect;
  Event<int32_t, int32_t, bool> EndDetect;
  Event<> AllOK;
  // AtGateway(port, gateway): the port reaches its modules through the Modbus TCP gateway
  // at `gateway` ("host:502"), which sets its own line's rate: the port has one attempt, at
  // kGatewayProbeRate with kGatewayAnswerWaitMs, instead of a walk over the rates. Raised
  // before that attempt's StartDetect.
  Event<int32_t, const std::string&> AtGateway;

  // For tests and the owner's messages.
  int32_t DetectState() const { return DetectState_; }
  const std::vector<int32_t>& BaudList() const { return BaudList_; }
  // Position in BaudList of the current attempt's rate; -1 before a port's first attempt.
  int32_t BaudIndex() const { return BaudIndex_; }
  // Whether the current port is a Modbus TCP gateway's (its rate means nothing).
  bool PortAtGateway() const { return AtGateway_; }

 private:
  // What a step was started under: released engines and fresh bindings or searches (by a
  // receiver of an event, or by a handler that runs inside the event pump) end it.
  struct Sentinel {
    std::weak_ptr<const uint64_t> life;
    uint64_t run;
  };
  Sentinel Mark() const { return {life_, *life_}; }
  static bool Interrupted(const Sentinel& s);

  void Step();
  void StepNextAttempt();
  void StepNoAnswer();
  void StepAnswer();
  void Arm(int32_t ms);
  bool HasAttempt() const;
  void oComm_OnComm();
  void oComm_OnSend(const ByteArray&) {}

  IEventPump& pump_;
  int32_t DetectState_ = 0;
  std::vector<int32_t> BaudList_;
  int32_t ComPort_ = 0;
  int32_t BaudIndex_ = -1;
  ByteArray SendBuff_;
  ByteArray RecvBuff_;
  bool ContinueFlag_ = false;
  // From StartAutoDetect until AllOK. Outside a search the port's bytes are the owner's.
  bool Searching_ = false;
  bool AtGateway_ = false;  // the current port is a Modbus TCP gateway's: one attempt
  cComm* oComm_ = nullptr;
  ITimer* oTimer_ = nullptr;
  // Counts bindings and starts; expires with the engine.
  std::shared_ptr<uint64_t> life_ = std::make_shared<uint64_t>(0);
  ScopedConnection on_comm_;
  ScopedConnection on_send_;
  ScopedConnection on_tick_;
};

// The rate list from its text form: "300,600,..." to {300, 600, ...}. A piece that is not
// a decimal number (spaces around it allowed) gives 0.
std::vector<int32_t> initArr_Long(std::string_view sArr);

// The longest answer wait. A Modbus RTU frame has at most 256 bytes, which take 38.4 s to
// answer by the wait's own rule at 300 baud; one minute covers that with room and keeps any
// probe length far inside a timer's 32-bit millisecond interval.
inline constexpr int32_t kMaxAnswerWaitMs = 60000;

// Added to every answer wait. The port object sees bytes only at its 50 ms polls and reports
// a frame only at the first poll more than 100 ms after the last poll that brought bytes, so
// an answer is reported up to 200 ms after its last byte arrived (one poll to read it, the
// silence measured in 50 ms steps). A wait that ends before that report credits the answer
// to the next rate or port, and the module is then "found" at a rate it does not speak. The
// further 50 ms leave room for the reply's own transmission at the slower rates.
inline constexpr int32_t kReportDelayAllowanceMs = 250;

// How long an attempt waits for an answer to a probe of `probeBytes` bytes at `baudrate`:
// ten bit times per byte, 4.5 times over, in ms, halves to the even neighbour, at least
// 100 ms; plus kReportDelayAllowanceMs; at most kMaxAnswerWaitMs in all. A rate of 0 or
// below gives the maximum.
int32_t AnswerWaitMs(std::size_t probeBytes, int32_t baudrate);

// The one attempt on a Modbus TCP gateway's port: the rate it is named with (the gateway
// ignores it), and its wait, which covers the gateway's own wait for its line (500 ms is
// common, with a retry) and the network's round trip.
inline constexpr int32_t kGatewayProbeRate = 9600;
inline constexpr int32_t kGatewayAnswerWaitMs = 2500;

}  // namespace tqm
