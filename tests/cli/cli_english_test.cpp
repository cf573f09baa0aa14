// tqm26-cli speaks English throughout, the refusals it takes from shared code included: the
// port map's, the network address parser's and a device server's (RFC 2217), which the
// window shows in Chinese or English as chosen.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "cli_run.h"
#include "protocol/codec.h"

namespace tqm::e2e {
namespace {

// Whether `text` holds a character of the Chinese texts: CJK ideographs and punctuation,
// fullwidth forms.
bool HasCjk(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0xFF00 && u <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

// A device server whose port keeps 9600 baud whatever is asked: it agrees to every Telnet
// option and acknowledges each COM-PORT-OPTION setting, the rate with 9600. One connection,
// on a thread of its own (the test waits for the program meanwhile).
class StubbornRfc2217Server {
 public:
  StubbornRfc2217Server() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StubbornRfc2217Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }

 private:
  static constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253,
                           kDont = 254, kComPort = 44;

  // Waits (in slices, so the destructor is heard) until `fd` has something to read.
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (!Readable(listener_)) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    ByteArray pending;
    while (fd >= 0 && Readable(fd)) {
      uint8_t chunk[256];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.insert(pending.end(), chunk, chunk + n);
      const ByteArray answer = Answer(pending);
      if (!answer.empty() && ::write(fd, answer.data(), answer.size()) < 0) break;
    }
    if (fd >= 0) ::close(fd);
  }

  // Answers every whole command at the front of `pending` and takes it out.
  static ByteArray Answer(ByteArray& pending) {
    ByteArray out;
    while (!pending.empty()) {
      if (pending[0] != kIac) {
        pending.erase(pending.begin());  // line data: nobody is listening
        continue;
      }
      if (pending.size() < 3) break;
      const uint8_t verb = pending[1];
      if (verb == kWill || verb == kDo || verb == kWont || verb == kDont) {
        if (verb == kWill || verb == kDo) {
          out.insert(out.end(),
                     {kIac, static_cast<uint8_t>(verb == kWill ? kDo : kWill), pending[2]});
        }
        pending.erase(pending.begin(), pending.begin() + 3);
        continue;
      }
      if (verb != kSb) {
        pending.erase(pending.begin(), pending.begin() + 2);
        continue;
      }
      std::size_t end = 2;
      while (end + 1 < pending.size() && !(pending[end] == kIac && pending[end + 1] == kSe)) ++end;
      if (end + 1 >= pending.size()) break;  // the rest is still coming
      ByteArray sub(pending.begin() + 2, pending.begin() + static_cast<std::ptrdiff_t>(end));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end + 2));
      if (sub.size() < 2 || sub[0] != kComPort) continue;
      if (sub[1] == 1) sub = {kComPort, 1, 0x00, 0x00, 0x25, 0x80};  // 9600, always
      sub[1] = static_cast<uint8_t>(sub[1] + 100);
      out.insert(out.end(), {kIac, kSb});
      out.insert(out.end(), sub.begin(), sub.end());
      out.insert(out.end(), {kIac, kSe});
    }
    return out;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(CliEnglish, RefusalsFromSharedCodeAreInEnglish) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    QStringList args;
    QString ports;
    int code;
    const char* says;
  } rows[] = {
      {"a port map entry",
       {"read", "temperature", "--port", "COM40"},
       QStringLiteral("3=,bad"),
       5,
       "TQM26_PORTS: Port map entry \"3=\" is not valid"},
      {"the port map, listing the ports",
       {"ports"},
       QStringLiteral("101=/dev/ttyUSB0"),
       0,
       "TQM26_PORTS: "},
      {"a network address",
       {"read", "temperature", "--port", "rfc2217://[::1:4001"},
       {},
       1,
       "rfc2217://[::1:4001: "},
      {"a network address in the port map",
       {"read", "temperature", "--port", "COM40"},
       QStringLiteral("40=tcp://gateway:99999"),
       5,
       "TQM26_PORTS: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun r = Cli(row.args, row.ports, dir.path());
    EXPECT_EQ(r.code, row.code) << Show(r);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(row.says))) << Show(r);
    EXPECT_FALSE(HasCjk(r.err + r.out)) << Show(r);
  }
}

TEST(CliEnglish, ADeviceServersRefusalIsInEnglish) {
  StubbornRfc2217Server server;
  ASSERT_NE(server.Port(), 0);
  const CliRun r = Cli({"read", "temperature", "--baud", "19200", "--port",
                        QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.Port())});
  EXPECT_EQ(r.code, 5) << Show(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("the server refuses"))) << Show(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("19200 (the server set 9600)"))) << Show(r);
  EXPECT_FALSE(HasCjk(r.err)) << Show(r);
}

}  // namespace
}  // namespace tqm::e2e
