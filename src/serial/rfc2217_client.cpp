/*
 * Implements Rfc2217Client as a state machine over bytes only. Start, SetLine, SetControl and
 * Write put Telnet commands, COM-PORT-OPTION sub-negotiations and escaped data into out_, which
 * TakeOutgoing hands to the transport. Receive parses the server's bytes through ParseState, keeps
 * the line's data, and passes negotiations to OnNegotiation and sub-negotiations to
 * OnSubnegotiation and OnAcknowledgement. The server agreeing to COM-PORT-OPTION (OnComPortAnswer)
 * sends the waiting settings and controls. Each acknowledgement lowers its setting's outstanding
 * count and calls ReleaseHeld, so data parked in held_ goes out only once LineSettled holds.
 */
#include "serial/rfc2217_client.h"

#include <algorithm>

namespace tqm {
namespace {

using namespace telnet;

// Receive skips these two without logging; any other unknown command after IAC is logged.
constexpr uint8_t kNop = 241;
constexpr uint8_t kGoAhead = 249;
// Server notifications we do not use: signature, line state, modem state, flow
// suspend/resume, and the acknowledgements of masks and purges we never send.
constexpr uint8_t kIgnoredServerCommands[] = {0, 6, 7, 8, 9, 10, 11, 12};

// Options we agree to perform when the server sends DO; a DO for any other option is answered
// WONT.
bool WeMayPerform(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}
// Options we let the server perform. COM-PORT-OPTION is not among them, so a server's WILL for it
// is answered DONT.
bool ServerMayPerform(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

// Row i belongs to settings_[i]. SetLine fills its values in this order (baud, data bits, parity,
// stop), and OnAcknowledgement finds the setting by the row's position, so reordering the rows
// mismatches both.
struct SettingRow {
  ComCommand command;
  const char* name;  // for the user, in the refusal text
};
// Names are texts of the context "SerialPort" (platform/texts.h).
constexpr SettingRow kSettingRows[] = {{ComCommand::SetBaudRate, TQM_TEXT("SerialPort", "波特率")},
                                       {ComCommand::SetDataSize, TQM_TEXT("SerialPort", "数据位")},
                                       {ComCommand::SetParity, TQM_TEXT("SerialPort", "校验位")},
                                       {ComCommand::SetStopSize, TQM_TEXT("SerialPort", "停止位")}};

// Example: data {0x41, 0xFF} goes out as {0x41, 0xFF, 0xFF}, so the receiver does not read 0xFF as
// IAC.
void AppendEscaped(ByteArray& out, std::span<const uint8_t> data) {
  for (uint8_t b : data) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);  // Telnet doubles 0xFF in data
  }
}

std::string Hex(std::span<const uint8_t> bytes) {
  return GetHEXString(bytes);
}

}  // namespace

Rfc2217Client::Rfc2217Client(LogSink log, const ITranslator& texts)
    : log_(std::move(log)), texts_(texts) {}

void Rfc2217Client::Log(const std::string& text) const {
  if (log_) log_(text);
}

// Each option is marked asked before its request is queued. The server's answer then changes the
// option's state in OnNegotiation without being answered again.
void Rfc2217Client::Start() {
  for (uint8_t option : {kBinary, kSuppressGoAhead, kComPortOption}) {
    us_[option].asked = true;
    SendCommand(kWill, option);
  }
  for (uint8_t option : {kBinary, kSuppressGoAhead}) {
    them_[option].asked = true;
    SendCommand(kDo, option);
  }
}

void Rfc2217Client::SendCommand(uint8_t verb, uint8_t option) {
  out_.insert(out_.end(), {kIac, verb, option});
}

// Only the value is escaped. A baud rate holding a 0xFF byte therefore cannot end the frame early.
void Rfc2217Client::SendSub(ComCommand command, std::span<const uint8_t> value) {
  out_.insert(out_.end(), {kIac, kSb, kComPortOption, static_cast<uint8_t>(command)});
  AppendEscaped(out_, value);
  out_.insert(out_.end(), {kIac, kSe});
}

// The first call marks all four settings dirty, since none is wanted yet. Later calls mark only
// what changed: 9600 then 19200 marks just the baud rate. Repeating the same line sends nothing
// and leaves a settled line settled. Before the option is accepted, dirty settings wait for
// OnComPortAnswer.
void Rfc2217Client::SetLine(const ComLine& line) {
  const uint32_t values[] = {line.baud, line.data_bits, static_cast<uint32_t>(line.parity),
                             static_cast<uint32_t>(line.stop)};
  for (std::size_t i = 0; i < settings_.size(); ++i) {
    Setting& s = settings_[i];
    if (s.wanted && s.requested == values[i]) continue;
    s.requested = values[i];
    s.wanted = true;
    s.dirty = true;
  }
  if (option_ == OptionState::Accepted) SendDirtySettings();
}

void Rfc2217Client::SendDirtySettings() {
  for (std::size_t i = 0; i < settings_.size(); ++i) {
    Setting& s = settings_[i];
    if (!s.dirty) continue;
    const uint32_t v = s.requested;
    // The baud rate goes out as four bytes, most significant first: 19200 = 0x4B00 gives {0x00,
    // 0x00, 0x4B, 0x00}. Every other setting is one byte.
    if (kSettingRows[i].command == ComCommand::SetBaudRate) {
      const uint8_t be[] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
      SendSub(kSettingRows[i].command, be);
    } else {
      const uint8_t one[] = {static_cast<uint8_t>(v)};
      SendSub(kSettingRows[i].command, one);
    }
    s.dirty = false;
    // Sends are counted, not flagged. Two changes before the first acknowledgement leave 2
    // outstanding, and only the last answer is compared with the request.
    ++s.outstanding;
  }
}

// While the option is only offered, requests wait in pending_controls_ and are sent in order on
// acceptance. They never count as outstanding, so they never hold data back.
void Rfc2217Client::SetControl(ComControl control) {
  if (option_ == OptionState::Refused) return;  // the server has no port to control
  const uint8_t value[] = {static_cast<uint8_t>(control)};
  if (option_ == OptionState::Accepted) {
    SendSub(ComCommand::SetControl, value);
  } else {
    pending_controls_.push_back(value[0]);
  }
}

bool Rfc2217Client::LineSettled() const {
  // An unsettled line includes one whose acknowledgement differed from the request: once refusal_
  // is set, held data is not released.
  if (option_ != OptionState::Accepted || !refusal_.empty()) return false;
  return std::all_of(settings_.begin(), settings_.end(),
                     [](const Setting& s) { return !s.dirty && s.outstanding == 0; });
}

std::size_t Rfc2217Client::Write(std::span<const uint8_t> data) {
  // The direct path also needs an empty hold, so new data never overtakes bytes still held.
  if (LineSettled() && held_.empty()) {
    AppendEscaped(out_, data);
    return data.size();
  }
  // The min keeps the subtraction from wrapping. Example: with 65530 bytes held and 10 written,
  // room is 6; 6 are held, 4 are refused and 6 is returned.
  const std::size_t room = kMaxHeldBytes - std::min(held_.size(), kMaxHeldBytes);
  const std::size_t n = std::min(room, data.size());
  held_.insert(held_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  if (n < data.size()) {
    Log("line not settled and the hold is full: " + std::to_string(data.size() - n) +
        " bytes refused");
  }
  return n;
}

void Rfc2217Client::ReleaseHeld() {
  // Called on acceptance and after every acknowledgement; does nothing until the line is settled.
  if (held_.empty() || !LineSettled()) return;
  AppendEscaped(out_, held_);
  held_.clear();
}

ByteArray Rfc2217Client::TakeOutgoing() {
  ByteArray out;
  // Swapping leaves out_ empty and hands over the whole queue in one step.
  out.swap(out_);
  return out;
}

void Rfc2217Client::OnNegotiation(uint8_t verb, uint8_t option) {
  // WILL/WONT speak of what the server performs, DO/DONT of what we perform.
  const bool about_server = verb == kWill || verb == kWont;
  const bool wants = verb == kWill || verb == kDo;
  const bool allowed = about_server ? ServerMayPerform(option) : WeMayPerform(option);
  // The flags for the server's side or ours, chosen by the verb.
  OptionFlags& f = about_server ? them_[option] : us_[option];
  const uint8_t yes = about_server ? kDo : kWill;
  const uint8_t no = about_server ? kDont : kWont;
  // A state changes only on a real change, and a change we asked for is not answered
  // again, so two peers never echo each other's answers forever.
  if (wants && !allowed) {
    // The option's state stays as it is, and the refusal is sent even when we had asked.
    SendCommand(no, option);
  } else if (wants != f.enabled) {
    // Example: after Start, the server's DO BINARY turns our flag on without a reply, because we
    // asked. An unasked WILL BINARY gets DO. An unasked WONT for an enabled option is echoed DONT
    // and disables it.
    if (!f.asked) SendCommand(wants ? yes : no, option);
    f.enabled = wants;
  }
  // Cleared on every answer, so a later request from the server about this option is answered.
  f.asked = false;
  // Every DO or DONT for the option reaches here, repeats included; OnComPortAnswer ignores a
  // repeated acceptance and logs a refusal only once.
  if (!about_server && option == kComPortOption) OnComPortAnswer(wants);
}

void Rfc2217Client::OnComPortAnswer(bool accepted) {
  if (!accepted) {
    if (option_ != OptionState::Refused) Log("the server refuses the COM-PORT-OPTION");
    option_ = OptionState::Refused;
    return;
  }
  // Work on acceptance happens only on the first one. Its order is: settings, then controls, then
  // held data. The release usually waits for the acknowledgements just caused. If SetLine was
  // never called, nothing is outstanding and held data goes out at once.
  if (option_ == OptionState::Accepted) return;
  option_ = OptionState::Accepted;
  SendDirtySettings();
  for (uint8_t control : pending_controls_) {
    const uint8_t value[] = {control};
    SendSub(ComCommand::SetControl, value);
  }
  pending_controls_.clear();
  ReleaseHeld();
}

void Rfc2217Client::OnSubnegotiation() {
  if (sub_overflow_) {
    Log("sub-negotiation longer than " + std::to_string(kMaxSubnegotiationBytes) +
        " bytes dropped");
    return;
  }
  // sub_ holds the unescaped bytes between IAC SB and IAC SE: the option first, then the command,
  // then its value.
  if (sub_.size() < 2 || sub_[0] != kComPortOption) {
    Log("sub-negotiation ignored: " + Hex(sub_));
    return;
  }
  const uint8_t command = sub_[1];
  const std::span<const uint8_t> value(sub_.data() + 2, sub_.size() - 2);
  // Server answers are the command plus 100. Example: 101 becomes OnAcknowledgement(1), the baud
  // rate.
  if (command < kServerCommandOffset) {
    Log("client command from the server ignored: " + Hex(sub_));
    return;
  }
  OnAcknowledgement(static_cast<uint8_t>(command - kServerCommandOffset), value);
}

void Rfc2217Client::OnAcknowledgement(uint8_t command, std::span<const uint8_t> value) {
  if (command == static_cast<uint8_t>(ComCommand::SetControl)) {
    // A control acknowledgement only sets the flag; controls are never counted as outstanding.
    control_acked_ = true;
    return;
  }
  const auto row =
      std::find_if(std::begin(kSettingRows), std::end(kSettingRows),
                   [&](const SettingRow& r) { return static_cast<uint8_t>(r.command) == command; });
  // Commands in kIgnoredServerCommands are dropped silently; any other unknown one is logged.
  if (row == std::end(kSettingRows)) {
    if (std::find(std::begin(kIgnoredServerCommands), std::end(kIgnoredServerCommands), command) ==
        std::end(kIgnoredServerCommands)) {
      Log("unknown COM-PORT-OPTION command " + std::to_string(command + kServerCommandOffset) +
          " ignored");
    }
    return;
  }
  Setting& s = settings_[static_cast<std::size_t>(row - std::begin(kSettingRows))];
  const bool baud = row->command == ComCommand::SetBaudRate;
  // A malformed answer is dropped without lowering outstanding, so the line stays unsettled until
  // a well-formed one arrives.
  if (value.size() != (baud ? 4u : 1u)) {
    Log(std::string("malformed acknowledgement of ") + row->name + ": " + Hex(value));
    return;
  }
  const uint32_t got = baud ? (uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 |
                               uint32_t{value[2]} << 8 | value[3])
                            : value[0];
  // An answer with nothing outstanding is ignored and changes nothing.
  if (s.outstanding == 0) {
    Log(std::string("unrequested acknowledgement of ") + row->name + " ignored");
    return;
  }
  --s.outstanding;
  // Only the answer to the last request tells what the line is set to now.
  if (s.outstanding == 0 && !s.dirty && got != s.requested && refusal_.empty()) {
    // Only the first mismatch is kept. Example: requested 19200, acknowledged 9600 gives the
    // setting's name with 19200 and 9600.
    refusal_ = WithArgs(texts_.translate("SerialPort", "%1 %2（服务器设为 %3）"),
                        {texts_.translate("SerialPort", row->name), std::to_string(s.requested),
                         std::to_string(got)});
  }
  // This acknowledgement may be the last one outstanding, so held data is tried.
  ReleaseHeld();
}

ByteArray Rfc2217Client::Receive(std::span<const uint8_t> bytes) {
  ByteArray data;
  data.reserve(bytes.size());
  // state_ lives across calls, so a command split between two reads is finished by the next call.
  // The output never exceeds the input, hence the reserve.
  for (uint8_t b : bytes) {
    switch (state_) {
      case ParseState::Data:
        if (b == kIac) {
          state_ = ParseState::Iac;
        } else {
          data.push_back(b);
        }
        break;
      // After IAC inside a sub-negotiation: IAC IAC is a literal 0xFF in the value, and IAC SE
      // ends the frame. Anything else drops the frame and is handled as a command.
      case ParseState::SubIac:
        if (b == kIac) {
          state_ = ParseState::Sub;
          AppendSub(b);
          break;
        }
        if (b == kSe) {
          state_ = ParseState::Data;
          OnSubnegotiation();
          break;
        }
        Log("sub-negotiation cut short by a command: " + Hex(sub_));
        [[fallthrough]];  // the byte is the command after IAC
      case ParseState::Iac:
        state_ = ParseState::Data;
        // IAC IAC in data is one 0xFF byte of the line.
        if (b == kIac) {
          data.push_back(b);
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = ParseState::Option;
        } else if (b == kSb) {
          // A new frame resets the buffer and the overflow flag, so an earlier oversized frame
          // does not taint it.
          sub_.clear();
          sub_overflow_ = false;
          state_ = ParseState::Sub;
        } else if (b != kNop && b != kGoAhead) {
          Log("Telnet command " + std::to_string(b) + " ignored");
        }
        break;
      case ParseState::Option:
        state_ = ParseState::Data;
        OnNegotiation(verb_, b);
        break;
      case ParseState::Sub:
        if (b == kIac) {
          state_ = ParseState::SubIac;
        } else {
          AppendSub(b);
        }
        break;
    }
  }
  return data;
}

// Bytes past the limit are dropped, but parsing goes on to IAC SE so the stream stays in step. The
// flag then makes OnSubnegotiation drop the whole frame.
void Rfc2217Client::AppendSub(uint8_t b) {
  if (sub_.size() < kMaxSubnegotiationBytes) {
    sub_.push_back(b);
  } else {
    sub_overflow_ = true;
  }
}

ComParity ComParityOf(ParityKind parity) {
  switch (parity) {
    case ParityKind::Odd:
      return ComParity::Odd;
    case ParityKind::Even:
      return ComParity::Even;
    case ParityKind::Mark:
      return ComParity::Mark;
    case ParityKind::Space:
      return ComParity::Space;
    // ParityKind::None, and any value not listed, gives ComParity::None.
    case ParityKind::None:
      break;
  }
  return ComParity::None;
}

}  // namespace tqm
