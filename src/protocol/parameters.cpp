/*
 * Holds the module's parameter table, one row per register-mapped value, and converts between the
 * text a user types, a typed Value, the two bytes of a register write and the word of a read
 * reply. A write runs ParseValue (numbers go through ReadRoundedNumber), then Encode, which checks
 * writability, type and range and gives the bytes high first. A read runs Decode, which takes the
 * word out of the reply, then DecodeWord, which checks the fault word and entry codes. FormatValue
 * and RangeText turn values and limits back into text in the same form the parsers accept. Every
 * lookup is a linear scan of the constexpr table.
 */
#include "protocol/parameters.h"

#include <cstdlib>
#include <limits>

#include "protocol/guard_values.h"
#include "protocol/number_text.h"

namespace tqm {
namespace {

// ---- Entries -------------------------------------------------------------------------------

constexpr Entry kBaudEntries[] = {{"1200", 0}, {"2400", 1},  {"4800", 2},
                                  {"9600", 3}, {"19200", 4}, {"38400", 5}};
constexpr Entry kParityEntries[] = {{"none", 0}, {"odd", 1}, {"even", 2}};
// Names are matched as text by FindEntry, so "1.5" is a name here and is never read as a number.
constexpr Entry kStopBitEntries[] = {{"1", 0}, {"1.5", 1}, {"2", 2}};
// The codes are not contiguous (thermocouples start at 0x10), so entries are always matched by
// code and an entry's index in this array means nothing to the module.
constexpr Entry kSensorEntries[] = {{"pt100", 0x00}, {"pt1000", 0x01}, {"k", 0x10},  {"j", 0x11},
                                    {"r", 0x12},     {"s", 0x13},      {"t", 0x14},  {"e", 0x15},
                                    {"b", 0x16},     {"n", 0x17},      {"res", 0x1E}};
constexpr Entry kOffOnEntries[] = {{"off", 0}, {"on", 1}};
constexpr Entry kProtocolEntries[] = {{"protocol-1", 0}, {"protocol-2", 1}, {"protocol-3", 2}};
constexpr Entry kDeLevelEntries[] = {
    {"de-low", 0}, {"de-high", 1}, {"pwm-0-20", 2}, {"pwm-4-20", 3}, {"pwm-remote", 4}};

// ---- Row makers: one per kind of value, spelling out only what differs between rows ----------

enum Access : uint8_t { R = 1, W = 2, RW = 3 };

// Counts of tenths-encoded readings, so these bounds allow -3276.8..3276.7 °C.
constexpr int32_t kInt16Min = std::numeric_limits<int16_t>::min();
constexpr int32_t kInt16Max = std::numeric_limits<int16_t>::max();
// As a signed word this is -2048, which is -204.8 as tenths; DecodeWord tests it before the sign
// conversion, so this reading is reported as a fault and never as a temperature.
constexpr uint16_t kSensorFaultWord = 0xF800;

// The access bits split into readable and writable, and RW sets both. min and max are counts in
// the register's own unit: for Tenths rows, -128..127 means -12.8..12.7 °C.
constexpr Parameter Number(std::string_view id, uint16_t reg, Access access, ValueType type,
                           bool is_signed, ReplyWidth width, std::string_view unit, int32_t min,
                           int32_t max, std::string_view description,
                           std::optional<uint16_t> fault = std::nullopt) {
  return {.id = id,
          .reg = reg,
          .readable = (access & R) != 0,
          .writable = (access & W) != 0,
          .type = type,
          .is_signed = is_signed,
          .reply_width = width,
          .unit = unit,
          .min = min,
          .max = max,
          .entries = {},
          .fault_word = fault,
          .action_word = 0,
          .description = description};
}

constexpr Parameter Choice(std::string_view id, uint16_t reg, Access access,
                           std::span<const Entry> entries, std::string_view description) {
  // Choices are unsigned, low-byte values whose range is their entry list; Encode and RangeText
  // never look at min and max for them.
  return {.id = id,
          .reg = reg,
          .readable = (access & R) != 0,
          .writable = (access & W) != 0,
          .type = ValueType::Entry,
          .is_signed = false,
          .reply_width = ReplyWidth::LowByte,
          .unit = "",
          .min = 0,
          .max = 0,
          .entries = entries,
          .fault_word = std::nullopt,
          .action_word = 0,
          .description = description};
}

constexpr Parameter Command(std::string_view id, uint16_t reg, uint16_t word,
                            std::string_view description) {
  // Not readable, so DecodeWord refuses it. The word written is always the row's fixed action_word
  // and never anything the user typed.
  return {.id = id,
          .reg = reg,
          .readable = false,
          .writable = true,
          .type = ValueType::Action,
          .is_signed = false,
          .reply_width = ReplyWidth::Word,
          .unit = "",
          .min = 0,
          .max = 0,
          .entries = {},
          .fault_word = std::nullopt,
          .action_word = word,
          .description = description};
}

// The word holds the station address in its high byte and the baud position in its low byte; min
// and max limit only the address.
constexpr Parameter kAddressBaud = {
    .id = "address-baud",
    .reg = 0x0003,
    .readable = true,
    .writable = true,
    .type = ValueType::AddressBaud,
    .is_signed = false,
    .reply_width = ReplyWidth::Word,
    .unit = "",
    .min = 1,    // station addresses 1..247: 0 is broadcast, 248..255 are reserved by Modbus
    .max = 247,  //   (the baud position is checked against the baud entries)
    .entries = kBaudEntries,
    .fault_word = std::nullopt,
    .action_word = 0,
    .description = "station address and baud rate, written together"};

using T = ValueType;
using enum ReplyWidth;

// In register order. Ranges are what the module accepts; reads of the live values are not
// range-checked (the module reports what it measures).
constexpr Parameter kParameters[] = {
    Number("temperature", 0x0000, R, T::Tenths, true, Word, "°C", kInt16Min, kInt16Max,
           "live sensor temperature", kSensorFaultWord),
    kAddressBaud,
    // Read-only here: a write of this register alone would also set the station address
    // byte; address-baud writes both halves.
    Choice("baud", 0x0003, R, kBaudEntries, "baud rate (low byte of address-baud)"),
    Number("sensor-calibration", 0x0004, RW, T::Tenths, true, Word, "°C", -128, 127,
           "offset added to the sensor temperature"),
    Number("module-temperature", 0x0005, R, T::Tenths, true, Word, "°C", kInt16Min, kInt16Max,
           "module's own (cold-junction) temperature", kSensorFaultWord),
    Number("cold-junction-calibration", 0x0006, RW, T::Tenths, true, Word, "°C", -128, 127,
           "offset added to the cold-junction temperature"),
    Choice("sensor-type", 0x0007, RW, kSensorEntries, "connected sensor: RTD or thermocouple type"),
    Choice("stop-bits", 0x0008, RW, kStopBitEntries, "stop bits of the module's line"),
    Choice("parity", 0x0009, RW, kParityEntries, "parity of the module's line"),
    Choice("auto-send", 0x000E, RW, kOffOnEntries, "module sends readings by itself"),
    Number("auto-send-interval", 0x000F, RW, T::Tenths, false, LowByte, "s", 1, 255,
           "interval of automatic sending"),
    Choice("auto-send-protocol", 0x0010, RW, kProtocolEntries, "frame format of automatic sending"),
    Number("id", 0x0021, R, T::Unsigned, false, Word, "", 0, 0xFFFF, "module's hardware ID"),
    Command("restart", 0x0025, kRestartGuardValue, "restart the module"),
    Number("resistance", 0x0050, R, T::Tenths, false, Word, "Ω", 0, 0xFFFF,
           "measured sensor resistance"),
    Command("reset-comm", 0x0109, kResetGuardValue,
            "reset address, baud rate, parity, stop bits to 1, 9600, 8 N 1 (within 2 s of "
            "power-up)"),
    Choice("setup-mode", 0x010A, RW, kOffOnEntries, "module's setup mode"),
    Choice("de-level", 0x010B, RW, kDeLevelEntries, "function of the DE pin"),
    Number("de-lead", 0x010C, RW, T::Unsigned, false, LowByte, "µs", 0, 255,
           "DE driven this long before sending"),
    Number("de-lag", 0x010D, RW, T::Unsigned, false, LowByte, "µs", 0, 255,
           "DE held this long after sending"),
    Number("pwm-prescaler", 0x010E, RW, T::Unsigned, false, LowByte, "", 1, 255,
           "PWM clock divider"),
    Number("pwm-value", 0x01A4, RW, T::Unsigned, false, Word, "", 0, 0xFFFF,
           "PWM output value (remote control)"),
    Number("pwm-upper", 0x021C, RW, T::Tenths, true, Word, "°C", kInt16Min, kInt16Max,
           "temperature at full PWM output"),
    Number("pwm-lower", 0x0230, RW, T::Tenths, true, Word, "°C", kInt16Min, kInt16Max,
           "temperature at zero PWM output"),
};

// ---- Helpers -------------------------------------------------------------------------------

char Lower(char c) {
  // Lowers ASCII letters only; other bytes, such as those of a UTF-8 "µ", pass through unchanged.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares byte by byte after lowering, once the lengths agree: "PT100" matches "pt100", but
// "pt100 " does not.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Strips spaces only, not tabs; text made only of spaces gives an empty view, which ParseValue
// accepts as a command's absent value.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string TenthsText(int64_t tenths) {
  // Sign and magnitude are handled apart so that -5 prints as "-0.5"; dividing the signed value
  // would give "0.-5" and lose the sign of -0.5.
  const int64_t magnitude = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
         std::to_string(magnitude % 10);
}

std::string WithUnit(std::string text, std::string_view unit) {
  // "12.5" with "°C" gives "12.5 °C"; an empty unit adds no trailing space.
  if (unit.empty()) return text;
  return text + " " + std::string(unit);
}

std::string NumberText(const Parameter& param, int64_t count) {
  // Shows limits and refused counts in the form the user types them: a Tenths minimum of -128
  // shows as "-12.8".
  return param.type == ValueType::Tenths ? TenthsText(count) : std::to_string(count);
}

// Joins names with "|" in table order, for example "none|odd|even"; an empty list gives "".
std::string EntryNames(std::span<const Entry> entries) {
  std::string text;
  for (const Entry& entry : entries) {
    if (!text.empty()) text += "|";
    text += entry.name;
  }
  return text;
}

ValueRefusal Refuse(const Parameter& param, RefusalReason reason, const std::string& why) {
  // Every refusal names its parameter first, as in "parity: ...".
  return {reason, std::string(param.id) + ": " + why};
}

DecodeError Fail(const Parameter& param, DecodeFault fault, const std::string& why) {
  return {fault, std::string(param.id) + ": " + why};
}

ValueRefusal OutOfRange(const Parameter& param, int64_t count) {
  // For example, sensor-calibration given count 200 gives "sensor-calibration: 20.0 is outside
  // -12.8..12.7 °C".
  return Refuse(param, RefusalReason::OutOfRange,
                NumberText(param, count) + " is outside " + RangeText(param));
}

// Which Value alternative each type takes.
std::size_t AlternativeOf(ValueType type) {
  // Encode compares these numbers with Value::index(), so they must follow the order of Value's
  // alternatives. An enumerator outside the switch gives variant_npos, which matches no held
  // alternative.
  switch (type) {
    case ValueType::Tenths:
      return 0;
    case ValueType::Signed:
      return 1;
    case ValueType::Unsigned:
      return 2;
    case ValueType::Entry:
      return 3;
    case ValueType::AddressBaud:
      return 4;
    case ValueType::Action:
      return 5;
  }
  return std::variant_npos;
}

int64_t CountOf(const Value& value) {
  // Entry, AddressBaud and Action values give 0; Encode and FormatValue call this only after
  // ruling those types out.
  if (const auto* v = std::get_if<TenthsValue>(&value)) return v->tenths;
  if (const auto* v = std::get_if<SignedValue>(&value)) return v->value;
  if (const auto* v = std::get_if<UnsignedValue>(&value)) return v->value;
  return 0;
}

Value CountValue(ValueType type, int64_t count) {
  // Narrows to 32 bits. Callers pass either a count already inside the row's int32 min..max or a
  // 16-bit word.
  switch (type) {
    case ValueType::Tenths:
      return TenthsValue{static_cast<int32_t>(count)};
    case ValueType::Signed:
      return SignedValue{static_cast<int32_t>(count)};
    default:
      return UnsignedValue{static_cast<uint32_t>(count)};
  }
}

RegisterBytes BytesOf(uint16_t word) {
  // High byte first, the same order RequestBody puts the value in.
  return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

// A number as a user types it for `param`: whole numbers, or tenths with at most one decimal
// (a second decimal would be rounded away silently, so it is refused instead).
ParseResult ParseNumber(const Parameter& param, std::string_view text) {
  const bool tenths = param.type == ValueType::Tenths;
  const auto dot = text.find('.');
  // Checked on the raw text: whole-number rows refuse any '.', and tenths rows refuse more than
  // one character after the first '.'. "2.25" and "1.." are refused, while "2.5" and "2." pass.
  if (dot != std::string_view::npos && (!tenths || text.size() - dot - 1 > 1)) {
    return Refuse(param, RefusalReason::NotANumber,
                  "\"" + std::string(text) + "\" is not " +
                      (tenths ? "a number with at most one decimal" : "a whole number"));
  }
  // Because of the check above, no digit is ever dropped, so half-to-even rounding never applies
  // here: "12.5" with scale 1 is simply count 125.
  const auto read = ReadRoundedNumber(text, '.', tenths ? 1 : 0);
  if (const auto* error = std::get_if<NumberError>(&read)) {
    if (*error == NumberError::NotANumber) {
      return Refuse(param, RefusalReason::NotANumber,
                    "\"" + std::string(text) + "\" is not a number");
    }
    // The reader's OutOfRange means more than 17 whole digits; there is no count to show, so the
    // typed text is quoted instead.
    return Refuse(param, RefusalReason::OutOfRange,
                  "\"" + std::string(text) + "\" is outside " + RangeText(param));
  }
  const int64_t count = std::get<int64_t>(read);
  // Compared in count units: pwm-prescaler "0" gives count 0, which is below its minimum of 1.
  if (count < param.min || count > param.max) return OutOfRange(param, count);
  return CountValue(param.type, count);
}

ParseResult ParseAddressBaud(const Parameter& param, std::string_view text) {
  // Splits at the first comma. "5, 9600" gives address 5 and baud "9600" (code 3), so
  // AddressBaudValue{5, 3}; any further comma stays in the baud text, which then matches no entry.
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    return Refuse(param, RefusalReason::NotANumber,
                  "\"" + std::string(text) + "\" is not ADDRESS,BAUD (e.g. 5,9600)");
  }
  const auto read = ReadRoundedNumber(Trim(text.substr(0, comma)), '.', 0);
  const auto* address = std::get_if<int64_t>(&read);
  // A '.' is refused even though the reader would take it: with scale 0, "5.5" would round
  // silently to 6.
  if (!address || text.substr(0, comma).find('.') != std::string_view::npos) {
    return Refuse(
        param, RefusalReason::NotANumber,
        "station address \"" + std::string(text.substr(0, comma)) + "\" is not a whole number");
  }
  if (*address < param.min || *address > param.max) return OutOfRange(param, *address);
  const Entry* baud = FindEntry(param, Trim(text.substr(comma + 1)));
  if (!baud) {
    return Refuse(param, RefusalReason::UnknownEntry,
                  "baud rate \"" + std::string(Trim(text.substr(comma + 1))) + "\" is not one of " +
                      EntryNames(param.entries));
  }
  // Both fit a byte: the address was checked against 1..247, and the baud codes are 0..5.
  return AddressBaudValue{static_cast<uint8_t>(*address), static_cast<uint8_t>(baud->code)};
}

}  // namespace

std::span<const Parameter> Parameters() {
  // The whole table, in register order.
  return kParameters;
}

const Parameter* FindParameter(std::string_view id) {
  // The id must match exactly, case included; an unknown id gives nullptr.
  for (const Parameter& param : kParameters) {
    if (param.id == id) return &param;
  }
  return nullptr;
}

uint16_t RegisterOf(std::string_view id) {
  const Parameter* param = FindParameter(id);
  // Ends the program instead of returning a register, so it suits only ids that are certain to be
  // in the table.
  if (!param) std::abort();
  return param->reg;
}

const Parameter* FindParameterByRegister(uint16_t reg) {
  // The first row wins. Register 0x0003 has two rows, and address-baud comes before baud, so
  // 0x0003 gives address-baud.
  for (const Parameter& param : kParameters) {
    if (param.reg == reg) return &param;
  }
  return nullptr;
}

const Entry* FindEntry(const Parameter& param, std::string_view name) {
  // Names match ignoring ASCII case: "EVEN" finds parity "even".
  for (const Entry& entry : param.entries) {
    if (SameIgnoringCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

const Entry* FindEntry(const Parameter& param, uint16_t code) {
  // Exact code match; for address-baud the code is the baud position taken from the low byte.
  for (const Entry& entry : param.entries) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

std::string_view TypeName(ValueType type) {
  // These names appear in wrong-type refusals; "unknown" is reached only by a value outside the
  // enum.
  switch (type) {
    case ValueType::Tenths:
      return "tenths";
    case ValueType::Signed:
      return "signed";
    case ValueType::Unsigned:
      return "unsigned";
    case ValueType::Entry:
      return "entry";
    case ValueType::AddressBaud:
      return "address-baud";
    case ValueType::Action:
      return "action";
  }
  return "unknown";
}

EncodeResult Encode(const Parameter& param, const Value& value) {
  // The checks run in a fixed order: writable, then the value's type, then its range or entry;
  // only then are bytes made.
  if (!param.writable) return Refuse(param, RefusalReason::NotWritable, "cannot be written");
  if (value.index() != AlternativeOf(param.type)) {
    return Refuse(param, RefusalReason::WrongType,
                  "takes a value of type " + std::string(TypeName(param.type)));
  }
  switch (param.type) {
    case ValueType::Tenths:
    case ValueType::Signed:
    case ValueType::Unsigned: {
      const int64_t count = CountOf(value);
      if (count < param.min || count > param.max) return OutOfRange(param, count);
      // Negative counts wrap into 16 bits: -1.2 °C is count -12, written as 0xFFF4. LowByte rows
      // stay within 0..255, so their high byte is 0.
      return BytesOf(static_cast<uint16_t>(count));
    }
    case ValueType::Entry: {
      const uint16_t code = std::get<EntryValue>(value).code;
      if (!FindEntry(param, code)) {
        return Refuse(
            param, RefusalReason::UnknownEntry,
            "code " + std::to_string(code) + " is not one of " + EntryNames(param.entries));
      }
      return BytesOf(code);
    }
    case ValueType::AddressBaud: {
      const auto& pair = std::get<AddressBaudValue>(value);
      if (pair.address < param.min || pair.address > param.max) {
        return OutOfRange(param, pair.address);
      }
      if (!FindEntry(param, uint16_t{pair.baud_position})) {
        return Refuse(param, RefusalReason::UnknownEntry,
                      "baud position " + std::to_string(pair.baud_position) + " is not one of " +
                          EntryNames(param.entries));
      }
      // Address in the high byte and baud position in the low byte, the same layout DecodeWord
      // reads back.
      return RegisterBytes{pair.address, pair.baud_position};
    }
    case ValueType::Action:
      // The value only has to be an ActionValue; the bytes are always the row's guard word.
      return BytesOf(param.action_word);
  }
  // Reached only for a type outside the enum.
  return Refuse(param, RefusalReason::WrongType, "has no encoding");
}

DecodeResult DecodeWord(const Parameter& param, uint16_t word) {
  if (!param.readable) return Fail(param, DecodeFault::NotReadable, "cannot be read");
  // Tested on the raw word, before any sign conversion.
  if (param.fault_word && word == *param.fault_word) {
    return Fail(param, DecodeFault::SensorFault, "sensor fault (open or missing sensor)");
  }
  // Signed rows reinterpret the word: 0xFFF4 becomes -12, which displays as -1.2 °C, while an
  // unsigned row reads it as 65524.
  const int64_t count = param.is_signed ? int64_t{static_cast<int16_t>(word)} : int64_t{word};
  switch (param.type) {
    case ValueType::Tenths:
    case ValueType::Signed:
    case ValueType::Unsigned:
      return CountValue(param.type, count);
    case ValueType::Entry:
      if (!FindEntry(param, word)) {
        return Fail(param, DecodeFault::UnknownEntry,
                    "the module reports code " + std::to_string(word) + ", none of " +
                        EntryNames(param.entries));
      }
      return EntryValue{word};
    case ValueType::AddressBaud:
      // Only the baud position is checked; the address byte is taken as the module reports it.
      if (!FindEntry(param, uint16_t{static_cast<uint8_t>(word)})) {
        return Fail(param, DecodeFault::UnknownEntry,
                    "the module reports baud position " + std::to_string(word & 0xFF) +
                        ", none of " + EntryNames(param.entries));
      }
      return AddressBaudValue{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    case ValueType::Action:
      break;
  }
  // Action rows are not readable, so they never get past the first check; this return also covers
  // a type outside the enum.
  return Fail(param, DecodeFault::NotReadable, "cannot be read");
}

std::optional<uint16_t> ReplyWord(const Parameter& param, std::span<const uint8_t> reply) {
  // Reads only positions 3 and 4 of a read reply (station, function, byte count, value high, value
  // low). A LowByte row ignores the high byte, and fewer than 5 bytes gives none.
  if (reply.size() < 5) return std::nullopt;
  if (param.reply_width == ReplyWidth::LowByte) return reply[4];
  return static_cast<uint16_t>(reply[3] << 8 | reply[4]);
}

DecodeResult Decode(const Parameter& param, std::span<const uint8_t> reply) {
  const auto word = ReplyWord(param, reply);
  if (!word) return Fail(param, DecodeFault::ShortReply, "reply too short to hold a value");
  return DecodeWord(param, *word);
}

ParseResult ParseValue(const Parameter& param, std::string_view text) {
  // Spaces around the text are dropped before any type sees it.
  text = Trim(text);
  switch (param.type) {
    case ValueType::Tenths:
    case ValueType::Signed:
    case ValueType::Unsigned:
      return ParseNumber(param, text);
    case ValueType::Entry:
      if (const Entry* entry = FindEntry(param, text)) return EntryValue{entry->code};
      return Refuse(param, RefusalReason::UnknownEntry,
                    "\"" + std::string(text) + "\" is not one of " + EntryNames(param.entries));
    case ValueType::AddressBaud:
      return ParseAddressBaud(param, text);
    case ValueType::Action:
      // A command accepts only empty text, so "restart" typed with a value is refused.
      if (text.empty()) return ActionValue{};
      return Refuse(param, RefusalReason::WrongType, "is a command and takes no value");
  }
  return Refuse(param, RefusalReason::WrongType, "has no text form");
}

std::string FormatValue(const Parameter& param, const Value& value) {
  if (const auto* entry = std::get_if<EntryValue>(&value)) {
    const Entry* known = FindEntry(param, entry->code);
    // A code missing from the table still prints, as "code N", so a reply the parser would refuse
    // can still be shown.
    return known ? std::string(known->name) : "code " + std::to_string(entry->code);
  }
  if (const auto* pair = std::get_if<AddressBaudValue>(&value)) {
    const Entry* baud = FindEntry(param, uint16_t{pair->baud_position});
    // Gives "5,9600", the same form ParseAddressBaud reads, so a read value can be written back
    // unchanged.
    return std::to_string(pair->address) + "," +
           (baud ? std::string(baud->name) : "position " + std::to_string(pair->baud_position));
  }
  if (std::holds_alternative<ActionValue>(value)) return "";
  const std::string number = std::holds_alternative<TenthsValue>(value)
                                 ? TenthsText(CountOf(value))
                                 : std::to_string(CountOf(value));
  return WithUnit(number, param.unit);
}

std::string RangeText(const Parameter& param) {
  // For example, "1..247,1200|2400|4800|9600|19200|38400" for address-baud, "0..255 µs" for
  // de-lead and "-12.8..12.7 °C" for sensor-calibration.
  switch (param.type) {
    case ValueType::Entry:
      return EntryNames(param.entries);
    case ValueType::AddressBaud:
      return std::to_string(param.min) + ".." + std::to_string(param.max) + "," +
             EntryNames(param.entries);
    case ValueType::Action:
      return "";
    default:
      return WithUnit(NumberText(param, param.min) + ".." + NumberText(param, param.max),
                      param.unit);
  }
}

}  // namespace tqm
