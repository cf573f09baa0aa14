/*
 * Runs one thread per listener that polls the listening socket, the mailbox's eventfd and every
 * client socket, and moves bytes between each client's socket and its DoorSession. A register the
 * session hands out goes to the line through submit_; its outcome comes back from the line's
 * thread through the shared Mailbox, whose eventfd wakes the poll. Each round of the loop takes
 * the posted outcomes first, then reads the ready clients, sends what replies it can, drops
 * clients over the output bound or the idle time, and accepts at most one new connection last. The
 * destructor sets stop_ and wakes the thread before joining it.
 */
#include "gateway/modbus_listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "gateway/listen_socket.h"

namespace tqm::gateway {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Replies a client has not read yet, in bytes, before it is dropped: more than its bound of
// pending requests can produce.
constexpr std::size_t kOutputBound = kDoorPendingBound * kMaxAdu * 2;

}  // namespace

// Outcomes handed over by the line's thread; outlives the listener, since a register may be
// done after the listener is gone (a reload).
struct ModbusTcpListener::Mailbox {
  // The counter starts at zero; it is nonblocking, so Take's read returns at once when nothing was
  // posted.
  Mailbox() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Mailbox() { ::close(wake_fd); }
  // Called on the line's thread: the outcome is queued under the lock, and the wake is written
  // after the lock is released.
  void Post(uint64_t client, RegisterOutcome outcome) {
    {
      const std::lock_guard lock(mutex);
      outcomes.emplace_back(client, outcome);
    }
    Wake();
  }
  // Each write adds one to the eventfd counter, which keeps wake_fd readable until Take reads it.
  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
  }
  // Reading a plain eventfd returns the counter and resets it to zero, so several posts wake the
  // poll once. The read comes before the lock, so a post landing between them is still taken here;
  // its wake only makes the next poll find an empty deque.
  std::deque<std::pair<uint64_t, RegisterOutcome>> Take() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
    const std::lock_guard lock(mutex);
    return std::exchange(outcomes, {});
  }

  const int wake_fd;
  std::mutex mutex;
  std::deque<std::pair<uint64_t, RegisterOutcome>> outcomes;
};

// A connected socket, its door session, the listener's own count of requests for the idle clock,
// and the reply bytes not yet sent.
struct ModbusTcpListener::Client {
  Client(uint64_t id, int fd, std::string peer, const LineConfig& line, const CachedWord& cached)
      : id(id), fd(fd), peer(std::move(peer)), session(line, cached) {}
  uint64_t id;
  int fd;
  std::string peer;
  DoorSession session;
  std::size_t requests_seen = 0;
  SteadyTime last_request = std::chrono::steady_clock::now();  // or the connection
  // Replies taken from the session and not yet accepted by send.
  ByteArray output;
};

// On a listen failure this returns the text naming the line and address. Plain new is used because
// the constructor is private.
std::variant<std::unique_ptr<ModbusTcpListener>, std::string> ModbusTcpListener::Start(
    const LineConfig& line, SubmitRequest submit, CachedWord cached, ILog& log) {
  auto fd = ListenTcp(*line.modbus_tcp);
  if (auto* failure = std::get_if<std::string>(&fd)) {
    return line.name + ": the Modbus TCP door cannot listen at " + line.modbus_tcp->Text() + ": " +
           *failure;
  }
  return std::unique_ptr<ModbusTcpListener>(
      new ModbusTcpListener(line, std::move(submit), std::move(cached), log, std::get<int>(fd)));
}

ModbusTcpListener::ModbusTcpListener(const LineConfig& line, SubmitRequest submit,
                                     CachedWord cached, ILog& log, int listen_fd)
    : line_(line),
      submit_(std::move(submit)),
      cached_(std::move(cached)),
      log_(log),
      listen_fd_(listen_fd),
      port_(BoundPort(listen_fd)),
      mailbox_(std::make_shared<Mailbox>()) {
  log_.Notice(line_.name + ": Modbus TCP door listening at " + line_.modbus_tcp->Text() +
              " (at most " + std::to_string(line_.modbus_tcp_clients) + " clients, writes " +
              (line_.modbus_tcp_all_writes ? "all open" : "as each module's set opens them") +
              (line_.modbus_tcp_cache ? ", polled registers from the cache" : "") + ")");
  // The thread starts last, after every member it uses has been set.
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set before the wake so that the thread, back from poll, sees it at the check that
// follows. The join comes before closing listen_fd_ because the thread polls that descriptor.
ModbusTcpListener::~ModbusTcpListener() {
  stop_ = true;
  mailbox_->Wake();
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

void ModbusTcpListener::Run() {
  std::vector<std::unique_ptr<Client>> clients;
  uint64_t next_id = 1;
  const auto idle = std::chrono::milliseconds(line_.modbus_tcp_idle_ms);
  const std::string door = line_.name + ": Modbus TCP client ";
  // Erases by index, which shifts the later clients down; the idle loop therefore walks backwards.
  auto drop = [&](std::size_t i, const std::string& why, bool notice) {
    const std::string text = door + clients[i]->peer + " " + why;
    notice ? log_.Notice(text) : log_.Info(text);
    ::close(clients[i]->fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // Clients are found by id, not by index, since drops move indexes and outcomes arrive by id.
  auto find = [&](uint64_t id) {
    return std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c->id == id; });
  };
  // Hands the line the client's next register, and takes what is ready to send.
  auto serve = [&](Client& client) {
    for (const std::string& note : client.session.TakeNotes()) {
      log_.Notice(door + client.peer + ": " + note);
    }
    // NextForLine gives nothing while a register is with the line, so each client has at most one
    // there. The callback holds only a weak mailbox and the id: once the listener is gone the
    // outcome is discarded, and once the client is gone find misses it.
    if (auto next = client.session.NextForLine()) {
      std::weak_ptr<Mailbox> mailbox = mailbox_;
      const uint64_t id = client.id;
      submit_(RegisterRequest{*next, client.peer, [mailbox, id](RegisterOutcome outcome) {
                                if (auto box = mailbox.lock()) box->Post(id, outcome);
                              }});
    }
    const ByteArray out = client.session.TakeOutput();
    // A client waiting for the answers to its requests is not idle.
    if (!out.empty()) client.last_request = std::chrono::steady_clock::now();
    client.output.insert(client.output.end(), out.begin(), out.end());
  };

  while (!stop_) {
    // fds[0] is the listener, fds[1] the wake, and client i sits at fds[i + 2]; the readable scan
    // below relies on this order.
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}, {mailbox_->wake_fd, POLLIN, 0}};
    const SteadyTime now = std::chrono::steady_clock::now();
    // One second at most, lowered to the earliest idle deadline plus 1 ms and never below zero:
    // with idle 30000 ms and a last request 29500 ms ago, left is 500 and the timeout 501.
    int timeout_ms = 1000;
    for (const auto& c : clients) {
      short events = 0;
      // A client with its bound of requests taken is not read further; its bytes wait in its
      // socket.
      if (c->session.Hungry()) events |= POLLIN;
      if (!c->output.empty()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(c->last_request + idle - now);
      timeout_ms = std::clamp(static_cast<int>(left.count()) + 1, 0, timeout_ms);
    }
    // EINTR just goes round again; any other poll error ends the thread.
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) break;
    if (stop_) break;

    for (const auto& [id, outcome] : mailbox_->Take()) {
      const auto client = find(id);
      if (client == clients.end()) continue;  // gone meanwhile
      (*client)->session.Done(outcome);
      serve(**client);
    }

    std::vector<std::pair<uint64_t, short>> readable;
    // Ids are collected first, since a drop in the next loop erases from clients and breaks the
    // index match with fds.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        readable.emplace_back(clients[i - 2]->id, fds[i].revents);
      }
    }
    for (const auto& [id, revents] : readable) {
      const auto at = find(id);
      if (at == clients.end()) continue;
      Client* client = at->get();
      const auto index = static_cast<std::size_t>(at - clients.begin());
      if (!client->session.Hungry()) {
        // Not read while its requests are answered; a client that hung up meanwhile would
        // wake every poll until then.
        if (revents & (POLLHUP | POLLERR)) drop(index, "disconnected", false);
        continue;
      }
      std::array<uint8_t, kMaxAdu> buffer{};
      const ssize_t n = ::recv(client->fd, buffer.data(), buffer.size(), 0);
      // Zero bytes is an orderly hang-up by the peer.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        drop(index, "disconnected", false);
        continue;
      }
      // EAGAIN or EINTR: nothing was read this time.
      if (n < 0) continue;
      if (!client->session.Feed(std::span(buffer.data(), static_cast<std::size_t>(n)))) {
        drop(index, "closed: a malformed request (" + client->session.Problem() + ")", true);
        continue;
      }
      // Only completed requests reset the idle clock, so a client that sends part of a request and
      // stops is still dropped.
      if (client->session.RequestsTaken() != client->requests_seen) {
        client->requests_seen = client->session.RequestsTaken();
        client->last_request = std::chrono::steady_clock::now();
      }
      serve(*client);
    }
    // Replies can also go at once, before the next poll.
    for (const auto& client : clients) {
      if (client->output.empty()) continue;
      // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A failed or
      // short send leaves the unsent bytes for the next round.
      const ssize_t n = ::send(client->fd, client->output.data(), client->output.size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) client->output.erase(client->output.begin(), client->output.begin() + n);
    }
    const SteadyTime after = std::chrono::steady_clock::now();
    // Counts down from the end so that each drop leaves the indexes still to visit unchanged.
    for (std::size_t i = clients.size(); i-- > 0;) {
      if (clients[i]->output.size() > kOutputBound) {
        drop(i, "dropped: it does not read its replies", true);
      } else if (after - clients[i]->last_request > idle) {
        drop(i,
             "dropped: no complete request for " + std::to_string(line_.modbus_tcp_idle_ms) + " ms",
             true);
      }
    }

    // Accepting comes after the drops, so slots they freed count at once.
    if (fds[0].revents & POLLIN) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        const std::string text = PeerText(peer);
        if (static_cast<int>(clients.size()) >= line_.modbus_tcp_clients) {
          log_.Notice(line_.name + ": Modbus TCP door refused " + text + ": " +
                      std::to_string(line_.modbus_tcp_clients) +
                      " clients are connected (modbus_tcp_clients)");
          ::close(fd);
        } else {
          // TCP_NODELAY sends each small reply without waiting to coalesce it.
          const int on = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          clients.push_back(std::make_unique<Client>(next_id++, fd, text, line_, cached_));
          log_.Info(door + text + " connected (" + std::to_string(clients.size()) + " of " +
                    std::to_string(line_.modbus_tcp_clients) + ")");
        }
      }
    }
  }
  // The thread owns the client descriptors, so they are closed here as it ends.
  for (const auto& c : clients) ::close(c->fd);
}

}  // namespace tqm::gateway
