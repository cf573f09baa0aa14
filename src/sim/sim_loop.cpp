#include "sim/sim_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tqm::sim {
namespace {

// A pseudo-terminal delivers a program's write at once, so the RTU gap of 3.5 characters is
// kept with a floor that scheduling jitter does not reach.
constexpr uint32_t kGapFloorMs = 5;
// Bytes the program has left unread this long after our last write were sent while nobody
// listened (port closed): a real line would have lost them, so they go.
constexpr Nanos kUnreadExpiry = 1000 * kNanosPerMs;

uint64_t ToMs(Nanos t) {
  return t / kNanosPerMs;
}

}  // namespace

SimLoop::SimLoop(PtyLine& line, SimModule& module, const Faults& faults, const LineTiming& timing,
                 const LineNoise& noise, bool verbose)
    : line_(line),
      module_(module),
      faults_(faults),
      timing_(timing),
      lineFaults_(noise),
      verbose_(verbose),
      framer_(FrameGapMs(module.Line().baud, kGapFloorMs)),
      start_(std::chrono::steady_clock::now()) {
  if (lineFaults_.Noisy()) nextNoise_ = Nanos{lineFaults_.DrawNoisePause()} * kNanosPerMs;
  if (faults_.exceptionsEveryMs > 0)
    nextException_ = Nanos{faults_.exceptionsEveryMs} * kNanosPerMs;
}

Nanos SimLoop::Now() const {
  return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - start_)
                                .count());
}

void SimLoop::Log(Nanos now, const std::string& text) const {
  if (verbose_) {
    std::fprintf(stderr, "[%8llu.%03llu ms] %s\n", static_cast<unsigned long long>(ToMs(now)),
                 static_cast<unsigned long long>(now % kNanosPerMs / 1000), text.c_str());
  }
}

std::optional<Nanos> SimLoop::NextDue() const {
  std::optional<Nanos> next;
  const auto consider = [&next](Nanos t) { next = next ? std::min(*next, t) : t; };
  if (const auto autoSend = module_.NextAutoSendAt()) consider(*autoSend * kNanosPerMs);
  if (!outgoing_.empty()) consider(outgoing_.front().piece.at[outgoing_.front().sent]);
  if (!heard_.empty()) consider(heard_.front().at);
  if (nextNoise_) consider(*nextNoise_);
  if (nextException_) consider(*nextException_);
  return next;
}

int SimLoop::Run(int stopFd) {
  for (;;) {
    const Nanos before = Now();
    const auto next = NextDue();
    timespec timeout{};
    if (next && *next > before) {
      const Nanos wait = *next - before;
      timeout.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(wait % 1'000'000'000);
    }
    pollfd fds[2] = {{line_.MasterFd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ppoll(fds, 2, next ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) {
      std::perror("tqm26-sim: poll");
      return 1;
    }
    const Nanos now = Now();
    if (ready > 0 && fds[1].revents != 0) {
      Log(now, "stopping");
      return 0;
    }
    if (ready > 0 && fds[0].revents != 0 && !Receive(now)) return 1;
    HearDue(now);
    while (auto frame = module_.TakeAutoSend(ToMs(now))) {
      Log(now, "automatic send");
      Queue(*frame, module_.Line(), now, /*reply=*/false);
    }
    NoiseDue(now);
    ExceptionsDue(now);
    SendDue(now);
  }
}

bool SimLoop::Receive(Nanos now) {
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
    heard_.clear();
    return true;
  }
  // The bytes came in one write, so they were on the line one after the other: each is
  // heard a character time after the one before it, the first one after its arrival or
  // after the bytes still being heard.
  const Nanos start = std::max(now, receiverFreeAt_);
  const auto times = CharacterTimes(chunk.size(), moduleLine, start, timing_.paced);
  for (std::size_t i = 0; i < chunk.size(); ++i) heard_.push_back({times[i], chunk[i]});
  receiverFreeAt_ = times.back();
  return true;
}

void SimLoop::HearDue(Nanos now) {
  while (!heard_.empty() && heard_.front().at <= now) {
    const Heard heard = heard_.front();
    heard_.pop_front();
    const LineSettings moduleLine = module_.Line();
    framer_.SetGap(FrameGapMs(moduleLine.baud, kGapFloorMs));
    for (const ByteArray& frame : framer_.Feed(std::span(&heard.byte, 1), ToMs(heard.at))) {
      Log(heard.at, "rx " + GetHEXString(frame));
      // The adapter's own receiver hears the request as it goes out, whether or not the
      // module answers; nothing of the module's faults touches it.
      if (faults_.echo) Queue(frame, module_.Line(), heard.at, /*reply=*/false, /*faulted=*/false);
      if (faults_.noAnswer) continue;
      const Outcome outcome = module_.HandleRequest(frame, ToMs(heard.at));
      if (!outcome.reply) {
        Log(heard.at, "not for station " + std::to_string(module_.Address()));
        continue;
      }
      Queue(*outcome.reply, outcome.sendAt, heard.at, /*reply=*/true);
      if (!(module_.Line() == outcome.sendAt)) {
        Log(heard.at, "line settings now " + Describe(module_.Line()) + ", station " +
                          std::to_string(module_.Address()));
      }
    }
  }
}

void SimLoop::Queue(const ByteArray& frame, const LineSettings& sendAt, Nanos ready, bool reply,
                    bool faulted) {
  const uint32_t turnaround =
      reply ? lineFaults_.DrawTurnaround(timing_.turnaroundMinMs, timing_.turnaroundMaxMs) : 0;
  Transmission plan = PlanTransmission(PlanSend(frame, faulted ? faults_ : Faults{}), sendAt,
                                       timing_.paced, ready, transmitterFreeAt_, turnaround);
  transmitterFreeAt_ = plan.lineFreeAt;
  for (TimedPiece& piece : plan.pieces) {
    if (!piece.bytes.empty()) outgoing_.push_back({std::move(piece), sendAt});
  }
}

void SimLoop::NoiseDue(Nanos now) {
  if (!nextNoise_ || *nextNoise_ > now) return;
  // Noise between frames only: while the module sends, the burst waits for the line.
  if (!outgoing_.empty() || transmitterFreeAt_ > now) {
    *nextNoise_ = std::max(transmitterFreeAt_, now + kNanosPerMs);
    return;
  }
  ByteArray burst = lineFaults_.DrawNoiseBurst();
  Log(now, "noise " + GetHEXString(burst));
  TimedPiece piece{CharacterTimes(burst.size(), module_.Line(), now, timing_.paced),
                   std::move(burst)};
  transmitterFreeAt_ = piece.at.back();
  outgoing_.push_back({std::move(piece), module_.Line()});
  *nextNoise_ = now + Nanos{lineFaults_.DrawNoisePause()} * kNanosPerMs;
}

void SimLoop::ExceptionsDue(Nanos now) {
  if (!nextException_ || *nextException_ > now) return;
  Log(now, "unsolicited exception");
  Queue(UnsolicitedException(module_.Address()), module_.Line(), now, /*reply=*/false);
  ++exceptionsSent_;
  if (faults_.exceptionsCount != 0 && exceptionsSent_ >= faults_.exceptionsCount) {
    nextException_.reset();
  } else {
    *nextException_ += Nanos{faults_.exceptionsEveryMs} * kNanosPerMs;
  }
}

// What the program makes of a piece is settled as its first byte goes out: whether anyone
// listens, at which framing, and which bits the line flips.
bool SimLoop::StartPiece(Outgoing& out, Nanos now) {
  const auto program = line_.ProgramTermios();
  if (!program || cfgetospeed(&*program) == B0) {
    Log(now, "nobody on the line, dropped " + GetHEXString(out.piece.bytes));
    return false;
  }
  const auto programLine = FromTermios(*program);
  if (!SameFraming(out.sendAt, programLine)) {
    Log(now, "sent at " + Describe(out.sendAt) + ", program at " + Describe(programLine) +
                 ": it reads garbage");
    out.piece.bytes = MisreadAtOtherSettings(out.piece.bytes);
  }
  if (const std::size_t flipped = lineFaults_.Spoil(out.piece.bytes)) {
    Log(now, "bit errors: " + std::to_string(flipped));
  }
  if (line_.UnreadByProgram() > 0 && now - lastWrite_ >= kUnreadExpiry) {
    Log(now, "dropped bytes nobody read");
    line_.DropUnread();
  }
  Log(now, "tx " + GetHEXString(out.piece.bytes));
  return true;
}

void SimLoop::SendDue(Nanos now) {
  while (!outgoing_.empty() && outgoing_.front().piece.at[outgoing_.front().sent] <= now) {
    Outgoing& out = outgoing_.front();
    if (out.sent == 0 && !StartPiece(out, now)) {
      outgoing_.pop_front();
      continue;
    }
    // Every byte whose time has come goes in one write: at the faster rates several fall
    // due between two wake-ups.
    std::size_t due = out.sent;
    while (due < out.piece.bytes.size() && out.piece.at[due] <= now) ++due;
    const auto bytes = std::span(out.piece.bytes).subspan(out.sent, due - out.sent);
    const long written = line_.Write(bytes);
    lastWrite_ = now;
    if (written < static_cast<long>(bytes.size())) {
      Log(now,
          "line full, lost " + std::to_string(bytes.size() - std::max(written, 0L)) + " bytes");
    }
    out.sent = due;
    if (out.sent == out.piece.bytes.size()) outgoing_.pop_front();
  }
}

}  // namespace tqm::sim
