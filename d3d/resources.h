#pragma once
// What the setters share of the game's resources: the resource header as the console lays
// it out, the device's references kept by the game's own library functions, and block
// copies between guest records and host ones.

#include <cstdint>

#include "gpu/state/surface_ref.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The console's 20-byte resource header.
struct ResourceHeader : GuestRecord<20> {
  auto common() const { return Field<u32, 0>(); }  // reference counts and type
  auto data() const { return Field<u32, 4>(); }
  auto lock() const { return Field<u32, 8>(); }
  auto format() const { return Field<u32, 12>(); }
  auto size() const { return Field<u32, 16>(); }
};

using ResourceReferenceFn = GuestFn<void(u32), Convention::kStdcall>;
// The library's add-reference and release routines of the device's reference.
constexpr ResourceReferenceFn kAddDeviceReference{0x1F5DA0};
constexpr ResourceReferenceFn kDropDeviceReference{0x1F6190};

// Run the game's routines on the calling thread; the caller holds the device lock (the
// one lock held while guest code runs). Nothing for resource 0.
void AddDeviceReference(Env& g, u32 resource);
void DropDeviceReference(Env& g, u32 resource);

// All zero for header 0.
gpu::SurfaceRef SurfaceRefOf(const Env& g, u32 header);

// Byte copies of a fixed-size record; the size is the record's, so the guard after the
// space catches a record that runs past it.
void CopyFromGuest(const Env& g, u32 address, void* out, uint32_t bytes);
void CopyToGuest(const Env& g, u32 address, const void* in, uint32_t bytes);

}  // namespace qv::d3d
