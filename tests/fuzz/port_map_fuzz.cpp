// The port-map text (TQM26_PORTS, Ports/Map) and the map built from it with any listed
// devices: every entry is either taken or named as refused, and the map gives each number
// in 1..100 at most one device and each device at most one number.

#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "serial/port_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  const PortNaming naming = (choice & 1) ? PortNaming::Windows : PortNaming::Linux;
  const std::string_view text = in.RestText();

  const PortOverrides parsed = ParsePortOverrides(text, naming);
  fuzz::Require(parsed.ok() == parsed.refused.empty(), "refusals and the result agree");
  fuzz::Require(parsed.ok() == parsed.error_text.empty(), "a refusal is explained");
  std::size_t entries = 0;
  for (char c : text) entries += c == ',' ? 1 : 0;
  fuzz::Require(parsed.ports.size() + parsed.refused.size() <= entries + 1,
                "no more results than entries");
  std::set<std::string> devices;
  for (const auto& [port, device] : parsed.ports) {
    fuzz::Require(port >= 1 && port <= kMaxPortNumber, "numbers in 1..100");
    fuzz::Require(!device.empty(), "no empty device");
    fuzz::Require(devices.insert(device).second, "no device behind two numbers");
  }

  // The text's own pieces stand in for the system's listing as well.
  std::vector<std::string> listed;
  std::string_view rest = text;
  while (!rest.empty() && listed.size() < 200) {
    const auto cut = rest.find_first_of(",=");
    listed.emplace_back(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  const PortMap map = BuildPortMap(listed, parsed.ports, naming);
  std::set<std::string> mapped;
  for (const auto& [port, device] : map.Entries()) {
    fuzz::Require(port >= 1 && port <= kMaxPortNumber, "map numbers in 1..100");
    fuzz::Require(mapped.insert(device).second, "no device behind two numbers in the map");
  }
  for (const auto& [port, device] : parsed.ports) {
    fuzz::Require(map.Device(port) == device, "an accepted override stands in the map");
  }
  for (const auto& name : listed) (void)FixedPortNumber(name, naming);
  if (listed.size() >= 2) (void)NaturalLess(listed[0], listed[1]);
  return 0;
}
