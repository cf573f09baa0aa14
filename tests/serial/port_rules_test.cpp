// Rules of the serial layer that need no device: which device stands behind a port number,
// the override texts, the line-setting codes and the user's texts.
#include <gtest/gtest.h>

#include "serial/line_mode.h"
#include "serial/open_failure_text.h"
#include "serial/port_map.h"

namespace tqm {
namespace {

using Map = std::map<int, std::string>;

// With nothing listed and no overrides, the Linux map still holds 32 fixed numbers: ttyUSB0 to 7
// at 1 to 8, ttyACM0 to 7 at 9 to 16, and ttyS0 to 15 at 17 to 32. Numbers 33 to 100 and anything
// outside 1 to 100 stay empty.
TEST(PortMap, UsualLinuxNamesHaveFixedNumbersWhetherPresentOrNot) {
  const PortMap map = BuildPortMap({}, {}, PortNaming::Linux);
  const struct {
    int port;
    const char* device;
  } rows[] = {{1, "/dev/ttyUSB0"},
              {8, "/dev/ttyUSB7"},
              {9, "/dev/ttyACM0"},
              {16, "/dev/ttyACM7"},
              {17, "/dev/ttyS0"},
              {32, "/dev/ttyS15"},
              {33, ""},
              {0, ""},
              {100, ""},
              {101, ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.port);
    EXPECT_EQ(map.Device(r.port), r.device);
  }
}

// Devices without a fixed number, including ttyS16 and ttyUSB8 beyond the fixed ranges, are sorted
// by NaturalLess and numbered from 33. A listed device that already has a fixed number takes no
// slot there, and a repeated listing counts once, so six devices fill 33 to 38.
TEST(PortMap, OtherListedDevicesFollowFrom33InNaturalOrder) {
  const PortMap map = BuildPortMap({"/dev/ttyUSB10", "/dev/ttyUSB0", "/dev/ttyAMA0", "/dev/ttyUSB9",
                                    "/dev/ttyS16", "/dev/rfcomm0", "/dev/ttyUSB8", "/dev/ttyAMA0"},
                                   {}, PortNaming::Linux);
  EXPECT_EQ(map.Device(1), "/dev/ttyUSB0");  // listed and fixed: stays at its number
  const char* expected[] = {"/dev/rfcomm0", "/dev/ttyAMA0", "/dev/ttyS16",
                            "/dev/ttyUSB8", "/dev/ttyUSB9", "/dev/ttyUSB10"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(map.Device(33 + i), expected[i]);
  }
  EXPECT_EQ(map.Device(39), "");  // the duplicate listing took no second number
}

// A device named by an override leaves its fixed number, which is why 1 is empty. ttyUSB2 loses
// its fixed number 3 to an override, so it joins the natural-order run. Number 33 is already an
// override, so that run starts at 34.
TEST(PortMap, OverridesWinAndNoDeviceStandsBehindTwoNumbers) {
  const Map overrides = {
      {3, "/dev/pts/4"}, {5, "/dev/ttyUSB0"}, {33, "/dev/serial/by-id/usb-FTDI"}};
  const PortMap map =
      BuildPortMap({"/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyAMA0"}, overrides, PortNaming::Linux);
  EXPECT_EQ(map.Device(3), "/dev/pts/4");
  EXPECT_EQ(map.Device(5), "/dev/ttyUSB0");
  EXPECT_EQ(map.Device(1), "") << "ttyUSB0 moved to 5 and leaves its own number";
  EXPECT_EQ(map.Device(33), "/dev/serial/by-id/usb-FTDI");
  // ttyUSB2 lost number 3 to the override but is listed, so it joins the others.
  EXPECT_EQ(map.Device(34), "/dev/ttyAMA0");
  EXPECT_EQ(map.Device(35), "/dev/ttyUSB2");
  int count_usb0 = 0;
  for (const auto& [n, d] : map.Entries()) count_usb0 += d == "/dev/ttyUSB0";
  EXPECT_EQ(count_usb0, 1);
}

// Eighty unnumbered devices would run past 100, and numbering stops there. Starting at 33, the
// 68th device, ttyX67, lands on 100 and is the last one placed.
TEST(PortMap, OtherDevicesStopAtTheHighestPortNumber) {
  std::vector<std::string> listed;
  for (int i = 0; i < 80; ++i) listed.push_back("/dev/ttyX" + std::to_string(i));
  const PortMap map = BuildPortMap(listed, {}, PortNaming::Linux);
  EXPECT_EQ(map.Device(100), "/dev/ttyX67");
  EXPECT_EQ(map.Entries().rbegin()->first, 100);
}

// On Windows every number n maps to COMn without any listing. The override puts COM12 behind 3,
// which leaves number 12 vacant, and the listed COM3 takes that number.
TEST(PortMap, WindowsPortNIsComN) {
  const PortMap plain = BuildPortMap({"COM3"}, {}, PortNaming::Windows);
  EXPECT_EQ(plain.Device(1), "COM1");
  EXPECT_EQ(plain.Device(3), "COM3");
  EXPECT_EQ(plain.Device(100), "COM100");
  const PortMap moved = BuildPortMap({"COM3"}, {{3, "COM12"}}, PortNaming::Windows);
  EXPECT_EQ(moved.Device(3), "COM12");
  EXPECT_EQ(moved.Device(12), "COM3") << "the listed COM3 takes the first number left free";
}

// Only the exact /dev spellings within the fixed ranges, without leading zeros, give a number. For
// example, ttyUSB3 gives 1+3=4 and ttyACM1 gives 9+1=10. Anything else gives 0. On Windows, COMn
// in either letter case gives n.
TEST(PortMap, FixedNumbersTakeOnlyTheKernelsSpelling) {
  const struct {
    const char* device;
    int port;
  } rows[] = {{"/dev/ttyUSB3", 4},  {"/dev/ttyUSB8", 0},        {"/dev/ttyUSB03", 0},
              {"/dev/ttyACM1", 10}, {"/dev/ttyS15", 32},        {"/dev/ttyS16", 0},
              {"ttyUSB0", 0},       {"/dev/serial/ttyUSB0", 0}, {"/dev/ttyUSB", 0},
              {"/dev/ttyUSBx", 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.device);
    EXPECT_EQ(FixedPortNumber(r.device, PortNaming::Linux), r.port);
  }
  EXPECT_EQ(FixedPortNumber("COM7", PortNaming::Windows), 7);
  EXPECT_EQ(FixedPortNumber("com12", PortNaming::Windows), 12);
  EXPECT_EQ(FixedPortNumber("LPT1", PortNaming::Windows), 0);
}

// Runs of digits compare by value, so 9 sorts before 10. A string that is a prefix of another
// sorts first, and equal strings are not less.
TEST(PortMap, NaturalOrderComparesNumbersAsNumbers) {
  EXPECT_TRUE(NaturalLess("ttyUSB9", "ttyUSB10"));
  EXPECT_FALSE(NaturalLess("ttyUSB10", "ttyUSB9"));
  EXPECT_TRUE(NaturalLess("ttyACM0", "ttyUSB0"));
  EXPECT_TRUE(NaturalLess("tty", "tty0"));
  EXPECT_FALSE(NaturalLess("ttyS1", "ttyS1"));
}

// Empty entries and whitespace around numbers and devices are ignored. A bare Linux name gains
// /dev/, and a number with leading zeros is read as decimal.
TEST(PortOverrides, AcceptsTheDocumentedFormat) {
  const struct {
    const char* text;
    Map ports;
  } rows[] = {
      {"", {}},
      {" , ,", {}},
      {"3=/dev/pts/4,5=/dev/ttyUSB1", {{3, "/dev/pts/4"}, {5, "/dev/ttyUSB1"}}},
      {" 3 = /dev/pts/4 ,\t100=/dev/ttyUSB1, ", {{3, "/dev/pts/4"}, {100, "/dev/ttyUSB1"}}},
      {"1=ttyUSB1", {{1, "/dev/ttyUSB1"}}},
      {"007=/dev/ttyS1", {{7, "/dev/ttyS1"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const PortOverrides parsed = ParsePortOverrides(r.text, PortNaming::Linux);
    EXPECT_TRUE(parsed.ok()) << parsed.error_text;
    EXPECT_EQ(parsed.ports, r.ports);
  }
  EXPECT_EQ(ParsePortOverrides("4=com7", PortNaming::Windows).ports, (Map{{4, "COM7"}}));
}

// Each bad entry is refused on its own, while the good entries of the same text are kept. Devices
// are compared after respelling, so ttyUSB0 clashes with /dev/ttyUSB0, and the first claimant of a
// number or device keeps it. A number too large for an int counts as out of range, not malformed.
TEST(PortOverrides, RefusesEachBadEntryAloneNamingItAndKeepsTheGoodOnes) {
  const struct {
    const char* text;
    PortMapError error;
    const char* entry;
    Map kept;
  } rows[] = {
      {"3", PortMapError::MalformedEntry, "\"3\"", {}},
      {"3=/dev/a,=/dev/x", PortMapError::MalformedEntry, "\"=/dev/x\"", {{3, "/dev/a"}}},
      {"x=/dev/y,5=/dev/z", PortMapError::MalformedEntry, "\"x=/dev/y\"", {{5, "/dev/z"}}},
      {"-1=/dev/y", PortMapError::MalformedEntry, "\"-1=/dev/y\"", {}},
      {"3=,4=/dev/d", PortMapError::MalformedEntry, "\"3=\"", {{4, "/dev/d"}}},
      {"3=/dev/a5=/dev/b", PortMapError::MalformedEntry, "\"3=/dev/a5=/dev/b\"", {}},
      {"3=/dev/my port", PortMapError::MalformedEntry, "\"3=/dev/my port\"", {}},
      {"0=/dev/x,1=/dev/w", PortMapError::PortOutOfRange, "\"0=/dev/x\"", {{1, "/dev/w"}}},
      {"101=/dev/x", PortMapError::PortOutOfRange, "\"101=/dev/x\"", {}},
      {"99999999999999=/dev/x", PortMapError::PortOutOfRange, "99999999999999", {}},
      {"3=/dev/a,3=/dev/b", PortMapError::DuplicatePort, "\"3=/dev/b\"", {{3, "/dev/a"}}},
      {"3=/dev/ttyUSB0,4=ttyUSB0",
       PortMapError::DuplicateDevice,
       "\"4=ttyUSB0\"",
       {{3, "/dev/ttyUSB0"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const PortOverrides parsed = ParsePortOverrides(r.text, PortNaming::Linux);
    EXPECT_EQ(parsed.error, r.error);
    EXPECT_NE(parsed.error_text.find(r.entry), std::string::npos) << parsed.error_text;
    EXPECT_EQ(parsed.refused.size(), 1u);
    EXPECT_EQ(parsed.ports, r.kept);
  }
}

// Bad entries are collected in text order with their spaces trimmed. error holds the kind of the
// first one, and error_text quotes each of them.
TEST(PortOverrides, NamesEveryBadEntryOfAText) {
  const PortOverrides parsed =
      ParsePortOverrides("1=/dev/a, x=/dev/b ,2=/dev/c,200=/dev/d,3", PortNaming::Linux);
  EXPECT_EQ(parsed.error, PortMapError::MalformedEntry) << "the first refusal's kind";
  EXPECT_EQ(parsed.refused, (std::vector<std::string>{"x=/dev/b", "200=/dev/d", "3"}));
  for (const char* entry : {"\"x=/dev/b\"", "\"200=/dev/d\"", "\"3\""}) {
    EXPECT_NE(parsed.error_text.find(entry), std::string::npos) << parsed.error_text;
  }
  EXPECT_EQ(parsed.ports, (Map{{1, "/dev/a"}, {2, "/dev/c"}}));
}

// The environment wins over the setting. Number 1 takes the environment's device, and /dev/b,
// which the environment puts at 4, is dropped from number 2.
TEST(PortOverrides, HigherSourceWinsByNumberAndByDevice) {
  const Map setting = {{1, "/dev/a"}, {2, "/dev/b"}, {3, "/dev/c"}};
  const Map environment = {{1, "/dev/x"}, {4, "/dev/b"}};
  EXPECT_EQ(CombineOverrides(setting, environment),
            (Map{{1, "/dev/x"}, {3, "/dev/c"}, {4, "/dev/b"}}));
}

// The low two bits of the mode give 5 to 8 data bits, and bit 2 selects two stop bits. Bits 3 to 5
// read 000 for None, 001 for Odd, 011 for Even, 101 for Mark and 111 for Space. For example, 0x39
// has low bits 01 for 6 data bits, bit 2 clear and 111 for Space.
TEST(LineMode, DecodesEveryTableCodeAndCombination) {
  const struct {
    int baud_code;
    int mode;
    int32_t baud;
    int data_bits;
    int stop_bits;
    ParityKind parity;
  } rows[] = {
      {12, 0x03, 9600, 8, 1, ParityKind::None},    {0, 0x00, 50, 5, 1, ParityKind::None},
      {19, 0x07, 921600, 8, 2, ParityKind::None},  {13, 0x0B, 19200, 8, 1, ParityKind::Odd},
      {13, 0x1F, 19200, 8, 2, ParityKind::Even},   {5, 0x2A, 300, 7, 1, ParityKind::Mark},
      {16, 0x39, 115200, 6, 1, ParityKind::Space}, {11, 0x03, 7200, 8, 1, ParityKind::None},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.baud_code << "/" << r.mode);
    const DecodedLineMode d = DecodeLineMode(r.baud_code, r.mode);
    ASSERT_TRUE(d.mode.has_value()) << d.refusal;
    EXPECT_EQ(d.mode->baud, r.baud);
    EXPECT_EQ(d.mode->data_bits, r.data_bits);
    EXPECT_EQ(d.mode->stop_bits, r.stop_bits);
    EXPECT_EQ(d.mode->parity, r.parity);
  }
}

// Baud codes outside 0 to 19, the parity fields 010, 100 and 110, any bit from 6 up, and negative
// modes give no mode but a non-empty refusal.
TEST(LineMode, RefusesCodesOutsideTheTables) {
  const struct {
    int baud_code;
    int mode;
  } rows[] = {{-1, 3}, {20, 3}, {12, 0x13}, {12, 0x23}, {12, 0x33}, {12, 0x43}, {12, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.baud_code << "/" << r.mode);
    const DecodedLineMode d = DecodeLineMode(r.baud_code, r.mode);
    EXPECT_FALSE(d.mode.has_value());
    EXPECT_FALSE(d.refusal.empty());
  }
}

TEST(LineMode, FlowModes) {
  EXPECT_EQ(DecodeFlowMode(0).flow, FlowKind::None);
  EXPECT_EQ(DecodeFlowMode(3).flow, FlowKind::Hardware);
  EXPECT_EQ(DecodeFlowMode(12).flow, FlowKind::Software);
  for (int refused : {15, 16, -1}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(DecodeFlowMode(refused).flow.has_value());
  }
}

// Marks each text it gives, so a test sees every part of a refusal go through it.
class MarkingTranslator : public ITranslator {
 public:
  // Wraps every text in its context and source, so nested markers show which pieces were
  // translated separately and how they were joined.
  std::string translate(std::string_view context, std::string_view source,
                        std::string_view) const override {
    return "<" + std::string(context) + ":" + std::string(source) + ">";
  }
};

// The outer message is translated with the inner reason already inserted, so its marker encloses
// the reason's marker. The network-address refusal adds a third level for its example.
TEST(PortOverrides, RefusalsAreWordedInTheLanguageGiven) {
  const MarkingTranslator marks;
  EXPECT_EQ(ParsePortOverrides("3", PortNaming::Linux, marks).error_text,
            "<SerialPort:端口映射项 \"3\" 无效：<SerialPort:应为 端口号=设备，如 3=/dev/ttyUSB0>>");
  EXPECT_EQ(ParsePortOverrides("3=tcp://host", PortNaming::Linux, marks).error_text,
            "<SerialPort:端口映射项 \"3=tcp://host\" 无效：<SerialPort:缺少端口号，"
            "<SerialPort:如 rfc2217://192.168.1.20:4001>>>");
  // Without a translator: the Chinese as always.
  EXPECT_EQ(ParsePortOverrides("101=/dev/x", PortNaming::Linux).error_text,
            "端口映射项 \"101=/dev/x\" 无效：端口号应在 1 到 100 之间");
}

// by-path links are ignored. A device with no by-id link, an empty device or an empty link list
// gives an empty by_id.
TEST(IdentifyDevice, NamesADeviceByItsByIdLinkAndALinkByItsDevice) {
  const std::vector<DeviceLink> links = {
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0", "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/ttyUSB1"},
  };
  struct Case {
    const char* device;
    const char* shown_device;
    const char* by_id;
  };
  for (const Case& c : {
           Case{"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"},
           // A port mapped to the link: the device it leads to, and the link.
           Case{"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/ttyUSB1",
                "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"},
           Case{"/dev/ttyS0", "/dev/ttyS0", ""},
           Case{"/dev/pts/4", "/dev/pts/4", ""},
           Case{"", "", ""},
       }) {
    SCOPED_TRACE(c.device);
    const ISerialLayer::Identity id = IdentifyDevice(c.device, links);
    EXPECT_EQ(id.device, c.shown_device);
    EXPECT_EQ(id.by_id, c.by_id);
  }
  EXPECT_EQ(IdentifyDevice("/dev/ttyUSB0", {}).by_id, "");
}

// A denied permission names the dialout group. An unmapped port names its number and TQM26_PORTS.
// The Other kind repeats the system's message, and None gives an empty text.
TEST(OpenFailureText, TellsTheDeviceAndWhatToDo) {
  const std::string denied =
      OpenFailureText(OpenFailure::PermissionDenied, 1, "/dev/ttyUSB0", "Permission denied");
  EXPECT_NE(denied.find("无权限打开 /dev/ttyUSB0"), std::string::npos) << denied;
  EXPECT_NE(denied.find("dialout"), std::string::npos);

  const std::string unmapped = OpenFailureText(OpenFailure::NotFound, 40, "", "");
  EXPECT_NE(unmapped.find("端口 40"), std::string::npos) << unmapped;
  EXPECT_NE(unmapped.find("TQM26_PORTS"), std::string::npos);

  EXPECT_NE(OpenFailureText(OpenFailure::NotFound, 1, "/dev/ttyUSB0", "").find("/dev/ttyUSB0"),
            std::string::npos);
  EXPECT_NE(OpenFailureText(OpenFailure::Busy, 1, "/dev/ttyUSB0", "").find("占用"),
            std::string::npos);
  EXPECT_NE(OpenFailureText(OpenFailure::Other, 1, "/dev/x", "I/O error").find("I/O error"),
            std::string::npos);
  EXPECT_EQ(OpenFailureText(OpenFailure::None, 1, "/dev/x", ""), "");
  EXPECT_NE(PortLostText("/dev/ttyUSB0").find("/dev/ttyUSB0"), std::string::npos);
}

}  // namespace
}  // namespace tqm
