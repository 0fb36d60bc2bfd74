#pragma once
// Two small engine callbacks: the constructor and destructor of an engine-globals plugin
// without data that counts the engine starts not yet matched by a stop, and the second
// guest copy of the truncating float conversion, reached only through function pointers.

#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kCountedPlugin = 0x122;

// The body of a counting plugin's constructor (+1) and destructor (-1): the step added to
// the count word, the object given back.
u32 CountPluginStep(Env& g, u32 count_word, u32 object, s32 step);
u32 CountedPluginOpen(Env& g, u32 object, u32 offset, u32 size);
u32 CountedPluginClose(Env& g, u32 object, u32 offset, u32 size);
s32 FloatToIntTruncatedCopy(f32 value);

}  // namespace qv::game
