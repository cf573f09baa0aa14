#pragma once
// The client side of Telnet with the COM-PORT-OPTION (RFC 2217), on bytes only: what the
// tool sends goes into an outgoing queue (TakeOutgoing), what the server sends goes through
// Receive, which returns the line's data with every Telnet command taken out. The transport
// (a TCP socket in the Qt adapter) only moves bytes and keeps time.
//
// Order on the wire: our offers first (binary both ways, suppress-go-ahead, COM-PORT-OPTION);
// the line settings as soon as the server has agreed to the option; the line's data only
// once every line setting sent has been acknowledged, so that no byte reaches the module at
// the server's previous rate. Data written before that is held (bounded) and released by
// the acknowledgement. A modem-control request (DTR, RTS, flow control) is sent but never
// waited for: a server on a device without those lines does not acknowledge it, which
// means "no such lines", not a failure.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/texts.h"
#include "protocol/codec.h"
#include "serial/line_mode.h"

namespace tqm {

namespace telnet {
inline constexpr uint8_t kSe = 240;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kBinary = 0;
inline constexpr uint8_t kSuppressGoAhead = 3;
inline constexpr uint8_t kComPortOption = 44;
}  // namespace telnet

// COM-PORT-OPTION commands from client to server; the server answers each with the same
// command plus 100.
enum class ComCommand : uint8_t {
  SetBaudRate = 1,
  SetDataSize = 2,
  SetParity = 3,
  SetStopSize = 4,
  SetControl = 5,
};
inline constexpr uint8_t kServerCommandOffset = 100;

enum class ComParity : uint8_t { None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
enum class ComStopSize : uint8_t { One = 1, Two = 2, OneAndHalf = 3 };

// The COM-PORT-OPTION parity code of a line's parity.
ComParity ComParityOf(ParityKind parity);
enum class ComControl : uint8_t {
  NoFlowControl = 1,
  XonXoff = 2,
  Hardware = 3,
  DtrOn = 8,
  DtrOff = 9,
  RtsOn = 11,
  RtsOff = 12,
};

struct ComLine {
  uint32_t baud = 9600;
  uint8_t data_bits = 8;
  ComParity parity = ComParity::None;
  ComStopSize stop = ComStopSize::One;
};

class Rfc2217Client {
 public:
  using LogSink = std::function<void(std::string_view)>;

  // Data held while the line settings are not yet acknowledged, at most.
  static constexpr std::size_t kMaxHeldBytes = 64 * 1024;
  // A sub-negotiation longer than this is dropped (ours are at most 5 bytes long; a
  // server's signature text is cut off, which loses nothing we use).
  static constexpr std::size_t kMaxSubnegotiationBytes = 64;

  enum class OptionState { Offered, Accepted, Refused };

  // `log` hears about bytes dropped and messages we do not use; the refusal is worded in
  // the language of `texts`.
  explicit Rfc2217Client(LogSink log = {}, const ITranslator& texts = SourceTexts());

  // Queues our offers; call once, before anything else is sent.
  void Start();
  // Requests these line settings: each value that differs from the last one requested is
  // sent (at once, or when the server agrees to the option) and must be acknowledged
  // before data flows again.
  void SetLine(const ComLine& line);
  // Sends a modem-control or flow-control request; never waited for.
  void SetControl(ComControl control);
  // Queues data (0xFF doubled) or holds it until the line is settled; returns how many
  // bytes were taken (fewer when the hold is full).
  std::size_t Write(std::span<const uint8_t> data);
  // Takes the server's bytes; returns the line's data, 0xFF undoubled.
  ByteArray Receive(std::span<const uint8_t> bytes);
  // The bytes to put on the wire now; the queue is empty afterwards.
  ByteArray TakeOutgoing();

  OptionState ComPortOption() const { return option_; }
  // Every line setting requested has been acknowledged (and the option agreed).
  bool LineSettled() const;
  // Why the server's acknowledgement differs from what was asked ("波特率 19200（服务器设为
  // 9600）"); empty while none has. The line is not settled then.
  const std::string& Refusal() const { return refusal_; }
  // Whether the server ever acknowledged a modem-control request.
  bool ModemControlAcknowledged() const { return control_acked_; }
  std::size_t HeldBytes() const { return held_.size(); }

 private:
  // The four settings that are acknowledged, indexed by command - 1.
  struct Setting {
    uint32_t requested = 0;
    bool wanted = false;  // requested at least once
    bool dirty = false;   // requested but not sent yet
    int outstanding = 0;  // sent, acknowledgement not yet received
  };
  enum class ParseState { Data, Iac, Option, Sub, SubIac };
  struct OptionFlags {
    bool enabled = false;
    bool asked = false;  // we sent the request and await the answer
  };

  void SendCommand(uint8_t verb, uint8_t option);
  void SendSub(ComCommand command, std::span<const uint8_t> value);
  void SendDirtySettings();
  void ReleaseHeld();
  void OnNegotiation(uint8_t verb, uint8_t option);
  void OnComPortAnswer(bool accepted);
  void AppendSub(uint8_t b);
  void OnSubnegotiation();
  void OnAcknowledgement(uint8_t command, std::span<const uint8_t> value);
  void Log(const std::string& text) const;

  LogSink log_;
  ByteArray out_;
  ByteArray held_;
  ByteArray pending_controls_;  // modem-control requests made before the option was agreed
  std::array<Setting, 4> settings_{};
  OptionState option_ = OptionState::Offered;
  std::array<OptionFlags, 256> us_{};    // options we perform (WILL)
  std::array<OptionFlags, 256> them_{};  // options the server performs (DO)
  ParseState state_ = ParseState::Data;
  uint8_t verb_ = 0;
  ByteArray sub_;
  bool sub_overflow_ = false;
  std::string refusal_;
  const ITranslator& texts_;
  bool control_acked_ = false;
};

}  // namespace tqm
