// The request and reply exchange of the main window: the command buttons' one click path,
// sending, the reply timer and the decoding of a reply into the controls.

#include <string>
#include <variant>

#include "protocol/codec.h"
#include "protocol/echo.h"
#include "ui/reply_display.h"
#include "ui/frm_main.h"
#include "ui/messages.h"

namespace tqm {

void frmMain::CommandButton_Click(const CommandRow& row) {
  const BuildResult built = BuildCommand(row);
  if (const auto* refusal = std::get_if<Refusal>(&built)) {
    // Nothing is sent and RequestKind keeps the kind of the last command sent. The
    // selection message comes without an icon; a value that cannot be sent is a warning.
    const MessageIcon icon =
        refusal->kind == RefusalKind::NoSelection ? MessageIcon::None : MessageIcon::Warning;
    ShowMessage(refusal->message, icon);
    return;
  }
  const Request& request = std::get<Request>(built);
  if (lent_) {
    // The bus window's work has the line: nothing goes out beside it.
    ShowMessage(Tr(kMessagesContext, kPortLentText), MessageIcon::Information);
    return;
  }
  if (line_busy_ && line_busy_()) {
    // A scheduled read is on the line: this click goes out as soon as it is answered.
    held_.push_back({&row, request});
    return;
  }
  DispatchCommand(row, request);
}

std::optional<Refusal> frmMain::SendScheduledRead(const CommandRow& row) {
  const BuildResult built = BuildCommand(row);
  if (const auto* refusal = std::get_if<Refusal>(&built)) return *refusal;
  quiet_request_ = requests_sent_ + 1;
  DispatchCommand(row, std::get<Request>(built));
  return std::nullopt;
}

void frmMain::SetLineBusyCheck(std::function<bool()> busy) {
  line_busy_ = std::move(busy);
}

bool frmMain::SendHeldCommand() {
  if (held_.empty()) return false;
  const HeldCommand next = held_.front();
  held_.pop_front();
  DispatchCommand(*next.row, next.request);
  return true;
}

BuildResult frmMain::BuildCommand(const CommandRow& row) {
  CommandInputs inputs;
  inputs.decimal_separator = view_.DecimalSeparator();
  if (ITextBox* address = Box("Slaveaddr")) inputs.slave_addr_text = address->Text();
  if (!row.value_control.empty()) {
    if (ITextBox* box = Box(row.value_control)) inputs.value_text = box->Text();
    if (IListBox* list = List(row.value_control)) inputs.value_position = list->Selected();
  }
  if (!row.list_control.empty()) {
    if (IListBox* list = List(row.list_control)) inputs.list_position = list->Selected();
  }

  return BuildRequest(row, inputs, view_.Texts());
}

void frmMain::DispatchCommand(const CommandRow& row, const Request& request) {
  RequestKind = request.kind;
  for (const PreparedControl& prepared : row.prepare) {
    if (prepared.control.empty()) continue;
    switch (prepared.preparation) {
      case Preparation::Nothing:
        break;
      case Preparation::Empty:
        if (ITextBox* box = Box(prepared.control)) box->SetText("");
        break;
      case Preparation::OneSpace:
        if (ITextBox* box = Box(prepared.control)) box->SetText(" ");
        break;
      case Preparation::NoSelection:
        if (IListBox* list = List(prepared.control)) list->SetSelected(-1);
        break;
    }
  }
  SendCommand(request.text);
}

void frmMain::SendCommand(std::string_view text) {
  const auto frame = MakeRequestFrame(text);
  if (!frame) return;  // the command table forms only well-made texts
  if (oComm_ && oComm_->PortOpen()) {
    last_sent_ = *frame;
    oComm_->SendData(*frame);
    ++requests_sent_;
    awaiting_since_ = ticks_.GetTickCount();
    if (AllowMonitor) AddMonitorLine(Tr("Monitor", "发送: ") + "\r\n" + GetHEXString(*frame));
    RequestSent.Raise(*frame, requests_sent_);
  } else {
    ShowMessage(Tr(kMessagesContext, kPortNotOpenText), MessageIcon::Information);
  }
}

void frmMain::oComm_OnComm() {
  if (RequestKind == kSearchKind) return;
  Timer1_.SetEnabled(false);
  Timer1_.SetEnabled(true);
}

void frmMain::Timer1_Timer() {
  Timer1_.SetEnabled(false);
  if (RequestKind != kSearchKind) ProcessReply();
}

void frmMain::ProcessReply() {
  if (RequestKind == kSearchKind || !oComm_) return;
  RxData = oComm_->GetData();
  awaiting_since_.reset();
  const uint64_t answering = requests_sent_;
  // A two-wire adapter hands back our request in front of the reply: shown as echo in the
  // monitor and left out of the reply. Stray bytes of a floating line in front of a reply
  // that would otherwise be lost are shown and left out the same way.
  const ReceivedSplit split = SplitReceived(RxData, last_sent_);
  if (AllowMonitor) {
    auto show_stray = [this](std::span<const uint8_t> stray) {
      if (!stray.empty()) {
        AddMonitorLine(Tr("Monitor", "接收(杂散字节): ") + "\r\n" + GetHEXString(stray));
      }
    };
    show_stray(split.stray);
    if (split.HasEcho()) {
      AddMonitorLine(Tr("Monitor", "接收(回显): ") + "\r\n" + GetHEXString(split.echo));
    }
    show_stray(split.echo_stray);
  }
  // A copy: a message box below lets other events run, and a reply taken meanwhile
  // replaces RxData while this one is still being shown and logged.
  const ByteArray reply(split.reply.begin(), split.reply.end());
  if (!CheckCRC(reply, reply.size())) {
    // Dropped without a trace in the window; a run of scheduled reads counts it.
    const ByteArray dropped = RxData;
    ReplyTaken.Raise(dropped, answering);
    return;
  }
  ApplyReply(reply, answering == quiet_request_);
  ReplyTaken.Raise(reply, answering);
}

void frmMain::ApplyReply(const ByteArray& rx, bool quiet_exception) {
  const DecodedReply decoded =
      DecodeReply(RequestKind, rx, view_.DecimalSeparator(), view_.Texts());
  if (decoded.exception_code) {
    // A Modbus exception answers the request with an error code instead of a value:
    // logged like any reply, never shown as a value, and the user is told the code.
    if (AllowMonitor) AddMonitorLine(Tr("Monitor", "接收: ") + "\r\n" + GetHEXString(rx));
    if (!quiet_exception) {
      ShowMessage(ModbusExceptionText(*decoded.exception_code, view_.Texts()),
                  MessageIcon::Warning);
    }
    return;
  }
  for (const ControlUpdate& update : decoded.updates) {
    switch (update.what) {
      case ControlUpdate::What::Text:
        if (ITextBox* box = Box(update.control)) box->SetText(update.text);
        break;
      case ControlUpdate::What::ListPosition:
        // A position beyond the list is refused by the list, which keeps its state.
        if (IListBox* list = List(update.control)) list->SetSelected(update.position);
        break;
      case ControlUpdate::What::FillColor:
        if (IShape* shape = view_.Shape(update.control)) shape->SetFillColor(update.color);
        break;
      case ControlUpdate::What::Message:
        ShowMessage(update.text, MessageIcon::None);
        break;
    }
  }
  if (AllowMonitor) AddMonitorLine(Tr("Monitor", "接收: ") + "\r\n" + GetHEXString(rx));
}

}  // namespace tqm
