#pragma once
// The simulator's end of the line: a pseudo-terminal whose master side it holds, while a
// program (the tool, mbpoll) opens the slave side by its path as if it were a serial port.

#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tqm::sim {

struct LineError {
  std::string text;
};

class PtyLine {
 public:
  // Opens a pseudo-terminal pair. The slave starts raw, 8 data bits, at no rate at all (B0):
  // until a program sets its framing nothing it sends can be understood, and a program that
  // restores the line on closing (Qt, libmodbus) leaves it so again.
  static std::variant<std::unique_ptr<PtyLine>, LineError> Open();
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  const std::string& DevicePath() const { return path_; }
  int MasterFd() const { return master_; }

  // Makes `linkPath` a symbolic link to the device; removed again when the line closes. An
  // existing symbolic link there (left by a run that was killed) is replaced; anything else
  // there is left alone and reported.
  std::optional<LineError> CreateLink(const std::string& linkPath);

  // The framing the program on the slave side set (termios is one per terminal, so the
  // descriptor we hold sees it); nothing if it cannot be read.
  std::optional<termios> ProgramTermios() const;

  // Bytes sent to the program that it has not read yet, and dropping them.
  int UnreadByProgram() const;
  void DropUnread();

  // Non-blocking read of what the program wrote: count, 0 for nothing, -1 on failure.
  long Read(std::span<uint8_t> into);
  // Non-blocking write towards the program; the count written, -1 on failure.
  long Write(std::span<const uint8_t> bytes);

 private:
  PtyLine(int master, int slave, std::string path);

  int master_;
  // Held open for the simulator's life: with no slave descriptor open, the master reads EIO
  // (and polls as hung up) whenever the program closes its port.
  int slave_;
  std::string path_;
  std::string linkPath_;
};

}  // namespace tqm::sim
