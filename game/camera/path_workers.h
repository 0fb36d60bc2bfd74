#pragma once
// The path payload workers the path list hands its entries to, typed at their table
// entries: the point-path and curve-path samplers, editors and accessors, and the payload
// set-up, copy and release.

#include "runtime/guest.h"

namespace qv::game::path_workers {

// (entry, t, out)
using Sample = GuestFn<u32(u32, f32, u32)>;
// (entry, index, out)
using PointOut = GuestFn<u32(u32, s32, u32)>;

}  // namespace qv::game::path_workers
