#include "ui/bus_scan.h"

#include "master/line_timing.h"

namespace tqm {
namespace {

// The scan's read: the module's hardware ID, which every module has and no two share, so
// two modules at one address never answer it alike and their replies collide.
constexpr std::string_view kProbeParameter = "id";
constexpr std::size_t kReadRequestBytes = 8;
constexpr std::size_t kReadReplyBytes = 7;

enum class Probe : uint8_t { Absent, Present, Doubled, PortFailed };

Probe ProbeStation(master::Exchange& probe, uint8_t station, std::string& port_error) {
  const uint16_t reg = RegisterOf(kProbeParameter);
  // One retry where something answered damaged: a module is there, and a second reply
  // that is damaged too is no accident of the line.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const master::ExchangeResult result = probe.Read(station, reg);
    const auto* error = std::get_if<master::ExchangeError>(&result);
    if (!error || error->fault == master::ExchangeFault::Exception) return Probe::Present;
    if (error->fault == master::ExchangeFault::NoAnswer) return Probe::Absent;
    if (error->fault == master::ExchangeFault::Port) {
      port_error = error->text;
      return Probe::PortFailed;
    }
  }
  return Probe::Doubled;
}

// Lets the line fall quiet for the silence that separates frames: the next exchange on
// the line is another object that does not know when this one's last frame ended.
void Quiet(master::ILine& line, const master::LinkSettings& link) {
  master::IClock& clock = line.Clock();
  clock.SleepUntil(clock.Now() + master::InterFrameSilence(link));
}

}  // namespace

int ProbeTimeoutMs(const master::LinkSettings& link, bool network) {
  const master::Micros frames = master::FrameTime(link, kReadRequestBytes + kReadReplyBytes);
  return static_cast<int>((frames + 999) / 1000) + kProbeMarginMs +
         (network ? master::kNetworkAllowanceMs : 0);
}

BusModule ReadBusModule(master::Exchange& exchange, uint8_t station) {
  master::ModuleClient client(exchange, station);
  BusModule module;
  module.station = station;
  for (std::string_view id : kBusColumns) {
    BusValue cell;
    auto got = client.Read(*FindParameter(id));
    if (auto* failure = std::get_if<master::ModuleFailure>(&got)) {
      cell.failure = std::move(*failure);
    } else {
      cell.value = std::get<Value>(got);
    }
    module.values.push_back(std::move(cell));
  }
  return module;
}

ScanResult ScanStations(master::ILine& line, const master::LinkSettings& link, uint8_t first,
                        uint8_t last, const std::atomic<bool>& cancelled, const ScanHooks& hooks) {
  master::Exchange probe(line, link,
                         master::ExchangeOptions{ProbeTimeoutMs(link, line.IsNetwork()), 0});
  master::Exchange details(line, link, master::ExchangeOptions{});
  master::IClock& clock = line.Clock();
  const master::Micros start = clock.Now();
  ScanResult result;
  ScanProgress progress;
  progress.total = last >= first ? last - first + 1 : 0;
  for (int station = first; station <= last; ++station) {
    if (cancelled) {
      result.end = ScanEnd::Cancelled;
      return result;
    }
    const auto address = static_cast<uint8_t>(station);
    const Probe found = ProbeStation(probe, address, result.port_error);
    if (found == Probe::PortFailed) {
      result.end = ScanEnd::PortFailed;
      return result;
    }
    if (found != Probe::Absent) {
      BusModule module;
      if (found == Probe::Doubled) {
        module.station = address;
        module.doubled = true;
      } else {
        Quiet(line, link);
        module = ReadBusModule(details, address);
        Quiet(line, link);
      }
      if (hooks.found) hooks.found(module);
      result.modules.push_back(std::move(module));
    }
    progress.done = station - first + 1;
    progress.station = address;
    progress.found = static_cast<int>(result.modules.size());
    progress.elapsed = clock.Now() - start;
    progress.left = progress.elapsed / progress.done * (progress.total - progress.done);
    if (hooks.progress) hooks.progress(progress);
  }
  return result;
}

}  // namespace tqm
