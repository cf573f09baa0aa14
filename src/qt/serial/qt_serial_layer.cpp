#include "qt/serial/qt_serial_layer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>

#include "serial/line_mode.h"
#include "qt/serial/qt_texts.h"
#include "serial/open_failure_text.h"
#include "serial/net_address.h"

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif
#ifndef Q_OS_WIN
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tqm {
namespace {

#ifdef Q_OS_WIN
constexpr PortNaming kNaming = PortNaming::Windows;
#else
constexpr PortNaming kNaming = PortNaming::Linux;
#endif

// Results of the operations; the port object only tells 0 from the rest.
constexpr int kOk = 0;
constexpr int kNotOpen = -1;  // no such open port, or its device is lost
constexpr int kRefused = -2;  // the device or the codes refused a setting
constexpr int kOpenFailed = -5;
constexpr int kWriteFailed = -6;

// Whether the device behind an open port has hung up or gone. Qt calls every read that
// found nothing an error, a read error or, as the last system call's errno may have it
// (EAGAIN, say), a resource error, and a wake-up to read can find nothing on a live line: a
// write's wait reads as it waits and may have taken the bytes, or the line's input was
// flushed meanwhile. Only the descriptor tells that from a hung-up line or a vanished
// device. Where it cannot be asked, such an error counts as a loss.
bool HungUp(QSerialPort& serial) {
#ifdef Q_OS_WIN
  Q_UNUSED(serial);
  return true;
#else
  pollfd watched{static_cast<int>(serial.handle()), POLLIN, 0};
  if (::poll(&watched, 1, 0) < 0) return errno != EINTR;
  return (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

// The setting that asks for the kernel's RS-485 mode, as the refusals name it.
constexpr std::string_view kRs485SettingName = "Ports/RS485";

// Listing the system's devices costs about 20 ms; a walk over ports 33..100 lists once.
constexpr qint64 kListingMaxAgeMs = 2000;

DeviceAccess AccessOf(const std::string& device) {
#ifdef Q_OS_WIN
  (void)device;
  return DeviceAccess::Allowed;  // Windows reports a port in use as "access denied"
#else
  if (::access(device.c_str(), R_OK | W_OK) == 0) return DeviceAccess::Allowed;
  return errno == ENOENT || errno == ENOTDIR ? DeviceAccess::Missing : DeviceAccess::Denied;
#endif
}

// A pseudo-terminal has no physical character format: Linux keeps it at 8 data bits
// without a parity bit whatever is asked, and newer kernels answer a request that changes
// nothing with EINVAL. Like its missing modem lines, that counts as nothing to set.
bool IsPseudoTerminal(const QSerialPort& serial) {
#ifdef Q_OS_LINUX
  struct stat st {};
  if (::fstat(serial.handle(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int m = major(st.st_rdev);
  return m >= 136 && m <= 143;  // the kernel's majors of pseudo-terminal slaves
#else
  (void)serial;
  return false;
#endif
}

// Qt sets none, odd and even parity without clearing the stick-parity flag, so a line left
// at mark or space parity (by us or by an earlier program: opening keeps the flag) would
// stay there. Clearing it first makes odd and even what they say.
void ClearStickParity(const QSerialPort& serial) {
#ifdef CMSPAR
  termios tio{};
  if (::tcgetattr(serial.handle(), &tio) != 0 || (tio.c_cflag & CMSPAR) == 0) return;
  tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
  ::tcsetattr(serial.handle(), TCSANOW, &tio);
#else
  (void)serial;
#endif
}

QSerialPort::Parity ToQt(ParityKind p) {
  switch (p) {
    case ParityKind::Odd:
      return QSerialPort::OddParity;
    case ParityKind::Even:
      return QSerialPort::EvenParity;
    case ParityKind::Mark:
      return QSerialPort::MarkParity;
    case ParityKind::Space:
      return QSerialPort::SpaceParity;
    case ParityKind::None:
      break;
  }
  return QSerialPort::NoParity;
}

QSerialPort::FlowControl ToQt(FlowKind f) {
  switch (f) {
    case FlowKind::Hardware:
      return QSerialPort::HardwareControl;
    case FlowKind::Software:
      return QSerialPort::SoftwareControl;
    case FlowKind::None:
      break;
  }
  return QSerialPort::NoFlowControl;
}

}  // namespace

OpenFailure ClassifyOpenError(QSerialPort::SerialPortError error, DeviceAccess access) {
  switch (error) {
    case QSerialPort::NoError:
      return OpenFailure::None;
    case QSerialPort::DeviceNotFoundError:
      return OpenFailure::NotFound;
    case QSerialPort::PermissionError:
      if (access == DeviceAccess::Missing) return OpenFailure::NotFound;
      return access == DeviceAccess::Allowed ? OpenFailure::Busy : OpenFailure::PermissionDenied;
    case QSerialPort::OpenError:
      return OpenFailure::Busy;
    default:
      return OpenFailure::Other;
  }
}

std::vector<std::string> SystemSerialDevices() {
  std::vector<std::string> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    out.push_back(
        (kNaming == PortNaming::Windows ? info.portName() : info.systemLocation()).toStdString());
  }
  return out;
}

std::vector<DeviceLink> SystemStableNames() {
  std::vector<DeviceLink> out;
  const QDir folder(QString::fromUtf8(kStableNameFolder.data(),
                                      static_cast<qsizetype>(kStableNameFolder.size())));
  for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    if (!link.isSymLink()) continue;
    out.push_back({link.absoluteFilePath().toStdString(), link.canonicalFilePath().toStdString()});
  }
  return out;
}

QtSerialLayer::QtSerialLayer(DeviceLister lister, LinkLister links)
    : lister_(std::move(lister)), links_(std::move(links)) {
  SetPortOverrides({});
}

QtSerialLayer::~QtSerialLayer() {
  for (auto& [n, p] : ports_) CloseDevice(p);
}

PortOverrides QtSerialLayer::SetPortOverrides(std::string_view setting) {
  const PortOverrides from_setting = ParsePortOverrides(setting, kNaming, QtTexts());
  const PortOverrides from_env =
      ParsePortOverrides(qgetenv(kPortsEnvironmentVariable).toStdString(), kNaming, QtTexts());
  PortOverrides result;
  // Every refused entry on a line of its own, named with its source.
  auto note = [&result](const PortOverrides& r, const std::string& source) {
    if (r.ok()) return;
    if (result.ok()) result.error = r.error;
    std::string_view lines = r.error_text;
    while (!lines.empty()) {
      const auto lf = lines.find('\n');
      if (!result.error_text.empty()) result.error_text += "\n";
      result.error_text += source;
      result.error_text += lines.substr(0, lf);
      lines = lf == std::string_view::npos ? std::string_view{} : lines.substr(lf + 1);
    }
    result.refused.insert(result.refused.end(), r.refused.begin(), r.refused.end());
  };
  note(from_env, WithArgs(Tr("SerialPort", "环境变量 %1："), {kPortsEnvironmentVariable}));
  note(from_setting, Tr("SerialPort", "设置 Ports/Map："));
  overrides_ = CombineOverrides(from_setting.ports, from_env.ports);
  result.ports = overrides_;
  return result;
}

PortMap QtSerialLayer::Ports() const {
  if (!listed_at_.isValid() || listed_at_.hasExpired(kListingMaxAgeMs)) {
    listed_ = lister_ ? lister_() : std::vector<std::string>{};
    listed_at_.start();
  }
  return BuildPortMap(listed_, overrides_, kNaming);
}

std::string QtSerialLayer::MappedDevice(int port) const {
  // Fixed numbers and overrides need no listing; only the other devices do.
  std::string device = BuildPortMap(listed_, overrides_, kNaming).Device(port);
  return device.empty() ? Ports().Device(port) : device;
}

QtSerialLayer::Port* QtSerialLayer::Live(int port) {
  const auto it = ports_.find(port);
  if (it == ports_.end() || (!it->second.serial && !it->second.net) || it->second.lost) {
    return nullptr;
  }
  return &it->second;
}

const QtSerialLayer::Port* QtSerialLayer::Find(int port) const {
  const auto it = ports_.find(port);
  return it == ports_.end() ? nullptr : &it->second;
}

void QtSerialLayer::CloseDevice(Port& p) {
  p.net.reset();
  if (!p.serial) return;
  if (p.rs485 && p.serial->isOpen()) RestoreRs485Mode(p.serial->handle(), p.rs485_previous);
  p.rs485 = false;
  p.serial->close();
  p.serial.reset();  // drops the error connection with it
}

int QtSerialLayer::sio_open(int port) {
  Port& p = ports_[port];
  if ((p.serial || p.net) && !p.lost) {
    p.failure = OpenFailure::Busy;
    p.failure_text = OpenFailureText(p.failure, port, p.device, {}, QtTexts());
    return kOpenFailed;
  }
  CloseDevice(p);
  p = Port{};
  p.device = MappedDevice(port);
  if (p.device.empty()) {
    p.failure = OpenFailure::NotFound;
    p.failure_text = OpenFailureText(p.failure, port, p.device, {}, QtTexts());
    return kOpenFailed;
  }
  if (HasNetScheme(p.device)) return OpenNetwork(port, p);

  auto serial = std::make_unique<QSerialPort>();
  serial->setPortName(QString::fromStdString(p.device));
  if (!serial->open(QIODevice::ReadWrite)) {
    const QSerialPort::SerialPortError error = serial->error();
    p.failure = ClassifyOpenError(
        error, error == QSerialPort::PermissionError ? AccessOf(p.device) : DeviceAccess::Allowed);
    if (p.failure == OpenFailure::None) p.failure = OpenFailure::Other;
    p.failure_text =
        OpenFailureText(p.failure, port, p.device, serial->errorString().toStdString(),
                        QtTexts());
    return kOpenFailed;
  }
  serial->setReadBufferSize(kReadBufferBytes);
  p.generation = ++next_generation_;
  const uint64_t generation = p.generation;
  QObject::connect(serial.get(), &QSerialPort::errorOccurred, &context_,
                   [this, port, generation](QSerialPort::SerialPortError error) {
                     OnSerialError(port, generation, error);
                   });
  p.serial = std::move(serial);
  return kOk;
}

int QtSerialLayer::OpenNetwork(int port, Port& p) {
  const ParsedNetAddress parsed = ParseNetAddress(p.device, QtTexts());
  if (!parsed.address) {
    p.failure = OpenFailure::Other;
    p.failure_text = OpenFailureText(p.failure, port, p.device, parsed.refusal, QtTexts());
    return kOpenFailed;
  }
  p.generation = ++next_generation_;
  const uint64_t generation = p.generation;
  p.net = std::make_unique<NetworkPort>(
      *parsed.address, [this, port, generation](const std::string& reason) {
        MarkLost(port, generation, WithArgs(Tr("SerialPort", "网络端口 %1：%2"), {ports_[port].device, reason}));
      });
  p.net->Connect();
  if (p.lost) {  // refused on the spot: a failed open, as for a local device
    p.failure = OpenFailure::Other;
    p.failure_text = p.lost_text;
    CloseDevice(p);
    p.lost = false;
    return kOpenFailed;
  }
  return kOk;
}

int QtSerialLayer::sio_close(int port) {
  const auto it = ports_.find(port);
  if (it != ports_.end()) CloseDevice(it->second);
  return kOk;
}

void QtSerialLayer::OnSerialError(int port, uint64_t generation,
                                  QSerialPort::SerialPortError error) {
  // EIO from a vanished device is a resource error; a hung-up line reads end of file,
  // which Qt calls a read error and reports again at every turn of the loop. A wake-up that
  // found nothing to read on a line that is still there is reported as either.
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
  const auto it = ports_.find(port);
  if (it == ports_.end()) return;
  Port& p = it->second;
  if (!p.serial || p.generation != generation || p.lost) return;
  if (!HungUp(*p.serial)) {
    // Nothing was there to read. The port reads on: Qt stops its read notifications after a
    // resource error, and starts them again at the next read of an empty buffer (sio_read).
    p.serial->clearError();
    return;
  }
  MarkLost(port, generation, PortLostText(p.device, QtTexts()));
}

void QtSerialLayer::MarkLost(int port, uint64_t generation, std::string text) {
  Port& p = ports_[port];
  if ((!p.serial && !p.net) || p.generation != generation || p.lost) return;
  p.lost = true;
  p.lost_text = std::move(text);
  // Closing here would delete the notifier that is calling us: leave it to the loop.
  QMetaObject::invokeMethod(
      &context_, [this, port, generation] { FinishLoss(port, generation); }, Qt::QueuedConnection);
}

void QtSerialLayer::FinishLoss(int port, uint64_t generation) {
  const auto it = ports_.find(port);
  if (it == ports_.end()) return;
  Port& p = it->second;
  // Closed or opened anew meanwhile.
  if ((!p.serial && !p.net) || p.generation != generation) return;
  CloseDevice(p);
  OnPortLost.Raise(port);
}

int QtSerialLayer::RefuseSettings(int port, Port& p, const std::string& what) {
  p.failure = OpenFailure::SettingsRefused;
  std::string detail = what;
  if (p.serial && p.serial->error() != QSerialPort::NoError) {
    detail = WithArgs(Tr("SerialPort", "%1：%2"), {detail, p.serial->errorString().toStdString()});
    p.serial->clearError();
  }
  p.failure_text = OpenFailureText(p.failure, port, p.device, detail, QtTexts());
  return kRefused;
}

int QtSerialLayer::sio_ioctl(int port, int baud_code, int mode) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  const DecodedLineMode decoded = DecodeLineMode(baud_code, mode);
  if (!decoded.mode) return RefuseSettings(port, *p, decoded.refusal);
  const LineMode& line = *decoded.mode;
  if (p->net) {
    p->net->SetLine(line);  // an RFC 2217 server acknowledges later, or the port ends
    return kOk;
  }
  QSerialPort& s = *p->serial;
  if (!s.setBaudRate(line.baud)) {
    return RefuseSettings(port, *p, WithArgs(Tr("SerialPort", "波特率 %1"), {std::to_string(line.baud)}));
  }
  const bool pty = IsPseudoTerminal(s);
  if (!s.setDataBits(static_cast<QSerialPort::DataBits>(line.data_bits))) {
    if (!pty) {
      return RefuseSettings(port, *p,
                            WithArgs(Tr("SerialPort", "数据位 %1"), {std::to_string(line.data_bits)}));
    }
    s.clearError();
  }
  if (line.parity != ParityKind::Mark && line.parity != ParityKind::Space) ClearStickParity(s);
  if (!s.setParity(ToQt(line.parity))) {
    if (!pty) return RefuseSettings(port, *p, Tr("SerialPort", "校验位"));
    s.clearError();
  }
  if (!s.setStopBits(line.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)) {
    return RefuseSettings(port, *p,
                          WithArgs(Tr("SerialPort", "停止位 %1"), {std::to_string(line.stop_bits)}));
  }
  return ApplyRs485(port, *p);
}

void QtSerialLayer::SetRs485Setting(std::string_view setting) {
  rs485_ = ParseRs485Setting(setting, QtTexts());
}

int QtSerialLayer::ApplyRs485(int /*port*/, Port& p) {
  if (!rs485_.refusal.empty()) {
    p.failure = OpenFailure::Rs485SettingInvalid;
    p.failure_text = rs485_.refusal;
    return kRefused;
  }
  if (!rs485_.mode) return kOk;
  // Applied again with every change of line settings; what the port had at first is kept.
  Rs485Previous previous;
  if (const int refused = SetRs485Mode(p.serial->handle(), *rs485_.mode, previous)) {
    p.failure = OpenFailure::Rs485Refused;
    p.failure_text = Rs485RefusalText(p.device, refused, kRs485SettingName, QtTexts());
    return kRefused;
  }
  if (!p.rs485) p.rs485_previous = previous;
  p.rs485 = true;
  return kOk;
}

int QtSerialLayer::sio_flowctrl(int port, int mode) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  const DecodedFlow decoded = DecodeFlowMode(mode);
  if (!decoded.flow) return RefuseSettings(port, *p, decoded.refusal);
  if (p->net) {
    p->net->SetFlow(*decoded.flow);
    return kOk;
  }
  if (!p->serial->setFlowControl(ToQt(*decoded.flow))) return RefuseSettings(port, *p, Tr("SerialPort", "流控"));
  return kOk;
}

int QtSerialLayer::SetModemLine(int port, bool on, bool (QSerialPort::*setter)(bool),
                                ComControl net_control, const char* name) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  if (p->net) {
    p->net->SetModemLine(net_control);
    return kOk;
  }
  QSerialPort& s = *p->serial;
  // In the kernel's RS-485 mode the kernel drives RTS around each transmission; held high
  // here, it would keep the line driver on and the replies out.
  if (p->rs485 && setter == &QSerialPort::setRequestToSend) return kOk;
  if ((s.*setter)(on)) return kOk;
  if (s.error() == QSerialPort::UnsupportedOperationError) {
    s.clearError();  // no modem lines (ENOTTY on a pseudo-terminal): nothing to set
    return kOk;
  }
  return RefuseSettings(port, *p, name);
}

int QtSerialLayer::sio_DTR(int port, int mode) {
  if (mode != 0 && mode != 1) {
    Port* p = Live(port);
    return p ? RefuseSettings(port, *p, WithArgs(Tr("SerialPort", "DTR 模式 %1"), {std::to_string(mode)}))
             : kNotOpen;
  }
  return SetModemLine(port, mode == 1, &QSerialPort::setDataTerminalReady,
                      mode == 1 ? ComControl::DtrOn : ComControl::DtrOff, "DTR");
}

int QtSerialLayer::sio_RTS(int port, int mode) {
  if (mode != 0 && mode != 1) {
    Port* p = Live(port);
    return p ? RefuseSettings(port, *p, WithArgs(Tr("SerialPort", "RTS 模式 %1"), {std::to_string(mode)}))
             : kNotOpen;
  }
  return SetModemLine(port, mode == 1, &QSerialPort::setRequestToSend,
                      mode == 1 ? ComControl::RtsOn : ComControl::RtsOff, "RTS");
}

int32_t QtSerialLayer::sio_getbaud(int port) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  return p->net ? p->net->Baud() : p->serial->baudRate();
}

int QtSerialLayer::sio_GetWriteTimeouts(int port, int32_t& total_ms) {
  const Port* p = Find(port);
  total_ms = p ? p->write_timeout_ms : kDefaultWriteTimeoutMs;
  return Live(port) ? kOk : kNotOpen;
}

int QtSerialLayer::sio_SetWriteTimeouts(int port, int32_t total_ms) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  p->write_timeout_ms = total_ms;
  return kOk;
}

int QtSerialLayer::sio_read(int port, uint8_t* buf, int len) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  if (!buf || len <= 0) return 0;
  if (p->net) return p->net->Read(buf, len);
  const qint64 n = p->serial->read(reinterpret_cast<char*>(buf), len);
  return n > 0 ? static_cast<int>(n) : 0;
}

int QtSerialLayer::sio_write(int port, const uint8_t* buf, int len) {
  Port* p = Live(port);
  if (!p) return kNotOpen;
  if (len <= 0) return 0;
  if (!buf) return kWriteFailed;
  if (p->net) return p->net->Write(buf, len);  // queued for the socket, never waits
  QSerialPort& s = *p->serial;
  if (s.write(reinterpret_cast<const char*>(buf), len) != len) {
    s.clear(QSerialPort::Output);
    return kWriteFailed;
  }
  // A total of 0 or less would mean "no limit"; the user-interface thread must never wait
  // without one.
  const int32_t total = p->write_timeout_ms > 0 ? p->write_timeout_ms : kDefaultWriteTimeoutMs;
  const QDeadlineTimer deadline(total, Qt::PreciseTimer);
  while (s.bytesToWrite() > 0 && !p->lost) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0 || !s.waitForBytesWritten(static_cast<int>(left))) break;
  }
  const qint64 unsent = std::min<qint64>(s.bytesToWrite(), len);
  // Giving up drops the rest, so that no late tail of a frame reaches the line afterwards.
  if (unsent > 0) s.clear(QSerialPort::Output);
  return len - static_cast<int>(unsent);
}

OpenFailure QtSerialLayer::LastOpenFailure(int port) const {
  const Port* p = Find(port);
  return p ? p->failure : OpenFailure::None;
}

std::string QtSerialLayer::LastOpenErrorText(int port) const {
  const Port* p = Find(port);
  return p ? p->failure_text : std::string();
}

std::string QtSerialLayer::DeviceName(int port) const {
  const Port* p = Find(port);
  if (p && (p->serial || p->net)) return p->device;
  return MappedDevice(port);
}

ISerialLayer::Identity QtSerialLayer::PortIdentity(int port) const {
  const std::string device = DeviceName(port);
  if (device.empty() || HasNetScheme(device) || !links_) return {device, {}};
  return IdentifyDevice(device, links_());
}

bool QtSerialLayer::Lost(int port) const {
  const Port* p = Find(port);
  return p && p->lost;
}

std::string QtSerialLayer::LostText(int port) const {
  const Port* p = Find(port);
  return p && p->lost ? p->lost_text : std::string();
}

}  // namespace tqm
