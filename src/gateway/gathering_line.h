#pragma once
// A line that takes a reply in as few wakes as the wire allows. A serial device delivers a
// reply as its characters arrive, and a reader that waits for each one is woken once per
// character; on a plant's worth of lines those wakes cost more CPU than everything else the
// gateway does. The request says how long its reply is (a read of one register 7 bytes, a
// write's echo 8), so this line looks first when the reply could be whole at the earliest
// (the request's time on the wire and the reply's, with no turnaround at all), and takes
// whatever has come by then without waiting. Once part of the reply is in, the rest is off
// the wire within its own line time (a module sends a frame without pauses), so the line
// sleeps until then and the line's idle gap beyond it, and takes the rest: the next request
// can go out the moment the reply is handed over, and LastArrival says when the reply
// ended, at the latest. Only when nothing of the reply has come at the first look does it
// wait for the first byte. Nothing on the wire changes.

#include <memory>
#include <optional>
#include <vector>

#include "master/line.h"
#include "protocol/codec.h"

namespace tqm::gateway {

class GatheringLine : public master::ILine {
 public:
  // `gap_ms`: the idle gap the line's exchange keeps before a request (at least the
  // inter-frame silence).
  GatheringLine(std::unique_ptr<master::ILine> inner, const master::LinkSettings& link,
                int gap_ms = 0);

  std::optional<master::LineError> Configure(const master::LinkSettings& settings) override;
  std::optional<master::LineError> Write(std::span<const uint8_t> bytes) override;
  master::ReadResult Read(std::span<uint8_t> buffer, master::Micros deadline) override;
  void DiscardInput() override { inner_->DiscardInput(); }
  bool IsNetwork() const override { return inner_->IsNetwork(); }
  std::string GatewayName() const override { return inner_->GatewayName(); }
  master::Micros LastArrival() override;
  master::IClock& Clock() override { return inner_->Clock(); }

 private:
  master::ReadResult Gather(std::span<uint8_t> buffer, master::Micros deadline,
                            std::size_t expected);

  std::unique_ptr<master::ILine> inner_;
  master::LinkSettings link_;
  int gap_ms_;
  ByteArray request_;
  master::Micros sent_ = 0;
  bool first_read_ = false;  // the next read is the first after a request
  // When the reply handed over by the last read was off the wire, at the latest, where
  // that is known to be before the read.
  std::optional<master::Micros> ended_;
};

}  // namespace tqm::gateway
