// Profiles in the window on its lent port: a profile read from one module, applied to
// others on a scripted bus, with the report, the stop at a module that does not answer and
// the choice to go on.

#include "ui/profile_work.h"

#include <gtest/gtest.h>

#include "scripted_bus.h"

namespace tqm::fakes {
namespace {

class FixedClock : public IWallClock {
 public:
  // A fixed wall time makes the saved profiles and reports repeat exactly from run to run.
  WallTime Now() override { return {1'767'322'800'000, 0}; }
};

// Five parameters; the temperature entry is read-only, so it is reported and never written.
constexpr const char* kProfile = R"({"tqm26-profile": 1, "parameters": {
    "temperature": 23.5, "address-baud": "3,9600", "sensor-calibration": -1.5,
    "sensor-type": "k", "auto-send-interval": 2.5}})";

class ProfileWorkTest : public BusRig {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE stops here if the rig's own SetUp failed, before ProfileWork is
    // built on it.
    ASSERT_NO_FATAL_FAILURE(BusRig::SetUp());
    work = std::make_unique<ProfileWork>(*window, *session, wall);
  }
  void TearDown() override {
    // The work is released first, because it was built from the rig's window, session and wall
    // clock.
    work.reset();
    BusRig::TearDown();
  }
  bool Settle() {
    return Run([&] { return !work->Working(); });
  }
  // The profile of `station` as the window saves it.
  master::Profile Saved(uint8_t station) {
    // Save takes its station from Slaveaddr, so setting the box chooses the module to save.
    view.Box("Slaveaddr").SetText(std::to_string(station));
    std::string text;
    // An empty optional means the save started; the text arrives through the callback once the
    // work has settled.
    EXPECT_FALSE(work->Save([&](const std::string& t) { text = t; }));
    EXPECT_TRUE(Settle());
    auto parsed = master::ParseProfile(text);
    EXPECT_TRUE(std::holds_alternative<master::Profile>(parsed)) << work->Report();
    // A profile that fails to parse yields an empty Profile, so the comparisons that follow fail
    // instead of throwing.
    return std::holds_alternative<master::Profile>(parsed) ? std::get<master::Profile>(parsed)
                                                           : master::Profile{};
  }
  std::size_t Writes() {
    std::size_t n = 0;
    // Counts frames of at least two bytes whose second byte is 0x06, so reads (0x03) and short
    // frames are left out.
    for (const ByteArray& f : serial.AllWritten()) n += f.size() > 1 && f[1] == 0x06;
    return n;
  }

  FixedClock wall;
  std::unique_ptr<ProfileWork> work;
};

TEST_F(ProfileWorkTest, AProfileAppliedToTwoModulesLeavesThemEqualAndKeepsTheirAddresses) {
  bus.Add(3);
  bus.Add(7);
  bus.Add(12);
  // Station 3 is on the bus but not listed, so the run never touches it.
  ASSERT_FALSE(work->Apply(kProfile, {7, 12}));
  ASSERT_TRUE(Settle());
  const std::string& report = work->Report();
  EXPECT_NE(report.find("只读项不写入：实时温度"), std::string::npos) << report;
  EXPECT_NE(report.find("站 7：\n  传感器温度校准：0.0 °C → -1.5 °C（已写入，读回一致）"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  传感器类型：PT100 → K（已写入，读回一致）"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  站地址/波特率：7,9600（未变）"), std::string::npos) << report;
  EXPECT_NE(report.find("完成：2 个模块，修改 6 项，未变 2 项，失败 0 项。"), std::string::npos)
      << report;

  const master::Profile seven = Saved(7);
  const master::Profile twelve = Saved(12);
  ASSERT_EQ(seven.settings.size(), twelve.settings.size());
  for (std::size_t i = 0; i < seven.settings.size(); ++i) {
    const master::ProfileSetting& a = seven.settings[i];
    const master::ProfileSetting& b = twelve.settings[i];
    SCOPED_TRACE(a.param->id);
    ASSERT_EQ(a.param, b.param);
    // The address-baud values differ by design: each module keeps its own address.
    if (a.param->id == "address-baud") {
      EXPECT_EQ(std::get<AddressBaudValue>(a.value).address, 7);
      EXPECT_EQ(std::get<AddressBaudValue>(b.value).address, 12);
    } else {
      EXPECT_EQ(a.value, b.value);
    }
  }
}

TEST_F(ProfileWorkTest, AModuleThatStopsAnsweringStopsTheRunUntilTheUserGoesOn) {
  bus.Add(7);
  bus.Add(12);
  // Station 9 is not on the bus, so the run stops there; ModulesDone counts stations 7 and 9, and
  // station 12 is not written.
  ASSERT_FALSE(work->Apply(kProfile, {7, 9, 12}));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(work->CanGoOn());
  EXPECT_EQ(work->ModulesDone(), 2);
  EXPECT_NE(work->Report().find("站 9 没有正常应答，已停止：其余 1 个模块未写入。"),
            std::string::npos)
      << work->Report();
  EXPECT_EQ(work->Report().find("站 12："), std::string::npos) << "nothing written past it";
  const std::size_t writes = Writes();

  // GoOn carries on with station 12; its writes raise the frame count, and the report then covers
  // all three stations.
  ASSERT_FALSE(work->GoOn());
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(work->CanGoOn());
  EXPECT_NE(work->Report().find("站 12：\n  传感器温度校准：0.0 °C → -1.5 °C"), std::string::npos)
      << work->Report();
  EXPECT_GT(Writes(), writes);
  EXPECT_NE(work->Report().find("完成：3 个模块"), std::string::npos) << work->Report();
}

TEST_F(ProfileWorkTest, ANewRateIsVerifiedAtTheModulesNewSettingsAndThePortKeepsItsOwn) {
  bus.Add(7);
  // The profile's address of 1 is ignored: station 7 keeps its address and only the rate changes.
  ASSERT_FALSE(work->Apply(R"({"parameters": {"address-baud": "1,19200"}})", {7}));
  ASSERT_TRUE(Settle());
  EXPECT_NE(work->Report().find("站地址/波特率：7,9600 → 7,19200（已写入，读回一致）"),
            std::string::npos)
      << work->Report();
  EXPECT_NE(work->Report().find("此模块现在以 19200 8N1 通信；主窗口的串口仍为 9600 8N1。"),
            std::string::npos)
      << work->Report();
  // After the module is checked at 19200, the window's port is back at 9600.
  EXPECT_EQ(serial.Find(kPort)->baud, 9600) << "the window's port is back at its own rate";
}

TEST_F(ProfileWorkTest, AMalformedProfileOrNoStationIsRefusedAndNothingIsSent) {
  bus.Add(7);
  const std::size_t written = serial.AllWritten().size();
  // An unknown parameter is refused with an error text before any frame is sent.
  const auto malformed = work->Apply(R"({"parameters": {"colour": 1}})", {7});
  ASSERT_TRUE(malformed.has_value());
  EXPECT_NE(malformed->find("配置文件有误：unknown parameter \"colour\""), std::string::npos)
      << *malformed;
  view.Box("Slaveaddr").SetText("0");
  // With no stations listed and Slaveaddr at 0, the apply is refused, because address 0 would
  // reach every module on the line.
  const auto broadcast = work->Apply(kProfile, {});
  ASSERT_TRUE(broadcast.has_value());
  EXPECT_NE(broadcast->find("站地址 0 会写入线上的每个模块"), std::string::npos);
  EXPECT_EQ(serial.AllWritten().size(), written);
  // Neither refusal lent the window's port.
  EXPECT_FALSE(window->PortLent());

  // The one module on the line answers a read at station 0: its profile can be saved.
  view.Box("Slaveaddr").SetText("0");
  std::string text;
  ASSERT_FALSE(work->Save([&](const std::string& t) { text = t; }));
  ASSERT_TRUE(Settle());
  // Saving from station 0 gives the single module's real address, 7.
  EXPECT_NE(text.find("\"address-baud\": \"7,9600\""), std::string::npos) << text;
}

}  // namespace
}  // namespace tqm::fakes
