#pragma once
// The console library's textures and vertex buffers as the tests' stand-ins of its entries
// lay them in memory the caller gives: a resource header, then the data it points to by its
// physical address.

#include <cstdint>

#include "runtime/guest.h"

namespace qv::testing {

// A texture's bytes: its 32-byte header (its width and height kept in the words after the
// resource header), then its levels of 32-bit texels one after the other.
uint32_t LibraryTextureBytes(uint32_t width, uint32_t height, uint32_t levels);
// The header as the console's: a texture of one reference, two dimensions, the levels and
// the powers of two of its sides in the format word.
void LayLibraryTexture(Env& g, u32 texture, u32 width, u32 height, u32 levels, u32 format);
// The library's lock of a level: its pitch and texels.
u32 LibraryTextureLockRect(Env& g, u32 texture, u32 level, u32 locked, u32, u32);
// A surface as the library's creation worker lays it: the common word of a surface of one
// reference, and the bits of a linear surface's format word beside its format code.
constexpr uint32_t kLibrarySurfaceCommon = 0x00050001;
constexpr uint32_t kLibraryLinearSurfaceBits = 0x10021;
// A level of a texture as its surface, laid at `surface` (a surface's resource header): over
// the level's texels, in the texture's format at the library's 64-byte pitch, the texture its
// parent.
void LayLibraryTextureSurface(Env& g, u32 surface, u32 texture, u32 level);
// A vertex buffer's 20-byte header, its data after it.
constexpr uint32_t kLibraryVertexBufferHeader = 20;
void LayLibraryVertexBuffer(Env& g, u32 buffer);
// The lock flags that take a buffer without waiting for the GPU: no-overwrite, and the
// read-only lock that does not wait.
constexpr uint32_t kLibraryLockNoWait = 0x20 | 0x80;
// The library's lock of a vertex buffer: its data, once the GPU is done with the buffer (the
// library's wait on the resource, whose entry the runtime replaces) unless `flags` holds a
// flag of kLibraryLockNoWait.
u32 LibraryVertexBufferLock(Env& g, u32 buffer, u32 flags);

}  // namespace qv::testing
