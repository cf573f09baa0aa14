/*
 * Serves one line's shared TCP door on its own thread. Run polls the listening socket, the
 * mailbox's eventfd and each client, cuts client bytes into request frames, answers some frames at
 * once and submits the rest to the line. The line's thread posts each reply to the Mailbox, whose
 * wake makes Run append it to that client's output. Clients exist only inside Run; the destructor
 * sets stop_ and wakes the mailbox before joining.
 */
#include "gateway/share_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "gateway/listen_socket.h"
#include "gateway/shared_frames.h"

namespace tqm::gateway {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

}  // namespace

// Replies handed over by the line's thread; outlives the listener, since a request may be
// answered after the listener is gone (a reload).
struct ShareListener::Mailbox {
  // The eventfd is non-blocking, so Take's read returns at once when no wake is pending; its
  // counter is only a signal, and the deque holds the replies.
  Mailbox() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Mailbox() { ::close(wake_fd); }
  void Post(uint64_t client, std::optional<ByteArray> reply) {
    {
      const std::lock_guard lock(mutex);
      replies.emplace_back(client, std::move(reply));
    }
    Wake();
  }
  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
  }
  std::deque<std::pair<uint64_t, std::optional<ByteArray>>> Take() {
    uint64_t count = 0;
    // The counter is reset before the deque is emptied, so a Post after this read wakes the next
    // poll again.
    [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
    const std::lock_guard lock(mutex);
    return std::exchange(replies, {});
  }

  const int wake_fd;
  std::mutex mutex;
  std::deque<std::pair<uint64_t, std::optional<ByteArray>>> replies;
};

struct ShareListener::Client {
  uint64_t id = 0;
  int fd = -1;
  std::string peer;
  RequestReader reader;
  SteadyTime last_frame;  // or the connection
  int in_flight = 0;
  ByteArray output;
};

std::variant<std::unique_ptr<ShareListener>, std::string> ShareListener::Start(
    const LineConfig& line, SubmitRequest submit, ILog& log) {
  auto fd = ListenTcp(*line.share);
  if (auto* failure = std::get_if<std::string>(&fd)) {
    return line.name + ": the shared line cannot listen at " + line.share->Text() + ": " + *failure;
  }
  return std::unique_ptr<ShareListener>(
      new ShareListener(line, std::move(submit), log, std::get<int>(fd)));
}

ShareListener::ShareListener(const LineConfig& line, SubmitRequest submit, ILog& log, int listen_fd)
    : line_(line.name),
      max_clients_(line.share_clients),
      idle_ms_(line.share_idle_ms),
      submit_(std::move(submit)),
      log_(log),
      listen_fd_(listen_fd),
      mailbox_(std::make_shared<Mailbox>()) {
  port_ = BoundPort(listen_fd_);
  log_.Notice(line_ + ": shared line listening at " + line.share->Text() + " (at most " +
              std::to_string(max_clients_) + " clients)");
  thread_ = std::thread([this] { Run(); });
}

ShareListener::~ShareListener() {
  // The wake makes Run's poll return at once, so it sees stop_ and closes its clients before the
  // join.
  stop_ = true;
  mailbox_->Wake();
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

void ShareListener::Run() {
  std::vector<Client> clients;
  uint64_t next_id = 1;
  std::vector<ByteArray> frames;
  auto drop = [&](std::size_t i, const std::string& why) {
    log_.Notice(line_ + ": shared line client " + clients[i].peer + " " + why);
    ::close(clients[i].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
  };
  auto find = [&](uint64_t id) {
    return std::find_if(clients.begin(), clients.end(), [&](const Client& c) { return c.id == id; });
  };

  while (!stop_) {
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}, {mailbox_->wake_fd, POLLIN, 0}};
    const SteadyTime now = std::chrono::steady_clock::now();
    int timeout_ms = 1000;
    for (const Client& c : clients) {
      short events = 0;
      // A client with its share of requests in the queue is not read further; its bytes
      // wait in its socket.
      if (c.in_flight < kShareRequestsInFlight) events |= POLLIN;
      if (!c.output.empty()) events |= POLLOUT;
      fds.push_back({c.fd, events, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          c.last_frame + std::chrono::milliseconds(idle_ms_) - now);
      // The poll waits until the nearest client's idle deadline plus 1 ms, at most 1 s: with
      // idle_ms_ 5000 and a last frame 4990 ms ago, left is 10 and the timeout 11; an overdue
      // client gives 0.
      timeout_ms = std::clamp(static_cast<int>(left.count()) + 1, 0, timeout_ms);
    }
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) break;
    if (stop_) break;

    // Each reply, even an empty one, frees one of its client's in-flight places; replies for a
    // client already dropped are discarded.
    for (auto& [id, reply] : mailbox_->Take()) {
      const auto client = find(id);
      if (client == clients.end()) continue;  // gone meanwhile
      --client->in_flight;
      if (reply) client->output.insert(client->output.end(), reply->begin(), reply->end());
    }

    // Clients first, by id: the vector changes below.
    std::vector<uint64_t> readable;
    std::vector<uint64_t> writable;
    // The fds after the first two follow clients in order, since no client has been removed since
    // fds was built.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) readable.push_back(clients[i - 2].id);
      if (fds[i].revents & POLLOUT) writable.push_back(clients[i - 2].id);
    }
    for (uint64_t id : readable) {
      auto client = find(id);
      if (client == clients.end()) continue;
      // No more bytes than make the client's share of requests: the rest waits in its socket.
      uint8_t buffer[kShareRequestsInFlight * RequestReader::kFrameSize];
      // room is the bytes of the frames the client may still queue, less the part of a frame
      // already held: with in_flight 1 and nothing pending it is three frames.
      const std::size_t room =
          static_cast<std::size_t>(kShareRequestsInFlight - client->in_flight) *
              RequestReader::kFrameSize -
          client->reader.Pending();
      if (room == 0) continue;
      const ssize_t n = ::recv(client->fd, buffer, std::min(room, sizeof buffer), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        drop(static_cast<std::size_t>(client - clients.begin()), "disconnected");
        continue;
      }
      if (n < 0) continue;
      frames = client->reader.Feed(std::span(buffer, static_cast<std::size_t>(n)));
      for (ByteArray& frame : frames) {
        // Only a complete frame renews last_frame, so a client sending partial bytes still reaches
        // the idle limit.
        client->last_frame = std::chrono::steady_clock::now();
        const auto decided = ClassifyRequest(frame);
        // A frame the gateway answers itself goes straight to the client's output and takes no
        // in-flight place.
        if (const auto* answer = std::get_if<GatewayAnswer>(&decided)) {
          client->output.insert(client->output.end(), answer->frame.begin(), answer->frame.end());
          continue;
        }
        ++client->in_flight;
        // The callback holds only a weak pointer, so a reply arriving after the mailbox is gone is
        // dropped.
        std::weak_ptr<Mailbox> mailbox = mailbox_;
        const uint64_t client_id = client->id;
        submit_(RawRequest{std::get<SharedRequest>(decided), client->peer,
                           [mailbox, client_id](std::optional<ByteArray> reply) {
                             if (auto box = mailbox.lock()) box->Post(client_id, std::move(reply));
                           }});
      }
    }
    for (uint64_t id : writable) {
      auto client = find(id);
      if (client == clients.end() || client->output.empty()) continue;
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a partial send erases only the
      // bytes sent, and the rest waits for the next POLLOUT.
      const ssize_t n = ::send(client->fd, client->output.data(), client->output.size(), MSG_NOSIGNAL);
      if (n > 0) {
        client->output.erase(client->output.begin(), client->output.begin() + n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        drop(static_cast<std::size_t>(client - clients.begin()), "went away while sent to");
      }
    }
    // Replies can also be sent at once, before the next poll.
    const SteadyTime after = std::chrono::steady_clock::now();
    // Walking backward lets drop erase index i without skipping the clients still to check.
    for (std::size_t i = clients.size(); i-- > 0;) {
      if (clients[i].output.size() > kShareOutputBound) {
        drop(i, "dropped: it does not read its replies");
      } else if (after - clients[i].last_frame > std::chrono::milliseconds(idle_ms_)) {
        drop(i, "dropped: no complete request for " + std::to_string(idle_ms_) + " ms");
      }
    }

    // A new connection is accepted after the clients are handled; it is polled from the next
    // round, with its idle time counted from now.
    if (fds[0].revents & POLLIN) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        const std::string text = PeerText(peer);
        // At the limit the connection is accepted and closed at once, so the client sees it end
        // rather than wait in the backlog.
        if (static_cast<int>(clients.size()) >= max_clients_) {
          log_.Notice(line_ + ": shared line refused " + text + ": " +
                      std::to_string(max_clients_) + " clients are connected (share_clients)");
          ::close(fd);
        } else {
          Client client;
          client.id = next_id++;
          client.fd = fd;
          client.peer = text;
          client.last_frame = std::chrono::steady_clock::now();
          clients.push_back(std::move(client));
          log_.Info(line_ + ": shared line client " + text + " connected (" +
                    std::to_string(clients.size()) + " of " + std::to_string(max_clients_) + ")");
        }
      }
    }
  }
  // The loop ends on stop_ or on a poll error other than EINTR; either way every client socket is
  // closed here, while the destructor closes the listening socket.
  for (const Client& c : clients) ::close(c.fd);
}

}  // namespace tqm::gateway
