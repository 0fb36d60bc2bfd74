/*
 * Scrolls and reads the two texture transforms that a material carries in its plugin block, and
 * handles the small records that drive scrolling and clip playing. A step written by
 * UvScrollStepSet names a texture coordinate set and carries the increments;
 * MaterialScrollTransformCallback turns the set into stage 1 or 2 and adds the increments to that
 * stage's offsets. The matrix functions later combine those stored offsets with the block and
 * scales. The plugin's place within a material is read from guest memory at each use.
 */
#include "game/objects/material_transforms.h"

#include <array>
#include <bit>

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/uv_scrolling.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// In a step filled by UvScrollStepSet these are the third and fourth source words, since the set
// itself takes the first word of the record.
constexpr u32 kStepDu = 12;
constexpr u32 kStepDv = 16;
// A transform is laid out as the 2 x 2 block at +0, the scales at +16 and the offsets at +24, 32
// bytes in all.
constexpr u32 kOffsetU = 24;
constexpr u32 kOffsetV = 28;
constexpr u32 kScaleU = 16;
constexpr u32 kScaleV = 20;
constexpr u32 kSetCases = 10;
constexpr std::array<u32, kSetCases> kLockCases = {0x33AEF, 0x33AF8, 0x33B01, 0x33B0A, 0x33B13,
                                                   0x33B1C, 0x33B25, 0x33B2E, 0x33B37, 0x33B3E};
// Parallel to kLockCases: the case number found there indexes this table, so the two must be
// reordered together.
constexpr std::array<u32, kSetCases> kLockFlags = {0x10,  0x20,  0x40,  0x80,  0x100,
                                                   0x200, 0x400, 0x800, 0xFF0, 0};

u32 Plugin(Env& g, u32 material) {
  return material + g.Load<u32>(kTexTransformPluginOffset);
}

// Adds the pair to the stored offsets in place. The sums are not wrapped, so 0.75 plus 0.5 is kept
// as 1.25.
u32 AddToOffsets(Env& g, u32 material, u32 transform, u32 pair) {
  const u32 at = Plugin(g, material) + transform;
  for (u32 i = 0; i < 2; ++i) {
    const u32 offset = at + kOffsetU + 4 * i;
    g.Store<f32>(offset, static_cast<f32>(cpu::ApplyPrecision(
                             g.ctx, f64{g.Load<f32>(offset)} + f64{g.Load<f32>(pair + 4 * i)})));
  }
  return material;
}

// The 2 x 2 block scaled by the scales; the offsets scaled too when `scale_offsets`.
u32 TextureMatrix(Env& g, u32 material, u32 transform, u32 out, bool scale_offsets) {
  // `out` must not overlap this transform, because the later words are read after the first ones
  // have been written.
  const u32 t = Plugin(g, material) + transform;
  const f32 su = g.Load<f32>(t + kScaleU);
  const f32 sv = g.Load<f32>(t + kScaleV);
  const auto product = [&](u32 at, f32 scale) { return g.Load<f32>(t + at) * scale; };
  // su scales the words at +0 and +8, sv those at +4 and +12: a block of 1, 0, 0, 1 with scales 2
  // and 3 gives 2, 0, 0, 3.
  g.Store<f32>(out, product(0, su));
  g.Store<f32>(out + 4, product(4, sv));
  g.Store<f32>(out + 8, product(8, su));
  g.Store<f32>(out + 12, product(12, sv));
  g.Store<f32>(out + 16, scale_offsets ? product(kOffsetU, su) : g.Load<f32>(t + kOffsetU));
  g.Store<f32>(out + 20, scale_offsets ? product(kOffsetV, sv) : g.Load<f32>(t + kOffsetV));
  return material;
}

}  // namespace

// A set whose index is neither 1 nor 2 leaves the material unchanged. The material is returned in
// each case.
u32 MaterialScrollTransformCallback(Env& g, u32 material, u32 step) {
  GuestAssert(g, step != 0, 0, 0, 0, 0);
  GuestFrame locals(g, material, 8);
  const u32 pair = locals.Local(12, 8);
  // The increments are moved as raw words into a local pair, the two-float form the stage
  // functions expect.
  g.Store<u32>(pair, g.Load<u32>(step + kStepDu));
  g.Store<u32>(pair + 4, g.Load<u32>(step + kStepDv));
  const u32 set = g.Load<u32>(step);
  if (g.Call(sym::game::TexCoordSetIndex, set) == 1) {
    MaterialScrollStage1(g, material, pair);
  } else if (g.Call(sym::game::TexCoordSetIndex, set) == 2) {
    MaterialScrollStage2(g, material, pair);
  }
  return material;
}

u32 MaterialScrollStage1(Env& g, u32 material, u32 pair) {
  return AddToOffsets(g, material, MaterialTexTransformPlugin::kFirst, pair);
}

u32 MaterialScrollStage2(Env& g, u32 material, u32 pair) {
  return AddToOffsets(g, material, MaterialTexTransformPlugin::kSecond, pair);
}

// A zero model is quietly ignored here, while a zero step asserts once the scroll callback
// receives it.
void ModelScrollMaterialTransforms(Env& g, u32 model, u32 step) {
  if (model == 0) return;
  g.Call(sym::game::ModelForAllParts, model, sym::game::PartForAllMaterials.address, step);
}

u32 MaterialSetStageTexture(Env& g, u32 material, u32 texture) {
  g[Guest<MaterialTexTransformPlugin>{Plugin(g, material)}].texture() = texture;
  return material;
}

u32 MaterialSetStageTextureCallback(Env& g, u32 material, u32 texture) {
  MaterialSetStageTexture(g, material, texture);
  return material;
}

// Here the offsets are scaled as well: offset 0.5 with scale 2 gives 1.0, where the second stage
// would give 0.5.
u32 MaterialStage1TextureMatrix(Env& g, u32 material, u32 out) {
  return TextureMatrix(g, material, MaterialTexTransformPlugin::kFirst, out, true);
}

u32 MaterialStage2TextureMatrix(Env& g, u32 material, u32 out) {
  return TextureMatrix(g, material, MaterialTexTransformPlugin::kSecond, out, false);
}

u32 UvSetLockFlags(Env& g, u32 set) {
  // Unsigned, so a set of -1 wraps to index 0 and is accepted. Set 8 gives the last index, 9, and
  // set 9 falls outside and returns 0.
  const u32 index = set + 1;
  if (index >= kSetCases) return 0;
  const u32 c = JumpTableCase(g, kUvSetLockCaseTable, index, kLockCases);
  // The case the dispatcher ran left its own result.
  if (c == kJumpedAway) return g.ctx.eax;
  return kLockFlags[c];
}

// Both 1.0 values are stored as float bit patterns, while the word at +4 is the integer 1.
u32 ClipPlayRecordReset(Env& g, u32 self) {
  const u32 words[8] = {0, 1, std::bit_cast<u32>(1.0f), std::bit_cast<u32>(1.0f), 0, 0, 0, 0};
  for (u32 i = 0; i < 8; ++i) g.Store<u32>(self + 4 * i, words[i]);
  return self;
}

// Float words compare by value, so 0 and -0 match and a NaN never does. The address test comes
// first, so a record holding a NaN still equals itself.
u32 ClipPlayRecordEqual(Env& g, u32 a, u32 b) {
  if (a == b) return 1;
  // Words +0, +4, +16, +20 as integers, +8, +12, +24, +28 as floats, in record order.
  for (u32 at = 0; at < 32; at += 4) {
    const bool is_float = at == 8 || at == 12 || at == 24 || at == 28;
    const bool same = is_float ? g.Load<f32>(a + at) == g.Load<f32>(b + at)
                               : g.Load<u32>(a + at) == g.Load<u32>(b + at);
    if (!same) return 0;
  }
  return 1;
}

// Fills 20 bytes: the set, then four source words copied without conversion.
u32 UvScrollStepSet(Env& g, u32 self, u32 set, u32 source) {
  g.Store<u32>(self, set);
  for (u32 i = 0; i < 4; ++i) g.Store<u32>(self + 4 + 4 * i, g.Load<u32>(source + 4 * i));
  return self;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialScrollTransformCallback),
    QV_SYMBOL_ROW(Cdecl, game::MaterialScrollStage1),
    QV_SYMBOL_ROW(Cdecl, game::MaterialScrollStage2),
    QV_SYMBOL_ROW(Cdecl, game::ModelScrollMaterialTransforms),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetStageTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetStageTextureCallback),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStage1TextureMatrix),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStage2TextureMatrix),
    QV_SYMBOL_ROW(Cdecl, game::UvSetLockFlags),
    QV_SYMBOL_ROW(Thiscall, game::ClipPlayRecordReset),
    QV_SYMBOL_ROW(Cdecl, game::ClipPlayRecordEqual),
    QV_SYMBOL_ROW(Thiscall, game::UvScrollStepSet),
};

}  // namespace
}  // namespace qv::game
