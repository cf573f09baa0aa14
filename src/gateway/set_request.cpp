/*
 * Judges requests from outside against the configuration before any reaches a line. FindModule
 * resolves a topic's line and station, ClosedWrite checks that the module's set list opens the
 * parameter, and WordProblem checks that a raw word is one the parameter can hold. ValidateGet,
 * ValidateSet and JudgeRegisterWrite chain these in a fixed order and return the first failure, so
 * each refusal names one cause.
 */
#include "gateway/set_request.h"

#include <algorithm>
#include <charconv>

namespace tqm::gateway {
namespace {

// Why a remote write of `param` on `module` is not open; none when it is.
std::optional<std::string> ClosedWrite(const ModuleConfig& module, const Parameter& param) {
  // Order matters: a read-only parameter is refused even if listed in set, and a listed one passes
  // before the identity check, which only chooses the message for unlisted ones.
  if (!param.writable) return std::string(param.id) + " is read-only";
  // Membership is by pointer, so set must hold pointers to the very Parameter objects passed in
  // here.
  if (std::find(module.settable.begin(), module.settable.end(), &param) != module.settable.end()) {
    return std::nullopt;
  }
  if (IsLineOrIdentityParameter(param)) {
    return std::string(param.id) +
           " changes the line or the module's identity: it is written from outside only where "
           "the module's set = [...] names it (a wildcard does not open it)";
  }
  return std::string(param.id) +
         " is not open to remote writes on this module: add it to the module's set = [...] in "
         "the configuration";
}

// Why `word` is no value of `param`; none when it is one.
std::optional<std::string> WordProblem(const Parameter& param, uint16_t word) {
  // A command has no range: only its one action word is accepted.
  if (param.type == ValueType::Action) {
    if (word == param.action_word) return std::nullopt;
    return std::string(param.id) + " is a command: write " + std::to_string(param.action_word);
  }
  // The word must survive decoding and re-encoding unchanged; one that decodes but encodes to
  // another word is refused.
  const DecodeResult value = DecodeWord(param, word);
  if (const auto* error = std::get_if<DecodeError>(&value)) return error->text;
  const EncodeResult back = Encode(param, std::get<Value>(value));
  if (const auto* refusal = std::get_if<ValueRefusal>(&back)) return refusal->text;
  if (std::get<RegisterBytes>(back).word() != word) {
    return std::string(param.id) + ": " + std::to_string(word) + " is no value of it";
  }
  return std::nullopt;
}



struct ModuleAt {
  const LineConfig* line = nullptr;
  const ModuleConfig* module = nullptr;
};

// The configured module a topic names.
std::variant<ModuleAt, SetRefusal> FindModule(const GatewayConfig& config,
                                              const ModuleTopic& topic) {
  const auto line = std::find_if(config.lines.begin(), config.lines.end(),
                                 [&](const LineConfig& l) { return l.name == topic.line; });
  if (line == config.lines.end()) {
    return SetRefusal{"no line \"" + topic.line + "\" in the gateway's configuration"};
  }
  // from_chars must consume the whole station text: "12x", "" or " 12" find no module, and "300"
  // parses but equals no uint8_t station.
  unsigned station = 0;
  const char* end = topic.station.data() + topic.station.size();
  const auto [ptr, ec] = std::from_chars(topic.station.data(), end, station);
  const auto module =
      ec == std::errc() && ptr == end
          ? std::find_if(line->modules.begin(), line->modules.end(),
                         [&](const ModuleConfig& m) { return m.station == station; })
          : line->modules.end();
  if (module == line->modules.end()) {
    return SetRefusal{"no module at station \"" + topic.station + "\" on line " + line->name};
  }
  return ModuleAt{&*line, &*module};
}

}  // namespace

std::optional<RegisterWriteRefusal> JudgeRegisterWrite(const LineConfig& line, uint8_t station,
                                                       uint16_t reg, uint16_t word,
                                                       bool all_writes) {
  // all_writes skips every check, even for a station that is not configured.
  if (all_writes) return std::nullopt;
  const auto module = std::find_if(line.modules.begin(), line.modules.end(),
                                   [&](const ModuleConfig& m) { return m.station == station; });
  if (module == line.modules.end()) {
    return RegisterWriteRefusal{"no module at station " + std::to_string(station) + " on line " +
                                line.name + " in the configuration"};
  }
  const Parameter* param = FindParameterByRegister(reg);
  if (!param) {
    return RegisterWriteRefusal{"register " + std::to_string(reg) + " holds no parameter"};
  }
  if (auto closed = ClosedWrite(*module, *param)) return RegisterWriteRefusal{*closed};
  // Only a refused word sets bad_value; a missing module or register, or a closed write, leaves it
  // false.
  if (auto problem = WordProblem(*param, word)) return RegisterWriteRefusal{*problem, true};
  return std::nullopt;
}

std::variant<ValidGet, SetRefusal> ValidateGet(const GatewayConfig& config,
                                               const ModuleTopic& topic, bool retained) {
  // The retain check comes first, so a retained get is refused before the topic is looked up.
  if (retained) {
    return SetRefusal{
        "a retained get would be read again whenever the gateway reconnects: "
        "publish it without the retain flag"};
  }
  auto found = FindModule(config, topic);
  if (auto* refusal = std::get_if<SetRefusal>(&found)) return *refusal;
  const ModuleAt at = std::get<ModuleAt>(found);
  const Parameter* param = FindParameter(topic.param);
  // Unlike a set, a get needs no set-list entry and the parameter need not be polled: being
  // readable is the only test.
  if (!param) return SetRefusal{"unknown parameter \"" + topic.param + "\""};
  if (!param->readable) return SetRefusal{topic.param + " is a command: it cannot be read"};
  // The line index is the found line's offset within config.lines, since FindModule points into
  // that vector.
  return ValidGet{static_cast<std::size_t>(at.line - config.lines.data()), at.module->station,
                  param};
}

std::variant<ValidSet, SetRefusal> ValidateSet(const GatewayConfig& config,
                                               const ModuleTopic& topic, std::string_view payload,
                                               bool retained) {
  if (retained) {
    return SetRefusal{
        "a retained set would be written again whenever the gateway reconnects: "
        "publish it without the retain flag"};
  }
  auto found = FindModule(config, topic);
  if (auto* refusal = std::get_if<SetRefusal>(&found)) return *refusal;
  const ModuleAt at = std::get<ModuleAt>(found);
  const ModuleConfig* module = at.module;
  const Parameter* param = FindParameter(topic.param);
  if (!param) return SetRefusal{"unknown parameter \"" + topic.param + "\""};
  if (auto closed = ClosedWrite(*module, *param)) return SetRefusal{*closed};
  // The size limit is checked after the module, parameter and set list pass, and before the
  // payload is parsed.
  if (payload.size() > kMaxSetPayload) {
    return SetRefusal{"the payload is " + std::to_string(payload.size()) +
                      " bytes long; a value is at most " + std::to_string(kMaxSetPayload)};
  }
  const auto text = SetPayloadText(payload);
  if (!text) {
    return SetRefusal{"the payload must be a number, a text or {\"value\": ...}"};
  }
  ParseResult value = ParseValue(*param, *text);
  if (auto* refusal = std::get_if<ValueRefusal>(&value)) return SetRefusal{refusal->text};
  return ValidSet{static_cast<std::size_t>(at.line - config.lines.data()), module->station, param,
                  std::get<Value>(value)};
}

}  // namespace tqm::gateway
