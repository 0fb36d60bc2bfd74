#pragma once
// The dispatcher: turns a guest address known only at run time into its host function in
// constant time (one range test, one bit test, one load), throws to resume points, routes
// stand-in and export pseudo-addresses, and calls guest code from host code.

#include <cstdint>
#include <span>

#include "runtime/dispatch_rows.h"
#include "runtime/x86_context.h"

namespace qv::dispatch {

// The generated descriptor of a translated image.
struct ImageDescriptor {
  uint32_t code_start;  // first guest address covered by translated code
  uint32_t code_end;    // one past the last
  uint32_t image_base;
  uint32_t image_size;
  uint32_t entry;
  uint32_t kernel_thunk_table;
  uint32_t release_identity[2];  // the release's 64-bit header hash, low word first
};
static_assert(sizeof(ImageDescriptor) == 32);

// What a translated image supplies beside its rows.
struct Image {
  ImageDescriptor descriptor;
  const uint32_t* resume_list;  // guest addresses of resume points, ended by 0
  bool lockstep_capable;
  // One past the last guest address of the translated code's own words that run on past the
  // image region's last 64 KB (0: none); the loader commits them with the image, zeroed.
  uint32_t state_end = 0;
};

// The return address that host-to-guest calls push; it is no guest code.
constexpr uint32_t ReturnSentinel = 0xFFFFFFF0;

// Stand-ins: fixed guest addresses for functions whose entry in the image is not known,
// kStandInBase + 16 i for index i. An index is allotted once and never renumbered or
// reused, since stand-in addresses land in guest memory, snapshots, desync hashes and
// goldens; it is retired when the real entry becomes known. Indexes from
// kFirstTestStandIn are for test fakes. Stand-ins serve only function words our own code
// writes: image data holding a real entry never reaches them.
constexpr uint32_t kStandInBase = 0xFD000000;
constexpr uint32_t kStandInCount = 65536;
constexpr uint32_t kStandInStride = 16;
constexpr uint32_t kStandInEnd = kStandInBase + kStandInCount * kStandInStride;
constexpr uint32_t kFirstTestStandIn = 0xF000;
constexpr uint32_t StandInAddress(uint32_t index) {
  return kStandInBase + index * kStandInStride;
}
// The window lies in the never-committed space above the second view of physical memory
// (from 0xF5000000) and below the export pseudo-addresses.
constexpr uint32_t kExportWindowStart = 0xFE000000;
constexpr uint32_t kExportWindowEnd = 0xFE000640;
static_assert(kStandInBase >= 0xF5000000 && kStandInEnd <= kExportWindowStart);
static_assert(ReturnSentinel >= kStandInEnd || ReturnSentinel < kStandInBase);

// A check over every registered row, run by Build after the export check: false, with
// its reasons logged, fails the start.
using RowCheck = bool (*)(std::span<const Row> rows);
void RegisterRowCheck(RowCheck check);
// Every registered check over the registered rows; false when one failed.
bool RunRowChecks();

// The translated image's static initialiser names the image of the program.
void RegisterImage(const Image& image);
const Image* RegisteredImage();
bool ImageLockstepCapable();

// Builds the dispatch vector, the stand-in table and the resume bitmap from the registered
// image and rows. False, with the reason logged, when an export registration or a row
// check failed, there is no image, the rows clash or a stand-in row is off its grid.
bool Build();
// The same from an image and rows of the caller's choosing (tests, tools).
bool BuildFrom(const Image& image, std::span<const Row> rows);

// The guest function table that the last build made, ended by a null entry.
std::span<const FunctionEntry> FunctionTable();
uint32_t CodeStart();
uint32_t CodeEnd();

// The host function starting at the address or registered at the stand-in, or null.
HostFunction Lookup(uint32_t address);
// The translated function that the replacement at the address stands in for, or null:
// replacements that finish by running the game's own body reach it here.
HostFunction LookupDisplaced(uint32_t address);
// Runs that translated function on the context as it is; traps with the address when the
// image has none under the replacement.
void RunDisplaced(X86Context& ctx, uint8_t* mem, uint32_t address);

namespace detail {
struct Tables {
  uint32_t code_start = 0;
  uint32_t code_size = 0;
  const uint32_t* resume_bits = nullptr;
  const HostFunction* slots = nullptr;
  const HostFunction* stand_ins = nullptr;  // kStandInCount entries
};
// Written by the build before guest code runs; read by every guest thread without a lock,
// on every indirect transfer: a cache line of its own keeps writes to whatever the linker
// puts beside it from taking the line away from those threads.
alignas(64) inline Tables g_tables;

[[noreturn]] void ThrowResume(uint32_t target, uint32_t esp);
// Stand-ins, export pseudo-addresses and targets without translated code.
void CallOutsideCode(X86Context& ctx, uint8_t* mem, uint32_t target);

struct RegisterArgs {
  uint32_t count;  // 0, 1 (ecx) or 2 (ecx, edx)
  uint32_t ecx;
  uint32_t edx;
};
struct GuestResult {
  uint32_t eax;
  uint32_t edx;
};
GuestResult CallGuestCore(X86Context& ctx, uint8_t* mem, uint32_t address, const uint32_t* args,
                          uint32_t count, RegisterArgs registers);
}  // namespace detail

// The target of every indirect call or jump of translated code. Does not return when it
// throws to a resume point or traps. A filled stand-in is reached here too, without the
// out-of-line call: host code calls the functions of unknown entry at their stand-ins on
// every frame, and for a constant target the window test folds away.
inline void CallIndirect(X86Context& ctx, uint8_t* mem, uint32_t target) {
  ctx.last_target = target;
  const detail::Tables& t = detail::g_tables;
  const uint32_t offset = target - t.code_start;
  if (offset < t.code_size) {
    if ((t.resume_bits[offset >> 5] >> (offset & 31)) & 1u) detail::ThrowResume(target, ctx.esp);
    if (HostFunction function = t.slots[offset]) return function(ctx, mem);
  } else if (const uint32_t stand_in = target - kStandInBase;
             stand_in < kStandInEnd - kStandInBase && stand_in % kStandInStride == 0 &&
             t.stand_ins != nullptr) {
    if (HostFunction function = t.stand_ins[stand_in / kStandInStride]) return function(ctx, mem);
  }
  detail::CallOutsideCode(ctx, mem, target);
}

// Continues guest execution at a caught resume point.
void ResumeAt(X86Context& ctx, uint8_t* mem, const X86Resume& resume);

// Runs the body of a translated function that holds resume points. A jump to a resume
// point of a frame further out (its esp at or above this function's entry esp) passes
// on unchanged; one of this frame resumes here, also when it comes from a continuation.
template <class Body>
void RunWithResume(X86Context& ctx, uint8_t* mem, Body&& body) {
  const uint32_t entry_esp = ctx.esp;
  bool resuming = false;
  X86Resume pending{};
  for (;;) {
    try {
      if (resuming) {
        ResumeAt(ctx, mem, pending);
      } else {
        body();
      }
      return;
    } catch (const X86Resume& resume) {
      if (resume.esp >= entry_esp) throw;
      pending = resume;
      resuming = true;
    }
  }
}

// Calls guest code on the calling thread's context: pushes the arguments (args[0] lowest)
// and ReturnSentinel, runs the target and gives its eax. All eight general registers are
// restored afterwards; a call left by an exception gives back only the gate.
uint32_t CallGuest(X86Context& ctx, uint8_t* mem, uint32_t address, const uint32_t* args,
                   uint32_t count);

}  // namespace qv::dispatch
