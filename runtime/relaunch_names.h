#pragma once
// The names a relaunch goes by: which translated image serves an executable the game
// asks to launch, and the hand-over event between the two processes.

#include <cstdint>
#include <string>

namespace qv::boot {

// The image name of the game descriptor's translated image whose XBE name ends the
// lower-cased path (whole, or after a backslash or a semicolon); null when none does.
const char* FindRecompiledImage(std::string path);

// "Local\" + the window class name + "Handover-" + the process id in decimal.
std::wstring HandoverEventName(uint32_t process_id);

}  // namespace qv::boot
