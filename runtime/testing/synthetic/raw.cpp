// Functions written the way the translation writes them: explicit pushes, direct calls of
// host functions, calls by ordinal and through the thunk table, an int3 stub, and
// functions whose bodies hold resume points.

#include "runtime/guest.h"
#include "runtime/testing/synthetic/functions.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic {
namespace {

constexpr CallShape kCdeclEax{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};

void DirectCaller(X86Context& ctx, uint8_t* mem) {
  cpu::Push(ctx, mem, 3);
  cpu::Push(ctx, mem, 2);
  cpu::Push(ctx, mem, 1);
  cpu::Push(ctx, mem, kDirectCaller + 0x0B);
  Stdcall<Add3>.Call(ctx, mem);
  Store(mem, kLastResult, ctx.eax);
  ctx.esp += 4;
}

void ExportCaller(X86Context& ctx, uint8_t* mem) {
  cpu::Push(ctx, mem, 22);
  cpu::Push(ctx, mem, 20);
  cpu::Push(ctx, mem, kExportCaller + 0x09);
  exports::Call(ctx, mem, kExportAdd2);
  Store(mem, kLastResult, ctx.eax);
  ctx.esp += 4;
}

void ThunkCaller(X86Context& ctx, uint8_t* mem) {
  cpu::Push(ctx, mem, 22);
  cpu::Push(ctx, mem, 20);
  cpu::Push(ctx, mem, kThunkCaller + 0x0A);
  dispatch::CallIndirect(ctx, mem, Load<uint32_t>(mem, kThunkTable));
  Store(mem, kLastResult, ctx.eax);
  ctx.esp += 4;
}

// Jumps to the resume point and esp that the data words name, as a guest exception
// dispatcher continues after a handler.
void Thrower(X86Context& ctx, uint8_t* mem) {
  ctx.esp = Load<uint32_t>(mem, kJumpEsp);
  dispatch::CallIndirect(ctx, mem, Load<uint32_t>(mem, kJumpTarget));
}

// Sets up its frame, names its continuation and calls a routine that jumps there.
void EnterFrame(X86Context& ctx, uint8_t* mem, uint32_t locals, uint32_t resume,
                uint32_t return_address) {
  ctx.esp -= locals;
  if (resume != 0) {
    Store(mem, kJumpTarget, resume);
    Store(mem, kJumpEsp, ctx.esp);
  }
  cpu::Push(ctx, mem, return_address);
}

void Guarded(X86Context& ctx, uint8_t* mem) {
  dispatch::RunWithResume(ctx, mem, [&] {
    EnterFrame(ctx, mem, 8, kGuardedResume, kGuarded + 0x20);
    Thrower(ctx, mem);
  });
}

// add esp, locals; ret
void GuardedResume(X86Context& ctx, uint8_t*) {
  ctx.eax = 0x600D;
  ctx.esp += 8 + 4;
}

void Inner(X86Context& ctx, uint8_t* mem) {
  dispatch::RunWithResume(ctx, mem, [&] {
    EnterFrame(ctx, mem, 8, 0, kInner + 0x20);
    Thrower(ctx, mem);
  });
}

void InnerResume(X86Context& ctx, uint8_t*) {
  ctx.eax = 0xBAD;
  ctx.esp += 8 + 4;
}

void Outer(X86Context& ctx, uint8_t* mem) {
  dispatch::RunWithResume(ctx, mem, [&] {
    EnterFrame(ctx, mem, 16, kOuterResume, kOuter + 0x20);
    Inner(ctx, mem);
  });
}

void OuterResume(X86Context& ctx, uint8_t*) {
  ctx.eax = 0x0C7E;
  ctx.esp += 16 + 4;
}

void Repeat(X86Context& ctx, uint8_t* mem) {
  dispatch::RunWithResume(ctx, mem, [&] {
    Store<uint32_t>(mem, kRepeats, 0);
    EnterFrame(ctx, mem, 8, kRepeatResume, kRepeat + 0x20);
    Thrower(ctx, mem);
  });
}

// The first time it runs it jumps to itself again.
void RepeatResume(X86Context& ctx, uint8_t* mem) {
  const uint32_t repeats = Load<uint32_t>(mem, kRepeats) + 1;
  Store(mem, kRepeats, repeats);
  if (repeats == 1) {
    cpu::Push(ctx, mem, kRepeatResume + 0x10);
    Thrower(ctx, mem);
    return;
  }
  ctx.eax = repeats;
  ctx.esp += 8 + 4;
}

const dispatch::RegisterRows kRows{
    QV_HOST_ROW(kDirectCaller, synthetic::DirectCaller, kCdeclEax),
    QV_HOST_ROW(kExportCaller, synthetic::ExportCaller, kCdeclEax),
    QV_HOST_ROW(kThunkCaller, synthetic::ThunkCaller, kCdeclEax),
    {kInt3, dispatch::Int3Stub<kInt3>, "int3 stub"},
    QV_HOST_ROW(kGuarded, synthetic::Guarded, kCdeclEax),
    {kGuardedResume, GuardedResume, "synthetic::Guarded+8"},
    QV_HOST_ROW(kThrower, synthetic::Thrower),
    QV_HOST_ROW(kOuter, synthetic::Outer, kCdeclEax),
    {kOuterResume, OuterResume, "synthetic::Outer+8"},
    QV_HOST_ROW(kInner, synthetic::Inner),
    {kInnerResume, InnerResume, "synthetic::Inner+8"},
    QV_HOST_ROW(kRepeat, synthetic::Repeat, kCdeclEax),
    {kRepeatResume, RepeatResume, "synthetic::Repeat+8"},
};

}  // namespace
}  // namespace qv::synthetic
