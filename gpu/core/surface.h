#pragma once
// The console's texture formats and the one decoder of its texture and surface headers:
// a format table keyed by format code, and gpu::SurfaceDesc with its level, face and byte
// sizes and the conversion of one level into the host upload layout.

#include <cstdint>
#include <vector>

namespace qv::gpu {

enum class FormatKind : uint8_t {
  kColor = 0,
  kDxt1 = 1,
  kDxt3 = 2,
  kDxt5 = 3,
  kDepth = 4,
  kUnlisted = 6
};

struct XboxFormat {
  const char* name;
  // Bits per texel; for the block-compressed formats the bytes of one 4x4 block.
  uint8_t bits_per_texel;
  bool swizzled;
  bool compressed;
  bool isDepth;
  FormatKind kind;
};

// Never fails: codes outside the table give the "unknown" record (32 bits, linear).
const XboxFormat& XboxFormatInfo(uint32_t code);

struct SurfaceDesc {
  uint32_t address = 0;
  uint32_t format = 0;
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth = 0;
  uint32_t levels = 0;
  uint32_t pitch = 0;
  bool cube = false;
  bool linear = false;

  uint32_t LevelSize(uint32_t level) const;
  uint32_t LevelOffset(uint32_t level) const;
  uint32_t FaceSize() const;
  uint32_t ByteSize() const;
  // The content hash of the texels at `texels` (the guest bytes at `address`, cut at the
  // end of the 4 GB space) and of the 1024-byte palette when there is one.
  uint64_t Hash(const uint8_t* texels, const uint8_t* palette) const;
  // 1 a 2D texture, 2 a volume, 3 a cube map.
  uint32_t Dimension() const;

  // Converts one level of one face into the host upload layout: B, G, R, A texels for
  // colour formats, one float per texel for depth formats, DXT blocks unchanged. `data` is
  // `mem`, the caller's guest space, plus `address`; `palette` is 256 B, G, R, A colours or null. A
  // record whose sizes do not fit 32 bits, or a level that would read outside committed guest
  // memory, converts nothing: `out` is emptied and the pitch is 0.
  void ConvertTexels(const uint8_t* mem, uint32_t level, uint32_t face, const uint8_t* data,
                     const uint8_t* palette, std::vector<uint8_t>& out, uint32_t& row_pitch) const;
};

// The sizes above in 64 bits, before they are narrowed.
uint64_t LevelSize64(const SurfaceDesc& desc, uint32_t level);
uint64_t LevelOffset64(const SurfaceDesc& desc, uint32_t level);
uint64_t FaceSize64(const SurfaceDesc& desc);
uint64_t ByteSize64(const SurfaceDesc& desc);
// Every size of the record (level, face and byte sizes, the converted level 0) fits 32 bits.
bool SizesFit32(const SurfaceDesc& desc);

// Decodes the five-word resource header at a guest address. False, with `desc` untouched,
// for address 0, a resource that is neither a texture nor a surface, or a header whose
// sizes do not fit 32 bits.
bool DecodeResourceHeader(const uint8_t* mem, uint32_t header_address, SurfaceDesc& desc);
// `cell` holds the header's guest address; 0 does not decode.
bool DecodeResourceHeaderAt(const uint8_t* mem, const uint32_t* cell, SurfaceDesc& desc);
// 640 x 480 when the cell holds 0 or the header does not decode.
void SurfaceSize(const uint8_t* mem, const uint32_t* cell, uint32_t& width, uint32_t& height);

// The linear formats that stand for a colour or depth render-target format.
uint32_t LinearColorFormat(uint32_t code);
uint32_t LinearDepthFormat(uint32_t code);

// One colour texel into the bytes B, G, R, A.
void ConvertTexel(uint32_t format, const uint8_t* src, uint8_t* dst);

}  // namespace qv::gpu
