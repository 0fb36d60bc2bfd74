// The synthetic program's entry, bound by a row to its guest address, and its image.

#include "runtime/testing/synthetic/boot_program.h"

#include <cstring>

#include "runtime/guest.h"

namespace qv::synthetic {
namespace {

constexpr char kFormat[] = "mini-boot: main thread runs, tick count %u\r\n";
// A 0 ends a resume list, so this one is empty.
const uint32_t kNoResumePoints[] = {0};

const dispatch::Image kBootImage{{kCodeStart,
                                  kCodeEnd,
                                  kImageBase,
                                  kImageSize,
                                  kBootEntry,
                                  kBootThunkTable,
                                  {0x33333333, 0x44444444}},
                                 kNoResumePoints,
                                 false};

// The table holds one 4-byte word per import, in the order of kBootImports, so index 2 reads
// kBootThunkTable + 8.
u32 Import(Env& g, uint32_t index) {
  return g.Load<u32>(kBootThunkTable + 4 * index);
}

void BootEntry(Env& g) {
  // KeTickCount is a variable, not a function: its table word is an address, and a second load
  // fetches the count. The other two words are call targets.
  const u32 ticks = g.Load<u32>(Import(g, 1));
  g.Call(GuestFn<u32(u32, u32)>{Import(g, 0)}, kBootFormat, ticks);
  g.Call(GuestFn<void(), Convention::kStdcall>{Import(g, 2)});
}

const dispatch::RegisterRows kRows{
    QV_ROW(kBootEntry, Cdecl, synthetic::BootEntry),
};

}  // namespace

const dispatch::Image& BootImage() {
  return kBootImage;
}

void WriteBootImage(uint8_t* mem) {
  uint32_t at = kBootThunkTable;
  for (uint32_t ordinal : kBootImports) {
    // Bit 31 marks an import by ordinal: 8 is stored as 0x80000008.
    Store<uint32_t>(mem, at, 0x80000000u | ordinal);
    at += 4;
  }
  Store<uint32_t>(mem, at, 0);
  // sizeof counts the terminating zero, which the guest needs to find the format's end.
  std::memcpy(mem + kBootFormat, kFormat, sizeof kFormat);
}

}  // namespace qv::synthetic
