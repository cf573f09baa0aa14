#include "detect/cautocomm.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "serial/net_address.h"

namespace tqm {
namespace {

// DetectState values.
constexpr int32_t kIdle = 0;
constexpr int32_t kAttemptDue = 1;
constexpr int32_t kAwaitingAnswer = 2;
constexpr int32_t kAnswerReported = 3;

constexpr int32_t kFirstPort = 1;
constexpr int32_t kLastPort = 16;
constexpr int32_t kGapMs = 10;
// The interval a fresh binding starts with, and the quiet time after a report before the
// answer is taken: each further report within it starts it again.
constexpr int32_t kSettleMs = 300;
constexpr int32_t kMinAnswerWaitMs = 100;

constexpr std::string_view kBaudListText =
    "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<int32_t> initArr_Long(std::string_view sArr) {
  std::vector<int32_t> out;
  while (true) {
    const auto comma = sArr.find(',');
    const std::string_view piece = Trim(sArr.substr(0, comma));
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    out.push_back(ec == std::errc{} && end == piece.data() + piece.size() ? value : 0);
    if (comma == std::string_view::npos) return out;
    sArr.remove_prefix(comma + 1);
  }
}

int32_t AnswerWaitMs(std::size_t probeBytes, int32_t baudrate) {
  if (baudrate <= 0) return kMaxAnswerWaitMs;
  // In this order, in double: the last digit of a half depends on it (9 bytes at 1200 baud
  // come to 337.49999..., not 337.5).
  const double wait = static_cast<double>(probeBytes) * 10 / baudrate * 4.5 * 1000;
  // Clamped before the conversion, so no probe length can overflow the interval.
  constexpr int32_t kMaxRuleMs = kMaxAnswerWaitMs - kReportDelayAllowanceMs;
  if (wait >= kMaxRuleMs) return kMaxAnswerWaitMs;
  int32_t ms = static_cast<int32_t>(std::nearbyint(wait));  // halves to the even neighbour
  if (ms < kMinAnswerWaitMs) ms = kMinAnswerWaitMs;
  return ms + kReportDelayAllowanceMs;
}

cAutoComm::cAutoComm(IEventPump& pump) : pump_(pump), BaudList_(initArr_Long(kBaudListText)) {}

// The connections go with the members; the port object and the timer stay as they are.
cAutoComm::~cAutoComm() = default;

void cAutoComm::InitComm(cComm& oFrmComm, ITimer& oFrmTimer, const ByteArray& arrSendBuff) {
  oFrmComm.CloseComm();
  oFrmTimer.SetEnabled(false);
  oFrmTimer.SetInterval(kSettleMs);
  ++*life_;
  oComm_ = &oFrmComm;
  oTimer_ = &oFrmTimer;
  on_comm_ = ScopedConnection(oFrmComm.OnComm, [this] { oComm_OnComm(); });
  on_send_ = ScopedConnection(oFrmComm.OnSend, [this](const ByteArray& b) { oComm_OnSend(b); });
  on_tick_ = ScopedConnection(oFrmTimer.Tick, [this] { Step(); });
  SendBuff_ = arrSendBuff;
  DetectState_ = kIdle;
  ComPort_ = 0;
  BaudIndex_ = -1;
  Searching_ = false;
}

void cAutoComm::StartAutoDetect() {
  if (!oComm_) return;  // never bound: no port and no timer to search with
  ++*life_;
  DetectState_ = kAttemptDue;
  ComPort_ = 0;
  BaudIndex_ = -1;
  Searching_ = true;
  // Bytes still waiting belong to the owner's last exchange, not to any probe of ours; left
  // in the port object they would be shown in front of the first answer.
  oComm_->GetData();
  oTimer_->SetEnabled(false);  // switching on starts a fresh interval, also mid-search
  oTimer_->SetEnabled(true);
}

bool cAutoComm::CheckCRC(std::span<const uint8_t> Data, std::size_t Nums) const {
  return tqm::CheckCRC(Data, Nums);
}

void cAutoComm::GetCRC(std::span<const uint8_t> Data, std::size_t Nums, uint8_t& crcL,
                       uint8_t& crcH) const {
  tqm::GetCRC(Data, Nums, crcL, crcH);
}

std::string cAutoComm::GetHEXString(std::span<const uint8_t> bData) const {
  return tqm::GetHEXString(bData);
}

std::optional<ByteArray> cAutoComm::GetByteArrForHexString(std::string_view inHexString,
                                                           std::string_view Delimiter) const {
  return tqm::GetByteArrForHexString(inHexString, Delimiter);
}

std::optional<int32_t> cAutoComm::Baudrate() const {
  if (BaudIndex_ < 0 || BaudIndex_ >= static_cast<int32_t>(BaudList_.size())) return std::nullopt;
  return BaudList_[BaudIndex_];
}

bool cAutoComm::HasAttempt() const {
  return ComPort_ >= kFirstPort && ComPort_ <= kLastPort && Baudrate().has_value();
}

bool cAutoComm::Interrupted(const Sentinel& s) {
  const auto life = s.life.lock();
  return !life || *life != s.run;
}

// The timer serves as a one-shot: off, the new interval, on, so the count starts now even
// when a report armed it meanwhile.
void cAutoComm::Arm(int32_t ms) {
  oTimer_->SetEnabled(false);
  oTimer_->SetInterval(ms);
  oTimer_->SetEnabled(true);
}

void cAutoComm::oComm_OnComm() {
  // Outside a search (before StartAutoDetect, after AllOK) the port is the owner's again,
  // and so are its bytes.
  if (!Searching_) return;
  // A report before the first attempt carries bytes that no probe drew: what was still
  // arriving as the owner's port was closed. They are dropped and nothing is reported; the
  // first attempt keeps its time.
  if (!HasAttempt()) {
    oComm_->GetData();
    return;
  }
  // Its bytes were taken already (a burst that ran on past the step that took an answer, or
  // the dropped bytes above): there is nothing to take, and an empty take would hand out a
  // stale byte as an answer.
  if (oComm_->DataLen() == 0) return;
  Arm(kSettleMs);
  DetectState_ = kAnswerReported;
}

void cAutoComm::Step() {
  oTimer_->SetEnabled(false);
  switch (DetectState_) {
    case kAttemptDue:
      return StepNextAttempt();
    case kAwaitingAnswer:
      return StepNoAnswer();
    case kAnswerReported:
      return StepAnswer();
    default:
      return;
  }
}

void cAutoComm::StepNextAttempt() {
  const Sentinel sentinel = Mark();
  const int32_t lastIndex = static_cast<int32_t>(BaudList_.size()) - 1;
  if (BaudIndex_ == lastIndex || ComPort_ == 0 || AtGateway_) {
    BaudIndex_ = -1;
    ++ComPort_;
    if (ComPort_ > kLastPort) {
      AtGateway_ = false;
      Searching_ = false;
      AllOK.Raise();  // the owner may release the engine here: nothing may follow
      return;
    }
    const std::string gateway = ModbusGatewayOf(oComm_->Layer().DeviceName(ComPort_));
    AtGateway_ = !gateway.empty();
    if (AtGateway_) {
      const auto at = std::find(BaudList_.begin(), BaudList_.end(), kGatewayProbeRate);
      BaudIndex_ = at == BaudList_.end() ? -1 : static_cast<int32_t>(at - BaudList_.begin()) - 1;
      AtGateway.Raise(ComPort_, gateway);
      if (Interrupted(sentinel)) return;
    }
  }
  ++BaudIndex_;
  const int32_t port = ComPort_;
  const int32_t rate = BaudList_[BaudIndex_];

  StartDetect.Raise(port, rate);
  if (Interrupted(sentinel)) return;
  oComm_->CloseComm();
  pump_.DoEvents();  // the owner's monitor line shows before a slow open
  if (Interrupted(sentinel)) return;
  oComm_->OpenComm(port, rate, 0, 0);  // only PortOpen tells; a refused rate leaves it false

  if (oComm_->PortOpen()) {
    oComm_->SendData(SendBuff_);
    pump_.DoEvents();
    if (Interrupted(sentinel)) return;
    // Overrides a report that came during the pauses; its bytes stay in the port object and
    // go with the next answer.
    DetectState_ = kAwaitingAnswer;
    Arm(AtGateway_ ? kGatewayAnswerWaitMs : AnswerWaitMs(SendBuff_.size(), rate));
    return;
  }

  EndDetect.Raise(port, rate, false);
  if (Interrupted(sentinel)) return;
  BaudIndex_ = lastIndex;  // the rest of this port is skipped
  DetectState_ = kAttemptDue;
  Arm(kGapMs);
}

void cAutoComm::StepNoAnswer() {
  const int32_t port = ComPort_;
  const int32_t rate = BaudList_[BaudIndex_];
  oComm_->CloseComm();
  Arm(kGapMs);
  DetectState_ = kAttemptDue;
  EndDetect.Raise(port, rate, false);  // last: the receiver may release the engine
}

void cAutoComm::StepAnswer() {
  const Sentinel sentinel = Mark();
  // Reports are taken only while an attempt is current, so port and rate are defined.
  const int32_t port = ComPort_;
  const int32_t rate = BaudList_[BaudIndex_];
  RecvBuff_ = oComm_->GetData();
  ContinueFlag_ = false;
  oComm_->CloseComm();

  RecvData.Raise(RecvBuff_, ContinueFlag_);
  if (Interrupted(sentinel)) return;
  EndDetect.Raise(port, rate, true);
  if (Interrupted(sentinel)) return;
  if (!ContinueFlag_) {
    Searching_ = false;
    AllOK.Raise();  // the owner may release the engine here: nothing may follow
    return;
  }
  Arm(kGapMs);
  DetectState_ = kAttemptDue;
}

}  // namespace tqm
