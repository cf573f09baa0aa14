/*
 * Simulates several modules sharing one line. Receive gives each chunk the program writes to the
 * receivers of modules whose current settings match it. TakeHeard pulls whole request frames out
 * of those receivers in time order and groups the modules that heard the same frame at the same
 * moment. Answer lets each of those modules handle the frame and merges their replies with
 * Collide. Automatic sends follow a separate path through NextAutoSendAt and TakeAutoSends,
 * grouped by due moment. Each station's deafUntil, set by Restart, drops its heard frames and
 * automatic sends until then.
 */
#include "sim/bus.h"

#include <algorithm>
#include <map>

#include "sim/register_map.h"

namespace tqm::sim {
namespace {

// The function code of a write, whose reply echoes the request; a reply carrying it counts as a
// write carried out.
constexpr uint8_t kWriteFunction = 0x06;

uint64_t ToMs(Nanos t) {
  // Truncates: 2'999'999 ns gives 2 ms.
  return t / kNanosPerMs;
}

// Whether `request`, answered by `reply`, makes the module restart: a write carried out (the
// reply echoes it) to its line settings, their reset, or the restart command itself.
bool Restarts(std::span<const uint8_t> request, const ByteArray& reply) {
  // Byte 1 of the reply must be the write code itself, so an exception reply to a write does not
  // count.
  if (request.size() < 4 || reply.size() < 2 || reply[1] != kWriteFunction) return false;
  // The register address is sent high byte first: request bytes 0x00 and 0x10 at positions 2 and 3
  // give register 0x0010.
  const auto reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
  if (reg == kRegAddressBaud || reg == kRegParity || reg == kRegStopBits) return true;
  const RegisterRow* row = FindRegister(reg);
  return row && (row->source == Source::ResetComm || row->source == Source::Restart);
}

}  // namespace

ByteArray Collide(std::span<const ByteArray> frames) {
  if (frames.empty()) return {};
  const bool same = std::all_of(frames.begin(), frames.end(),
                                [&](const ByteArray& f) { return f == frames.front(); });
  if (same) return frames.front();
  ByteArray line;
  // Example: frames {0x0F, 0x33} and {0x3C, 0x11, 0x7E} give {0x0C, 0x11, 0x7E}, with the third
  // byte being the longer frame's tail unchanged.
  for (const ByteArray& frame : frames) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
      if (i < line.size()) {
        line[i] &= frame[i];
      } else {
        line.push_back(frame[i]);
      }
    }
  }
  if (line.size() >= 3 && CheckCRC(line, static_cast<int16_t>(line.size()))) line.back() ^= 0x01;
  return line;
}

Bus::Bus(const std::vector<ModuleConfig>& configs) {
  stations_.reserve(configs.size());
  for (const ModuleConfig& config : configs) {
    SimModule module(config);
    // The receiver starts at the module's power-up settings; later calls pass the module's current
    // settings.
    const LineSettings line = module.Line();
    stations_.push_back({std::move(module), ModuleReceiver(line)});
  }
}

std::vector<std::size_t> Bus::Receive(std::span<const uint8_t> chunk,
                                      const std::optional<ProgramFraming>& program, Nanos now,
                                      bool paced) {
  std::vector<std::size_t> garbled;
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    Station& station = stations_[i];
    // Read again for each chunk, since a write the module answered may have changed its settings.
    const LineSettings line = station.module.Line();
    if (SameFraming(line, program)) {
      station.receiver.Hear(chunk, line, now, paced);
    } else {
      station.receiver.Forget();
      garbled.push_back(i);
    }
  }
  return garbled;
}

std::optional<Nanos> Bus::NextHeardAt() const {
  // Frames already gathered for one moment come before anything still in a receiver.
  if (!heardNow_.empty()) return heardNow_.front().at;
  std::optional<Nanos> next;
  for (const Station& station : stations_) {
    if (const auto at = station.receiver.NextAt(); at && (!next || *at < *next)) next = at;
  }
  return next;
}

std::optional<HeardFrame> Bus::TakeHeard(Nanos now) {
  // Modules at the same settings hear each byte at the same moment: they take their bytes of
  // that moment together, so that a request they all complete then is one request to them.
  while (heardNow_.empty()) {
    const auto at = NextHeardAt();
    // If nothing is pending, or the earliest frame completes after `now`, it stays in its receiver
    // for a later call.
    if (!at || *at > now) return std::nullopt;
    for (std::size_t i = 0; i < stations_.size(); ++i) {
      Station& station = stations_[i];
      // Only receivers whose next frame completes exactly at the earliest moment take part in this
      // pass.
      if (station.receiver.NextAt() != at) continue;
      // A restarting module's frame is discarded, not kept for later; if every module at this
      // moment was deaf, heardNow_ stays empty and the loop goes on to the next moment.
      if (*at < station.deafUntil) {
        station.receiver.DropNext();
        continue;
      }
      for (ByteArray& frame : station.receiver.TakeNext(station.module.Line())) {
        // Identical frames merge into one entry that lists every station hearing them; different
        // frames of the same moment stay separate, in order of first appearance.
        const auto same = std::find_if(heardNow_.begin(), heardNow_.end(),
                                       [&](const HeardFrame& h) { return h.frame == frame; });
        if (same != heardNow_.end()) {
          same->stations.push_back(i);
        } else {
          heardNow_.push_back({*at, std::move(frame), {i}});
        }
      }
    }
  }
  HeardFrame heard = std::move(heardNow_.front());
  heardNow_.pop_front();
  return heard;
}

std::optional<BusReply> Bus::Answer(const HeardFrame& heard) {
  BusReply reply;
  std::vector<ByteArray> replies;
  for (const std::size_t i : heard.stations) {
    // A module that heard the frame but is restarting at its time does not handle it.
    if (Restarting(i, heard.at)) continue;
    const Outcome outcome = stations_[i].module.HandleRequest(heard.frame, ToMs(heard.at));
    if (!outcome.reply) continue;
    if (replies.empty()) {
      // The send settings and the write-echo flag come from the first module that answers, in bus
      // order.
      reply.sendAt = outcome.sendAt;
      reply.writeEcho = outcome.reply->size() > 1 && (*outcome.reply)[1] == kWriteFunction;
    }
    if (Restarts(heard.frame, *outcome.reply)) reply.restarting.push_back(i);
    replies.push_back(*outcome.reply);
    reply.answered.push_back(i);
  }
  if (replies.empty()) return std::nullopt;
  reply.frame = Collide(replies);
  return reply;
}

void Bus::Restart(std::size_t at, Nanos until) {
  Station& station = stations_.at(at);
  // max stops an earlier `until` from shortening a restart already set.
  station.deafUntil = std::max(station.deafUntil, until);
}

bool Bus::Restarting(std::size_t at, Nanos now) const {
  return now < stations_.at(at).deafUntil;
}

std::optional<Nanos> Bus::NextAutoSendAt() const {
  std::optional<Nanos> next;
  for (const Station& station : stations_) {
    if (const auto ms = station.module.NextAutoSendAt()) {
      const Nanos at = *ms * kNanosPerMs;
      if (!next || at < *next) next = at;
    }
  }
  return next;
}

std::vector<OwnFrame> Bus::TakeAutoSends(Nanos now) {
  // Due moment -> the frames of the modules due then, in bus order.
  std::map<Nanos, std::vector<std::pair<std::size_t, ByteArray>>> due;
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    SimModule& module = stations_[i].module;
    for (;;) {
      const auto dueMs = module.NextAutoSendAt();
      auto frame = module.TakeAutoSend(ToMs(now));
      if (!dueMs || !frame) break;
      // A restarting module's frame is still taken, so it is lost rather than sent once the
      // restart ends.
      if (!Restarting(i, now)) due[*dueMs * kNanosPerMs].emplace_back(i, std::move(*frame));
    }
  }
  std::vector<OwnFrame> frames;
  // Map order yields the groups in ascending due time.
  for (auto& [at, senders] : due) {
    // A group's send settings are those of its lowest-numbered station.
    OwnFrame own{{}, stations_[senders.front().first].module.Line(), {}};
    std::vector<ByteArray> sent;
    for (auto& [i, frame] : senders) {
      own.from.push_back(i);
      sent.push_back(std::move(frame));
    }
    own.frame = Collide(sent);
    frames.push_back(std::move(own));
  }
  return frames;
}

}  // namespace tqm::sim
