#pragma once
// The toolkit for code the game calls: kernel exports, library replacements, game
// functions, game hooks and prologues. A function is written as its typed signature; an
// adapter gives it the host shape void(X86Context&, uint8_t* mem) and a row binds it to
// its guest address.
//
//   // A kernel export reads as its console signature; the adapter does the gate check,
//   // reads the stack, stores eax and pops 4 + 4 x 3 (runtime/kernel/object_exports.cpp).
//   u32 kimpl_KeSetEvent(Env& g, Guest<DispatcherHeader> event, u32 /*increment*/, u32 /*wait*/) {
//     return ChangeRecord(g, event, [](Object& o) { return SignalObject(o); });
//   }
//   const exports::Registration kExports{QV_EXPORT(Stdcall, KeSetEvent)};
//
//   // A guest record: each field named once at its offset; a field past the end fails
//   // (runtime/kernel/interlocked.h; the console's shared records, DispatcherHeader,
//   // IoStatusBlock, AnsiString..., are in runtime/console_records.h). A field accessor
//   // is a live reference: `auto n = h.depth()` does not copy, `u16 n = h.depth()` does.
//   struct SListHead : GuestRecord<8> {
//     auto first_entry() const { return Field<u32, 0>(); }
//     auto depth() const { return Field<u16, 4>(); }
//     auto sequence() const { return Field<u16, 6>(); }
//   };
//
//   // An optional out-pointer argument is Out<T>, written only when not 0:
//   u32 kimpl_NtSetEvent(u32 handle, Out<s32> previous_out);   // previous_out.Set(...)
//   // Every host atomic on guest memory is a GuestAtomic32 (runtime/guest_atomic.h):
//   return GuestAtomic32(g, addend).FetchAdd(1) + 1;
//   // An x87 maths replacement: argument and result in ST(0), 4 added to esp.
//   inline constexpr auto hle_Math_Sin = X87<Sin>;
//
//   // A game function: this in ecx; calls through guest function words go through the
//   // dispatcher (g.Call, CallContract in runtime/calling.h), calls of our own functions
//   // by name are plain C++ calls. Fixed entries are GuestFn constants. (Billboard is
//   // the record of runtime/calling_test.cpp, which runs this function.)
//   f32 BillboardGrow(Env& g, Guest<Billboard> self, f32 by) {
//     auto b = g[self];
//     b.width() += by;
//     Guest<Node> node = g.Call(b.alloc(), 44);
//     return ModelRadius(g, b.model()) * b.width();
//   }
//   const dispatch::RegisterRows kRows{QV_ROW(0x11B20, Thiscall, game::BillboardGrow)};
//
//   // An engine or game function has its row in its subsystem's row file, which gives its
//   // entry and signature once (symbols/function.h):
//   //   QV_FN(ObjectFromHandle, 0x114B5, Thiscall, Game, Built, u32(u32, u32))
//   // Its own source registers it by name, checked against that signature, and any other
//   // code calls it through the row's typed constant, including only that row header
//   // (symbols/game/objects.h); a test puts a fake at sym::game::ObjectFromHandle.address.
//   const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::ObjectFromHandle)};
//   u32 object = g.Call(sym::game::ObjectFromHandle, table, handle);
//   u32 model = g.Call(sym::game::ObjectGetModel, object);  // symbols/game/commands.h
//
//   // A game hook, called by the game's code at a patch site, reads the frame of the
//   // routine it sits in (arguments at ebp + 8 + 4i, locals below ebp) and gives whether
//   // it did the work (app/game/quillby_hooks.cpp). Slots hold GameHook; a hook that
//   // gives the routine a value returns it typed, and Hook<F> stores it in eax.
//   bool QuitLabel(Env& g, HookFrame frame) {
//     if (frame.Argument<u32>(1) != kQuitPromptTitle) return false;
//     QuitMenu menu = g[frame.Local<Guest<QuitMenu>>(4)];
//     menu.choice_count() = 3;
//     WriteGuestCString(g, menu.third_choice().Address(), kQuitToDesktop);
//     return false;
//   }
//   s16 ScaledStepA(Env& g, HookFrame frame);  // its slot holds Hook<ScaledStepA>
//
//   // A pass-through prologue: typed code in front of the game's own function at the
//   // address, which then runs on the unchanged context and makes the result and pops
//   // (d3d/resource_waits.cpp). The row traps when the image has no function there.
//   void hle_D3D_LockSurfaceHook(Env& g, u32 resource, u32, u32, u32, u32, u32 flags);
//   const dispatch::RegisterRows kRows{
//       QV_PROLOGUE_ROW(0x1FD730, Stdcall, d3d::hle_D3D_LockSurfaceHook)};
//
// Status codes are status::k... (runtime/status.h). Guest memory is reached through Env
// (g.mem), never through the global base. Guest integers wrap: compute in u32 and cast;
// convert floats with cpu::FpuToInt or cpu::TruncateToInt and divide with cpu::Divide,
// never with a bare cast or /.

#include "runtime/call_shape.h"
#include "runtime/calling.h"
#include "runtime/cpu.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "runtime/exports.h"
#include "runtime/guest_atomic.h"
#include "runtime/guest_types.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/args.h"
#include "runtime/trap.h"
#include "runtime/x86_context.h"
