#pragma once
// The two guard values that unlock the module's destructive commands. The module
// firmware only acts on a write of exactly this value, so a stray or corrupted write
// to these registers cannot restart the module or reset its line settings.
//
// The values are ours to fix (the tool and the simulated module share them from here):
// alternating bit patterns, so that neither an all-zero nor an all-one register write
// (the usual result of a stuck line or a default value) can ever match.

#include <cstdint>

namespace tqm {

// Written to the `restart` parameter's register to restart the module.
inline constexpr uint16_t kRestartGuardValue = 0x55AA;
// Written to the `reset-comm` parameter's register to reset baud rate, parity, stop bits and
// station address to 9600, 8 N 1 (accepted within 2 s of power-up); the module's echo of it
// confirms.
inline constexpr uint16_t kResetGuardValue = 0xA55A;

}  // namespace tqm
