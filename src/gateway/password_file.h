#pragma once
// The broker password, read from a file of its own, refused as ssh refuses a private key
// when others may read it: a password the whole machine can read is no secret.

#include <optional>
#include <string>
#include <variant>

namespace tqm::gateway {

struct PasswordRefusal {
  std::string text;
};

// The first line of the file, without its line end.
std::variant<std::string, PasswordRefusal> ReadPasswordFile(const std::string& path);

// The file's permissions alone, as --check judges them: it may run as someone who cannot
// read the file, yet sees its mode. None when others may not read it, or when it cannot be
// looked at (the start says why).
std::optional<PasswordRefusal> PasswordFileModeRefusal(const std::string& path);

}  // namespace tqm::gateway
