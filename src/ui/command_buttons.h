#pragma once
// The main window's parameter buttons as data: one row per button, naming the module
// parameter it reads or writes (protocol/parameters.h gives the register) and the controls it
// takes its value from and prepares; and one pure builder that turns a row, the station
// address text and the panel control's content into the request text, the request kind and
// what to prepare, or a refusal. The parameter panels' buttons are derived from their rows
// (parameter_panels.h); the buttons outside them are rows here.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/codec.h"
#include "protocol/parameters.h"
#include "platform/texts.h"

namespace tqm {

// How the button makes the register's value bytes.
enum class ValueEncoding {
  Fixed,           // reads: the count 00 01; writes: the row's entry or the action's word
  ListPosition,    // the list position as the low byte, high byte 00
  SensorCode,      // the list position mapped to a sensor-type code, high byte 00
  Tenths,          // decimal text x 10, rounded half-even, 16-bit signed: "HH LL"
  Signed,          // rounded half-even, 16-bit signed: "HH LL"
  HighLow,         // rounded half-even to 32 bits, split into two bytes: "HH LL"
  AddressAndBaud,  // text's low 8 bits as high byte, `bt` position (FF: none) as low byte
};

// What a read does to its control before sending.
enum class Preparation { Nothing, Empty, OneSpace, NoSelection };

struct PreparedControl {
  std::string_view control;
  Preparation preparation;
};

struct CommandRow {
  std::string_view button;       // "Command8"
  std::string_view panel;        // panel caption, "" for the stand-alone buttons
  std::string_view caption;      // "读取"
  std::string_view parameter;    // the parameter's identifier: "temperature"
  uint8_t function;              // 0x03 read, 0x06 write (protocol/frames.h's Function)
  uint16_t reg;                  // filled in from the parameter table by CommandTable()
  std::string_view fixed_entry;  // Fixed writes of an entry parameter: the entry ("on")
  ValueEncoding encoding;
  std::string_view value_control;          // control whose content is encoded; "" for Fixed
  std::string_view list_control;           // AddressAndBaud: the list giving the low byte ("bt")
  bool selection_check;                    // refuse when the list has no selection
  int32_t kind;                            // request kind stored before sending
  std::array<PreparedControl, 2> prepare;  // unused entries have an empty control name
  // The value control is a list, so its position (CommandInputs::value_position) is
  // encoded, not its text. True for the list writes and for `protocol`'s high/low write.
  bool value_from_list;
};

// Where a write's value comes from: a text box, a list, or a list that must have a selection.
enum class ValueSource { Text, List, CheckedList };

// The captions of the parameter panels' read and set buttons.
inline constexpr std::string_view kReadCaption = TQM_TEXT("frmMain", "读取");
inline constexpr std::string_view kSetCaption = TQM_TEXT("frmMain", "设置");

// Row makers: they only spell out the columns that are the same for a whole kind of row.
// `panel` is the panel's caption ("" for the stand-alone buttons); the register is filled in
// from the parameter table by CommandTable().
CommandRow ReadRow(std::string_view button, std::string_view panel, std::string_view parameter,
                   int32_t kind, PreparedControl first = {}, PreparedControl second = {});
// A write whose value the button itself holds: an entry of the parameter, or (entry "") the
// word of an action.
CommandRow FixedRow(std::string_view button, std::string_view panel, std::string_view caption,
                    std::string_view parameter, std::string_view entry, int32_t kind = 0);
// A write of a control's value; `list` is AddressAndBaud's second control.
CommandRow WriteRow(std::string_view button, std::string_view panel, std::string_view parameter,
                    ValueEncoding encoding, std::string_view control, ValueSource from,
                    std::string_view list = "");

// The explicit rows (the visible panels' and the stand-alone buttons') and the rows of the
// parameter panels (parameter_panels.h), reads first, then fixed writes, then value writes.
std::span<const CommandRow> CommandTable();
const CommandRow* FindCommand(std::string_view button);
// The row's parameter in the parameter table.
const Parameter& ParameterOf(const CommandRow& row);
// The panel caption, or the button's caption for the buttons outside any panel: how the
// refusal messages name the parameter.
std::string_view ParameterName(const CommandRow& row);

// What the window reads at the click.
struct CommandInputs {
  std::string slave_addr_text;  // the `Slaveaddr` box
  std::string value_text;       // the value control's text (text boxes)
  int value_position = -1;      // the value control's list position (lists)
  int list_position = -1;       // AddressAndBaud: the `bt` position
  char decimal_separator = '.';
};

enum class RefusalKind { NoSelection, NotANumber, OutOfRange };

struct Refusal {
  RefusalKind kind;
  std::string control;  // the box at fault: "Slaveaddr", the row's value or list control
  std::string message;  // what the window shows ("请先选择\r\n" for NoSelection)
};

struct Request {
  std::string text;  // six bytes of hex text before the CRC, built from function, station,
                     // register and value
  int32_t kind;
};

using BuildResult = std::variant<Request, Refusal>;

// Checks in this order: the selection (five list writes), the station address, the value.
// Numbers are read as ReadRoundedNumber (protocol/number_text.h) reads them: spaces around
// them tolerated, the given decimal separator only, halves rounded to the even neighbour.
// A refusal means nothing is to be sent, and the caller should change nothing (neither
// `RequestKind` nor the read's preparation). Refusals are worded in the language of `texts`.
BuildResult BuildRequest(const CommandRow& row, const CommandInputs& inputs,
                         const ITranslator& texts = SourceTexts());

// Sensor-type code map both ways. ListIndex_to_type leaves outData as it was for a
// position outside 0..11; type_to_ListIndex gives -1 for a code outside the map.
void ListIndex_to_type(uint8_t intype, uint8_t& outData);
void type_to_ListIndex(uint8_t intype, int16_t& outData);

}  // namespace tqm
