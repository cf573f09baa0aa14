// The port panel of the main window: opening and closing the port, the enabled states
// that follow, and the two remembered values.

#include <string>

#include "ui/frm_main.h"
#include "ui/messages.h"
#include "ui/port_settings.h"

namespace tqm {
namespace {
const std::string kSection(kSettingsSection);
const std::string kComPort(kComPortKey);
const std::string kBaudrate(kBaudrateKey);
}  // namespace

void frmMain::SetButtonState() {
  const bool open = oComm_ && oComm_->PortOpen();
  SetEnabled("ComboPort", !open);
  SetEnabled("cmdOpenPort", !open);
  SetEnabled("cmdClosePort", open);
}

void frmMain::cmdOpenPort_Click() {
  IListBox* port_list = List("ComboPort");
  IListBox* rates = List("Combt");
  if (!oComm_ || !port_list || !rates || port_list->Selected() < 0) return;
  const auto port = PortOfEntry(port_list->Text());
  if (!port) return;
  // The rate list can show no entry only if it was never given one; there is then no rate
  // to open with, so nothing is opened or stored and the user is asked to choose one.
  const auto baudrate = rates->Selected() < 0 ? std::nullopt : ParseStoredNumber(rates->Text());
  if (!baudrate) {
    ShowMessage(Tr(kMessagesContext, kChooseBaudrateText), MessageIcon::Information);
    return;
  }
  const IListBox* stop_bits = List("StopBit");
  const IListBox* parity = List("Parity");
  const int32_t result = oComm_->OpenComm(*port, *baudrate, stop_bits ? stop_bits->Selected() : 0,
                                          parity ? parity->Selected() : 0);
  SetButtonState();
  ISettingsStore& settings = view_.Settings();
  settings.Write(kSection, kComPort, std::to_string(*port));
  settings.Write(kSection, kBaudrate, std::to_string(rates->Selected()));
  for (std::string_view control : {"Command1", "Combt", "StopBit", "Parity"}) {
    SetEnabled(control, false);
  }
  if (result != cComm::kOpenOk) TellWhyOpenFailed(*port, result);
}

void frmMain::TellWhyOpenFailed(int32_t port, int32_t result) {
  if (result == cComm::kOpenBadBaudrate) {
    ShowMessage(OpenFailureText(port, OpenFailure::SettingsRefused, layer_.DeviceName(port), {},
                                view_.Texts()),
                MessageIcon::Warning);
    return;
  }
  ISerialLayer& layer = oComm_->Layer();
  ShowMessage(OpenFailureText(port, layer.LastOpenFailure(port), layer.DeviceName(port),
                              layer.LastOpenErrorText(port), view_.Texts()),
              MessageIcon::Warning);
}

void frmMain::cmdClosePort_Click() {
  const bool was_open = oComm_ && oComm_->PortOpen();
  if (oComm_) oComm_->CloseComm();
  SetButtonState();
  for (std::string_view control : {"Command1", "Combt", "StopBit", "Parity"}) {
    SetEnabled(control, true);
  }
  if (was_open) PortClosed.Raise();
}

void frmMain::CheckPortLost() {
  // During a search the engine opens and closes ports itself and ends every attempt.
  if (!oComm_ || !oComm_->PortOpen() || RequestKind == kSearchKind) return;
  const int32_t port = oComm_->Port();
  ISerialLayer& layer = oComm_->Layer();
  if (!layer.Lost(port)) return;
  cmdClosePort_Click();
  ShowMessage(PortLostText(port, layer.DeviceName(port), layer.LostText(port), view_.Texts()),
              MessageIcon::Warning);
}

void frmMain::RefreshPortToolTips() {
  IListBox* port_list = List("ComboPort");
  if (!port_list) return;
  for (int i = 0; i < port_list->Count(); ++i) {
    const auto port = PortOfEntry(port_list->ItemText(i));
    if (!port) continue;
    const ISerialLayer::Identity id = layer_.PortIdentity(*port);
    port_list->SetItemToolTip(i, PortToolTip(*port, id.device, id.by_id, view_.Texts()));
  }
}

void frmMain::RestorePortChoice() {
  IListBox* port_list = List("ComboPort");
  const auto port = ParseStoredNumber(view_.Settings().Read(kSection, kComPort, ""));
  if (port_list && port) SelectEntry(*port_list, PortEntryText(*port));
}

void frmMain::RestoreBaudrateChoice() {
  IListBox* rates = List("Combt");
  if (!rates) return;
  // A value that is not a number or names no entry is ignored: "1200", as when missing.
  const auto stored = ParseStoredNumber(view_.Settings().Read(kSection, kBaudrate, "0"));
  const int position = stored && *stored >= 0 && *stored < rates->Count() ? *stored : 0;
  rates->SetSelected(position);
}

}  // namespace tqm
