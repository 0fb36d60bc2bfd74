#pragma once
// The register state of one guest thread, the exception that unwinds host frames to a
// translated resume point, and the one shape of every function the game can call.

#include <cstddef>
#include <cstdint>

namespace qv {

// The general registers in x86 encoding order; the index of each in X86Context.
enum class Reg : uint8_t { kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi };

struct alignas(16) X86Context {
  uint32_t eax, ecx, edx, ebx;
  uint32_t esp, ebp, esi, edi;
  // Each flag word is exactly 0 or 1.
  uint32_t cf, zf, sf, of, pf, df;
  uint32_t eflags_rest;  // only the AC and ID bits (mask 0x240000)
  uint32_t fs_base;      // guest address of the thread's KPCR
  uint32_t fpu_top;      // 0 to 7; ST(i) is st[(fpu_top + i) & 7]
  uint16_t fpu_control;
  uint16_t fpu_status;  // without its TOP field
  uint32_t mxcsr;
  double st[8];
  uint64_t mm[8];
  alignas(16) uint8_t xmm[8][16];
  uint32_t last_target;  // written by every indirect transfer and resume, read by the float watch
};

static_assert(offsetof(X86Context, eax) == 0 && offsetof(X86Context, ebx) == 12);
static_assert(offsetof(X86Context, esp) == 16 && offsetof(X86Context, edi) == 28);
static_assert(offsetof(X86Context, cf) == 32 && offsetof(X86Context, df) == 52);
static_assert(offsetof(X86Context, eflags_rest) == 56 && offsetof(X86Context, fs_base) == 60);
static_assert(offsetof(X86Context, fpu_top) == 64 && offsetof(X86Context, fpu_control) == 68);
static_assert(offsetof(X86Context, fpu_status) == 70 && offsetof(X86Context, mxcsr) == 72);
static_assert(offsetof(X86Context, st) == 80 && offsetof(X86Context, mm) == 144);
static_assert(offsetof(X86Context, xmm) == 208 && offsetof(X86Context, last_target) == 336);
static_assert(sizeof(X86Context) == 352 && alignof(X86Context) == 16);

// A general register by its encoding index.
inline uint32_t& Gpr(X86Context& ctx, Reg r) {
  constexpr uint32_t X86Context::*kGprs[8] = {&X86Context::eax, &X86Context::ecx, &X86Context::edx,
                                              &X86Context::ebx, &X86Context::esp, &X86Context::ebp,
                                              &X86Context::esi, &X86Context::edi};
  return ctx.*kGprs[static_cast<int>(r) & 7];
}

// Thrown by value to unwind host frames to the translated resume point `target`; the
// resuming frame sets esp to `esp`.
struct X86Resume {
  uint32_t target;
  uint32_t esp;
};

// Translated functions, kernel export wrappers and library replacements alike.
using HostFunction = void (*)(X86Context& ctx, uint8_t* mem);

}  // namespace qv
