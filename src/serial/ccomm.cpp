#include "serial/ccomm.h"

#include <algorithm>
#include <cmath>

#include "serial/line_tables.h"

namespace tqm {
namespace {
constexpr int32_t kPollIntervalMs = 50;

// Halves go to the even neighbour, as everywhere in the tool.
int32_t RoundHalfEven(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

// The bit time in ms. A layer that cannot tell the rate may answer 0 (or nonsense below
// it); dividing by that would give an infinite or negative timeout, so such a rate counts
// as a fast line and both write timeouts take their floors (100 ms at open, 512 ms around
// a write), as every negative rate does anyway.
double BitTimeMs(int32_t baud) {
  return baud > 0 ? 1000.0 / baud : 0.0;
}

static_assert(cComm::kRxChunkSize <= cComm::kRxBufferSize, "one read must fit the buffer");
}  // namespace

cComm::cComm(ISerialLayer& layer, ITickCounter& ticks) : layer_(layer), ticks_(ticks) {
  InitLineTables();
  FrameGapMs_ = 100;
  RxChunk_.assign(kRxChunkSize, 0);
  RxBuffer_.assign(kRxBufferSize, 0);
  PortSettings_ = Settings{};
  RxIdle_ = true;
}

cComm::~cComm() {
  if (oTimer_) oTimer_->SetEnabled(false);
  timer_connection_.Reset();
  CloseComm();
}

void cComm::InitObject(ITimer& oFrmTimer) {
  oFrmTimer.SetEnabled(false);
  oFrmTimer.SetInterval(kPollIntervalMs);
  oTimer_ = &oFrmTimer;
  timer_connection_ = ScopedConnection(oFrmTimer.Tick, [this] { Poll(); });
}

int32_t cComm::GetComPortList(std::vector<int32_t>& outComPortList) {
  outComPortList.assign(100, 0);
  int32_t count = 0;
  for (int n = 1; n <= 100; ++n) {
    if (layer_.sio_open(n) == 0) outComPortList[count++] = n;
    layer_.sio_close(n);
  }
  return count;
}

int32_t cComm::OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity) {
  if (PortSettings_.PortOpen) return kOpenAlreadyOpen;
  PortSettings_.Port = ComPort;
  PortSettings_.BaudCode = static_cast<int16_t>(LookupBaudCode(Baudrate));
  if (StopBit == 0) PortSettings_.StopBitsCode = 0;
  if (StopBit == 1) PortSettings_.StopBitsCode = 4;
  if (Parity == 0) PortSettings_.ParityCode = 0;
  if (Parity == 1) PortSettings_.ParityCode = 8;
  if (Parity == 2) PortSettings_.ParityCode = 24;
  if (PortSettings_.BaudCode == -1) return kOpenBadBaudrate;

  if (oTimer_) oTimer_->SetEnabled(false);
  if (layer_.sio_open(PortSettings_.Port) != 0) {
    layer_.sio_close(PortSettings_.Port);
    return kOpenFailed;
  }
  if (!ApplyLineSettings()) {
    layer_.sio_close(PortSettings_.Port);
    return kOpenFailed;
  }
  PortSettings_.PortOpen = true;
  if (oTimer_) oTimer_->SetEnabled(true);
  return kOpenOk;
}

bool cComm::ApplyLineSettings() {
  const auto& s = PortSettings_;
  const int mode = s.ParityCode | s.DataBitsCode | s.StopBitsCode;
  const int flow = (s.HwFlow == 1 ? 3 : 0) | (s.SwFlow == 1 ? 12 : 0);
  if (layer_.sio_ioctl(s.Port, s.BaudCode, mode) != 0) return false;
  if (layer_.sio_flowctrl(s.Port, flow) != 0) return false;
  if (layer_.sio_DTR(s.Port, s.DtrMode) != 0) return false;
  // With hardware flow control the driver owns RTS.
  if (s.HwFlow == 0 && layer_.sio_RTS(s.Port, s.RtsMode) != 0) return false;

  const double bit_ms = BitTimeMs(layer_.sio_getbaud(s.Port));
  int32_t d = bit_ms > 0 ? RoundHalfEven(bit_ms) : 0;
  if (d < 1) d = 1;
  d *= 3;
  if (d < 100) d = 100;
  layer_.sio_SetWriteTimeouts(s.Port, d);
  return true;
}

void cComm::CloseComm() {
  layer_.sio_close(PortSettings_.Port);
  PortSettings_.PortOpen = false;
}

void cComm::SendData(const ByteArray& arrData) {
  const int32_t port = PortSettings_.Port;
  int32_t saved = 0;
  layer_.sio_GetWriteTimeouts(port, saved);
  double t = BitTimeMs(layer_.sio_getbaud(port));
  if (t < 1) t = 1;
  // Room for 256 characters of about two bit times each, at the least 512 ms.
  layer_.sio_SetWriteTimeouts(port, RoundHalfEven(t * 256 * 2));
  // An empty array has no first byte to hand over: nothing is written, and OnSend still
  // follows as it does after any write the layer did not carry out.
  if (!arrData.empty()) {
    layer_.sio_write(port, arrData.data(), static_cast<int>(arrData.size()));
  }
  layer_.sio_SetWriteTimeouts(port, saved);
  OnSend.Raise(arrData);
}

void cComm::Poll() {
  const int n = layer_.sio_read(PortSettings_.Port, RxChunk_.data(), kRxChunkSize);
  if (n > 0) {
    // The buffer never grows and is never written past its end. When bytes keep coming
    // before anyone takes them (a flood with no 100 ms pause, or bursts nobody collects),
    // the oldest make room and the newest 0x5000 stay: the frame that ends the flow, which
    // is what a listener waits for, arrives whole with its CRC. Keeping the oldest instead
    // would lose that frame; not reading would only move the pile-up into the serial layer.
    // A layer that claims more than it was asked for is held to the chunk.
    const int32_t count = std::min<int32_t>(n, kRxChunkSize);
    const int32_t overflow = DataLen_ + count - kRxBufferSize;
    if (overflow > 0) {
      std::copy(RxBuffer_.begin() + overflow, RxBuffer_.begin() + DataLen_, RxBuffer_.begin());
      DataLen_ -= overflow;
    }
    std::copy_n(RxChunk_.begin(), count, RxBuffer_.begin() + DataLen_);
    DataLen_ += count;
    RxIdle_ = false;
    LastRxTick_ = ticks_.GetTickCount();
  }
  // A poll that read bytes has just renewed the stamp, so it never ends a burst. The test
  // is strict: 100 ms of silence are not enough. The tick count wraps at 32 bits; the
  // elapsed time is taken modulo 2^32, so neither the sign boundary nor the wrap to 0
  // ends a burst early or holds it back.
  if (!RxIdle_ &&
      ElapsedMs(ticks_.GetTickCount(), LastRxTick_) > static_cast<uint32_t>(FrameGapMs_)) {
    RxIdle_ = true;
    OnComm.Raise();
  }
}

ByteArray cComm::GetData() {
  int32_t n = DataLen_ - 1;
  if (n < 0) n = 0;
  ByteArray out(RxBuffer_.begin(), RxBuffer_.begin() + n + 1);
  DataLen_ = 0;
  return out;
}

}  // namespace tqm
