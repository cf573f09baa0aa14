#pragma once
// How long things take on a serial line at given settings: a character's time (start bit,
// 8 data bits, parity bit if any, stop bits), a frame's, the inter-frame silence of
// Modbus RTU and the response timeout scaled to the rate.

#include <cstddef>

#include "master/line.h"

namespace tqm::master {

// One character: 1 start + 8 data + parity + 1, 1.5 or 2 stop bits.
Micros CharTime(const LinkSettings& line);
Micros FrameTime(const LinkSettings& line, std::size_t bytes);

// The silence that separates frames: 3.5 characters, and at least 1.75 ms above 19200 baud
// (the fixed value Modbus RTU takes for fast lines, where 3.5 characters would be too short
// for a receiver's timer).
Micros InterFrameSilence(const LinkSettings& line);

// The idle time of the line before each request: the inter-frame silence, or the longer
// gap of `gap_ms` some modules need.
Micros IdleGap(const LinkSettings& line, int gap_ms);

// Time the module may take to start answering, on top of the frames' own time: its
// processing and the adapter's latency (USB adapters deliver in 1-16 ms slices).
inline constexpr int kAnswerAllowanceMs = 100;
// Added for a write: a module stores the value in its settings memory before it echoes,
// which takes some modules a few hundred ms.
inline constexpr int kWriteAllowanceMs = 400;
// Added for a network port: the round trip through the device server.
inline constexpr int kNetworkAllowanceMs = 300;

// Added behind a Modbus TCP gateway: it waits for the module with a timeout of its own
// (500 ms is common) and may try again before it answers for it.
inline constexpr int kGatewayAllowanceMs = 2000;

// The turnaround a scan allows a module by default: its pause between the end of the
// request and the first bit of its reply. Modules answer from about 4 ms on; 10 ms takes
// those with room for their own jitter and a busy PC's scheduling, and keeps an absent
// station at about 20 ms at 9600. A slower module's reply comes into the next probe and
// the scan asks it again with a longer wait (station_scan.h).
inline constexpr int kScanTurnaroundMs = 10;

// The default response timeout for a request of `request_bytes` whose reply has at most
// `reply_bytes`: both frames' time and the allowance, rounded up to whole milliseconds.
int DefaultTimeoutMs(const LinkSettings& line, std::size_t request_bytes, std::size_t reply_bytes,
                     bool network);

// How long a probe of a scan waits for the first byte of a reply, in whole ms rounded up:
// the request's own time, the module's turnaround, the first character, and the adapter's
// latency timer (`latency_ms`: a USB adapter holds what it receives until its timer runs out,
// so the first byte reaches the program up to that much later); a network port adds its
// round trip. Once a first byte is in, the exchange takes the reply to its length
// (exchange.h), whatever this wait was.
int FirstByteWaitMs(const LinkSettings& line, std::size_t request_bytes, int turnaround_ms,
                    int latency_ms, bool network);

}  // namespace tqm::master
