#pragma once
// A line's Modbus TCP door: a TCP listener for SCADA systems, HMIs, PLCs and the like, whose
// requests (MBAP) it takes apart register by register (modbus_door.h) and puts between the
// line's polls. Each client has at most one register with the line at a time, so the line
// serves its clients in turn, one exchange each; a client's pipelined requests wait in its
// session (bounded) and in its socket. A configured number of clients (one more is turned
// away), a client that sends no complete request for the idle time dropped, a malformed
// stream closed and logged; every write through it is logged with the client's address by
// the line, every refused one here.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "gateway/config.h"
#include "gateway/line_requests.h"
#include "gateway/log.h"
#include "gateway/modbus_door.h"
#include "gateway/share_listener.h"

namespace tqm::gateway {

class ModbusTcpListener {
 public:
  // `cached`: the words the gateway polled itself, for a line with modbus_tcp_cache; empty
  // otherwise.
  static std::variant<std::unique_ptr<ModbusTcpListener>, std::string> Start(const LineConfig& line,
                                                                             SubmitRequest submit,
                                                                             CachedWord cached,
                                                                             ILog& log);
  ~ModbusTcpListener();
  ModbusTcpListener(const ModbusTcpListener&) = delete;
  ModbusTcpListener& operator=(const ModbusTcpListener&) = delete;

  int Port() const { return port_; }

 private:
  struct Mailbox;
  struct Client;
  ModbusTcpListener(const LineConfig& line, SubmitRequest submit, CachedWord cached, ILog& log,
                    int listen_fd);
  void Run();

  const LineConfig line_;
  SubmitRequest submit_;
  CachedWord cached_;
  ILog& log_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::shared_ptr<Mailbox> mailbox_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tqm::gateway
