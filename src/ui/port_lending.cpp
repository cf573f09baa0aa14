// Lending the window's open port to the bus window's work: the port object's poll rests
// while the borrower reads the port, and the window's own requests wait for its return.

#include "protocol/number_text.h"
#include "ui/frm_main.h"
#include "ui/messages.h"
#include "ui/window_timing.h"

namespace tqm {
namespace {
// Station addresses 1..247; 248..255 are reserved by Modbus.
constexpr int64_t kLastStation = 247;
}  // namespace

std::optional<std::string> frmMain::LendPort() {
  if (lent_) return Tr(kMessagesContext, kPortLentText);
  if (RequestKind == kSearchKind && oAC_) {
    return Tr(kMessagesContext, TQM_TEXT("Messages", "正在自动查找，请等待查找结束。"));
  }
  if (!oComm_ || !oComm_->PortOpen()) return Tr(kMessagesContext, kPortNotOpenText);
  const uint32_t now = ticks_.GetTickCount();
  const bool awaiting =
      awaiting_since_ && ElapsedMs(now, *awaiting_since_) <
                             static_cast<uint32_t>(AnswerDeadlineMs(OpenBaud(oComm_.get())));
  if (awaiting || Timer1_.Enabled() || (line_busy_ && line_busy_())) {
    return Tr(kMessagesContext, TQM_TEXT("Messages", "主窗口的请求正在等待应答，请稍候。"));
  }
  lent_ = true;
  view_.Timer("timerPCComm").SetEnabled(false);
  // Whatever the poll holds answers nothing the borrower asks; and a late reply after the
  // return answers nothing the window asked.
  oComm_->GetData();
  awaiting_since_.reset();
  RequestKind = 0;
  return std::nullopt;
}

void frmMain::ReturnPort() {
  if (!lent_) return;
  lent_ = false;
  if (oComm_ && oComm_->PortOpen()) view_.Timer("timerPCComm").SetEnabled(true);
}

void frmMain::ChooseStation(int32_t station) {
  if (ITextBox* address = Box("Slaveaddr")) address->SetText(std::to_string(station));
}

std::optional<uint8_t> frmMain::ChosenStation() const {
  const ITextBox* address = view_.TextBox("Slaveaddr");
  if (!address) return std::nullopt;
  const auto read = ReadRoundedNumber(address->Text(), view_.DecimalSeparator(), 0);
  const auto* station = std::get_if<int64_t>(&read);
  if (!station || *station < 0 || *station > kLastStation) return std::nullopt;
  return static_cast<uint8_t>(*station);
}

}  // namespace tqm
