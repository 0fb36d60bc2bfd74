/*
 * Builds an array by calling a guest constructor on each element while the state of an exception
 * frame counts the finished ones. If a constructor raises, the frame's handler gets that count and
 * passes it to DestroyMemberArray, the same loop that destroys an array normally.
 */
#include "game/components/member_arrays.h"

#include "game/common/exception_frame.h"
#include "game/common/guest_frame.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

using ElementRoutine = GuestFn<u32(u32), Convention::kThiscall>;

// What the construction's frame keeps for its cleanup, among its locals: the array and
// the element destructor; the frame's state is the count of elements built.
struct ArrayLocals : GuestRecord<12> {
  auto base() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
  auto destructor() const { return Field<u32, 8>(); }
};

}  // namespace

void ConstructMemberArray(Env& g, u32 base, u32 size, u32 count, u32 constructor, u32 destructor) {
  GuestFrame locals(g, 0, ArrayLocals::kSize);
  const u32 at = locals.Local(4 + ArrayLocals::kSize, ArrayLocals::kSize);
  const ArrayLocals a = g[Guest<ArrayLocals>{at}];
  // Filled before the exception frame opens, because the cleanup has nothing but this record to
  // learn the array from.
  a.base() = base;
  a.size() = size;
  a.destructor() = destructor;
  ExceptionFrame frame(g, sym::game::MemberArrayUnwind.address, at, 0);
  for (u32 i = 0; i < count; ++i) {
    g.Call(ElementRoutine{constructor}, base + i * size);
    // Moves on only after the constructor returns, so the element that raised is not destroyed: a
    // raise in element 3 leaves state 3, and elements 2, 1 and 0 go.
    frame.SetState(i + 1);
  }
}

void DestroyMemberArray(Env& g, u32 base, u32 size, u32 count, u32 destructor) {
  // Testing i and using i - 1 keeps the unsigned index from wrapping at 0; a count of 0 makes no
  // call.
  for (u32 i = count; i > 0; --i) g.Call(ElementRoutine{destructor}, base + (i - 1) * size);
}

void MemberArrayCleanup(Env& g, u32 built, u32 locals) {
  const ArrayLocals a = g[Guest<ArrayLocals>{locals}];
  DestroyMemberArray(g, a.base(), a.size(), built, a.destructor());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ConstructMemberArray),
    QV_SYMBOL_ROW(Cdecl, game::DestroyMemberArray),
    QV_SYMBOL_ROW(Cdecl, game::MemberArrayUnwind),
};

}  // namespace
}  // namespace qv::game
