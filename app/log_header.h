#pragma once
// The log header of a process that was not relaunched: the game and the time,
// where it runs from and what started it, the operating system, processor,
// memory, graphics adapters, desktop size and every setting.

namespace qv::log {

// Once, after the settings are loaded and before the game files are looked for.
void WriteHeader();

}  // namespace qv::log
