#include "ui/frm_main.h"

#include <string>

#include "ui/messages.h"
#include "ui/port_settings.h"
#include "ui/reply_display.h"

namespace tqm {

frmMain::frmMain(IMainView& view, ISerialLayer& layer, ITickCounter& ticks)
    : view_(view),
      layer_(layer),
      ticks_(ticks),
      Timer1_(view.Timer("Timer1")),
      monitor_(view.TextBox("txtMonitor") ? *view.TextBox("txtMonitor") : no_monitor_),
      messages_(
          view.MessageBox(), [this](std::string_view line) { monitor_.AddLine(line); },
          [this](std::string_view text) { return Tr("Monitor", text); }) {
  // The reply timer as the window is designed: 300 ms, off until a reply is reported.
  Timer1_.SetEnabled(false);
  Timer1_.SetInterval(300);
  // Timer1 is shared with a search, and its receivers run in order of attachment. The
  // window attaches here, before any engine exists; an engine attaches in InitComm, later.
  // So on every tick the window switches Timer1 off first and the engine's step runs
  // after it: the interval and the re-arming that the step sets stand until the next tick.
  view_connections_.emplace_back(Timer1_.Tick, [this] { Timer1_Timer(); });
  ConnectButtons();
}

frmMain::~frmMain() {
  // The engine listens to the port object and to Timer1: it goes first.
  oAC_.reset();
  oComm_.reset();
  view_connections_.clear();
}

void frmMain::ConnectButtons() {
  auto on_click = [this](std::string_view name, auto handler) {
    if (IButton* button = view_.Button(name)) {
      view_connections_.emplace_back(button->Clicked, handler);
    }
  };
  on_click("cmdOpenPort", [this] { cmdOpenPort_Click(); });
  on_click("cmdClosePort", [this] { cmdClosePort_Click(); });
  on_click("Command23", [this] { Command23_Click(); });
  on_click("Command1", [this] { Command1_Click(); });
  for (const CommandRow& row : CommandTable()) {
    on_click(row.button, [this, &row] { CommandButton_Click(row); });
  }
}

void frmMain::Load() {
  AllowMonitor = true;
  NewDetector();
  oComm_ = std::make_unique<cComm>(layer_, ticks_);
  // The port object's event dies with it, so this connection needs no keeping.
  oComm_->OnComm.Connect([this] { oComm_OnComm(); });
  ITimer& poll_timer = view_.Timer("timerPCComm");
  oComm_->InitObject(poll_timer);
  // Attached after the port object, so each tick sees what that poll found.
  view_connections_.emplace_back(poll_timer.Tick, [this] { CheckPortLost(); });
  SetButtonState();
  if (IListBox* stop_bits = List("StopBit")) stop_bits->SetSelected(0);
  if (IListBox* parity = List("Parity")) parity->SetSelected(0);

  std::vector<int32_t> ports;
  const int32_t count = oComm_->GetComPortList(ports);
  const std::vector<RefusedPort> refused = RefusedPorts();
  if (count <= 0 && refused.empty()) {
    ShowMessage(Tr(kMessagesContext, kNoPortFoundText), MessageIcon::Information,
                Tr(kMessagesContext, kNoPortFoundTitle));
  } else if (count <= 0) {
    // Devices are there but none may be opened: the usual reason is a missing group.
    ShowMessage(RefusedPortsText(refused, true, view_.Texts()), MessageIcon::Warning,
                Tr(kMessagesContext, kNoPortFoundTitle));
  } else {
    if (IListBox* port_list = List("ComboPort")) {
      port_list->Clear();
      for (int32_t i = 0; i < count; ++i) port_list->AddItem(PortEntryText(ports[i]));
      RefreshPortToolTips();
      RestorePortChoice();
    }
  }
  RestoreBaudrateChoice();
  if (count > 0) TellRefusedPorts(refused);
}

std::vector<RefusedPort> frmMain::RefusedPorts() const {
  // The listing has just tried every number; the layer keeps why each one failed.
  std::vector<RefusedPort> refused;
  for (int32_t n = 1; n <= 100; ++n) {
    if (layer_.LastOpenFailure(n) == OpenFailure::PermissionDenied) {
      refused.push_back({n, layer_.DeviceName(n)});
    }
  }
  return refused;
}

void frmMain::TellRefusedPorts(const std::vector<RefusedPort>& refused) {
  // Some ports work: the refused ones are named once, and again only when the user has not
  // asked to be spared it, or when the set of refused devices changes.
  const std::string section(kSettingsSection), key(kHiddenRefusedPortsKey);
  std::string names;
  for (const RefusedPort& r : refused) names += (names.empty() ? "" : ",") + r.device;
  if (refused.empty() || view_.Settings().Read(section, key, "") == names) return;
  if (messages_.ShowWithOptOut(RefusedPortsText(refused, false, view_.Texts()),
                               MessageIcon::Information, {},
                               Tr(kMessagesContext, kDontShowAgainText))) {
    view_.Settings().Write(section, key, names);
  }
}

void frmMain::Unload() {
  const bool was_open = oComm_ && oComm_->PortOpen();
  if (oComm_) oComm_->CloseComm();
  if (was_open) PortClosed.Raise();
  // The engine borrows the port object and listens to it, so it is released first.
  oAC_.reset();
  oComm_.reset();
}

void frmMain::byte_to_Integer(float& Nums, uint8_t a, uint8_t B) const {
  tqm::byte_to_Integer(Nums, a, B);
}

void frmMain::AddMonitorLine(std::string_view text) {
  monitor_.AddLine(text);
}

void frmMain::Command23_Click() {
  monitor_.Clear();
}

void frmMain::SetEnabled(std::string_view control, bool on) {
  if (IButton* button = view_.Button(control)) button->SetEnabled(on);
  if (IListBox* list = List(control)) list->SetEnabled(on);
  if (ITextBox* box = Box(control)) box->SetEnabled(on);
}

std::string frmMain::Tr(std::string_view context, std::string_view source) const {
  return view_.Texts().translate(context, source);
}

void frmMain::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  messages_.Show(text, icon, title);
}

}  // namespace tqm
