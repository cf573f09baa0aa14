// tqm26-gateway: every TQM26 module of a plant polled without end, its readings to MQTT and
// Prometheus. See --help and the README's "Plant-wide monitoring".

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "gateway/config.h"
#include "gateway/gateway.h"
#include "gateway/gateway_options.h"
#include "gateway/log.h"
#include "gateway/password_file.h"
#include "gateway/service_notify.h"
#include "tqm_version.h"

namespace {

using namespace tqm::gateway;

constexpr int kExitConfig = 1;
constexpr int kExitStart = 2;
// SIGTERM ends the gateway within 2 s; what is left of it goes to the broker.
constexpr int kStopBudgetMs = 1900;

// The host's name as one topic segment: what no segment may hold becomes '-'.
std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "gateway";
  std::string text(name);
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '-';
  }
  if (text.size() > 64) text.resize(64);
  return text;
}

// The configuration as the program runs it, or every error told to `report`.
std::optional<GatewayConfig> Load(const GatewayOptions& options,
                                  const std::function<void(const std::string&)>& report) {
  ConfigResult loaded = LoadConfig(options.config);
  if (const auto* errors = std::get_if<std::vector<ConfigError>>(&loaded)) {
    for (const ConfigError& e : *errors) report(ErrorLine(options.config, e));
    return std::nullopt;
  }
  GatewayConfig config = std::get<GatewayConfig>(std::move(loaded));
  if (config.name.empty()) config.name = HostName();
  if (options.ha_discovery) {
    if (!config.mqtt) {
      report(options.config + ": --ha-discovery needs a broker ([mqtt] broker = ...)");
      return std::nullopt;
    }
    config.mqtt->ha_discovery = true;
  }
  return config;
}

std::string Describe(const GatewayConfig& config) {
  std::size_t modules = 0;
  for (const LineConfig& line : config.lines) modules += line.modules.size();
  std::string text = std::to_string(config.lines.size()) + " line(s), " + std::to_string(modules) +
                     " module(s)";
  text += config.mqtt ? ", broker " + config.mqtt->broker : ", no broker";
  text += config.metrics.listen ? ", metrics at " + config.metrics.listen->Text()
                                : ", no metrics endpoint";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = ParseGatewayOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    std::cerr << "tqm26-gateway: " << error->text << "\nTry 'tqm26-gateway --help'.\n";
    return kExitConfig;
  }
  const GatewayOptions& options = std::get<GatewayOptions>(parsed);
  if (options.help) {
    std::cout << GatewayHelpText();
    return 0;
  }
  if (options.version) {
    std::cout << GatewayVersionText();
    return 0;
  }
  auto config = Load(options, [](const std::string& line) { std::cerr << line << "\n"; });
  if (!config) return kExitConfig;
  if (options.check) {
    // What the start would refuse is a mistake here too.
    if (config->mqtt && !config->mqtt->password_file.empty()) {
      if (auto refusal = PasswordFileModeRefusal(config->mqtt->password_file)) {
        std::cerr << options.config << ": " << refusal->text << "\n";
        return kExitConfig;
      }
    }
    std::cout << options.config << ": configuration ok: " << Describe(*config) << "\n";
    return 0;
  }

  // The signals are taken by the main thread alone, in its loop below; every thread started
  // from here on inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  StderrLog log(options.verbose, std::getenv("JOURNAL_STREAM") != nullptr);
  Gateway gateway(log);
  if (auto failure = gateway.Start(*config)) {
    log.Error(*failure);
    gateway.Stop(kStopBudgetMs);
    return kExitStart;
  }
  log.Notice("tqm26-gateway " + std::string(tqm::build::kProgramVersion) + " running " +
             options.config + ": " + Describe(*config));
  NotifyReady(gateway.Summary());

  const int watchdog_ms = WatchdogIntervalMs().value_or(0);
  const int tick_ms = watchdog_ms > 0 ? std::clamp(watchdog_ms / 2, 100, 5000) : 5000;
  while (true) {
    const timespec wait{tick_ms / 1000, static_cast<long>(tick_ms % 1000) * 1'000'000};
    const int signal = ::sigtimedwait(&signals, nullptr, &wait);
    if (signal == SIGTERM || signal == SIGINT) break;
    if (signal == SIGHUP) {
      NotifyReloading();
      log.Notice("reloading " + options.config);
      if (auto fresh = Load(options, [&log](const std::string& line) { log.Error(line); })) {
        if (auto failure = gateway.Reload(*fresh)) {
          log.Error("reload refused: " + *failure);
        } else {
          log.Notice("reloaded: " + Describe(*fresh));
        }
      } else {
        log.Error("reload refused: " + options.config +
                  " has errors (above); the running configuration goes on");
      }
      NotifyReady(gateway.Summary());
      continue;
    }
    if (watchdog_ms > 0) NotifyWatchdog();
    NotifyStatus(gateway.Summary());
  }

  NotifyStopping();
  log.Notice("stopping");
  if (!gateway.Stop(kStopBudgetMs)) {
    // A line's thread is still held in a wait (a network port that does not connect); the
    // process ends without waiting for it.
    std::fflush(stderr);
    std::_Exit(0);
  }
  log.Notice("stopped");
  return 0;
}
