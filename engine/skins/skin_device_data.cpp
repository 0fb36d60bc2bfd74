/*
 * Turns a skin's per-vertex bones and weights into what the device draws with, and moves that
 * result in and out of streams. SkinPrepare comes first: it builds the palette tables that
 * SkinBuildWeightBuffer needs to fill the second vertex stream. SkinInstance builds both streams
 * and the mesh shaders, while SkinUpdateInstance redoes the geometry's vertices alone. A native
 * geometry skips preparation and gets its tables, weight bytes and matrices from
 * SkinNativeStreamRead, which mirrors the order of SkinNativeStreamWrite. The methods share the
 * skin record, whose weight_buffer is 0 while no buffer is held.
 */
#include "engine/skins/skin_device_data.h"

#include <array>
#include <cstring>

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/skins/skin_programs.h"
#include "engine/skins/skins.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/mesh_instances.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/core.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using StreamIo = GuestFn<u32(u32, u32, u32)>;

// A source vertex holds four f32 weights (16 bytes) and four one-byte bone numbers (4 bytes); the
// steps in FillWeights and SkinPrepare rely on it.
constexpr u32 kWeightSlots = 4;
constexpr u32 kStructChunk = 1;

u32 VertexCount(const Env& g, u32 geometry) {
  return static_cast<u32>(s32{g[Guest<Geometry>{geometry}].vertex_count()});
}
// The comparison is strict, so a weight equal to the threshold does not count.
bool Exceeds(const Env& g, f32 weight) {
  return weight > g.Load<f32>(kSkinWeightThreshold);
}
// Scales and biases the weight, rounds to single precision, then truncates: 0.4 x 255 + 0.5 =
// 102.5 gives 102. Only the low eight bits are kept, so a result above 255 wraps and is not
// clamped.
u32 ToByte(const Env& g, f32 weight) {
  const f32 v = (Load(g, weight) * Load(g, g.Load<f32>(kSkinWeightScale)) +
                 Load(g, g.Load<f32>(kSkinWeightBias)))
                    .Single();
  // Written as a negated test so that NaN, which fails both comparisons, also gives 0 and never
  // reaches the integer conversion.
  if (!(v > -2147483649.0f && v < 2147483648.0f)) return 0;
  return static_cast<u32>(cpu::TruncateToInt<int32_t>(v)) & 0xFF;
}

// Each output vertex is w weight bytes followed by w 16-bit palette offsets, 3 * w bytes in all.
// With w = 2, bytes 0 and 1 are weights and bytes 2 to 5 are two offsets. The bone table must
// already be filled by SkinPrepare.
void FillWeights(Env& g, const Skin& s, u32 vertices, u32 w, u32 out) {
  u32 weights = s.weights();
  u32 indices = s.bone_indices();
  const u32 stride = 3 * w;
  for (u32 v = 0; v < vertices; ++v, weights += 16, indices += 4, out += stride) {
    std::array<u32, kWeightSlots> bytes{};
    u32 n = 0;
    for (u32 j = 0; j < w && j < kWeightSlots; ++j) {
      const f32 weight = g.Load<f32>(weights + 4 * j);
      bytes[j] = ToByte(g, weight);
      if (Exceeds(g, weight)) ++n;
    }
    u32 sum = 0;
    for (u32 j = 1; j < n; ++j) sum += bytes[j];
    // The first byte is what the others leave of 255, so rounding errors land there. For (0.6,
    // 0.4) two weights count, the sum is 102 and the first byte becomes 153.
    g.Store<u8>(out, static_cast<u8>(255 - sum));
    // The mask keeps the index within the four source entries should w exceed 4.
    for (u32 j = 1; j < w; ++j) g.Store<u8>(out + j, static_cast<u8>(bytes[j & 3]));
    for (u32 j = 0; j < w; ++j) {
      const u32 bone = g.Load<u8>(indices + (j & 3));
      // A bone takes three constant slots, so the offset is its palette number times 3: a bone
      // renumbered to 2 gets 6.
      g.Store<u16>(out + w + 2 * j, static_cast<u16>(3 * s.bone_table()[bone]));
    }
  }
}

// Gives back what a failed native read took.
u32 FailRead(Env& g, u32 skin) {
  // The handles are read out of the record, so the record itself must be given back last.
  const Skin s = SkinAt(g, skin);
  if (s.weight_buffer() != 0) g.Call(sym::game::SdkResourceRelease, u32{s.weight_buffer()});
  if (s.allocation() != 0) g.Call(EngineMemory(g).free(), u32{s.allocation()});
  SkinGiveBackRecord(g, skin);
  return 0;
}

}  // namespace

u32 SkinWeightToByte(Env& g, f32 weight) {
  return ToByte(g, weight);
}

// Returns 0 for a geometry with no skin and the geometry otherwise. A native geometry is left
// untouched, because its tables come from the stream and there are no vertex arrays to scan.
u32 SkinPrepare(Env& g, u32 geometry) {
  const u32 skin = g.Load<u32>(SkinWordOf(g, geometry));
  if (skin == 0) return 0;
  if ((g[Guest<Geometry>{geometry}].format() & kGeometryNative) != 0) return geometry;
  const Skin s = SkinAt(g, skin);
  s.used_bones() = 0;
  s.weight_buffer() = 0;
  s.weight_stride() = 0;
  s32 w = 0;
  std::array<bool, kSkinPaletteSize> used{};
  const u32 vertices = VertexCount(g, geometry);
  for (u32 v = 0; v < vertices; ++v) {
    const u32 index = g.Load<u32>(s.bone_indices() + 4 * v);
    for (u32 j = 0; j < kWeightSlots; ++j) {
      if (Exceeds(g, g.Load<f32>(s.weights() + 16 * v + 4 * j))) {
        // Bone j sits in byte j of the index word: 0x00000903 names bone 3 for weight 0 and bone 9
        // for weight 1.
        used[(index >> (8 * j)) & 0xFF] = true;
        // Tracks the highest position in use, not the number of weights: (0.5, 0, 0.5, 0) needs 3.
        if (w < static_cast<s32>(j + 1)) w = static_cast<s32>(j + 1);
      }
    }
  }
  s.weights_per_vertex() = SkinProgramRoundWeights(g, w);
  auto slots = s.slot_table();
  auto bones = s.bone_table();
  for (u32 b = 0; b < kSkinPaletteSize; ++b) {
    slots[b] = -1;
    bones[b] = -1;
  }
  s32 t = 0;
  // Numbers the used bones in ascending order without gaps: bones 3, 7 and 9 become 0, 1 and 2.
  for (u32 b = 0; b < kSkinPaletteSize; ++b) {
    if (used[b]) bones[b] = t++;
  }
  s.used_bones() = t;
  // Builds the inverse table, from palette number to bone. It has to run while -1 still marks the
  // unused bones; after the next loop each of them would claim slot 0.
  for (u32 b = 0; b < kSkinPaletteSize; ++b) {
    if (bones[b] != -1) slots[static_cast<u32>(s32{bones[b]})] = static_cast<s32>(b);
  }
  // FillWeights writes an offset for zero weights too, and their bones may be unused. Slot 0 gives
  // them a real palette entry, where -1 would become the 16-bit offset 65533.
  for (u32 b = 0; b < kSkinPaletteSize; ++b) {
    if (bones[b] == -1) bones[b] = 0;
  }
  return geometry;
}

// Releases without testing the handle, so callers check for 0 first, as SkinReleaseDeviceData
// does.
void SkinReleaseVertexBuffer(Env& g, u32 skin) {
  const Skin s = SkinAt(g, skin);
  g.Call(sym::game::SdkResourceRelease, u32{s.weight_buffer()});
  s.weight_buffer() = 0;
  s.weight_stride() = 0;
}

// Only zeroes the fields and releases nothing, so a buffer still held has to go through
// SkinReleaseVertexBuffer instead.
void SkinClearDeviceFields(Env& g, u32 skin) {
  const Skin s = SkinAt(g, skin);
  s.used_bones() = 0;
  s.weights_per_vertex() = 0;
  s.weight_buffer() = 0;
  s.weight_stride() = 0;
}

// The palette tables and the weights per vertex stay, so SkinInstance can build the buffer again
// later. A second call finds the handle at 0 and does nothing.
u32 SkinReleaseDeviceData(Env& g, u32 geometry) {
  const u32 skin = g.Load<u32>(SkinWordOf(g, geometry));
  if (skin != 0 && SkinAt(g, skin).weight_buffer() != 0) SkinReleaseVertexBuffer(g, skin);
  return geometry;
}

u32 SkinBuildWeightBuffer(Env& g, u32 vertex_count, s32 w, u32 skin) {
  const Skin s = SkinAt(g, skin);
  const u32 stride = 3 * static_cast<u32>(w);
  s.weight_stride() = static_cast<s32>(stride);
  // Multiplied in 64 bits so that a length beyond 32 bits is treated as a refused buffer instead
  // of wrapping to a small one. Three vertices with w = 1 ask for 9 bytes.
  const u64 length = u64{vertex_count} * stride;
  const u32 buffer =
      length > UINT32_MAX ? 0 : g.Call(sym::game::SdkCreateVertexBuffer, static_cast<u32>(length));
  s.weight_buffer() = buffer;
  if (buffer == 0) return 0;
  const u32 data = g.Call(sym::game::SdkVertexBufferLock, buffer, 0u);
  FillWeights(g, s, vertex_count, static_cast<u32>(w), data);
  return 1;
}

// A nonzero rebuild stops after the geometry's own vertices, leaving shaders and weights as they
// are. Otherwise the result is that of the weight buffer, 0 when it could not be created.
u32 SkinInstance(Env& g, u32 part, u32 header, u32 rebuild) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const u32 skin = g.Load<u32>(SkinWordOf(g, geometry));
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const MorphTarget first = g[geo.TargetAt(0)];
  g.Call(sym::game::GeometryBuildVertexBuffer, header, u32{first.positions()}, u32{first.normals()},
         0u, u32{geo.prelight()}, s32{geo.texture_set_count()}, geo.Address() + 52, rebuild);
  if (rebuild != 0) return 1;
  SkinCreateMeshShaders(g, geometry, skin, header);
  return SkinBuildWeightBuffer(g, g[Guest<InstanceHeader>{header}].vertex_count(),
                               SkinAt(g, skin).weights_per_vertex(), skin);
}

u32 SkinUpdateInstance(Env& g, u32 part, u32 header) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const MorphTarget first = g[geo.TargetAt(0)];
  g.Call(sym::game::GeometryBuildVertexBuffer, header, u32{first.positions()}, u32{first.normals()},
         0u, u32{geo.prelight()}, s32{geo.texture_set_count()}, geo.Address() + 52, 1u);
  return 1;
}

// Fixed part 2084 is the 12-byte chunk header plus 2072 bytes of tag, bone count and device
// fields. With 100 vertices of stride 6 and 2 bones the total is 2084 + 600 + 128 = 2812.
s32 SkinNativeStreamSize(Env& g, u32 geometry) {
  const Skin s = SkinAt(g, g.Load<u32>(SkinWordOf(g, geometry)));
  return static_cast<s32>(2084 +
                          VertexCount(g, geometry) * static_cast<u32>(s32{s.weight_stride()}) +
                          64 * static_cast<u32>(s32{s.bone_count()}));
}

// Writes the tag, the bone count, the device fields, the weight bytes and the matrices, in the
// order the reader expects. The weight buffer must have been built, since its bytes are copied
// straight from the lock. Returns 0 at the first failed write.
u32 SkinNativeStreamWrite(Env& g, u32 stream, u32 geometry) {
  const Skin s = SkinAt(g, g.Load<u32>(SkinWordOf(g, geometry)));
  const u32 vertex_bytes = VertexCount(g, geometry) * static_cast<u32>(s32{s.weight_stride()});
  const u32 matrix_bytes = 64 * static_cast<u32>(s32{s.bone_count()});
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kStructChunk,
             2072 + vertex_bytes + matrix_bytes, kNewestChunkVersion, kEngineBuild) == 0) {
    return 0;
  }
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), kSkinNativeTag);
  bool ok = g.Call(sym::game::StreamWritePlain, stream, word.Address(), 4u) != 0;
  word.Release();
  ok = ok && g.Call(sym::game::StreamWritePlain, stream, s.Address(), 4u) != 0;
  ok = ok && g.Call(sym::game::StreamWrite, stream, s.Address() + Skin::kDeviceFieldsAt,
                    Skin::kDeviceFieldBytes) != 0;
  if (!ok) return 0;
  const u32 data = g.Call(sym::game::SdkVertexBufferLock, u32{s.weight_buffer()}, 0u);
  if (g.Call(sym::game::StreamWrite, stream, data, vertex_bytes) == 0) return 0;
  if (g.Call(sym::game::StreamWrite, stream, u32{s.bone_matrices()}, matrix_bytes) == 0) return 0;
  return stream;
}

u32 SkinNativeStreamRead(Env& g, u32 stream, u32 geometry) {
  StackLocal info(g, 8);
  const bool found = g.Call(sym::game::StreamFindChunk, stream, kStructChunk, info.Address(),
                            info.Address() + 4) != 0;
  const u32 version = g.Load<u32>(info.Address() + 4);
  // Only a chunk with a version out of range raises an error; a chunk that is not found just
  // returns 0.
  if (found && (version < kOldestChunkVersion || version > kNewestChunkVersion)) {
    RaiseError(g, kSkinPlugin, kErrorBadVersion);
    info.Release();
    return 0;
  }
  bool ok = found && g.Call(sym::game::StreamRead, stream, info.Address(), 4u) == 4 &&
            g.Load<u32>(info.Address()) == kSkinNativeTag;
  info.Release();
  if (!ok) return 0;
  // Taken only after the tag matches, so the earlier exits have no record to give back.
  const u32 skin = SkinTakeRecord(g);
  if (skin == 0) return 0;
  const Skin s = SkinAt(g, skin);
  if (g.Call(sym::game::StreamRead, stream, s.Address(), 4u) != 4 ||
      g.Call(sym::game::StreamRead, stream, s.Address() + Skin::kDeviceFieldsAt,
             Skin::kDeviceFieldBytes) != Skin::kDeviceFieldBytes) {
    return FailRead(g, skin);
  }
  // Zero tells FailRead that there is nothing to release yet; each field is set below as soon as
  // its resource exists.
  s.weight_buffer() = 0;
  s.allocation() = 0;
  // The counts and the palette index the bone matrices at every draw: they must hold.
  const s32 bones = s.bone_count();
  const s32 stride = s.weight_stride();
  const s32 used = s.used_bones();
  if (bones < 0 || stride < 0 || used < 0 || used > static_cast<s32>(kSkinPaletteSize)) {
    return FailRead(g, skin);
  }
  // With 2 bones a slot may name bone 0 or 1; 2 is refused, as is the -1 of an unused slot.
  for (u32 i = 0; i < static_cast<u32>(used); ++i) {
    const s32 bone = s.slot_table()[i];
    if (bone < 0 || bone >= bones) return FailRead(g, skin);
  }
  const u64 vertex_bytes = u64{VertexCount(g, geometry)} * static_cast<u32>(stride);
  const u64 matrix_bytes = 64 * u64(static_cast<u32>(bones));
  if (vertex_bytes > UINT32_MAX || matrix_bytes + 16 > UINT32_MAX) return FailRead(g, skin);
  const u32 buffer = g.Call(sym::game::SdkCreateVertexBuffer, static_cast<u32>(vertex_bytes));
  if (buffer == 0) return FailRead(g, skin);
  s.weight_buffer() = buffer;
  const u32 data = g.Call(sym::game::SdkVertexBufferLock, buffer, 0u);
  if (g.Call(sym::game::StreamRead, stream, data, static_cast<u32>(vertex_bytes)) != vertex_bytes) {
    return FailRead(g, skin);
  }
  const u32 block = g.Call(EngineMemory(g).allocate(), static_cast<u32>(matrix_bytes + 16));
  if (block == 0) return FailRead(g, skin);
  s.allocation() = block;
  // Rounds up to a 16-byte boundary, which the 16 extra bytes leave room for: block 0x1008 gives
  // 0x1010. The unrounded address stays in allocation, because that is the one to free.
  s.bone_matrices() = (block + 15) & ~u32{15};
  if (g.Call(sym::game::StreamRead, stream, u32{s.bone_matrices()},
             static_cast<u32>(matrix_bytes)) != matrix_bytes) {
    return FailRead(g, skin);
  }
  const u32 resource = g[Guest<Geometry>{geometry}].resource();
  if (resource != 0) SkinCreateMeshShaders(g, geometry, skin, resource + MeshInstance::kHeaderAt);
  // Attached only once everything has been read, so a failed read leaves the geometry without this
  // skin.
  GeometrySetSkin(g, geometry, skin);
  return stream;
}

// Stores the new buffer, or 0 on failure, in out and reports the outcome as a result code. The
// three unnamed words are ignored but still count among the stack words to remove.
u32 DeviceCreateVertexBufferAt4(Env& g, u32 length, u32, u32, u32, u32 out) {
  const u32 buffer = g.Call(sym::game::SdkCreateVertexBuffer, length);
  g.Store<u32>(out, buffer);
  return buffer != 0 ? 0 : kOutOfMemoryResult;
}
u32 DeviceCreateVertexBufferAt3(Env& g, u32 length, u32, u32, u32 out) {
  const u32 buffer = g.Call(sym::game::SdkCreateVertexBuffer, length);
  g.Store<u32>(out, buffer);
  return buffer != 0 ? 0 : kOutOfMemoryResult;
}
u32 DeviceLockBufferOffset(Env& g, u32 buffer, u32 flags, u32 offset, u32, u32 out) {
  g.Store<u32>(out, g.Call(sym::game::SdkVertexBufferLock, buffer, flags) + offset);
  return 0;
}
// Differs from DeviceLockBufferOffset only in returning the address as well as storing it.
u32 DeviceLockBufferOffsetAddress(Env& g, u32 buffer, u32 flags, u32 offset, u32, u32 out) {
  const u32 address = g.Call(sym::game::SdkVertexBufferLock, buffer, flags) + offset;
  g.Store<u32>(out, address);
  return address;
}
void DeviceCallbackPopTwo(Env&, u32, u32) {}

namespace {
// The registers listed carry the leading parameters in order and the rest come from the stack:
// SkinBuildWeightBuffer takes vertex_count in ecx, w in edx and skin on the stack. A changed
// signature needs its row changed too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkinPrepare),
    QV_SYMBOL_ROW(Cdecl, game::SkinReleaseDeviceData),
    QV_SYMBOL_ROW(Regcall, game::SkinReleaseVertexBuffer, "eax"),
    QV_SYMBOL_ROW(Regcall, game::SkinClearDeviceFields, "eax"),
    QV_SYMBOL_ROW(Regcall, game::SkinBuildWeightBuffer, "ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::SkinInstance),
    QV_SYMBOL_ROW(Cdecl, game::SkinUpdateInstance),
    QV_SYMBOL_ROW(Cdecl, game::SkinNativeStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::SkinNativeStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::SkinNativeStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::SkinWeightToByte),
    QV_SYMBOL_ROW(RegcallPop, game::DeviceCreateVertexBufferAt4, "eax"),
    QV_SYMBOL_ROW(RegcallPop, game::DeviceCreateVertexBufferAt3, "eax"),
    QV_SYMBOL_ROW(RegcallPop, game::DeviceLockBufferOffset, "ecx eax"),
    QV_SYMBOL_ROW(RegcallPop, game::DeviceLockBufferOffsetAddress, "ecx eax"),
    QV_SYMBOL_ROW(Stdcall, game::DeviceCallbackPopTwo),
};
}  // namespace

}  // namespace qv::game
