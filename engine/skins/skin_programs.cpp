/*
 * Finds the vertex program and the vertex-shader handle for a skinned mesh and passes both to the
 * device. A geometry's format and its skin's weight count are packed into an 8-bit key, which
 * indexes a cache of handles that is filled on first use. Programs come from a fixed table
 * searched by variant, weight count and light slots. The handle and program last loaded are
 * remembered in two guest words, so that repeated selections cost no device calls. Whatever else
 * changes the program slot has to invalidate that pair.
 */
#include "engine/skins/skin_programs.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/skins/skins.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/mesh_instances.h"
#include "symbols/engine/skins.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Geometry format flags the key reads.
constexpr u32 kFormatPrelit = 0x08;
constexpr u32 kFormatPackedNormal = 0x10;
// Either bit is enough, as the key tests the mask for nonzero.
constexpr u32 kFormatTextured = 0x04 | 0x80;
constexpr u32 kMaxDeclaredWeights = 4;

// Declaration tokens: stream, register (type in bits 16-23) and end.
constexpr u32 kStreamToken = 0x20000000;
constexpr u32 kPositionToken = 0x40320000;
// Type 0x16 in bits 16-23 and register 3 in the low bits.
constexpr u32 kPackedNormalToken = 0x40160003;
constexpr u32 kColourToken = 0x40400004;
// The register is left at 0 here and comes from a table in the image, one entry per texture set.
// The weight and index tokens below are the reverse: their register is fixed and their type is
// filled in.
constexpr u32 kTexCoordToken = 0x40220000;
constexpr u32 kWeightsToken = 0x40000001;
constexpr u32 kIndicesToken = 0x40000002;
constexpr u32 kEndToken = 0xFFFFFFFF;

// Two steps of indirection: the image word holds the address of an array of pointers, and each
// pointer leads to a 24-byte descriptor. The index is not checked, so callers stay below
// kSkinProgramCount.
SkinProgram Entry(const Env& g, u32 index) {
  return g[Guest<SkinProgram>{g.Load<u32>(g.Load<u32>(kSkinProgramTable) + 4 * index)}];
}
s32 Variant(u32 flags) {
  return (flags & kFormatPrelit) != 0 ? 1 : 0;
}
// The key's fields fill exactly bits 0 to 7, so the mask never puts two different formats in one
// slot.
u32 CacheSlot(const Env& g, u32 key) {
  return SkinStateAt(g, SkinState::kShaderCache) + 4 * (key & 0xFF);
}
void SetLoaded(const Env& g, u32 handle, u32 program) {
  g.Store<u32>(kSkinLoadedProgram, handle);
  g.Store<u32>(kSkinLoadedProgram + 4, program);
}

}  // namespace

// Bit 0 is the packed normal, bit 1 prelit, bits 2-4 the number of texture sets and bits 5-7 the
// weights per vertex. One texture set with three weights gives 4 + 96 = 100.
u32 SkinShaderKey(const Env& g, u32 geometry, u32 skin) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 flags = geo.format();
  u32 key = (flags >> 4) & 1;
  if ((flags & kFormatPrelit) != 0) key |= 2;
  // The mask keeps three bits of the count, so a count byte of 9 gives 36 & 0x1C = 4, which is one
  // set.
  if ((flags & kFormatTextured) != 0) key |= (u32{g.Load<u8>(geo.Address() + 28)} << 2) & 0x1C;
  key |= (static_cast<u32>(s32{SkinAt(g, skin).weights_per_vertex()}) & 7) << 5;
  return key;
}

u32 SkinProgramTableCount(Env&) {
  return kSkinProgramCount;
}
u32 SkinProgramTableCountCopy(Env& g) {
  return SkinProgramTableCount(g);
}
u32 SkinProgramTableGet(Env& g) {
  return g.Load<u32>(kSkinProgramTable);
}
u32 SkinProgramTableGetCopy(Env& g) {
  return SkinProgramTableGet(g);
}

// Looks at every entry whatever its kind or variant. With counts of 1, 2 and 4 in the table, 3
// becomes 4. If nothing is large enough the answer is 5, one more than a declaration can hold.
s32 SkinProgramRoundWeights(Env& g, s32 n) {
  s32 best = 5;
  bool found = false;
  for (u32 i = 0; i < kSkinProgramCount; ++i) {
    const s32 w = Entry(g, i).weights();
    if (w >= n && (!found || w < best)) {
      best = w;
      found = true;
    }
  }
  return found ? best : 5;
}

// Takes the first entry in table order with enough slots, not the tightest fit, and needs the
// weight count to match exactly. Without a match neither output is written, so the caller has to
// set them beforehand.
void SkinProgramFindForLights(Env& g, u32 flags, u32 directional_out, u32 point_out, u32,
                              s32 weights, s32 directional_count, s32 point_count) {
  for (u32 i = 0; i < kSkinProgramCount; ++i) {
    const SkinProgram p = Entry(g, i);
    if (p.kind() == 0 && p.variant() == Variant(flags) && p.weights() == weights &&
        p.directional_slots() >= directional_count && p.point_slots() >= point_count) {
      g.Store<s32>(directional_out, p.directional_slots());
      g.Store<s32>(point_out, p.point_slots());
      return;
    }
  }
}

// The slot counts written by SkinProgramFindForLights belong to a table entry, so with the same
// flags and weights this search finds a program for them. It answers 0 if there is none.
u32 SkinProgramFindExact(Env& g, u32 flags, u32, s32 weights, s32 directional_slots,
                         s32 point_slots, u32) {
  for (u32 i = 0; i < kSkinProgramCount; ++i) {
    const SkinProgram p = Entry(g, i);
    if (p.kind() == 0 && p.variant() == Variant(flags) && p.weights() == weights &&
        p.directional_slots() == directional_slots && p.point_slots() == point_slots) {
      return p.tokens();
    }
  }
  return 0;
}

s32 SkinVertexShaderForKey(Env& g, u32 key) {
  key &= 0xFFFF;
  const u32 slot = CacheSlot(g, key);
  // Zero means no handle yet, so a key whose creation failed is tried again on the next call.
  if (g.Load<s32>(slot) != 0) return g.Load<s32>(slot);
  const u32 w = (key >> 5) & 7;
  // No program reads more than four weights, and the type tables end there.
  if (w > kMaxDeclaredWeights) return 0;
  // The longest declaration has 15 tokens, with seven texture sets, and takes 60 bytes of this
  // space.
  StackLocal declaration(g, kSkinDeclarationBytes);
  u32 at = declaration.Address();
  const auto put = [&](u32 token) {
    g.Store<u32>(at, token);
    at += 4;
  };
  // Elements of a stream are laid out in token order, so the order here has to follow the members
  // of the vertex in the buffer.
  put(kStreamToken | 0);
  put(kPositionToken);
  if ((key & 1) != 0) put(kPackedNormalToken);
  if ((key & 2) != 0) put(kColourToken);
  const u32 sets = (key >> 2) & 7;
  for (u32 i = 0; i < sets; ++i) put(kTexCoordToken | g.Load<u32>(kSkinTexCoordRegisters + 4 * i));
  put(kStreamToken | 1);
  // The shift binds tighter than the or: a table type of 0x13 for three weights gives 0x40130001.
  put(kWeightsToken | g.Load<u32>(kSkinWeightTypes + 4 * w) << 16);
  put(kIndicesToken | g.Load<u32>(kSkinIndexTypes + 4 * w) << 16);
  put(kEndToken);
  // The cache slot itself is the place for the new handle, so a successful call also fills the
  // cache. A nonzero result means failure.
  const u32 failed = g.Call(sym::game::SdkDeviceCreateVertexShader, declaration.Address(),
                            g.Load<u32>(kSkinProgramStub), slot, 0u);
  declaration.Release();
  return failed != 0 ? 0 : g.Load<s32>(slot);
}

// The format belongs to the geometry, so all meshes share one key. Once the first has made the
// handle, the others get it from the cache.
void SkinCreateMeshShaders(Env& g, u32 geometry, u32 skin, u32 instance) {
  const u32 key = SkinShaderKey(g, geometry, skin);
  const InstanceHeader header = g[Guest<InstanceHeader>{instance}];
  for (u32 m = header.first_mesh(); m < header.end_mesh(); m += InstanceMesh::kSize) {
    g[Guest<InstanceMesh>{m}].vertex_shader() = static_cast<u32>(SkinVertexShaderForKey(g, key));
  }
}

// Both words must match for the calls to be skipped, since one handle can be used with several
// programs. The load comes before the select, which refers to the slot just filled.
void SkinSelectProgram(Env& g, u32 handle, u32 program) {
  if (g.Load<u32>(kSkinLoadedProgram) == handle && g.Load<u32>(kSkinLoadedProgram + 4) == program) {
    return;
  }
  SetLoaded(g, handle, program);
  g.Call(sym::game::SdkDeviceLoadVertexShaderProgram, program, kSkinProgramSlot);
  g.Call(sym::game::SdkDeviceSelectVertexShader, handle, kSkinProgramSlot);
}

s32 SkinProgramCacheInvalidate(Env& g) {
  // A pair of all-ones words stands for nothing loaded, so the next selection goes to the device.
  SetLoaded(g, ~u32{0}, ~u32{0});
  return -1;
}

// Registers count from -96, so reg -96 is slot 0 and reg 95 is slot 191. The count is in registers
// of four words, while the general setter takes words: three registers are passed as 12.
void SkinUploadConstants(Env& g, s32 reg, u32 data, u32 count) {
  const u32 slot = static_cast<u32>(reg + kSkinRegisterBase);
  if (count == 4) {
    g.Call(sym::game::SdkDeviceSetVertexShaderConstant4, slot, data);
  } else if (count == 1) {
    g.Call(sym::game::SdkDeviceSetVertexShaderConstant1Alt, slot, data);
  } else {
    g.Call(sym::game::SdkDeviceSetVertexShaderConstants, slot, data, 4 * count);
  }
}
void SkinUploadConstantsCopy(Env& g, s32 reg, u32 data, u32 count) {
  SkinUploadConstants(g, reg, data, count);
}
void SkinUploadConstantsCopy2(Env& g, s32 reg, u32 data, u32 count) {
  SkinUploadConstants(g, reg, data, count);
}

// Only the first call clears the cache. Later ones find the opened word set and leave the stored
// handles alone.
u32 SkinShaderCacheOpen(Env& g) {
  if (g.Load<u32>(kSkinShaderCacheOpened) == 0) {
    g.Store<u32>(kSkinShaderCacheOpened, 1);
    SkinShaderCacheClear(g);
    SetLoaded(g, ~u32{0}, ~u32{0});
  }
  return 1;
}
u32 SkinShaderCacheOpenCopy(Env& g) {
  return SkinShaderCacheOpen(g);
}

// Forgets the handles without deleting them, so live ones have to go through
// SkinShaderCacheDeleteAll first.
void SkinShaderCacheClear(Env& g) {
  for (u32 key = 0; key < kSkinShaderCacheSlots; ++key) g.Store<u32>(CacheSlot(g, key), 0);
  g.Store<u32>(SkinStateAt(g, SkinState::kShaderCacheValid), 1);
}
void SkinShaderCacheClearCopy(Env& g) {
  SkinShaderCacheClear(g);
}

void SkinShaderCacheDeleteAll(Env& g) {
  for (u32 key = 0; key < kSkinShaderCacheSlots; ++key) {
    const u32 handle = g.Load<u32>(CacheSlot(g, key));
    if (handle != 0) g.Call(sym::game::SdkDeviceDeleteVertexShader, handle);
    // Zeroing the slot keeps a later lookup from answering a handle that has been deleted.
    g.Store<u32>(CacheSlot(g, key), 0);
  }
  g.Store<u32>(SkinStateAt(g, SkinState::kShaderCacheValid), 0);
}
void SkinShaderCacheDeleteAllCopy(Env& g) {
  SkinShaderCacheDeleteAll(g);
}

namespace {
// The Regcall rows name the registers of the leading arguments after g, in parameter order.
// SkinProgramFindExact, for example, gets flags in eax and its other five arguments outside
// registers.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkinProgramTableCount),
    QV_SYMBOL_ROW(Cdecl, game::SkinProgramTableCountCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkinProgramTableGet),
    QV_SYMBOL_ROW(Cdecl, game::SkinProgramTableGetCopy),
    QV_SYMBOL_ROW(Regcall, game::SkinProgramRoundWeights, "eax"),
    QV_SYMBOL_ROW(Regcall, game::SkinProgramFindForLights, "eax"),
    QV_SYMBOL_ROW(Regcall, game::SkinProgramFindExact, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::SkinVertexShaderForKey),
    QV_SYMBOL_ROW(Regcall, game::SkinCreateMeshShaders, "eax ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::SkinSelectProgram),
    QV_SYMBOL_ROW(Cdecl, game::SkinProgramCacheInvalidate),
    QV_SYMBOL_ROW(Regcall, game::SkinUploadConstants, "eax ecx edx"),
    QV_SYMBOL_ROW(Regcall, game::SkinUploadConstantsCopy, "eax ecx edx"),
    QV_SYMBOL_ROW(Regcall, game::SkinUploadConstantsCopy2, "eax ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::SkinShaderCacheOpen),
    QV_SYMBOL_ROW(Cdecl, game::SkinShaderCacheOpenCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkinShaderCacheClear),
    QV_SYMBOL_ROW(Cdecl, game::SkinShaderCacheClearCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkinShaderCacheDeleteAll),
    QV_SYMBOL_ROW(Cdecl, game::SkinShaderCacheDeleteAllCopy),
};
}  // namespace

}  // namespace qv::game
