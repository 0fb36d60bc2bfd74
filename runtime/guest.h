#pragma once
// The toolkit for code the game calls: kernel exports, library replacements and game
// functions. A function is written as its typed signature; an adapter gives it the host
// shape void(X86Context&, uint8_t* mem) and a row binds it to its guest address.
//
//   // A kernel export reads as its console signature; the adapter does the gate check,
//   // reads the stack, stores eax and pops 4 + 4 x 3.
//   u32 kimpl_KeSetEvent(Env& g, Guest<KEvent> event, s32 increment, u8 wait);
//   exports::Register(145, "KeSetEvent", Stdcall<kimpl_KeSetEvent, Entry::kRuntime>);
//
//   // A guest record: each field named once at its offset; a field past the end fails.
//   struct Billboard : GuestRecord<44> {
//     auto width() const { return Field<f32, 0>(); }
//     auto alloc() const { return Field<GuestFn<Guest<Node>(u32)>, 8>(); }
//     auto model() const { return Field<Guest<Model>, 40>(); }
//   };
//
//   // A game function: this in ecx; calls through guest function words go through the
//   // dispatcher, calls of our own functions by name are plain C++ calls.
//   f32 BillboardGrow(Env& g, Guest<Billboard> self, f32 by) {
//     auto b = g[self];
//     b.width() += by;
//     Guest<Node> node = g.Call(b.alloc(), 44);
//     return ModelRadius(g, b.model()) * b.width();
//   }
//   const dispatch::RegisterRows kRows{
//       {0x11B20, Thiscall<BillboardGrow>, "game::BillboardGrow"}};
//
// Guest integers wrap: compute in u32 and cast; convert floats with cpu::FpuToInt or
// cpu::TruncateToInt and divide with cpu::Divide, never with a bare cast or /.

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
