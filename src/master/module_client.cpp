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
  const ExchangeResult result = exchange_.Read(station_, param.reg);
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

std::variant<WriteOutcome, ModuleFailure> ModuleClient::Write(const Parameter& param,
                                                              const Value& value) {
  const EncodeResult encoded = Encode(param, value);
  if (const auto* refusal = std::get_if<ValueRefusal>(&encoded)) {
    return ModuleFailure{ModuleFault::BadValue, refusal->text};
  }
  const ExchangeResult result =
      exchange_.Write(station_, param.reg, std::get<RegisterBytes>(encoded).word());
  if (const auto* error = std::get_if<ExchangeError>(&result)) return FailureOf(*error, param);

  if (const LinkEffect* effect = EffectOf(param)) {
    LinkSettings line = exchange_.Settings();
    effect->apply(value, line, station_);
    if (auto error = exchange_.Reconfigure(line)) {
      return ModuleFailure{
          ModuleFault::Port,
          std::string(param.id) + ": written, but the port cannot follow: " + error->text};
    }
  }
  if (!param.readable) return WriteOutcome{};
  auto back = Read(param);
  if (auto* failure = std::get_if<ModuleFailure>(&back)) {
    failure->text += " (reading back after the write)";
    return *failure;
  }
  const Value& got = std::get<Value>(back);
  if (!(got == value)) {
    return ModuleFailure{ModuleFault::ReadBackDiffers,
                         std::string(param.id) + ": wrote " + FormatValue(param, value) +
                             ", reads back " + FormatValue(param, got)};
  }
  return WriteOutcome{got};
}

}  // namespace tqm::master
