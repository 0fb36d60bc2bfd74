#pragma once
// How a game object comes into being and goes away: its constructors, which build the
// embedded records, the reset every constructor and release ends with, the deleting
// destructor, the virtual equality test, the three routines that give it a new model, and
// the animation record built from a model.

#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

u32 ObjectConstruct(Env& g, Guest<Object> self);
u32 ObjectCopyInit(Env& g, Guest<Object> self, u32 source);
void ObjectReset(Env& g, Guest<Object> self);
u32 ObjectDelete(Env& g, Guest<Object> self, u32 flags);
u32 ObjectDeleteCopy(Env& g, Guest<Object> self, u32 flags);
// 0 for another dynamic type and for any guest exception on the way.
u32 ObjectSameAs(Env& g, Guest<Object> self, u32 other);
u32 ObjectLoadModel(Env& g, Guest<Object> self, u32 name, u32 a2, u32 a3, u32 world, u32 in_world);
// Goes on after a failed release of the old model.
u32 ObjectCreateModelFromStream(Env& g, Guest<Object> self, u32 stream, u32 world, u32 in_world);
u32 ObjectLoadFromStream(Env& g, Guest<Object> self, u32 stream, u32 unused, u32 world,
                         u32 in_world);
u32 ModelMakeAnimState(Env& g, u32 model);

// Runs the constructor (a method at its entry) on each element in address order.
void ConstructArray(Env& g, u32 first, u32 size, u32 count, u32 constructor);

// The frame handlers: the constructor's destroys the base once it is built; the equality
// test's catches every guest exception raised inside it.
void ObjectConstructCleanup(Env& g, u32 state, u32 object);
inline constexpr auto& ObjectConstructUnwind = ExceptionFrameHandler<ObjectConstructCleanup>;
u32 ObjectSameAsCatch(Env& g, Guest<kernel::ExceptionRecord> record,
                      Guest<ExceptionFrameRecord> frame, u32 context, u32 dispatcher);

}  // namespace qv::game
