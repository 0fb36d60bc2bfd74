#pragma once
// The toolkit for code the game calls: kernel exports, library replacements and game
// functions. A function is written as its typed signature; an adapter gives it the host
// shape void(X86Context&, uint8_t* mem) and a row binds it to its guest address.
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
