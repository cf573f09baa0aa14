#pragma once
// The TQM26 module's parameters as data: one row per parameter, saying which register holds
// it, whether it can be read and written, what kind of value it is, its unit, range and named
// entries, and where a read reply carries it. Every front end (the window, the command-line
// tool, loggers) finds parameters here by their English identifier and turns typed values
// into register bytes and back with the pure functions below. This table is the one place
// that knows a register number: adding a parameter is adding a row to kParameters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tqm {

// What a parameter's value is.
enum class ValueType : uint8_t {
  Tenths,       // a count of tenths of `unit` (23.5 °C is 235)
  Signed,       // a whole number, 16-bit signed
  Unsigned,     // a whole number, 16-bit unsigned
  Entry,        // one of the named entries; the register holds the entry's code
  AddressBaud,  // station address (high byte) and baud-rate position (low byte) in one register
  Action,       // a command: writing the parameter's fixed word makes the module act
};

// Where a reply to a read carries the value: the whole register (bytes 3 and 4) or its low
// byte alone (byte 4), as the module's settings that never exceed a byte are read back.
enum class ReplyWidth : uint8_t { Word, LowByte };

struct Entry {
  std::string_view name;  // what a user types: "none", "pt100", "9600"
  uint16_t code;          // the register value
};

struct Parameter {
  std::string_view id;  // stable English identifier: "sensor-calibration"
  uint16_t reg;
  bool readable;
  bool writable;
  ValueType type;
  bool is_signed;                  // the register word is two's complement (Tenths, Signed)
  ReplyWidth reply_width;          // where a read reply carries the value
  std::string_view unit;           // "°C", "s", "µs", "Ω"; "" for none
  int32_t min;                     // accepted range, in the value's own count (tenths for Tenths)
  int32_t max;                     //   Entry, AddressBaud and Action rows leave 0..0
  std::span<const Entry> entries;  // Entry: the named values, in the module's order
  std::optional<uint16_t> fault_word;  // a read word meaning "no value" (sensor fault)
  uint16_t action_word;                // Action: the word that triggers the command
  std::string_view description;        // one English line for help texts
};

// ---- Typed values --------------------------------------------------------------------------

struct TenthsValue {
  int32_t tenths;
  friend bool operator==(const TenthsValue&, const TenthsValue&) = default;
};
struct SignedValue {
  int32_t value;
  friend bool operator==(const SignedValue&, const SignedValue&) = default;
};
struct UnsignedValue {
  uint32_t value;
  friend bool operator==(const UnsignedValue&, const UnsignedValue&) = default;
};
struct EntryValue {
  uint16_t code;  // one of the parameter's entry codes
  friend bool operator==(const EntryValue&, const EntryValue&) = default;
};
struct AddressBaudValue {
  uint8_t address;        // 1..247
  uint8_t baud_position;  // position in the `baud` entries (0 is 1200 ... 5 is 38400)
  friend bool operator==(const AddressBaudValue&, const AddressBaudValue&) = default;
};
struct ActionValue {
  friend bool operator==(const ActionValue&, const ActionValue&) = default;
};

using Value = std::variant<TenthsValue, SignedValue, UnsignedValue, EntryValue, AddressBaudValue,
                           ActionValue>;

// ---- Failures ------------------------------------------------------------------------------

// Why a value cannot be written (Encode, ParseValue).
enum class RefusalReason : uint8_t {
  NotWritable,   // a read-only parameter
  WrongType,     // a value of another type than the parameter's
  NotANumber,    // text that is no number of the parameter's kind
  OutOfRange,    // a number outside the parameter's range
  UnknownEntry,  // a name or code that is none of the parameter's entries
};

struct ValueRefusal {
  RefusalReason reason;
  std::string text;  // English, names the parameter: "sensor-calibration: 13.0 is out of ..."
};

// Why a reply yields no value (Decode).
enum class DecodeFault : uint8_t {
  NotReadable,   // the parameter cannot be read
  ShortReply,    // the reply lacks the bytes that carry the value
  SensorFault,   // the module reports its fault word (an open or missing sensor)
  UnknownEntry,  // a code that none of the parameter's entries has
};

struct DecodeError {
  DecodeFault fault;
  std::string text;  // English
};

// Two register bytes, high byte first as they go on the wire.
struct RegisterBytes {
  uint8_t high;
  uint8_t low;
  uint16_t word() const { return static_cast<uint16_t>(high << 8 | low); }
  friend bool operator==(const RegisterBytes&, const RegisterBytes&) = default;
};

using EncodeResult = std::variant<RegisterBytes, ValueRefusal>;
using DecodeResult = std::variant<Value, DecodeError>;
using ParseResult = std::variant<Value, ValueRefusal>;

// ---- The table -----------------------------------------------------------------------------

std::span<const Parameter> Parameters();
// nullptr for an identifier no parameter has.
const Parameter* FindParameter(std::string_view id);
// The register of the parameter `id`; stops the program for an identifier no parameter has
// (a misspelt name in a table built on this one, which every test run would meet first).
uint16_t RegisterOf(std::string_view id);
// The parameter read at `reg`; when several share a register (address-baud and baud), the
// first row. nullptr for a register that holds no parameter.
const Parameter* FindParameterByRegister(uint16_t reg);
// The entry named `name` (ASCII case ignored) or holding `code`; nullptr when none.
const Entry* FindEntry(const Parameter& param, std::string_view name);
const Entry* FindEntry(const Parameter& param, uint16_t code);
std::string_view TypeName(ValueType type);  // "tenths", "signed", ... for help texts

// ---- Values <-> register bytes -------------------------------------------------------------

// The register bytes that write `value` to `param`: refused when the parameter is read-only,
// the value is of another type, outside the range or not one of the entries.
EncodeResult Encode(const Parameter& param, const Value& value);

// The typed value of a register word read from `param` (a word from CheckReply).
DecodeResult DecodeWord(const Parameter& param, uint16_t word);

// The value that a whole read reply (CRC included, already checked) carries: the word at the
// parameter's reply width, then DecodeWord.
DecodeResult Decode(const Parameter& param, std::span<const uint8_t> reply);

// The register word a read reply carries for `param` (bytes 3 and 4, or byte 4 alone); none
// when the reply is too short.
std::optional<uint16_t> ReplyWord(const Parameter& param, std::span<const uint8_t> reply);

// ---- Values <-> text -----------------------------------------------------------------------

// What a user types for a value: "23.5" (tenths, '.' as separator, at most one decimal),
// "-3", "9600", "none", "pt100" (entry names, case ignored), "5,9600" (address, baud rate)
// and "" for an action. Spaces around the text are ignored. Range and entries are checked.
ParseResult ParseValue(const Parameter& param, std::string_view text);

// The value as text with its unit: "23.5 °C", "120 µs", "none", "5,9600". What ParseValue
// reads back, up to the unit.
std::string FormatValue(const Parameter& param, const Value& value);

// The range as text: "-12.8..12.7 °C", "1..255 µs", "pt100|pt1000|k|..." for entries.
std::string RangeText(const Parameter& param);

}  // namespace tqm
