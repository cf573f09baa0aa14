#pragma once
// cAutoComm: walks serial ports 1..16 and a list of baud rates with a probe until some
// device answers. It borrows its owner's port object and one timer, runs one step per
// timer tick (never waiting in a loop) and reports every attempt through its events.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/codec.h"
#include "serial/ccomm.h"
#include "serial/event.h"
#include "serial/platform.h"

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
  bool CheckCRC(std::span<const uint8_t> Data, int16_t Nums) const;
  void GetCRC(std::span<const uint8_t> Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH) const;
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

  // For tests and the owner's messages.
  int32_t DetectState() const { return DetectState_; }
  const std::vector<int32_t>& BaudList() const { return BaudList_; }

 private:
  void Step();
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
  cComm* oComm_ = nullptr;
  ITimer* oTimer_ = nullptr;
  ScopedConnection on_comm_;
  ScopedConnection on_send_;
  ScopedConnection on_tick_;
};

// The rate list from its text form: "300,600,..." to {300, 600, ...}.
std::vector<int32_t> initArr_Long(std::string_view sArr);

}  // namespace tqm
