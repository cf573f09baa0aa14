// The RFC 2217 client's receive stream: any bytes from the server, cut anywhere, with our
// own requests and data in between. The client hands on exactly the line's data (what a
// plain reading of the Telnet layer leaves), the same whichever way the stream is cut; what
// it sends back per chunk is bounded by what came in, a negotiation repeated is not answered
// again (bar a refusal), and the data it sends, read the same plain way, is what was
// written, in order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "serial/rfc2217_client.h"

namespace {

using tqm::ByteArray;
using namespace tqm::telnet;

// The line's data in a whole Telnet stream, read with look-ahead over the buffer (not byte
// by byte, as the client reads): IAC IAC is one 0xFF; IAC with WILL, WONT, DO or DONT takes
// the option byte after it; IAC SB runs to IAC SE, with IAC IAC inside it a byte of the
// sub-negotiation and IAC with anything else ending it early (that IAC starts the next
// command); IAC with any other byte is a command of two bytes. A command cut off by the
// end of the stream gives nothing.
ByteArray TelnetData(std::span<const uint8_t> s) {
  ByteArray data;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] != kIac) {
      data.push_back(s[i++]);
      continue;
    }
    if (i + 1 >= n) break;
    const uint8_t command = s[i + 1];
    if (command == kIac) {
      data.push_back(kIac);
      i += 2;
    } else if (command >= kWill && command <= kDont) {
      i += 3;
    } else if (command == kSb) {
      std::size_t j = i + 2;
      i = n;  // an unfinished sub-negotiation swallows the rest
      for (; j < n; ++j) {
        if (s[j] != kIac) continue;
        if (j + 1 >= n) break;
        if (s[j + 1] == kIac) {
          ++j;  // a doubled 0xFF inside the sub-negotiation
        } else if (s[j + 1] == kSe) {
          i = j + 2;
          break;
        } else {
          i = j;
          break;
        }
      }
    } else {
      i += 2;
    }
  }
  return data;
}

// Bytes the owner writes: a running pattern that holds 0xFF now and then.
ByteArray Pattern(std::size_t n, uint32_t& counter) {
  ByteArray bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(counter++ * 151u + 7u);
  return bytes;
}

constexpr tqm::ComControl kControls[] = {
    tqm::ComControl::NoFlowControl, tqm::ComControl::XonXoff, tqm::ComControl::Hardware,
    tqm::ComControl::DtrOn,         tqm::ComControl::DtrOff,  tqm::ComControl::RtsOn,
    tqm::ComControl::RtsOff};
constexpr uint32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 0xFFFF, 0xFF00FF};

tqm::ComLine LineOf(uint8_t choice) {
  tqm::ComLine line;
  line.baud = kBauds[choice % std::size(kBauds)];
  line.data_bits = (choice & 8) ? 7 : 8;
  line.parity = (choice & 16) ? tqm::ComParity::Even : tqm::ComParity::None;
  line.stop = (choice & 32) ? tqm::ComStopSize::Two : tqm::ComStopSize::One;
  return line;
}

// Beyond three bytes of answer per three-byte command: one burst of our settings (four
// sub-negotiations, at most 38 bytes with 0xFF doubled) and the answer to a command begun in
// the chunk before; a modem-control request held back costs at most 8 bytes more.
constexpr std::size_t kOneTimeBytes = 64;
constexpr std::size_t kControlBytes = 8;
constexpr std::size_t kMaxLogText = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  // The script (how the stream is cut and what the owner does in between) comes first,
  // the server's stream after it.
  const auto script = in.Bytes(in.Byte());
  const auto stream = in.Rest();

  bool log_bounded = true;
  const auto log = [&](std::string_view text) {
    log_bounded = log_bounded && !text.empty() && text.size() <= kMaxLogText;
  };

  // The whole stream in one piece.
  Rfc2217Client whole(log);
  if (setup & 1) whole.Start();
  if (setup & 2) whole.SetLine(LineOf(setup >> 2));
  const ByteArray expected = TelnetData(stream);
  fuzz::Require(whole.Receive(stream) == expected,
                "the data handed on is the stream's data, commands taken out");

  // The same stream in pieces, the owner acting between them.
  Rfc2217Client cut(log);
  if (setup & 1) cut.Start();
  if (setup & 2) cut.SetLine(LineOf(setup >> 2));
  ByteArray sent = cut.TakeOutgoing();
  ByteArray received;
  ByteArray written;  // what Write took, in order
  uint32_t counter = 0;
  std::size_t controls = 0;
  std::size_t at = 0;
  const auto receive = [&](std::size_t n) {
    const auto chunk = stream.subspan(at, std::min(n, stream.size() - at));
    at += chunk.size();
    const std::size_t held_before = cut.HeldBytes();
    const ByteArray before = cut.TakeOutgoing();
    sent.insert(sent.end(), before.begin(), before.end());
    const ByteArray got = cut.Receive(chunk);
    received.insert(received.end(), got.begin(), got.end());
    const ByteArray answer = cut.TakeOutgoing();
    fuzz::Require(answer.size() <= chunk.size() + kOneTimeBytes + 2 * held_before +
                                       kControlBytes * controls,
                  "what one chunk makes the client send is bounded by the chunk");
    sent.insert(sent.end(), answer.begin(), answer.end());
  };
  for (uint8_t op : script) {
    switch (op % 4) {
      case 0:
      case 1:  // the next piece of the stream, 0..127 bytes
        receive(op >> 1);
        break;
      case 2: {  // the owner writes up to 63 bytes
        const ByteArray bytes = Pattern(op >> 2, counter);
        const std::size_t taken = cut.Write(bytes);
        fuzz::Require(taken <= bytes.size(), "Write takes no more than it is given");
        written.insert(written.end(), bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        break;
      }
      case 3:  // a line setting or a modem-control request
        if (op & 4) {
          cut.SetLine(LineOf(op >> 3));
        } else {
          cut.SetControl(kControls[(op >> 3) % std::size(kControls)]);
          ++controls;
        }
        break;
    }
    fuzz::Require(cut.HeldBytes() <= Rfc2217Client::kMaxHeldBytes, "the hold stays in its bound");
    fuzz::Require(!cut.LineSettled() || cut.HeldBytes() == 0,
                  "nothing is held once the line is settled");
  }
  receive(stream.size());
  fuzz::Require(received == expected, "the data is the same however the stream is cut");
  fuzz::Require(!cut.LineSettled() || cut.HeldBytes() == 0,
                "nothing is held once the line is settled");
  fuzz::Require(log_bounded, "every log line has text and a bounded length");

  // Our own stream, read the plain way, carries exactly the data released so far.
  const ByteArray rest = cut.TakeOutgoing();
  sent.insert(sent.end(), rest.begin(), rest.end());
  const std::size_t released = written.size() - cut.HeldBytes();
  fuzz::Require(cut.HeldBytes() <= written.size(), "only written data is held");
  fuzz::Require(TelnetData(sent) == ByteArray(written.begin(), written.begin() +
                                                                   static_cast<std::ptrdiff_t>(
                                                                       released)),
                "the data sent is what was written, in order, each byte once");

  // Two peers never echo each other's answers forever: a negotiation repeated is answered
  // at most with a refusal of a request, and a refusal is never answered twice. Two IAC SE
  // first bring the reading back to data from wherever the stream left it.
  const uint8_t options[] = {kBinary, kSuppressGoAhead, kComPortOption, 1,
                             stream.empty() ? uint8_t{0} : stream.back()};
  for (uint8_t verb : {kWill, kWont, kDo, kDont}) {
    for (uint8_t option : options) {
      const uint8_t resync[] = {kIac, kSe, kIac, kSe};
      const uint8_t negotiation[] = {kIac, verb, option};
      (void)cut.Receive(resync);
      (void)cut.Receive(negotiation);
      (void)cut.TakeOutgoing();
      (void)cut.Receive(negotiation);
      const ByteArray again = cut.TakeOutgoing();
      const uint8_t refusal = verb == kWill ? kDont : kWont;
      const bool request = verb == kWill || verb == kDo;
      fuzz::Require(again.empty() || (request && again == ByteArray{kIac, refusal, option}),
                    "a repeated negotiation is answered at most with a refusal");
    }
  }
  return 0;
}
