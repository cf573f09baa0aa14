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

  const BuildResult built = BuildRequest(row, inputs);
  if (const auto* refusal = std::get_if<Refusal>(&built)) {
    // Nothing is sent and RequestKind keeps the kind of the last command sent. The
    // selection message comes without an icon; a value that cannot be sent is a warning.
    const MessageIcon icon =
        refusal->kind == RefusalKind::NoSelection ? MessageIcon::None : MessageIcon::Warning;
    ShowMessage(refusal->message, icon);
    return;
  }
  const Request& request = std::get<Request>(built);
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
    if (AllowMonitor) AddMonitorLine("发送: \r\n" + GetHEXString(*frame));
  } else {
    ShowMessage(kPortNotOpenText, MessageIcon::Information);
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
  // A two-wire adapter hands back our request in front of the reply: shown as echo in the
  // monitor and left out of the reply.
  const EchoSplit split = SplitEcho(RxData, last_sent_);
  if (split.HasEcho() && AllowMonitor) {
    AddMonitorLine("接收(回显): \r\n" + GetHEXString(split.echo));
  }
  // A copy: a message box below lets other events run, and a reply taken meanwhile
  // replaces RxData while this one is still being shown and logged.
  const ByteArray reply(split.reply.begin(), split.reply.end());
  if (!CheckCRC(reply, reply.size())) return;
  ApplyReply(reply);
}

void frmMain::ApplyReply(const ByteArray& rx) {
  const DecodedReply decoded = DecodeReply(RequestKind, rx, view_.DecimalSeparator());
  if (decoded.exception_code) {
    // A Modbus exception answers the request with an error code instead of a value:
    // logged like any reply, never shown as a value, and the user is told the code.
    if (AllowMonitor) AddMonitorLine("接收: \r\n" + GetHEXString(rx));
    ShowMessage(ModbusExceptionText(*decoded.exception_code), MessageIcon::Warning);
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
  if (AllowMonitor) AddMonitorLine("接收: \r\n" + GetHEXString(rx));
}

}  // namespace tqm
