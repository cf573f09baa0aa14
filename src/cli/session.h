#pragma once
// What every command does around the exchange: open the port the user named (a device or
// a network address) at the line settings asked for, log frames on request, and write
// times as ISO 8601.

#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/ports.h"
#include "master/exchange.h"
#include "master/line.h"
#include "master/module_client.h"
#include "master/value_json.h"
#include "protocol/parameters.h"

namespace tqm::cli {

using master::BaudOfPosition;
using master::ChangesLink;
using master::Direction;
using master::Exchange;
using master::ExchangeError;
using master::ExchangeFault;
using master::ExchangeOptions;
using master::ExchangeResult;
using master::FrameLog;
using master::ILine;
using master::JsonOf;
using master::LinkSettings;
using master::ModuleClient;
using master::Reply;
using master::TextOfJson;
using master::WriteOutcome;

// "2026-12-13T03:04:05.123+01:00": local time with its offset, to the millisecond.
std::string IsoTimestamp(std::chrono::system_clock::time_point at);

// Frame lines on `sink` (standard error), one whole line at a time from any thread:
// "TIME LABEL -> 01 03 00 00 00 01 84 0A" (sent) or "<-" (received).
class FrameLogger {
 public:
  FrameLogger(std::ostream& sink, bool enabled) : sink_(sink), enabled_(enabled) {}
  FrameLog For(const std::string& label);

 private:
  std::ostream& sink_;
  bool enabled_;
  std::mutex mutex_;
};

struct OpenedPort {
  PortTarget target;
  std::unique_ptr<ILine> line;
};

// Resolves `name` and opens it, in the kernel's RS-485 mode when `options` asks for it: a
// usage failure for a malformed name, PortUnavailable with the reason for a port that cannot
// be opened (or refuses the RS-485 mode).
std::variant<OpenedPort, Failure> OpenPort(const std::string& name, const LinkSettings& line,
                                           const Options& options);

// The exchange's options as the command line gives them, with the command's own retries.
ExchangeOptions ExchangeOptionsOf(const Options& options, int retries);

// Opens and holds one port with its exchange; Reopen after the port went away.
class PortSession {
 public:
  PortSession(std::string name, const Options& options, FrameLogger& logger, int retries);
  std::optional<Failure> Open();
  bool IsOpen() const { return exchange_ != nullptr; }
  void Close();
  ModuleClient& Module() { return *module_; }
  // The module client's answers as the command's failures.
  std::variant<Value, Failure> Read(const Parameter& param);
  std::variant<WriteOutcome, Failure> Write(const Parameter& param, const Value& value);
  Exchange& Link() { return *exchange_; }
  const std::string& Label() const { return label_; }

 private:
  std::string name_;
  std::string label_;
  LinkSettings line_;
  uint8_t station_;
  const Options& options_;
  ExchangeOptions exchange_options_;
  FrameLogger& logger_;
  std::unique_ptr<ILine> port_;
  std::unique_ptr<Exchange> exchange_;
  std::unique_ptr<ModuleClient> module_;
};

// The parameters named on the command line; a usage failure for an unknown name or one
// that cannot be read.
std::variant<std::vector<const Parameter*>, Failure> ReadableParameters(
    const std::vector<std::string>& names);

// The port of a command that takes one: the one given, else COM1.
std::string PortName(const Options& options);

}  // namespace tqm::cli
