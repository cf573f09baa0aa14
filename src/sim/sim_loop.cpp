#include "sim/sim_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace tqm::sim {
namespace {

// A pseudo-terminal delivers a program's write at once, so the RTU gap of 3.5 characters is
// kept with a floor that scheduling jitter does not reach.
constexpr uint32_t kGapFloorMs = 5;
// Bytes the program has left unread this long after our last write were sent while nobody
// listened (port closed): a real line would have lost them, so they go.
constexpr uint64_t kUnreadExpiryMs = 1000;

}  // namespace

SimLoop::SimLoop(PtyLine& line, SimModule& module, const Faults& faults, bool verbose)
    : line_(line),
      module_(module),
      faults_(faults),
      verbose_(verbose),
      framer_(FrameGapMs(module.Line().baud, kGapFloorMs)),
      start_(std::chrono::steady_clock::now()) {}

uint64_t SimLoop::Now() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start_)
                                   .count());
}

void SimLoop::Log(uint64_t now, const std::string& text) const {
  if (verbose_)
    std::fprintf(stderr, "[%8llu ms] %s\n", static_cast<unsigned long long>(now), text.c_str());
}

int SimLoop::PollTimeout(uint64_t now) const {
  std::optional<uint64_t> next = module_.NextAutoSendAt();
  if (!outgoing_.empty())
    next = next ? std::min(*next, outgoing_.front().dueMs) : outgoing_.front().dueMs;
  if (!next) return -1;
  if (*next <= now) return 0;
  return static_cast<int>(std::min<uint64_t>(*next - now, std::numeric_limits<int>::max()));
}

int SimLoop::Run(int stopFd) {
  for (;;) {
    const uint64_t before = Now();
    pollfd fds[2] = {{line_.MasterFd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(fds, 2, PollTimeout(before));
    if (ready < 0 && errno != EINTR) {
      std::perror("tqm26-sim: poll");
      return 1;
    }
    const uint64_t now = Now();
    if (ready > 0 && fds[1].revents != 0) {
      Log(now, "stopping");
      return 0;
    }
    if (ready > 0 && fds[0].revents != 0 && !Receive(now)) return 1;
    while (auto frame = module_.TakeAutoSend(now)) {
      Log(now, "automatic send");
      Queue(*frame, module_.Line(), now);
    }
    SendDue(now);
  }
}

bool SimLoop::Receive(uint64_t now) {
  uint8_t buffer[512];
  const long n = line_.Read(buffer);
  if (n < 0) {
    // With our own slave descriptor open the master never hangs up; if it does, stop rather
    // than spin on a descriptor that is always ready.
    std::perror("tqm26-sim: reading the line");
    return false;
  }
  if (n == 0) return true;
  const std::span<const uint8_t> chunk(buffer, static_cast<std::size_t>(n));
  const LineSettings moduleLine = module_.Line();
  const auto program = line_.ProgramTermios();
  const auto programLine = program ? FromTermios(*program) : std::nullopt;
  if (!SameFraming(moduleLine, programLine)) {
    Log(now, "heard garbage: " + GetHEXString(chunk) + " (sent at " + Describe(programLine) +
                 ", module at " + Describe(moduleLine) + ")");
    framer_.Reset();
    return true;
  }
  framer_.SetGap(FrameGapMs(moduleLine.baud, kGapFloorMs));
  for (const ByteArray& frame : framer_.Feed(chunk, now)) {
    Log(now, "rx " + GetHEXString(frame));
    if (faults_.noAnswer) continue;
    const Outcome outcome = module_.HandleRequest(frame, now);
    if (!outcome.reply) {
      Log(now, "not for station " + std::to_string(module_.Address()));
      continue;
    }
    Queue(*outcome.reply, outcome.sendAt, now);
    if (!(module_.Line() == outcome.sendAt)) {
      Log(now, "line settings now " + Describe(module_.Line()) + ", station " +
                   std::to_string(module_.Address()));
    }
  }
  return true;
}

void SimLoop::Queue(const ByteArray& frame, const LineSettings& sendAt, uint64_t now) {
  // One transmitter: a frame never overtakes or interleaves with the one before it.
  for (Piece& piece : PlanSend(frame, faults_)) {
    uint64_t due = now + piece.afterMs;
    if (!outgoing_.empty()) due = std::max(due, outgoing_.back().dueMs);
    outgoing_.push_back({due, std::move(piece.bytes), sendAt});
  }
}

void SimLoop::SendDue(uint64_t now) {
  while (!outgoing_.empty() && outgoing_.front().dueMs <= now) {
    Outgoing out = std::move(outgoing_.front());
    outgoing_.pop_front();
    const auto program = line_.ProgramTermios();
    if (!program || cfgetospeed(&*program) == B0) {
      Log(now, "nobody on the line, dropped " + GetHEXString(out.bytes));
      continue;
    }
    const auto programLine = FromTermios(*program);
    ByteArray bytes = std::move(out.bytes);
    if (!SameFraming(out.sendAt, programLine)) {
      Log(now, "sent at " + Describe(out.sendAt) + ", program at " + Describe(programLine) +
                   ": it reads garbage");
      bytes = MisreadAtOtherSettings(bytes);
    }
    if (line_.UnreadByProgram() > 0 && now - lastWriteMs_ >= kUnreadExpiryMs) {
      Log(now, "dropped bytes nobody read");
      line_.DropUnread();
    }
    const long written = line_.Write(bytes);
    lastWriteMs_ = now;
    if (written < static_cast<long>(bytes.size())) {
      Log(now,
          "line full, lost " + std::to_string(bytes.size() - std::max(written, 0L)) + " bytes");
    }
    Log(now, "tx " + GetHEXString(bytes));
  }
}

}  // namespace tqm::sim
