// The search for an answering module: the button that starts the detection engine on the
// window's port object and reply timer, and the handlers of the engine's reports.

#include <string>

#include "protocol/codec.h"
#include "ui/frm_main.h"
#include "ui/port_settings.h"

namespace tqm {
namespace {
// Station 0 (every module), function 03, registers 0 to 4.
constexpr std::string_view kProbeText = "00 03 00 00 00 05";

std::string AttemptText(const ITranslator& texts, int32_t port, int32_t baudrate) {
  return WithArgs(texts.translate("Monitor", "COM-%1, 波特率 = %2"),
                  {std::to_string(port), std::to_string(baudrate)});
}
}  // namespace

void frmMain::NewDetector() {
  // Assigning releases the previous engine, whose connections to the port object and to
  // Timer1 go with it. The window's connections to the engine's events die with the
  // engine's events, so they need no keeping.
  oAC_ = std::make_unique<cAutoComm>(view_.Pump());
  oAC_->StartDetect.Connect([this](int32_t port, int32_t rate) { oAC_StartDetect(port, rate); });
  oAC_->EndDetect.Connect(
      [this](int32_t port, int32_t rate, bool ok) { oAC_EndDetect(port, rate, ok); });
  oAC_->RecvData.Connect([this](ByteArray& data, bool& go_on) { oAC_RecvData(data, go_on); });
  oAC_->AllOK.Connect([this] { oAC_AllOK(); });
  oAC_->AtGateway.Connect([this](int32_t port, const std::string& gateway) {
    AddMonitorLine(WithArgs(Tr("Monitor", "COM-%1 经 Modbus TCP 网关 %2 连接模块，波特率由网关设定：只检测一次"),
                            {std::to_string(port), gateway}));
  });
}

void frmMain::Command1_Click() {
  if (!oComm_) return;
  if (IListBox* module_rates = List("bt")) module_rates->SetSelected(0);
  if (ITextBox* address = Box("fhGPRSaddr")) address->SetText(" ");
  const auto probe = MakeRequestFrame(kProbeText);
  if (!probe) return;
  SetEnabled("Command1", false);
  RequestKind = kSearchKind;
  NewDetector();
  oAC_->InitComm(*oComm_, Timer1_, *probe);
  oAC_->StartAutoDetect();
}

void frmMain::oAC_StartDetect(int32_t CurCommPort, int32_t CurBaudrate) {
  AddMonitorLine(Tr("Monitor", "开始检测: ") + AttemptText(view_.Texts(), CurCommPort, CurBaudrate));
}

void frmMain::oAC_EndDetect(int32_t CurCommPort, int32_t CurBaudrate, bool isOK) {
  AddMonitorLine(Tr("Monitor", "完成检测: ") + AttemptText(view_.Texts(), CurCommPort, CurBaudrate) +
                 ", " + (isOK ? Tr("Monitor", "通讯正常") : Tr("Monitor", "通讯超时")));
}

void frmMain::oAC_RecvData(ByteArray& outData, bool& isContinue) {
  AddMonitorLine(Tr("Monitor", "收到: ") + "\r\n    " + oAC_->GetHEXString(outData));
  isContinue = false;
  if (IListBox* port_list = List("ComboPort"))
    SelectEntry(*port_list, PortEntryText(oAC_->ComPort()));
  // A gateway's modules answer at the rate the gateway sets, whatever the window's list says.
  if (oAC_->PortAtGateway()) return;
  const auto rate = oAC_->Baudrate();
  IListBox* rates = List("Combt");
  if (!rate || !rates) return;
  for (int i = 0; i < rates->Count(); ++i) {
    if (ParseStoredNumber(rates->ItemText(i)) == *rate) {
      rates->SetSelected(i);
      return;
    }
  }
}

void frmMain::oAC_AllOK() {
  AddMonitorLine(Tr("Monitor", "检测完成!"));
  // Released inside its own event: the engine's step raises AllOK as its last act, the
  // event's raise works on its own copy of the listeners, and destroying the engine
  // detaches it from the port object and Timer1 at once.
  oAC_.reset();
  SetEnabled("Command1", true);
}

}  // namespace tqm
