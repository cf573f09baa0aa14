#pragma once
// frmMain: the behaviour of the tool's main window in plain C++. It finds its controls by
// name through IMainView, owns the port object and the detection object, sends the
// requests of the 43 command buttons from the command table, decodes replies by request
// kind into the controls, keeps the monitor log and runs the port search.
//
// The view must outlive this object. Everything runs on the user-interface thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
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
  // Each port entry's tooltip: its device and /dev/serial/by-id name, in the user's language.
  void RefreshPortToolTips();

  // Monitor.
  void AddMonitorLine(std::string_view text);
  void Command23_Click();
  // Local times in front of the monitor's lines from now on (nullptr: none, the default).
  void SetMonitorClock(IWallClock* clock) { monitor_.SetClock(clock); }
  bool MonitorStamped() const { return monitor_.Stamped(); }

  // The one click path of every parameter command button.
  void CommandButton_Click(const CommandRow& row);

  // For a run of scheduled reads (the trend window), which shares this exchange with the
  // user's clicks. Requests are numbered as they go out; a reply carries the number of the
  // last request sent when its bytes were taken, so a late reply is never taken for the
  // answer to a newer request.
  Event<const ByteArray&, uint64_t> RequestSent;  // every frame written to the port
  Event<const ByteArray&, uint64_t> ReplyTaken;   // every ProcessReply's bytes, after decoding
  Event<> PortClosed;  // the open port was closed: close button, lost device, unload
  // A read the run schedules: built from the window's controls as the button builds it and
  // sent the same way; a refusal comes back instead of a message box, and an exception
  // reply to it is logged and left to the caller to report (a box a second would pile up).
  std::optional<Refusal> SendScheduledRead(const CommandRow& row);
  // While `busy()` holds, a command the user clicks waits (in order) instead of going out
  // beside the request on the line; SendHeldCommand sends the first one waiting.
  void SetLineBusyCheck(std::function<bool()> busy);
  bool SendHeldCommand();
  void DropHeldCommands() { held_.clear(); }
  bool HasHeldCommand() const { return !held_.empty(); }
  uint64_t RequestsSent() const { return requests_sent_; }

  // Lending the open port to the bus window's work (scan, profiles, calibration), which runs
  // the master library's exchange on it from a thread of its own (ui/bus_session.h). While
  // the port is lent the port object's poll rests, so the borrower alone reads the port; the
  // window's own clicks are refused with a message and a scheduled read waits.
  // LendPort gives the reason when the port cannot be lent now: it is not open, a search
  // runs, a request of the window's still waits for its answer, or it is lent already.
  std::optional<std::string> LendPort();
  // Back to the window, its poll running again (when the port is still open).
  void ReturnPort();
  bool PortLent() const { return lent_; }
  // Puts `station` into the station address box, where every button takes it from.
  void ChooseStation(int32_t station);
  // The station in that box, when it holds a whole number 0..247 (0 reaches the one module
  // on the line, which answers under its own address).
  std::optional<uint8_t> ChosenStation() const;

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
  // The window's message boxes, the view's own included: one open at a time.
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title = {});
  const cComm* oComm() const { return oComm_.get(); }
  cAutoComm* oAC() { return oAC_.get(); }

  // `source` (a Chinese text of `context`) in the user's language.
  std::string Tr(std::string_view context, std::string_view source) const;
  const ITranslator& Texts() const { return view_.Texts(); }
  char DecimalSeparator() const { return view_.DecimalSeparator(); }

 private:
  ITextBox* Box(std::string_view name) { return view_.TextBox(name); }
  IListBox* List(std::string_view name) { return view_.List(name); }
  void SetEnabled(std::string_view control, bool on);
  void ConnectButtons();
  void NewDetector();
  void RestorePortChoice();
  void RestoreBaudrateChoice();
  void TellWhyOpenFailed(int32_t port, int32_t result);
  std::vector<RefusedPort> RefusedPorts() const;
  void TellRefusedPorts(const std::vector<RefusedPort>& refused);
  void ApplyReply(const ByteArray& rx, bool quiet_exception);
  BuildResult BuildCommand(const CommandRow& row);
  void DispatchCommand(const CommandRow& row, const Request& request);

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
  std::function<bool()> line_busy_;
  struct HeldCommand {
    const CommandRow* row;
    Request request;
  };
  std::deque<HeldCommand> held_;
  uint64_t requests_sent_ = 0;
  // The window's last request, until its reply is taken: lending waits for its answer.
  std::optional<uint32_t> awaiting_since_;
  bool lent_ = false;
  uint64_t quiet_request_ = 0;  // the scheduled read whose exception reply shows no box
  // Connections to the view's buttons and timer; the view outlives them.
  std::vector<ScopedConnection> view_connections_;
};

}  // namespace tqm
