#pragma once
// The engine's stream routines the camera's and the lights' chunks are read and written
// with, typed at their table entries, and the version their headers are stamped with.

#include "runtime/guest.h"

namespace qv::game::camera_streams {

inline constexpr u32 kChunkVersion = 0x33002;
inline constexpr u32 kChunkBuild = 0xFFFF;

}  // namespace qv::game::camera_streams
