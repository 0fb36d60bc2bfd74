#pragma once
// Immediate-mode primitives: Begin, the vertex-data writes the walk of pushed commands
// collects, and End, which draws the collected vertices as one user-pointer draw whose
// layout holds exactly the registers the game wrote, each as four floats.

#include <cstdint>
#include <string>

#include "runtime/guest.h"

namespace qv::d3d {

// The library's state-flags bits that an open primitive sets.
constexpr u32 kBeginFlag = 0x800;
constexpr u32 kEndClearsFlags = 0x1800;

u32 hle_D3DDevice_Begin(Env& g, u32 primitive);
u32 hle_D3DDevice_End(Env& g);

// Draws and closes the open primitive's collected vertices; also run by the walk's end
// method when nothing else was collected. The caller holds the device lock.
void DrawImmediateVertices(uint8_t* mem);

// Replaces the text with the registers of the attribute mask of one collected vertex:
// "r%u %g %g %g %g " each.
void FormatImmediateVertex(std::string& text, u32 vertex);

// Test hooks: the number of derived records kept; the records, the log line and budget as
// at start.
size_t ImmediateShaderCountForTest();
void ResetImmediateForTest();

}  // namespace qv::d3d
