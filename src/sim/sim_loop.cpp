/*
 * Runs the simulation as one event loop. Each pass waits in ppoll on the line's master and the
 * stop pipe until the earliest scheduled event. It then, in a fixed order, reads what the program
 * wrote into the bus, hands due frames to the modules and queues their replies, and queues
 * automatic sends, noise and unsolicited exceptions. Last it writes the bytes whose times have
 * come, directly or through the USB latency model. Outgoing pieces carry a time per byte. The
 * transmitter plans those times and keeps the line busy until its last byte.
 */
#include "sim/sim_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tqm::sim {
namespace {

// Bytes the program has left unread this long after our last write were sent while nobody
// listened (port closed): a real line would have lost them, so they go.
constexpr Nanos kUnreadExpiry = 1000 * kNanosPerMs;

// Truncates, so 2,500,000 ns gives 2 ms.
uint64_t ToMs(Nanos t) {
  return t / kNanosPerMs;
}

}  // namespace

SimLoop::SimLoop(PtyLine& line, Bus& bus, const Faults& faults, const LineTiming& timing,
                 const LineNoise& noise, const HardwareHabits& habits, bool verbose)
    : line_(line),
      bus_(bus),
      faults_(faults),
      timing_(timing),
      lineFaults_(noise),
      transmitter_(faults, timing, habits, lineFaults_),
      habits_(habits),
      verbose_(verbose),
      start_(std::chrono::steady_clock::now()) {
  // Without latency usb_ stays empty and SendDue writes each byte straight to the line.
  if (habits_.usbLatencyMs > 0) usb_.emplace(habits_.usbLatencyMs);
  // The first noise and the first exception are timed from the loop's start, time 0.
  if (lineFaults_.Noisy()) nextNoise_ = Nanos{lineFaults_.DrawNoisePause()} * kNanosPerMs;
  if (faults_.exceptionsEveryMs > 0)
    nextException_ = Nanos{faults_.exceptionsEveryMs} * kNanosPerMs;
}

// Nanoseconds since construction on the monotonic clock, so changes to the wall clock do not move
// scheduled events.
Nanos SimLoop::Now() const {
  return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - start_)
                                .count());
}

void SimLoop::Log(Nanos now, const std::string& text) const {
  if (verbose_) {
    // Shows whole milliseconds and then microseconds: 1,234,567,890 ns prints as 1234.567 ms.
    std::fprintf(stderr, "[%8llu.%03llu ms] %s\n", static_cast<unsigned long long>(ToMs(now)),
                 static_cast<unsigned long long>(now % kNanosPerMs / 1000), text.c_str());
  }
}

std::string SimLoop::Who(std::size_t at) const {
  // With one module the prefix is empty, so single-station logs carry no station number.
  if (bus_.Size() == 1) return {};
  return "station " + std::to_string(bus_.Module(at).Address()) + ": ";
}

std::optional<Nanos> SimLoop::NextDue() const {
  std::optional<Nanos> next;
  // Keeps the minimum of all candidates; with none, Run waits with no timeout.
  const auto consider = [&next](Nanos t) { next = next ? std::min(*next, t) : t; };
  if (const auto autoSend = bus_.NextAutoSendAt()) consider(*autoSend);
  // Only the front piece counts, since pieces go out in order; its next unsent byte is the one
  // due.
  if (!outgoing_.empty()) consider(outgoing_.front().piece.at[outgoing_.front().sent]);
  if (const auto heard = bus_.NextHeardAt()) consider(*heard);
  if (const auto release = usb_ ? usb_->NextRelease() : std::nullopt) consider(*release);
  if (nextNoise_) consider(*nextNoise_);
  if (nextException_) consider(*nextException_);
  return next;
}

int SimLoop::Run(int stopFd) {
  for (;;) {
    const Nanos before = Now();
    const auto next = NextDue();
    timespec timeout{};
    // A due time already past leaves the timeout at zero, so ppoll returns at once.
    if (next && *next > before) {
      const Nanos wait = *next - before;
      timeout.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(wait % 1'000'000'000);
    }
    pollfd fds[2] = {{line_.MasterFd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    // A signal interrupts ppoll with EINTR. The pass then goes on, and the next poll finds the
    // stop pipe readable.
    const int ready = ppoll(fds, 2, next ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) {
      std::perror("tqm26-sim: poll");
      return 1;
    }
    const Nanos now = Now();
    // Stop takes precedence over anything the line has ready in the same pass.
    if (ready > 0 && fds[1].revents != 0) {
      Log(now, "stopping");
      return 0;
    }
    // Receiving comes before hearing, and queuing before sending, so a byte or frame that is
    // already due is handled in this same pass.
    if (ready > 0 && fds[0].revents != 0 && !Receive(now)) return 1;
    HearDue(now);
    for (const OwnFrame& own : bus_.TakeAutoSends(now)) {
      Log(now, "automatic send");
      Queue(own.frame, own.sendAt, now, Sender::Module);
    }
    NoiseDue(now);
    ExceptionsDue(now);
    SendDue(now);
    ReleaseDue(now);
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
  // The program's framing is taken at arrival. Nothing readable gives no settings to the bus.
  const auto program = line_.ProgramTermios();
  const auto programLine = program ? FromTermios(*program) : std::nullopt;
  // Each index the bus returns is a module that heard this chunk as garbage.
  for (const std::size_t at : bus_.Receive(chunk, programLine, now, timing_.paced)) {
    Log(now, Who(at) + "heard garbage: " + GetHEXString(chunk) + " (sent at " +
                 Describe(programLine) + ", module at " + Describe(bus_.Module(at).Line()) + ")");
  }
  return true;
}

void SimLoop::HearDue(Nanos now) {
  while (const auto heard = bus_.TakeHeard(now)) {
    Log(heard->at, "rx " + GetHEXString(heard->frame));
    // The adapter's own receiver hears the request as it goes out, whether or not a module
    // answers; nothing of the modules' faults touches it.
    if (faults_.echo) {
      // The echo goes out at the line settings of the first station that heard the frame.
      Queue(heard->frame, bus_.Module(heard->stations.front()).Line(), heard->at, Sender::Adapter);
    }
    if (!faults_.noAnswer) Answer(*heard);
  }
}

void SimLoop::Answer(const HeardFrame& heard) {
  const auto reply = bus_.Answer(heard);
  for (const std::size_t at : heard.stations) {
    // With no reply at all, every station that heard the frame is logged as not addressed.
    if (!reply ||
        std::find(reply->answered.begin(), reply->answered.end(), at) == reply->answered.end()) {
      Log(heard.at, "not for station " + std::to_string(bus_.Module(at).Address()));
    }
  }
  if (!reply) return;
  // Several answering stations would talk over each other; only the bus's one reply frame is
  // queued.
  if (reply->answered.size() > 1) {
    std::string stations;
    for (const std::size_t at : reply->answered) {
      stations += (stations.empty() ? "" : ", ") + std::to_string(bus_.Module(at).Address());
    }
    Log(heard.at, "collision of stations " + stations);
  }
  Queue(reply->frame, reply->sendAt, heard.at,
        reply->writeEcho ? Sender::WriteReply : Sender::Reply);
  for (const std::size_t at : reply->answered) {
    // The reply goes out at the old settings, and a module whose settings the request changed is
    // logged with its new ones.
    if (!(bus_.Module(at).Line() == reply->sendAt)) {
      Log(heard.at, "line settings now " + Describe(bus_.Module(at).Line()) + ", station " +
                        std::to_string(bus_.Module(at).Address()));
    }
  }
  if (habits_.restartMs == 0) return;
  // The echo goes out first; the module restarts as its last byte leaves.
  const Nanos until = transmitter_.FreeAt() + Nanos{habits_.restartMs} * kNanosPerMs;
  for (const std::size_t at : reply->restarting) {
    bus_.Restart(at, until);
    Log(heard.at, Who(at) + "restarts, silent until " + std::to_string(ToMs(until)) + " ms");
  }
}

void SimLoop::Queue(const ByteArray& frame, const LineSettings& sendAt, Nanos ready,
                    Sender sender) {
  // Empty pieces are dropped, so every queued piece has a first byte time that NextDue and SendDue
  // can index.
  Transmission plan = transmitter_.Plan(frame, sender, sendAt, ready);
  for (TimedPiece& piece : plan.pieces) {
    if (!piece.bytes.empty()) outgoing_.push_back({std::move(piece), sendAt});
  }
}

void SimLoop::NoiseDue(Nanos now) {
  if (!nextNoise_ || *nextNoise_ > now) return;
  // Noise between frames only: while the module sends, the burst waits for the line.
  if (!outgoing_.empty() || transmitter_.FreeAt() > now) {
    *nextNoise_ = std::max(transmitter_.FreeAt(), now + kNanosPerMs);
    return;
  }
  ByteArray burst = lineFaults_.DrawNoiseBurst();
  Log(now, "noise " + GetHEXString(burst));
  // Noise is timed at the first module's settings.
  const LineSettings line = bus_.Module(0).Line();
  TimedPiece piece{CharacterTimes(burst.size(), line, now, timing_.paced), std::move(burst)};
  // Marks the line busy until the last noise byte, so replies planned meanwhile wait behind it.
  transmitter_.Occupy(piece.at.back());
  outgoing_.push_back({std::move(piece), line});
  *nextNoise_ = now + Nanos{lineFaults_.DrawNoisePause()} * kNanosPerMs;
}

void SimLoop::ExceptionsDue(Nanos now) {
  if (!nextException_ || *nextException_ > now) return;
  // The module gone wrong is the first on the bus; while it restarts it sends nothing.
  if (!bus_.Restarting(0, now)) {
    Log(now, "unsolicited exception");
    Queue(UnsolicitedException(bus_.Module(0).Address()), bus_.Module(0).Line(), now,
          Sender::Module);
  }
  // A skipped slot still counts toward exceptionsCount. A count of 0 never ends the series.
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
  // B0 means no program has set a rate, or one restored it on closing; the whole piece is lost.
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
  // Checked only as a piece starts, against the time of the previous write.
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
    // Settings, noise and listener are decided once per piece, on its first byte; a piece partly
    // sent keeps them.
    if (out.sent == 0 && !StartPiece(out, now)) {
      outgoing_.pop_front();
      continue;
    }
    // Every byte whose time has come goes in one write: at the faster rates several fall
    // due between two wake-ups.
    std::size_t due = out.sent;
    while (due < out.piece.bytes.size() && out.piece.at[due] <= now) ++due;
    // For example, with two bytes already sent and bytes 2 to 4 due, three bytes go out in this
    // write.
    const auto bytes = std::span(out.piece.bytes).subspan(out.sent, due - out.sent);
    if (usb_) {
      // Through the USB model, each byte enters at its own time, and ReleaseDue writes it later as
      // part of a packet.
      for (std::size_t i = out.sent; i < due; ++i)
        usb_->Arrive(out.piece.bytes[i], out.piece.at[i]);
    } else {
      Write(bytes, now);
    }
    out.sent = due;
    // A partly sent piece stays at the front, with its next byte time driving NextDue.
    if (out.sent == out.piece.bytes.size()) outgoing_.pop_front();
  }
}

void SimLoop::ReleaseDue(Nanos now) {
  if (!usb_) return;
  for (const ByteArray& burst : usb_->TakeDue(now)) {
    Log(now, "usb packet of " + std::to_string(burst.size()) + " bytes");
    Write(burst, now);
  }
}

void SimLoop::Write(std::span<const uint8_t> bytes, Nanos now) {
  const long written = line_.Write(bytes);
  // Updated even when the write fails or is short, so the unread-byte expiry counts from this
  // attempt.
  lastWrite_ = now;
  if (written < static_cast<long>(bytes.size())) {
    // A failed write returns -1 and is counted as all bytes lost.
    Log(now, "line full, lost " + std::to_string(bytes.size() - std::max(written, 0L)) + " bytes");
  }
}

}  // namespace tqm::sim
