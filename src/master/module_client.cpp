#include "master/module_client.h"

#include <charconv>

namespace tqm::master {
namespace {

ModuleFailure FailureOf(const ExchangeError& error, const Parameter& param) {
  return {FaultOf(error.fault), std::string(param.id) + ": " + error.text};
}

// What a write does to the line the module is reached on, by parameter.
struct LinkEffect {
  std::string_view param;
  void (*apply)(const Value& value, LinkSettings& line, uint8_t& station);
};

constexpr LinkEffect kLinkEffects[] = {
    {"address-baud",
     [](const Value& v, LinkSettings& line, uint8_t& station) {
       const auto& pair = std::get<AddressBaudValue>(v);
       // A station 0 request reaches the module at any address; keep asking that way.
       if (station != 0) station = pair.address;
       line.baud = BaudOfPosition(pair.baud_position);
     }},
    {"parity", [](const Value& v, LinkSettings& line,
                  uint8_t&) { line.parity = ParityOfCode(std::get<EntryValue>(v).code); }},
    {"stop-bits", [](const Value& v, LinkSettings& line,
                     uint8_t&) { line.stop = StopOfCode(std::get<EntryValue>(v).code); }},
    // The module's own reset: address 1, 9600, no parity, 1 stop bit.
    {"reset-comm",
     [](const Value&, LinkSettings& line, uint8_t& station) {
       if (station != 0) station = 1;
       line = LinkSettings{};
     }},
};

const LinkEffect* EffectOf(const Parameter& param) {
  for (const LinkEffect& effect : kLinkEffects) {
    if (effect.param == param.id) return &effect;
  }
  return nullptr;
}

}  // namespace

ModuleFault FaultOf(ExchangeFault fault) {
  switch (fault) {
    case ExchangeFault::NoAnswer:
      return ModuleFault::NoAnswer;
    case ExchangeFault::Exception:
      return ModuleFault::Exception;
    case ExchangeFault::Corrupt:
      return ModuleFault::Corrupt;
    case ExchangeFault::Port:
      break;
  }
  return ModuleFault::Port;
}

ParityKind ParityOfCode(uint16_t code) {
  static constexpr ParityKind kByCode[] = {ParityKind::None, ParityKind::Odd, ParityKind::Even};
  return code < 3 ? kByCode[code] : ParityKind::None;
}

StopSize StopOfCode(uint16_t code) {
  static constexpr StopSize kByCode[] = {StopSize::One, StopSize::OneAndHalf, StopSize::Two};
  return code < 3 ? kByCode[code] : StopSize::One;
}

int32_t BaudOfPosition(uint8_t position) {
  const Parameter* baud = FindParameter("baud");
  const Entry* entry = baud ? FindEntry(*baud, uint16_t{position}) : nullptr;
  if (!entry) return 0;
  int32_t rate = 0;
  std::from_chars(entry->name.data(), entry->name.data() + entry->name.size(), rate);
  return rate;
}

bool ChangesLink(const Parameter& param) {
  return EffectOf(param) != nullptr;
}

std::variant<Value, ModuleFailure> ModuleClient::Read(const Parameter& param) {
  return ValueOf(param, exchange_.Read(station_, param.reg));
}

std::variant<Value, ModuleFailure> ValueOf(const Parameter& param, const ExchangeResult& result) {
  if (const auto* error = std::get_if<ExchangeError>(&result)) return FailureOf(*error, param);
  const Reply& reply = std::get<Reply>(result);
  const DecodeResult decoded = Decode(param, reply.frame);
  if (const auto* error = std::get_if<DecodeError>(&decoded)) {
    // The module answered, and says the value is not there (a sensor fault) or gives a
    // code the table does not know.
    return ModuleFailure{
        error->fault == DecodeFault::SensorFault ? ModuleFault::SensorFault : ModuleFault::Corrupt,
        error->text};
  }
  return std::get<Value>(decoded);
}

namespace {

std::optional<ModuleFailure> Compare(const Parameter& param, const Value& wrote, const Value& got) {
  if (got == wrote) return std::nullopt;
  return ModuleFailure{ModuleFault::ReadBackDiffers, std::string(param.id) + ": wrote " +
                                                         FormatValue(param, wrote) +
                                                         ", reads back " + FormatValue(param, got)};
}

std::string Where(uint8_t station, const LinkSettings& line) {
  return (station != 0 ? "station " + std::to_string(station) + ", " : std::string()) +
         Describe(line);
}

}  // namespace

std::variant<WriteOutcome, ModuleFailure> ModuleClient::Write(const Parameter& param,
                                                              const Value& value) {
  const EncodeResult encoded = Encode(param, value);
  if (const auto* refusal = std::get_if<ValueRefusal>(&encoded)) {
    return ModuleFailure{ModuleFault::BadValue, refusal->text};
  }
  const LinkEffect* effect = EffectOf(param);
  const uint16_t word = std::get<RegisterBytes>(encoded).word();
  // A change of the line is sent once: a module that took it answers no repeat at the old
  // settings, and whether it took it is asked at the new ones.
  const ExchangeResult result = effect ? exchange_.WriteOnce(station_, param.reg, word)
                                       : exchange_.Write(station_, param.reg, word);
  if (const auto* error = std::get_if<ExchangeError>(&result)) {
    // A module that takes new line settings may restart before its echo is out, or garble
    // it: silence or a damaged echo is no verdict there; the module at its new settings is.
    const bool maybe_taken =
        error->fault == ExchangeFault::NoAnswer || error->fault == ExchangeFault::Corrupt;
    if (!effect || !maybe_taken) return FailureOf(*error, param);
  }
  if (effect) {
    LinkSettings line = exchange_.Settings();
    uint8_t station = station_;
    effect->apply(value, line, station);
    return FollowLinkChange(param, value, line, station);
  }
  if (!param.readable) return WriteOutcome{};
  auto back = Read(param);
  if (auto* failure = std::get_if<ModuleFailure>(&back)) {
    failure->text += " (reading back after the write)";
    return *failure;
  }
  if (auto differs = Compare(param, value, std::get<Value>(back))) return *differs;
  return WriteOutcome{std::get<Value>(back)};
}

std::variant<WriteOutcome, ModuleFailure> ModuleClient::FollowLinkChange(const Parameter& param,
                                                                         const Value& value,
                                                                         const LinkSettings& line,
                                                                         uint8_t station) {
  const LinkSettings old_line = exchange_.Settings();
  const uint8_t old_station = station_;
  if (auto error = exchange_.Reconfigure(line)) {
    return ModuleFailure{
        ModuleFault::Port,
        std::string(param.id) + ": written, but the port cannot follow: " + error->text};
  }
  station_ = station;
  // A command (a reset of the line settings) has no value of its own to read: the station
  // address and rate show the module is there.
  const Parameter& probe = param.readable ? param : *FindParameter("address-baud");
  IClock& clock = exchange_.Clock();
  const Micros until = clock.Now() + Micros{std::max(probe_ms_, 0)} * 1000;
  std::variant<Value, ModuleFailure> back;
  do {
    back = ValueOf(probe, exchange_.ReadOnce(station_, probe.reg));
    const auto* failure = std::get_if<ModuleFailure>(&back);
    // Any answer is the module's word; only silence and garbage are waited out.
    if (!failure ||
        (failure->fault != ModuleFault::NoAnswer && failure->fault != ModuleFault::Corrupt)) {
      break;
    }
  } while (clock.Now() < until);

  if (const auto* failure = std::get_if<ModuleFailure>(&back)) {
    if (failure->fault != ModuleFault::NoAnswer && failure->fault != ModuleFault::Corrupt) {
      return ModuleFailure{failure->fault, failure->text + " (reading back after the write)"};
    }
    const std::string silent = std::string(param.id) + ": no answer at " + Where(station_, line) +
                               " within " + std::to_string(probe_ms_) + " ms of the change";
    // Still at the old settings? Then the change was not taken, and the session stays there.
    if (exchange_.Reconfigure(old_line)) return ModuleFailure{ModuleFault::NoAnswer, silent};
    const auto old = ValueOf(probe, exchange_.Read(old_station, probe.reg));
    if (std::holds_alternative<Value>(old)) {
      station_ = old_station;
      return ModuleFailure{ModuleFault::ReadBackDiffers, silent + "; it still answers at " +
                                                             Where(old_station, old_line) +
                                                             ": the change was not taken"};
    }
    if (auto error = exchange_.Reconfigure(line)) {
      return ModuleFailure{ModuleFault::Port, silent + "; " + error->text};
    }
    return ModuleFailure{ModuleFault::NoAnswer,
                         silent + ", nor at " + Where(old_station, old_line)};
  }
  if (!param.readable) return WriteOutcome{};
  if (auto differs = Compare(param, value, std::get<Value>(back))) return *differs;
  return WriteOutcome{std::get<Value>(back)};
}

}  // namespace tqm::master
