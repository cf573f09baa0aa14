#pragma once
// The serial layer under the port object: eleven operations on ports numbered 1..n.
// The port object calls nothing else; any implementation with these results serves
// (the Qt adapter on real devices, a scripted device in tests).

#include <cstdint>
#include <string>

namespace tqm {

// Why the last open of a port failed, so that the window can tell the user what to do
// (a permission failure on Linux means joining the dialout group).
// Rs485Refused: the device refuses the kernel's RS-485 mode that the setting Ports/RS485 asks
// for (a USB adapter, a pseudo-terminal); Rs485SettingInvalid: that setting cannot be read.
enum class OpenFailure {
  None,
  NotFound,
  PermissionDenied,
  Busy,
  SettingsRefused,
  Other,
  Rs485Refused,
  Rs485SettingInvalid,
};

class ISerialLayer {
 public:
  virtual ~ISerialLayer() = default;

  // 0 when the port has been opened; anything else is a failure.
  virtual int sio_open(int port) = 0;
  // Closes the port if it is open; the result is ignored by callers.
  virtual int sio_close(int port) = 0;
  // Baud code (line tables) and mode = parity | data bits | stop bits codes; 0 on success.
  virtual int sio_ioctl(int port, int baud_code, int mode) = 0;
  // Flow mode: 3 hardware, 12 software, 0 none; 0 on success.
  virtual int sio_flowctrl(int port, int mode) = 0;
  // 1 switches the line on, 0 off; 0 on success. A device without modem lines succeeds.
  virtual int sio_DTR(int port, int mode) = 0;
  virtual int sio_RTS(int port, int mode) = 0;
  // The port's actual baud rate in bits per second.
  virtual int32_t sio_getbaud(int port) = 0;
  // Stores the total write timeout in ms into `total_ms`.
  virtual int sio_GetWriteTimeouts(int port, int32_t& total_ms) = 0;
  // Later writes give up after `total_ms`.
  virtual int sio_SetWriteTimeouts(int port, int32_t total_ms) = 0;
  // Copies up to `len` bytes that have arrived into `buf` without waiting; returns their
  // number, 0 or negative when nothing was read. A port that is not open yields nothing.
  virtual int sio_read(int port, uint8_t* buf, int len) = 0;
  // Writes `len` bytes, returning when written or when the write timeout has passed.
  virtual int sio_write(int port, const uint8_t* buf, int len) = 0;

  // Beyond the eleven: why the last failed sio_open of `port` failed, and which device a
  // port number stands for (shown to the user, e.g. "/dev/ttyUSB0"). Defaults for layers
  // that cannot tell.
  virtual OpenFailure LastOpenFailure(int /*port*/) const { return OpenFailure::None; }
  virtual std::string LastOpenErrorText(int /*port*/) const { return {}; }
  virtual std::string DeviceName(int /*port*/) const { return {}; }
  // Whether the device of `port` went away while open (an adapter pulled out): reads of
  // it yield nothing from then on. Holds after sio_close, until the port is opened again,
  // so the owner can still tell the user why after closing it.
  virtual bool Lost(int /*port*/) const { return false; }
  // What the user knows the port's device by: its path ("/dev/ttyUSB0") and, where the
  // system gives it one, its stable name under /dev/serial/by-id ("" when none).
  struct Identity {
    std::string device;
    std::string by_id;
  };
  virtual Identity PortIdentity(int port) const { return {DeviceName(port), {}}; }
  virtual std::string LostText(int /*port*/) const { return {}; }
};

}  // namespace tqm
