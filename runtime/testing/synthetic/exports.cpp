// Test exports at ordinals the console kernel never had, registered from this file's
// own static initialiser.

#include "runtime/guest.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic {
namespace {

u32 ExportAdd2(u32 a, u32 b) {
  return a + b;
}

void ExportVoid(Env& g, u32 x) {
  g.Store(kLastResult, x);
}

u32 ExportFormat(const kernel::Args& args, u32 count) {
  u32 sum = 0;
  // Index 0 is the count, so the loop runs from 1 through count; a count of 0 returns 0.
  for (u32 i = 1; i <= count; ++i) sum += args[i];
  return sum;
}

u32 ExportFastAdd(u32 a, u32 b, u32 c) {
  return a + b + c;
}

u64 ExportWide(u32 x) {
  // The shift binds tighter than the or, so x = 5 gives 0x0000000500000002: x in the high half, 2
  // in the low, which tells swapped halves apart.
  return u64{x} << 32 | 2;
}

using exports::Export;

// SynthFormat is the one entry registered with kRuntimeNoGate.
const exports::Registration kExports{
    Export::ForTest(kExportAdd2, "SynthAdd2", Stdcall<ExportAdd2, Entry::kRuntime>),
    Export::ForTest(kExportVoid, "SynthVoid", Stdcall<ExportVoid, Entry::kRuntime>),
    Export::ForTest(kExportFormat, "SynthFormat", Cdecl<ExportFormat, Entry::kRuntimeNoGate>),
    Export::ForTest(kExportFastAdd, "SynthFastAdd", Fastcall<ExportFastAdd, Entry::kRuntime>),
    Export::ForTest(kExportWide, "SynthWide", Stdcall<ExportWide, Entry::kRuntime>),
};

}  // namespace
}  // namespace qv::synthetic
