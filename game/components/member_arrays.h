#pragma once
// Arrays of member records, built and destroyed as the game's records build theirs: the
// element constructor runs on each element in order inside a guest exception frame, so a
// guest exception raised part-way destroys the elements already built, last first, and goes
// on; destruction runs the element destructor from the last element to the first.

#include "game/common/exception_frame.h"
#include "runtime/guest.h"

namespace qv::game {

// The element routines are methods of the element, called through the dispatcher.
void ConstructMemberArray(Env& g, u32 base, u32 size, u32 count, u32 constructor, u32 destructor);
void DestroyMemberArray(Env& g, u32 base, u32 size, u32 count, u32 destructor);
// The handler of the construction's frame.
void MemberArrayCleanup(Env& g, u32 built, u32 locals);
inline constexpr auto& MemberArrayUnwind = ExceptionFrameHandler<MemberArrayCleanup>;

}  // namespace qv::game
