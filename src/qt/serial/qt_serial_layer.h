#pragma once
// The serial layer over Qt SerialPort: port numbers 1..100 stand for devices by the rules of
// port_map.h; each open port is one QSerialPort, opened exclusively (Qt takes a lock file).
//
// Everything runs on the thread of the Qt event loop, and received bytes reach a port only
// while that loop runs (a socket notifier reads them), so sio_read never waits and never
// runs the loop itself: the port object polls from a timer inside the loop and sees them.
//
// A device that goes away while open (an adapter pulled out: EIO, a pseudo-terminal hang-up:
// end of file) is noticed from the loop: Lost(port) turns true at once, reads and writes
// fail from then on, and a moment later, outside Qt's own notification, the device is
// closed (which stops the endless read notifications of a hung-up line) and OnPortLost(port)
// is raised. The owner should then close the port and show LostText(port).
//
// A port whose device is a network address (tcp://HOST:PORT, rfc2217://HOST:PORT; see
// network_port.h) is a NetworkPort instead: its open returns at once and the connection
// completes on the loop, and a connection that fails or ends takes the same path as a
// device that went away, with the network's reason in LostText.

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qt/serial/network_port.h"
#include "serial/port_map.h"
#include "serial/rs485_mode.h"
#include "platform/event.h"
#include "serial/serial_layer.h"

namespace tqm {

// What the user may do with a device node, asked of the system after a failed open.
enum class DeviceAccess { Allowed, Denied, Missing };

// The reason a QSerialPort open failed. Qt reports a lock file held by another open as a
// permission error too (even for a device that does not exist), so `access` tells a busy
// port from a missing dialout membership and from a missing device. On Windows a busy
// port is "access denied": pass Allowed there.
OpenFailure ClassifyOpenError(QSerialPort::SerialPortError error, DeviceAccess access);

// The serial devices the system lists: full paths on Linux, "COMn" names on Windows.
std::vector<std::string> SystemSerialDevices();
// The links of /dev/serial/by-id with the devices they lead to (none on Windows).
std::vector<DeviceLink> SystemStableNames();

class QtSerialLayer : public ISerialLayer {
 public:
  using DeviceLister = std::function<std::vector<std::string>()>;
  using LinkLister = std::function<std::vector<DeviceLink>()>;

  // A write waits this long until a total write timeout has been set on the port.
  static constexpr int32_t kDefaultWriteTimeoutMs = 500;
  // Received bytes QSerialPort holds at most for one port; beyond that the driver keeps
  // (and in the end drops) them, so a flood cannot grow the program's memory.
  static constexpr int64_t kReadBufferBytes = 64 * 1024;

  // Reads the overrides of TQM26_PORTS at once; SetPortOverrides adds the setting's.
  explicit QtSerialLayer(DeviceLister lister = SystemSerialDevices,
                         LinkLister links = SystemStableNames);
  ~QtSerialLayer() override;
  QtSerialLayer(const QtSerialLayer&) = delete;
  QtSerialLayer& operator=(const QtSerialLayer&) = delete;

  // Replaces the overrides: `setting` (the text of the setting "Ports/Map") with
  // TQM26_PORTS on top. Refused entries are left out and the good ones apply; the result
  // names the first refusal and its text lists every refused entry, each with its source.
  // Open ports keep their devices.
  PortOverrides SetPortOverrides(std::string_view setting);
  // The current mapping (lists the system's devices again when the last listing is stale).
  PortMap Ports() const;
  // The setting "Ports/RS485" (serial/rs485_mode.h): local devices are put into the
  // kernel's RS-485 mode with their line settings, and one that refuses it, or a setting
  // that cannot be read, fails the settings with the reason (Rs485Refused,
  // Rs485SettingInvalid), so the port object gives up its open and nothing is sent. Ports
  // listed and network ports are not affected.
  void SetRs485Setting(std::string_view setting);

  int sio_open(int port) override;
  int sio_close(int port) override;
  int sio_ioctl(int port, int baud_code, int mode) override;
  int sio_flowctrl(int port, int mode) override;
  int sio_DTR(int port, int mode) override;
  int sio_RTS(int port, int mode) override;
  int32_t sio_getbaud(int port) override;
  int sio_GetWriteTimeouts(int port, int32_t& total_ms) override;
  int sio_SetWriteTimeouts(int port, int32_t total_ms) override;
  int sio_read(int port, uint8_t* buf, int len) override;
  int sio_write(int port, const uint8_t* buf, int len) override;

  // Why the last sio_open of `port` failed, or why the line settings of its last open were
  // refused; kept until the next sio_open of that port.
  OpenFailure LastOpenFailure(int port) const override;
  std::string LastOpenErrorText(int port) const override;
  // The device open on `port`, else the device the number stands for ("" for none).
  std::string DeviceName(int port) const override;
  bool Lost(int port) const override;
  // The device and its /dev/serial/by-id name, read from the system at each call.
  Identity PortIdentity(int port) const override;
  std::string LostText(int port) const override;

  // Raised from the event loop once the lost device of `port` has been closed.
  Event<int> OnPortLost;

 private:
  struct Port {
    std::unique_ptr<QSerialPort> serial;
    std::unique_ptr<NetworkPort> net;  // instead of `serial` for a network address
    uint64_t generation = 0;           // tells a queued loss apart from a later open of the port
    std::string device;
    int32_t write_timeout_ms = kDefaultWriteTimeoutMs;
    OpenFailure failure = OpenFailure::None;
    std::string failure_text;
    bool lost = false;
    std::string lost_text;
    bool rs485 = false;              // in the kernel's RS-485 mode, by us
    Rs485Previous rs485_previous;    // what it had before, put back at close
  };

  // The open, not lost port of that number, or nullptr.
  Port* Live(int port);
  const Port* Find(int port) const;
  void CloseDevice(Port& p);
  void OnSerialError(int port, uint64_t generation, QSerialPort::SerialPortError error);
  void MarkLost(int port, uint64_t generation, std::string text);
  void FinishLoss(int port, uint64_t generation);
  int OpenNetwork(int port, Port& p);
  int RefuseSettings(int port, Port& p, const std::string& what);
  int ApplyRs485(int port, Port& p);
  // A modem line; a device without modem lines (a pseudo-terminal) has nothing to set.
  int SetModemLine(int port, bool on, bool (QSerialPort::*setter)(bool), ComControl net_control,
                   const char* name);
  std::string MappedDevice(int port) const;

  DeviceLister lister_;
  LinkLister links_;
  std::map<int, std::string> overrides_;
  Rs485Setting rs485_;  // the mode stays off unless it holds one
  mutable std::vector<std::string> listed_;
  mutable QElapsedTimer listed_at_;
  std::map<int, Port> ports_;
  uint64_t next_generation_ = 0;
  // Receiver of queued work; declared last so that it goes first, taking pending work along.
  QObject context_;
};

}  // namespace tqm
