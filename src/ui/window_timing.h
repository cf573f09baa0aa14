#pragma once
// How long the window's own exchange takes, by the rate of the open port: what a trend run
// schedules by, and what lending the port waits for.

#include <cstdint>

#include "serial/ccomm.h"

namespace tqm {

// How long one exchange of the window takes at `baud`: a read request and its reply on the
// line (11 bits a character at most), the port object's poll and silence before it reports
// the reply, the reply timer, and the module's turnaround; rounded up to 100 ms.
int32_t ExchangeTimeMs(int32_t baud);
// How long a read waits for its answer before it counts as unanswered.
int32_t AnswerDeadlineMs(int32_t baud);

// The rate of the open port in bits per second; 9600 while none is open.
int32_t OpenBaud(const cComm* comm);

}  // namespace tqm
