#pragma once
// cComm: the tool's one access to a serial port. Lists, opens, configures and writes
// ports through a serial layer, polls the open port every 50 ms on a timer that its owner
// lends it, and raises OnComm when more than 100 ms of silence end a burst of bytes.

#include <cstdint>
#include <vector>

#include "protocol/codec.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "serial/serial_layer.h"

namespace tqm {

class cComm {
 public:
  // Result codes of OpenComm.
  static constexpr int32_t kOpenOk = 0;
  static constexpr int32_t kOpenFailed = 1;
  static constexpr int32_t kOpenAlreadyOpen = 2;
  static constexpr int32_t kOpenBadBaudrate = 3;

  static constexpr int32_t kRxChunkSize = 1024;
  static constexpr int32_t kRxBufferSize = 0x5000;

  cComm(ISerialLayer& layer, ITickCounter& ticks);
  ~cComm();
  cComm(const cComm&) = delete;
  cComm& operator=(const cComm&) = delete;

  void InitObject(ITimer& oFrmTimer);
  // Replaces the list by 100 entries: the openable port numbers of 1..100 first, in
  // ascending order, then zeros. Returns their count. Only while no port is open.
  int32_t GetComPortList(std::vector<int32_t>& outComPortList);
  // StopBit: 0 one, 1 two. Parity: 0 none, 1 odd, 2 even. Result 0..3 (constants above).
  int32_t OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity);
  void CloseComm();
  void SendData(const ByteArray& arrData);
  // Every byte received since the last call (one byte, buffer entry 0, when none). The
  // buffer keeps the newest kRxBufferSize bytes when more arrive before they are taken.
  ByteArray GetData();
  int32_t DataLen() const { return DataLen_; }
  bool PortOpen() const { return PortSettings_.PortOpen; }

  // Events. OnSend carries the very array handed to SendData.
  Event<> OnComm;
  Event<const ByteArray&> OnSend;

  // For the owner's messages: the port of the last open and why it failed.
  int32_t Port() const { return PortSettings_.Port; }
  ISerialLayer& Layer() { return layer_; }

 private:
  struct Settings {
    bool PortOpen = false;
    int32_t Port = 1;
    int16_t BaudCode = 12;
    int16_t ParityCode = 0;
    int16_t DataBitsCode = 3;
    int16_t StopBitsCode = 0;
    int16_t HwFlow = 0;
    int16_t SwFlow = 0;
    int16_t DtrMode = 1;
    int16_t RtsMode = 1;
  };

  bool ApplyLineSettings();
  void Poll();

  ISerialLayer& layer_;
  ITickCounter& ticks_;

  std::vector<uint8_t> RxChunk_;
  uint32_t LastRxTick_ = 0;  // tick count of the last poll that read bytes; wraps at 2^32
  bool RxIdle_ = true;
  int32_t FrameGapMs_ = 100;
  std::vector<uint8_t> RxBuffer_;
  int32_t DataLen_ = 0;
  Settings PortSettings_;
  ITimer* oTimer_ = nullptr;
  ScopedConnection timer_connection_;

 public:
  // Read-only views of the settings for tests and messages.
  const Settings& PortSettings() const { return PortSettings_; }
};

}  // namespace tqm
