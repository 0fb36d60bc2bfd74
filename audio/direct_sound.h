#pragma once
// The one DirectSound object the game is given, the entries on it that need no voice, and
// the start-up report of the library's functions that still run as translated code.

#include <span>

#include "runtime/guest_types.h"

namespace qv::dsound {

// The game's DirectSoundCreate; the library's code range is the section that holds it.
constexpr u32 kDirectSoundCreateEntry = 0x226EB8;

// The guest entries of the library's exported functions that the replacements stand in
// for, which the start-up report leaves out.
std::span<const u32> ReplacedExports();

// Logs the library functions of the current XBE's ".XTLID" records that still run as
// translated code; nothing without a booted XBE.
void ReportOriginalExports(const u8* mem);

}  // namespace qv::dsound
