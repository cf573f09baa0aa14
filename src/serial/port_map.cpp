/*
 * Maps port numbers 1..kMaxPortNumber to device names. ParsePortOverrides reads the user's
 * "number=device" lists and CombineOverrides merges two of them. BuildPortMap lays overrides over
 * the fixed numbers (COMn, or ttyUSB, ttyACM and ttyS), then gives the remaining listed devices
 * free numbers in natural order. A number or a device is placed at most once and the first
 * placement wins, so overrides beat fixed numbers and fixed numbers beat the rest.
 */
#include "serial/port_map.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "serial/net_address.h"

namespace tqm {
namespace {

struct FixedRange {
  std::string_view prefix;
  int count;
  int first_port;
};

// The usual Linux names and their numbers; USB adapters first, so the search of 1..16
// walks them before any on-board UART.
constexpr FixedRange kLinuxFixed[] = {{"ttyUSB", 8, 1}, {"ttyACM", 8, 9}, {"ttyS", 16, 17}};
// Where devices without a fixed number begin.
constexpr int kFirstLinuxOther = 33;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal value of a run of digits, saturating far above any port number.
int DigitsValue(std::string_view s) {
  int v = 0;
  for (char c : s) v = std::min(v * 10 + (c - '0'), 1000000);
  return v;
}

std::string_view BaseName(std::string_view device) {
  const auto slash = device.rfind('/');
  return slash == std::string_view::npos ? device : device.substr(slash + 1);
}

// The prefix must be given in upper case, because only the text's characters are raised: "com3"
// matches "COM", but nothing matches "com".
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

// Linux names without a slash gain "/dev/" ("ttyUSB0" becomes "/dev/ttyUSB0"). On Windows, "com3"
// becomes "COM3" and other names pass unchanged, so each device has one spelling when duplicates
// are sought.
std::string NormalizeDevice(std::string_view device, PortNaming naming) {
  if (HasNetScheme(device)) return std::string(device);  // a network port, never a path
  if (naming == PortNaming::Linux) {
    if (device.find('/') == std::string_view::npos) return "/dev/" + std::string(device);
    return std::string(device);
  }
  if (StartsWithNoCase(device, "COM") && AllDigits(device.substr(3))) {
    return "COM" + std::string(device.substr(3));
  }
  return std::string(device);
}

// Notes one refused entry; the first refusal's kind stays the result's kind.
void Refuse(PortOverrides& result, PortMapError error, std::string_view entry,
            std::string_view why, const ITranslator& texts) {
  if (result.ok()) result.error = error;
  if (!result.error_text.empty()) result.error_text += "\n";
  result.error_text +=
      WithArgs(texts.translate("SerialPort", "端口映射项 \"%1\" 无效：%2"), {entry, why});
  result.refused.emplace_back(entry);
}

constexpr std::string_view kEntryShape = TQM_TEXT("SerialPort", "应为 端口号=设备，如 3=/dev/ttyUSB0");

}  // namespace

PortOverrides ParsePortOverrides(std::string_view text, PortNaming naming,
                                 const ITranslator& texts) {
  PortOverrides result;
  std::set<std::string> devices;
  // Entries are split at commas and trimmed; empty ones, as from "3=a,,4=b" or a trailing comma,
  // are skipped without a refusal. A refused entry is noted and parsing goes on, so good entries
  // are kept.
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view entry = Trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (entry.empty()) continue;

    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) {
      Refuse(result, PortMapError::MalformedEntry, entry,
             texts.translate("SerialPort", kEntryShape), texts);
      continue;
    }
    const std::string_view number = Trim(entry.substr(0, eq));
    const std::string_view device = Trim(entry.substr(eq + 1));
    // A second '=' means a missing comma ("3=/dev/a5=/dev/b"); blanks inside a device name
    // mean the same, and no serial device name has them.
    const bool device_ok = !device.empty() && device.find('=') == std::string_view::npos &&
                           std::none_of(device.begin(), device.end(), IsBlank);
    if (!AllDigits(number) || !device_ok) {
      Refuse(result, PortMapError::MalformedEntry, entry,
             texts.translate("SerialPort", kEntryShape), texts);
      continue;
    }
    if (HasNetScheme(device)) {
      const ParsedNetAddress address = ParseNetAddress(device, texts);
      if (!address.address) {
        Refuse(result, PortMapError::MalformedEntry, entry, address.refusal, texts);
        continue;
      }
    }
    // DigitsValue saturates, so a long number stays out of range instead of wrapping to a valid
    // one.
    const int port = DigitsValue(number);
    if (port < 1 || port > kMaxPortNumber) {
      Refuse(result, PortMapError::PortOutOfRange, entry,
             texts.translate("SerialPort", "端口号应在 1 到 100 之间"), texts);
      continue;
    }
    if (result.ports.count(port) != 0) {
      Refuse(result, PortMapError::DuplicatePort, entry, texts.translate("SerialPort", "端口号重复"),
             texts);
      continue;
    }
    // Duplicates are compared after normalising, so on Linux "3=ttyUSB0,4=/dev/ttyUSB0" refuses
    // the second entry.
    std::string normalized = NormalizeDevice(device, naming);
    if (!devices.insert(normalized).second) {
      Refuse(result, PortMapError::DuplicateDevice, entry,
             texts.translate("SerialPort", "同一设备不能对应两个端口号"), texts);
      continue;
    }
    result.ports.emplace(port, std::move(normalized));
  }
  return result;
}

std::map<int, std::string> CombineOverrides(const std::map<int, std::string>& lower,
                                            const std::map<int, std::string>& higher) {
  // The higher map is taken whole; a lower entry survives only when neither its port nor its
  // device is already there. Example: higher {1: a} with lower {1: b, 2: a, 3: c} gives {1: a, 3:
  // c}.
  std::map<int, std::string> out = higher;
  std::set<std::string> taken;
  for (const auto& [port, device] : higher) taken.insert(device);
  for (const auto& [port, device] : lower) {
    if (out.count(port) == 0 && taken.count(device) == 0) out.emplace(port, device);
  }
  return out;
}

// On Windows, COM followed by digits gives their value; COM0 gives 0, which means no fixed number,
// just as for any other name.
int FixedPortNumber(std::string_view device, PortNaming naming) {
  if (naming == PortNaming::Windows) {
    if (!StartsWithNoCase(device, "COM")) return 0;
    const std::string_view digits = device.substr(3);
    return AllDigits(digits) ? DigitsValue(digits) : 0;
  }
  // Only names directly under /dev count: in "/dev/serial/x" the base name is shorter than the
  // path after "/dev/", so it gets 0.
  if (device.substr(0, 5) != "/dev/" || BaseName(device).size() + 5 != device.size()) return 0;
  const std::string_view name = BaseName(device);
  for (const auto& range : kLinuxFixed) {
    if (name.substr(0, range.prefix.size()) != range.prefix) continue;
    const std::string_view digits = name.substr(range.prefix.size());
    // "ttyUSB01" is not ttyUSB1: only the kernel's own spelling gets the fixed number.
    if (!AllDigits(digits) || (digits.size() > 1 && digits[0] == '0')) return 0;
    const int index = DigitsValue(digits);
    // Example: "/dev/ttyACM3" gives 9 + 3 = 12, while "/dev/ttyS16" is past the 16 ttyS slots and
    // gets 0.
    return index < range.count ? range.first_port + index : 0;
  }
  return 0;
}

// Compares runs of digits by value, ignoring leading zeros, and other characters one by one, so
// "ttyUSB2" sorts before "ttyUSB10".
bool NaturalLess(std::string_view a, std::string_view b) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && is_digit(a[ie])) ++ie;
      while (je < b.size() && is_digit(b[je])) ++je;
      std::string_view da = a.substr(i, ie - i), db = b.substr(j, je - j);
      while (da.size() > 1 && da[0] == '0') da.remove_prefix(1);
      while (db.size() > 1 && db[0] == '0') db.remove_prefix(1);
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When one text runs out first under this order, the shorter text sorts first; for texts still
  // tied, "tty01" comes before "tty1".
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;  // equal under the natural order ("tty01" and "tty1"): keep a strict order
}

std::string PortMap::Device(int port) const {
  const auto it = entries_.find(port);
  return it == entries_.end() ? std::string() : it->second;
}

PortMap BuildPortMap(const std::vector<std::string>& listed,
                     const std::map<int, std::string>& overrides, PortNaming naming) {
  // Overrides are placed first and their devices recorded, so place below never gives their
  // numbers or their devices to anything else.
  std::map<int, std::string> entries = overrides;
  std::set<std::string> placed;
  for (const auto& [port, device] : overrides) placed.insert(device);

  auto place = [&](int port, std::string device) {
    if (port < 1 || port > kMaxPortNumber || entries.count(port) != 0) return;
    if (!placed.insert(device).second) return;
    entries.emplace(port, std::move(device));
  };

  // Fixed numbers, present or not.
  if (naming == PortNaming::Windows) {
    // Each COMn takes its own number unless an override holds that number or that device. On
    // Windows, a listed device that is not a fixed name can only get a number freed this way.
    for (int n = 1; n <= kMaxPortNumber; ++n) place(n, "COM" + std::to_string(n));
  } else {
    for (const auto& range : kLinuxFixed) {
      for (int i = 0; i < range.count; ++i) {
        place(range.first_port + i, "/dev/" + std::string(range.prefix) + std::to_string(i));
      }
    }
  }

  // The other listed devices, and those whose fixed number an override took.
  std::vector<std::string> others;
  for (const auto& raw : listed) {
    std::string device = NormalizeDevice(raw, naming);
    // Fixed names and overridden devices are already in placed and drop out here. A fixed name
    // whose number an override holds is still unplaced and joins the others.
    if (placed.count(device) == 0) others.push_back(std::move(device));
  }
  std::sort(others.begin(), others.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  // std::unique removes only adjacent copies; the strict natural order puts equal names side by
  // side.
  others.erase(std::unique(others.begin(), others.end()), others.end());

  // On Linux, the numbers below kFirstLinuxOther belong to the fixed ranges, so other devices
  // start after them.
  int next = naming == PortNaming::Linux ? kFirstLinuxOther : 1;
  // next is not advanced after a placement; the number just taken is skipped by the while loop for
  // the next device. Devices left over when the numbers run out get none.
  for (auto& device : others) {
    while (next <= kMaxPortNumber && entries.count(next) != 0) ++next;
    if (next > kMaxPortNumber) break;
    place(next, std::move(device));
  }
  return PortMap(std::move(entries));
}

ISerialLayer::Identity IdentifyDevice(std::string_view device, const std::vector<DeviceLink>& links) {
  // The device keeps its own name and an empty by_id unless a link says otherwise.
  ISerialLayer::Identity id{std::string(device), {}};
  for (const DeviceLink& l : links) {
    // When the device is itself a link, its target becomes the device and the link becomes its
    // stable name; an empty target keeps the name as given.
    if (l.link == device) return {l.target.empty() ? id.device : l.target, l.link};
  }
  // Below, rfind(kStableNameFolder, 0) == 0 tests that the link starts with that folder.
  for (const DeviceLink& l : links) {
    // Several links may lead to one device (by-id and by-path); the by-id one names it.
    if (l.target == device && l.link.rfind(kStableNameFolder, 0) == 0) {
      id.by_id = l.link;
      break;
    }
  }
  return id;
}

}  // namespace tqm
