#pragma once
// A line's shared door: a raw TCP listener that takes request frames from the window or
// tqm26-cli (tcp://HOST:PORT), puts each between the line's polls and sends back the
// module's reply, so a technician works on one module while the gateway polls the rest.
// Bounded everywhere: a configured number of clients (one more is turned away), one frame
// held per client while it arrives, a few requests per client in the line's queue (the
// client's further bytes wait in its socket), a client that sends no complete frame for the
// idle time dropped. Every write through it is logged with the client's address by the line.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "gateway/config.h"
#include "gateway/line_requests.h"
#include "gateway/log.h"

namespace tqm::gateway {

// Hands a request to the line; false when it cannot take it (it is then answered).
using SubmitRequest = std::function<bool(LineRequest)>;

// Requests of one client in the line's queue at most; more wait in the client's socket.
inline constexpr int kShareRequestsInFlight = 4;
// Replies a client has not read yet, in bytes, before it is dropped.
inline constexpr std::size_t kShareOutputBound = 4096;

class ShareListener {
 public:
  static std::variant<std::unique_ptr<ShareListener>, std::string> Start(const LineConfig& line,
                                                                        SubmitRequest submit,
                                                                        ILog& log);
  ~ShareListener();
  ShareListener(const ShareListener&) = delete;
  ShareListener& operator=(const ShareListener&) = delete;

  int Port() const { return port_; }

 private:
  struct Mailbox;
  struct Client;
  ShareListener(const LineConfig& line, SubmitRequest submit, ILog& log, int listen_fd);
  void Run();

  const std::string line_;
  const int max_clients_;
  const int idle_ms_;
  SubmitRequest submit_;
  ILog& log_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::shared_ptr<Mailbox> mailbox_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tqm::gateway
