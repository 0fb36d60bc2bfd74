/*
 * Shifts the texture coordinates of a part's geometry in place, clears coordinate sets across a
 * model, and runs the life cycle of a block of data placed inside engine materials. The part
 * functions have the shape of walk callbacks: they take a part and the address of an argument, and
 * give the part back. Registration has to come first for the plugin, because it stores the offset
 * through which the constructor, the copy and the word getter find their data. The constructor and
 * destructor also share an instance count, which decides when the one pipeline record is made and
 * destroyed.
 */
#include "game/objects/uv_scrolling.h"

#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "game/objects/object_records.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kLayerBase = 444;
constexpr u32 kLayerSize = 16;
constexpr u32 kLayerOn = 0x1;
constexpr u32 kUvFrozen = 0x10;
constexpr u32 kUvSets = 8;
constexpr u32 kPluginId = 0x1FF;
// 68 bytes make 17 words: eight floats for each of the two transforms, then the texture word.
constexpr u32 kPluginWords = MaterialTexTransformPlugin::kSize / 4;
constexpr u32 kTexCoordSets = 28;
constexpr u32 kTexCoordSlots = 48;

struct ScrollRecord : GuestRecord<20> {
  auto set() const { return Field<s32, 0>(); }
  auto du() const { return Field<f32, 12>(); }
  auto dv() const { return Field<f32, 16>(); }
};

// Read as signed, so that a negative registration result fails the constructor's check instead of
// looking like a huge offset.
s32 PluginOffset(Env& g) {
  return g.Load<s32>(kTexTransformPluginOffset);
}

// One transform as a material starts with it: the identity block, unit scales, no offsets.
void WriteIdentityTransform(Env& g, u32 at) {
  const f32 values[8] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  for (u32 i = 0; i < 8; ++i) g.Store<f32>(at + 4 * i, values[i]);
}

}  // namespace

// The on bit is cleared even for a frozen object; freezing only holds back the coordinate reset.
// Layer 1 has its flag word at 444 + 16 = 460, and the layer's other bits are kept.
void ObjectStopUvScroll(Env& g, Guest<Object> self, u32 layer, u32 set) {
  const u32 word = self.address + kLayerBase + kLayerSize * layer;
  g.Store<u32>(word, g.Load<u32>(word) & ~kLayerOn);
  const u32 skip = ObjectUvScrollFrozen(g, self);
  ModelResetUvSet(g, g[self].model(), set, skip);
}

// Gives the masked bit itself, so a frozen object answers 0x10 and not 1. Callers should test for
// nonzero.
u32 ObjectUvScrollFrozen(Env& g, Guest<Object> self) {
  return g[self].flags() & kUvFrozen;
}

void ModelResetUvSet(Env& g, u32 model, u32 set, u32 skip) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  // The unsigned subtraction checks both ends at once: set 0 wraps to 0xFFFFFFFF and is refused, 1
  // to 8 pass, and 9 gives 8 and is refused.
  if (set - 1 >= kUvSets || skip != 0) return;
  GuestFrame locals(g, model, 8);
  const u32 word = locals.Local(12, 8);
  // The callback receives the address of its argument, so the set number needs a guest memory word
  // that lives until the walk returns.
  g.Store<u32>(word, set);
  g.Call(sym::game::ModelForAllParts, model, sym::game::PartClearTexCoords.address, word);
}

u32 PartOffsetUvSet(Env& g, u32 part, u32 scroll) {
  GuestAssert(g, scroll != 0, 0, 0, 0, 0);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return part;
  const ScrollRecord s = g[Guest<ScrollRecord>{scroll}];
  const s32 set = s.set();
  // A geometry with fewer sets than the record asks for is left alone. This comes before the slot
  // lookup, so the slot array is not read for a set the geometry lacks.
  if (g.Load<s32>(geometry + kTexCoordSets) < set) return part;
  const u32 slot = g.Call(sym::game::TexCoordSetIndex, static_cast<u32>(set));
  const u32 coordinates = g.Load<u32>(geometry + kTexCoordSlots + 4 * slot);
  if (coordinates == 0) return part;
  // The lock covers just the set being changed, and the early returns above all happen before it,
  // so lock and unlock stay paired.
  g.Call(sym::game::GeometryLock, geometry,
         g.Call(sym::game::UvSetLockFlags, static_cast<u32>(set)));
  const u32 n = g[Guest<Geometry>{geometry}].vertex_count();
  for (u32 i = 0; i < n; ++i) {
    const u32 uv = coordinates + 8 * i;
    // The sum is formed in double and rounded once to float when stored. The rounded result is the
    // input of the next call, so changing the precision would make long scrolls drift differently.
    g.Store<f32>(uv, static_cast<f32>(f64{g.Load<f32>(uv)} + f64{s.du()}));
    g.Store<f32>(uv + 4, static_cast<f32>(f64{g.Load<f32>(uv + 4)} + f64{s.dv()}));
  }
  g.Call(sym::game::GeometryUnlock, geometry);
  return part;
}

u32 PartAdvanceKeyTable(Env& g, u32 part, u32 delta_word) {
  const f32 delta = g.Load<f32>(delta_word);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  // The delta target count is asked only for a part that has a geometry; a count of zero leaves
  // the part unadvanced.
  if (geometry != 0 && g.Call(sym::game::GeometryGetDeltaTargetCount, geometry) != 0) {
    g.Call(sym::game::PartDeltaAdvance, part, delta);
  }
  return part;
}

u32 RegisterMaterialTexTransformPlugin(Env& g) {
  const s32 offset = g.Call(sym::game::MaterialRegisterPlugin, MaterialTexTransformPlugin::kSize,
                            kPluginId, sym::game::MaterialTexTransformConstruct.address,
                            sym::game::MaterialTexTransformDestruct.address,
                            sym::game::MaterialTexTransformCopy.address);
  g.Store<s32>(kTexTransformPluginOffset, offset);
  return offset >= 0 ? 1 : 0;
}

u32 MaterialTexTransformConstruct(Env& g, u32 material, u32, u32) {
  const s32 offset = PluginOffset(g);
  // Zero counts as not registered, as does a negative offset. Such a material gets no data and is
  // not added to the instance count.
  if (offset <= 0) return material;
  const u32 data = material + static_cast<u32>(offset);
  WriteIdentityTransform(g, data + MaterialTexTransformPlugin::kFirst);
  WriteIdentityTransform(g, data + MaterialTexTransformPlugin::kSecond);
  g[Guest<MaterialTexTransformPlugin>{data}].texture() = 0;
  const s32 before = g.Load<s32>(kTexTransformInstances);
  g.Store<s32>(kTexTransformInstances, static_cast<s32>(static_cast<u32>(before) + 1));
  // The count from before this material decides: going from 0 to 1 makes the shared record, going
  // from 1 to 2 reuses it.
  if (before <= 0) MaterialTexTransformCreateShared(g);
  return material;
}

u32 MaterialTexTransformDestruct(Env& g, u32 material, u32, u32) {
  const s32 after = static_cast<s32>(g.Load<u32>(kTexTransformInstances) - 1);
  g.Store<s32>(kTexTransformInstances, after);
  // The mirror of the constructor: going from 2 to 1 keeps the shared record, going from 1 to 0
  // releases it.
  if (after <= 0) MaterialTexTransformReleaseShared(g);
  return material;
}

u32 MaterialTexTransformCopy(Env& g, u32 destination, u32 source, u32, u32) {
  const u32 offset = g.Load<u32>(kTexTransformPluginOffset);
  // Copying as integer words keeps the exact bits of the floats, and takes the texture word along
  // as a plain value.
  for (u32 i = 0; i < kPluginWords; ++i) {
    g.Store<u32>(destination + offset + 4 * i, g.Load<u32>(source + offset + 4 * i));
  }
  return destination;
}

u32 MaterialTexTransformCreateShared(Env& g) {
  const u32 record = g.Call(sym::game::PipelineWithPartCallback);
  g.Store<u32>(kPartWord108Value, record);
  return record != 0 ? 1 : 0;
}

void MaterialTexTransformReleaseShared(Env& g) {
  const u32 record = g.Load<u32>(kPartWord108Value);
  if (record == 0) return;
  g.Call(sym::game::PipelineDestroy, record);
  // Zeroing the word makes a second release a no-op, since the null check above then returns
  // early.
  g.Store<u32>(kPartWord108Value, 0);
}

u32 MaterialTexTransformWord(Env& g, u32 material) {
  return g[Guest<MaterialTexTransformPlugin>{material + g.Load<u32>(kTexTransformPluginOffset)}]
      .texture();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectStopUvScroll),
    QV_SYMBOL_ROW(Thiscall, game::ObjectUvScrollFrozen),
    QV_SYMBOL_ROW(Cdecl, game::ModelResetUvSet),
    QV_SYMBOL_ROW(Cdecl, game::PartOffsetUvSet),
    QV_SYMBOL_ROW(Cdecl, game::PartAdvanceKeyTable),
    QV_SYMBOL_ROW(Cdecl, game::RegisterMaterialTexTransformPlugin),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTexTransformConstruct),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTexTransformDestruct),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTexTransformCopy),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTexTransformCreateShared),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTexTransformReleaseShared),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTexTransformWord),
};

}  // namespace
}  // namespace qv::game
