// The exchange behind a Modbus TCP gateway: the gateway's exceptions 0B and 0A are the
// module's silence and the line's failure, named as such, and not tried again (the gateway
// tried already); a module's own exception stays one.

#include <gtest/gtest.h>

#include "fake_line.h"
#include "master/exchange.h"
#include "master/line_timing.h"
#include "protocol/mbap.h"

namespace tqm::master {
namespace {

class GatewayLine : public FakeLine {
 public:
  GatewayLine() : FakeLine(LinkSettings{}) {}
  bool IsNetwork() const override { return true; }
  std::string GatewayName() const override { return "cabinet-7:502"; }
};

TEST(ExchangeBehindGateway, TheGatewaysExceptionsAreTheFaultsTheyMean) {
  struct Row {
    const char* what;
    uint8_t code;
    ExchangeFault fault;
    std::string text;
  } rows[] = {
      {"0B: the module is silent", kGatewayTargetFailed, ExchangeFault::NoAnswer,
       "no answer from station 7 behind the gateway at cabinet-7:502"},
      {"0A: the gateway's line is down", kGatewayPathUnavailable, ExchangeFault::Port,
       "no path to station 7 behind the gateway at cabinet-7:502"},
      {"02: the module's own refusal", 0x02, ExchangeFault::Exception, "the module refused"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GatewayLine line;
    line.answer = [&](const ByteArray& request) {
      return WithCrc({request[0], static_cast<uint8_t>(request[1] | 0x80), r.code});
    };
    Exchange exchange(line, LinkSettings{}, ExchangeOptions{});
    const ExchangeResult result = exchange.Read(7, 0x0000);
    const auto* error = std::get_if<ExchangeError>(&result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->fault, r.fault);
    EXPECT_EQ(error->exception_code, r.code);
    EXPECT_NE(error->text.find(r.text), std::string::npos) << error->text;
    EXPECT_EQ(line.requests.size(), 1u) << "the gateway tried the module already";
  }
}

TEST(ExchangeBehindGateway, ItWaitsForTheGatewaysOwnTimeoutAndExceptionsElsewhereAreTheModules) {
  GatewayLine gateway;
  FakeLine plain(LinkSettings{});
  const Exchange behind(gateway, LinkSettings{}, ExchangeOptions{});
  const Exchange direct(plain, LinkSettings{}, ExchangeOptions{});
  EXPECT_GE(behind.TimeoutMs() - direct.TimeoutMs(), kGatewayAllowanceMs);

  // On a line without a gateway a 0B is only a module's odd exception.
  plain.answer = [](const ByteArray& request) {
    return WithCrc({request[0], 0x83, kGatewayTargetFailed});
  };
  Exchange exchange(plain, LinkSettings{}, ExchangeOptions{});
  const ExchangeResult result = exchange.Read(7, 0x0000);
  ASSERT_TRUE(std::holds_alternative<ExchangeError>(result));
  EXPECT_EQ(std::get<ExchangeError>(result).fault, ExchangeFault::Exception);
}

}  // namespace
}  // namespace tqm::master
