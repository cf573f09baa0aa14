// A write that moves the module to another station or line settings, on virtual time: the
// module may echo and restart, restart without an echo, ignore the write, or be gone; the
// client follows it to its new settings for a bounded time and says which it was.

#include <gtest/gtest.h>

#include "fake_line.h"
#include "master/exchange.h"
#include "master/module_client.h"

namespace tqm::master {
namespace {

constexpr LinkSettings k9600{};
constexpr Micros kRestart = 500'000;

// The simulated module behind the fake line, heard only at its own rate, deaf for a while
// after a change of its station or line settings.
class RestartingModule {
 public:
  RestartingModule(FakeLine& line, sim::ModuleConfig config) : line_(line), module_(config) {
    line.answer = [this](const ByteArray& request) { return Answer(request); };
  }
  bool echo_change = true;  // false: it restarts before its echo is out
  bool gone = false;        // false: it answers nothing at all
  Micros changed_at = -1;

 private:
  ByteArray Answer(const ByteArray& request) {
    const Micros now = line_.clock.now;
    if (gone || (changed_at >= 0 && now < changed_at + kRestart)) return {};
    if (line_.requests.back().line.baud != module_.Line().baud) return {};
    const uint8_t address = module_.Address();
    const auto rate = module_.Line();
    const std::optional<ByteArray> reply = module_.HandleRequest(request, 10'000).reply;
    if (module_.Address() != address || !(module_.Line() == rate)) {
      changed_at = now;
      if (!echo_change) return {};
    }
    return reply.value_or(ByteArray{});
  }

  FakeLine& line_;
  sim::SimModule module_;
};

const Parameter& AddressBaud() {
  return *FindParameter("address-baud");
}

TEST(LinkChange, TheModuleIsFollowedThroughItsRestart) {
  for (const bool echo : {true, false}) {
    SCOPED_TRACE(echo ? "echo, then a restart" : "a restart before the echo");
    FakeLine line(k9600);
    RestartingModule far_end(line, Steady());
    far_end.echo_change = echo;
    Exchange exchange(line, k9600, {});
    ModuleClient client(exchange, 1);
    const auto result = client.Write(AddressBaud(), AddressBaudValue{9, 4});
    ASSERT_TRUE(std::holds_alternative<WriteOutcome>(result))
        << std::get<ModuleFailure>(result).text;
    EXPECT_EQ(std::get<WriteOutcome>(result).read_back, (Value{AddressBaudValue{9, 4}}));
    EXPECT_EQ(client.Station(), 9);
    EXPECT_EQ(client.Line().baud, 19200);
    // Asked at the new settings until the restart was over.
    const FakeLine::Sent& last = line.requests.back();
    EXPECT_EQ(last.bytes[0], 9);
    EXPECT_EQ(last.line.baud, 19200);
    EXPECT_GE(last.at, far_end.changed_at + kRestart);
    EXPECT_LT(last.at, far_end.changed_at + kRestart + 200'000);
  }
}

TEST(LinkChange, AChangeTheModuleDidNotTakeIsFoundAtTheOldSettings) {
  FakeLine line(k9600);
  sim::ModuleConfig config = Steady();
  config.ignoreWrites = true;
  RestartingModule far_end(line, config);
  Exchange exchange(line, k9600, {});
  ModuleClient client(exchange, 1, 1000);
  const auto result = client.Write(AddressBaud(), AddressBaudValue{9, 4});
  ASSERT_TRUE(std::holds_alternative<ModuleFailure>(result));
  const ModuleFailure& failure = std::get<ModuleFailure>(result);
  EXPECT_EQ(failure.fault, ModuleFault::ReadBackDiffers);
  EXPECT_EQ(failure.text,
            "address-baud: no answer at station 9, 19200 8N1 within 1000 ms of the change; it "
            "still answers at station 1, 9600 8N1: the change was not taken");
  // The client stays where the module is.
  EXPECT_EQ(client.Station(), 1);
  EXPECT_EQ(client.Line().baud, 9600);
}

TEST(LinkChange, AModuleThatIsGoneIsLookedForAtBothSettingsForABoundedTime) {
  FakeLine line(k9600);
  RestartingModule far_end(line, Steady());
  far_end.gone = true;
  Exchange exchange(line, k9600, {});
  ModuleClient client(exchange, 1, 1000);
  const Micros write = Micros{exchange.TimeoutMs(Function::WriteRegister)} * 1000;
  const Micros read = Micros{exchange.TimeoutMs()} * 1000;  // at 9600: longer than at 19200
  const auto result = client.Write(AddressBaud(), AddressBaudValue{9, 4});
  ASSERT_TRUE(std::holds_alternative<ModuleFailure>(result));
  EXPECT_EQ(std::get<ModuleFailure>(result).fault, ModuleFault::NoAnswer);
  EXPECT_NE(std::get<ModuleFailure>(result).text.find(", nor at station 1, 9600 8N1"),
            std::string::npos)
      << std::get<ModuleFailure>(result).text;
  // The write (once), probes for 1 s and the last probe's timeout, then the old settings
  // (3 attempts).
  EXPECT_LT(line.clock.now, write + 1'000'000 + read + 3 * read);
  EXPECT_EQ(line.requests.front().bytes[1], 0x06);
  EXPECT_EQ(line.requests[1].bytes[1], 0x03);  // the write was not repeated
  EXPECT_EQ(client.Line().baud, 19200);        // most likely there, silent
}

// The module's refusal of the change itself is its answer: nothing is probed.
TEST(LinkChange, AnExceptionToTheWriteIsReportedAtOnce) {
  FakeLine line(k9600);
  line.answer = [](const ByteArray&) { return WithCrc({0x01, 0x86, 0x04}); };
  Exchange exchange(line, k9600, {});
  ModuleClient client(exchange, 1);
  const auto result = client.Write(*FindParameter("reset-comm"), ActionValue{});
  ASSERT_TRUE(std::holds_alternative<ModuleFailure>(result));
  EXPECT_EQ(std::get<ModuleFailure>(result).fault, ModuleFault::Exception);
  EXPECT_EQ(line.requests.size(), 1u);
}

}  // namespace
}  // namespace tqm::master
