#pragma once
// The synthetic program the mini-boot starts: the synthetic image with an entry of its
// own and a thunk table of real kernel imports. Its main thread prints through DbgPrint
// with the tick count it reads from KeTickCount and ends the process through
// HalInitiateShutdown.

#include <cstdint>

#include "runtime/dispatch.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic {

constexpr uint32_t kBootEntry = 0x00C01C40;         // cdecl void()
constexpr uint32_t kBootThunkTable = 0x00C0A000;    // the imports below, then 0
constexpr uint32_t kBootFormat = 0x00C0A100;        // DbgPrint's format
constexpr uint32_t kBootImports[] = {8, 156, 360};  // DbgPrint, KeTickCount, HalInitiateShutdown

const dispatch::Image& BootImage();

// Writes what the executable brings into the committed image range: the thunk table with
// ordinals (bit 31 set) and the format text.
void WriteBootImage(uint8_t* mem);

}  // namespace qv::synthetic
