#pragma once
// frmMain: the behaviour of the tool's main window in plain C++. It finds its controls by
// name through IMainView, owns the port object and the detection object, sends the
// requests of the 43 command buttons from the command table, decodes replies by request
// kind into the controls, keeps the monitor log and runs the port search.
//
// The view must outlive this object. Everything runs on the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detect/cautocomm.h"
#include "protocol/codec.h"
#include "ui/command_buttons.h"
#include "serial/ccomm.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "serial/serial_layer.h"
#include "ui/main_view.h"
#include "ui/memory_text_box.h"
#include "ui/message_gate.h"
#include "ui/messages.h"
#include "ui/monitor.h"

namespace tqm {

class frmMain {
 public:
  // Request kind while a search owns the port object and the reply timer.
  static constexpr int32_t kSearchKind = -1;

  frmMain(IMainView& view, ISerialLayer& layer, ITickCounter& ticks);
  ~frmMain();
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // Window events.
  void Load();
  void Unload();

  // Request and reply.
  void SendCommand(std::string_view text);
  void oComm_OnComm();
  void Timer1_Timer();
  void ProcessReply();
  void byte_to_Integer(float& Nums, uint8_t a, uint8_t B) const;

  // Port panel.
  void SetButtonState();
  void cmdOpenPort_Click();
  void cmdClosePort_Click();
  // An adapter pulled out while open: close the port as the close button does and say so.
  void CheckPortLost();

  // Monitor.
  void AddMonitorLine(std::string_view text);
  void Command23_Click();

  // The one click path of every parameter command button.
  void CommandButton_Click(const CommandRow& row);

  // Search.
  void Command1_Click();
  void oAC_StartDetect(int32_t CurCommPort, int32_t CurBaudrate);
  void oAC_EndDetect(int32_t CurCommPort, int32_t CurBaudrate, bool isOK);
  void oAC_RecvData(ByteArray& outData, bool& isContinue);
  void oAC_AllOK();

  bool AllowMonitor = false;
  int32_t RequestKind = 0;
  ByteArray RxData;

  // The owned objects; nullptr before Load and after Unload (oAC also after a search).
  cComm* oComm() { return oComm_.get(); }
  const MessageGate& Messages() const { return messages_; }
  cAutoComm* oAC() { return oAC_.get(); }

 private:
  ITextBox* Box(std::string_view name) { return view_.TextBox(name); }
  IListBox* List(std::string_view name) { return view_.List(name); }
  void SetEnabled(std::string_view control, bool on);
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title = {});
  void ConnectButtons();
  void NewDetector();
  void RestorePortChoice();
  void RestoreBaudrateChoice();
  void TellWhyOpenFailed(int32_t port, int32_t result);
  std::vector<RefusedPort> RefusedPorts() const;
  void TellRefusedPorts(const std::vector<RefusedPort>& refused);
  void ApplyReply(const ByteArray& rx);

  IMainView& view_;
  ISerialLayer& layer_;
  ITickCounter& ticks_;
  ITimer& Timer1_;
  MemoryTextBox no_monitor_;  // stands in when a view has no "txtMonitor"
  Monitor monitor_;
  // Every message box of the window goes through the gate: one open at a time.
  MessageGate messages_;
  // The last request written, to tell a two-wire adapter's echo from the reply.
  ByteArray last_sent_;
  std::unique_ptr<cComm> oComm_;
  std::unique_ptr<cAutoComm> oAC_;
  // Connections to the view's buttons and timer; the view outlives them.
  std::vector<ScopedConnection> view_connections_;
};

}  // namespace tqm
