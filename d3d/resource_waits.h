#pragma once
// Where the game synchronises with the GPU: block-on-resource waits and busy queries,
// fences, and the push-buffer space requests of code that still writes commands itself.
// Outside lockstep a wait on a texture or surface copies the GPU's content back into guest
// memory first; in lockstep it does not, since GPU output differs between PCs.

#include "runtime/guest.h"

namespace qv::d3d {

u32 hle_D3D_BlockOnResource(Env& g, u32 resource);
// Its entry in the library, where the library's own locks call it.
constexpr GuestFn<u32(u32), Convention::kStdcall> kBlockOnResource{0x1FCC90};
// The prologue of the library's surface lock: a lock that will not wait for the GPU asks
// for a late read-back, then the library's own routine runs on the unchanged context and
// makes the call's result and pops.
void hle_D3D_LockSurfaceHook(Env& g, u32 resource, u32, u32, u32, u32, u32 flags);
constexpr uint32_t kLockSurfaceAddress = 0x1FD730;
u32 hle_D3DResource_BlockUntilIdle(Env& g, u32 resource);
u32 hle_D3DResource_IsBusy(Env& g, u32 resource);
u32 hle_D3D_BlockOnTime(Env& g, u32 time, u32 flags);
u32 hle_D3DDevice_InsertFence(Env& g);
u32 hle_D3D_SetFence(Env& g, u32 ignored);
u32 hle_D3DDevice_BlockOnFence(Env& g, u32 fence);
u32 hle_D3DDevice_IsFencePending(Env& g, u32 fence);
u32 hle_D3DDevice_FlushCommands(Env& g);
u32 hle_D3D_MakeSpace(Env& g);
u32 hle_D3D_MakeRequestedSpace(Env& g, u32 minimum, u32 requested);

// Test hook: the logged surfaces and the first-N lines as at start.
void ResetResourceWaitsForTest();

}  // namespace qv::d3d
