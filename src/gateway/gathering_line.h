#pragma once
// A line that hands over a reply in one piece rather than byte by byte. A serial device
// delivers a reply as its characters arrive, and a reader that takes each one is woken
// once per character: a dozen wakes per read, which on a plant's worth of lines costs more
// CPU than everything else the gateway does. The request says how long its reply is (a read
// of one register 7 bytes, a write's echo 8); once the first byte is in, the line's rate
// says when the last is due, and this line sleeps until then and reads them together. Nothing on the wire changes, and a
// reply is taken no later than its last byte plus a wake.

#include <memory>
#include <vector>

#include "master/line.h"

namespace tqm::gateway {

class GatheringLine : public master::ILine {
 public:
  GatheringLine(std::unique_ptr<master::ILine> inner, const master::LinkSettings& link);

  std::optional<master::LineError> Configure(const master::LinkSettings& settings) override;
  std::optional<master::LineError> Write(std::span<const uint8_t> bytes) override;
  master::ReadResult Read(std::span<uint8_t> buffer, master::Micros deadline) override;
  void DiscardInput() override { inner_->DiscardInput(); }
  bool IsNetwork() const override { return inner_->IsNetwork(); }
  master::IClock& Clock() override { return inner_->Clock(); }

 private:
  std::unique_ptr<master::ILine> inner_;
  master::LinkSettings link_;
  std::size_t expected_ = 0;  // bytes of the reply to the last request; 0: not known
  bool first_read_ = false;   // the next read is the first after a request
};

}  // namespace tqm::gateway
