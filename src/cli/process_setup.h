#pragma once
// What the process needs before any command: on POSIX systems no end by SIGPIPE when a
// network peer goes away (the write reports it instead); on Windows UTF-8 on the console, in
// which every text of the program is written ("°C").

namespace tqm::cli {

void PrepareProcess();

}  // namespace tqm::cli
