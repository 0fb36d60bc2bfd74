/*
 * Animates and draws one ring effect whose object, buffers and matrices live in guest memory.
 * Start sets state 1, and each update then steps the timeline and rebuilds vertices around the
 * origin, spins the translation matrix, and uploads the vertices through that matrix into a
 * billboard set. The state picks both the shape built and the colour rule of the upload, and the
 * dirty flag links whatever moves a matrix to the next upload. Construction has to come first,
 * since it captures the camera and world and makes the matrices, texture and mesh that the later
 * calls use.
 */
#include "game/bodies/level_ring_effect.h"

#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/billboard_sets.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "game/bodies/level_objects_calls.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/shell.h"
#include "runtime/math/math.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32(u32)> kModelPartDestroy{sym::game::ModelPartDestroy.slot};

// Three 4-byte floats per vertex: 186 * 12 = 2232 bytes for either buffer.
constexpr u32 kBufferBytes = kRingEffectVertices * 12;
constexpr u32 kPartFormat = 0x10080007;
// The rows of a frame's modelling matrix, from the frame.
constexpr u32 kFrameRight = Frame::kModelling + Matrix::kRight;
constexpr u32 kFrameUp = Frame::kModelling + Matrix::kUp;
constexpr u32 kFrameAt = Frame::kModelling + Matrix::kAt;
constexpr u32 kFramePosition = Frame::kModelling + Matrix::kPosition;
constexpr u8 kFilterMode = 2;
constexpr u32 kSourceBlend = 5;
constexpr u32 kDestBlend = 7;
constexpr u32 kSoundCue = 0x1000014;
constexpr u32 kLockFlags = 0x40000000;
constexpr u32 kPositions = 1;
constexpr u32 kColoursComponent = 2;
constexpr u32 kTexCoords = 4;
// Bits of the set's changed mask: the instances drawn, the texture window set, the sizes set.
constexpr u32 kInstancesDrawn = 0x800000;
constexpr u32 kWindowSet = 0x80000;
constexpr u32 kSizesSet = 0x4000;
// The flat shape uses two rings of 90 and the column six rings of 30, so both fill vertices 0 to
// 179 of the 186.
constexpr u32 kRingCount = 90;
constexpr u32 kColumnRings = 6;
constexpr u32 kColumnVertices = 30;
// Thirty of these steps make one full turn, so this must change together with kColumnVertices.
constexpr f64 kColumnStep = 0.20943952;  // 12 degrees
// The constructor copies these into the object, while the upload takes its colours from kGreen and
// kPale below.
constexpr u8 kColours[3][4] = {{255, 0, 0, 128}, {128, 64, 0, 128}, {16, 16, 0, 128}};
constexpr u8 kGreen[3] = {121, 200, 12};
constexpr u8 kPale[3] = {212, 217, 244};

// Intermediate results pass through the guest's precision setting one operation at a time. The
// nesting of the At calls therefore fixes the order of the arithmetic, and regrouping an
// expression can change its last bits.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

void SetVec(Env& g, u32 at, f32 x, f32 y, f32 z) {
  const Vec3 v = g[Guest<Vec3>{at}];
  v.x() = x;
  v.y() = y;
  v.z() = z;
}

// The three products are worked out before SetVec stores anything, so `out` may be the same
// address as `in`; the spin relies on this to negate a vector in place.
void ScaleVec(Env& g, u32 out, u32 in, f32 by) {
  const Vec3 s = g[Guest<Vec3>{in}];
  SetVec(g, out, static_cast<f32>(At(g, f64{s.x()} * by)), static_cast<f32>(At(g, f64{s.y()} * by)),
         static_cast<f32>(At(g, f64{s.z()} * by)));
}

// Goes through the engine's own memory table, and ReleaseBlock uses the same table, so a block
// made here must be given back there.
u32 AllocateBlock(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}
void ReleaseBlock(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The narrowing to f32 is part of the result: callers widen it to f64 again and calculate from the
// rounded value.
f32 FrameMilliseconds(const Env& g) {
  return static_cast<f32>(LevelFrameMilliseconds(g));
}

// Writes the same index in both buffers: the position, and the flat unit vector (c, 0, s) pointing
// outwards at that angle. Both buffers must exist, as the addresses are computed straight from
// their starts.
void SetVertex(Env& g, const LevelRingEffect& e, u32 index, f32 c, f32 s, f32 x, f32 y, f32 z) {
  SetVec(g, e.vertices() + 12 * index, x, y, z);
  SetVec(g, e.directions() + 12 * index, c, 0.0f, s);
}

// Fills 0 to 89 with the inner ring and 90 to 179 with the outer one, at the same angles and
// height. The outer radius is (1 + (r / l) / weight) * r, so the gap shrinks faster than the ring
// itself. With l = 5 and weight 4, r = 36 gives 2.8 * 36 = 100.8, and r = 6 gives 1.3 * 6 = 7.8.
void BuildRing(Env& g, const LevelRingEffect& e) {
  const f32 l = g[kPatchFactorSix];
  const f32 step = static_cast<f32>(At(g, f64{g[kRingEffectFullTurn]} / kRingCount));
  f32 a = 0.0f;
  for (u32 i = 0; i < kRingCount; ++i) {
    // The angle is advanced before use, so vertex 0 lies one step round and vertex 89 at the full
    // turn. The sum is rounded to f32 each time; i * step would not give the same bits.
    a = static_cast<f32>(At(g, f64{a} + step));
    const f32 c = static_cast<f32>(math::Cos(a));
    const f32 s = static_cast<f32>(math::Sin(a));
    const f32 r = e.radius();
    const f32 h = e.height();
    SetVertex(g, e, i, c, s, static_cast<f32>(At(g, f64{c} * r)), h,
              static_cast<f32>(At(g, f64{s} * r)));
    const f64 outer =
        At(g, At(g, f64{g[kFloatOne]} + At(g, At(g, f64{r} / l) / f64{g[kPatchWeight4]})) * r);
    SetVertex(g, e, i + kRingCount, c, s, static_cast<f32>(At(g, f64{c} * outer)), h,
              static_cast<f32>(At(g, f64{s} * outer)));
  }
}

// The six rings of a column, ring k = 5 first; `narrow` gives the narrow column's heights.
// Every ring walks the same 30 angles from 0, so their sines and cosines are taken once.
void BuildColumn(Env& g, const LevelRingEffect& e, bool narrow) {
  const f32 l = g[kPatchFactorSix];
  f32 cosines[kColumnVertices];
  f32 sines[kColumnVertices];
  f32 a = 0.0f;
  for (u32 j = 0; j < kColumnVertices; ++j) {
    // Advanced before it is stored, so entry 0 is 12 degrees and entry 29 the full turn.
    a = static_cast<f32>(At(g, f64{a} + kColumnStep));
    cosines[j] = static_cast<f32>(math::Cos(a));
    sines[j] = static_cast<f32>(math::Sin(a));
  }
  u32 index = 0;
  for (u32 n = 0; n < kColumnRings; ++n) {
    // Counts k down from 5 to 0 while the vertex index runs up, so in the wide column the highest
    // ring takes vertices 0 to 29.
    const u32 k = kColumnRings - 1 - n;
    const f32 h = e.height();
    const f32 ring_height = static_cast<f32>(At(g, k * At(g, f64{h} / l)));
    f32 y = ring_height;
    f32 radius = e.radius();
    // The narrow column turns the stack over: ring 5 gets the smallest y. With h = 8, l = 5 and a
    // divisor of 2, rings 5 to 0 come out at 0, 0.8, 1.6, 2.4, 3.2 and 4 before the test below.
    if (narrow) {
      y = static_cast<f32>(At(g, At(g, f64{h} - ring_height) / g[kPatchFactorThree]));
      if (y <= g[kGridPitchMargin]) {
        // (6 - k) / 3 is a whole-number division: rings 5 and 4 gain 0, rings 3 to 1 gain 1 and
        // ring 0 gains 2. With a limit of 2 in the example above, ring 3 moves to radius + 1 and y
        // = -1.6, while ring 2 at 2.4 is left alone.
        radius = static_cast<f32>(At(g, f64{radius} + (6 - k) / 3));
        y = -y;
      }
    }
    for (u32 j = 0; j < kColumnVertices; ++j, ++index) {
      const f32 c = cosines[j];
      const f32 s = sines[j];
      SetVertex(g, e, index, c, s, static_cast<f32>(At(g, f64{c} * radius)), y,
                static_cast<f32>(At(g, f64{s} * radius)));
    }
  }
}

// What a component lock fills in: the address of the first element and the byte distance to the
// next. The upload takes a zero entry to mean that there is no stream to write.
struct VertexLock : GuestRecord<8> {
  auto entry() const { return Field<u32, 0>(); }
  auto stride() const { return Field<u32, 4>(); }
};

// Lies outside the cases 0 to 3 of WriteColour, so it reaches the default there and leaves the
// colour bytes as they are.
constexpr u32 kNoColourRule = 4;

// The colour rule of the state: the case the image's jump table gives for it, or none.
u32 ColourRule(Env& g, const LevelRingEffect& e) {
  // The subtraction is unsigned, so state 0 wraps to the largest value and the one comparison
  // below rejects it together with states above 4.
  const u32 state = static_cast<u32>(e.state()) - 1;
  if (state > 3) return kNoColourRule;
  return JumpTableCase(g, kRingEffectColourTable, state, kRingEffectColourCases);
}

// Writes red, green, blue and alpha at bytes 0 to 3 of `out`. A rule may leave the colour bytes
// alone and still set the alpha.
void WriteColour(Env& g, const LevelRingEffect& e, u32 which, u32 out, s32 i) {
  // The half comes from the upload count and not from the ring size: 186 >> 1 = 93, so vertex 94
  // is the first to count as past it, and 90 to 93 of the outer ring keep the inner colour.
  const bool past_half = (static_cast<u32>(e.upload_count()) >> 1) < static_cast<u32>(i);
  const bool odd_ring = (static_cast<u32>(i) / kColumnVertices) % 2 == 1;
  const u8* rgb = nullptr;
  u8 alpha = 0;
  switch (which) {
    case 0:
      rgb = past_half ? kGreen : kPale;
      // The alpha grows as the ring closes. With a numerator of 3000, radius 36 gives 83, which
      // the next line halves to 41 for the outer part.
      alpha = static_cast<u8>(Ftol(At(g, f64{g[kRingEffectAlphaNumerator]} / e.radius())));
      if (past_half) alpha = static_cast<u8>(alpha >> 1);
      break;
    case 1:
      rgb = odd_ring ? kGreen : kPale;
      alpha = 70;
      break;
    case 2:
      rgb = odd_ring ? kGreen : kPale;
      // Fades along the vertex order: 70 at vertex 0, 35 at vertex 90 and 1 at vertex 179, where
      // 179 * 70 / 180 rounds down to 69.
      alpha = static_cast<u8>(70 - static_cast<u32>(i) * 70 / 180);
      break;
    case 3:
      // `rgb` stays null here, so the vertex turns fully transparent but keeps the colour of the
      // previous upload.
      alpha = 0;
      break;
    default:
      return;
  }
  if (rgb != nullptr) {
    for (u32 b = 0; b < 3; ++b) g.Store<u8>(out + b, rgb[b]);
  }
  g.Store<u8>(out + 3, alpha);
}

// The part's billboard set, which the part holds a pointer to at its plugin offset.
BillboardSet PartSet(const Env& g, u32 part) {
  return g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
}

// Stores just the floats. The caller has to set kWindowSet in the set's changed mask as well.
void SetWindow(Env& g, const BillboardSet& set, f32 w) {
  const f32 window[] = {0.0f, 0.0f, 1.0f, w};
  for (u32 i = 0; i < 4; ++i) g.Store<f32>(set.TexCoords() + 4 * i, window[i]);
}

// Starts from the camera captured at construction, so a later change of the current camera is not
// seen here.
u32 CameraFrame(Env& g, const LevelRingEffect& e) {
  return g[e.camera().Get()].frame().Get().address;
}

// Adds a move along the camera's viewing row to what the matrix already holds. The scaled vector
// is put in a guest stack local because the matrix routine takes it by guest address.
void PushMatrix(Env& g, Guest<LevelRingEffect> self, u32 matrix, f32 distance) {
  const LevelRingEffect e = g[self];
  GuestFrame frame(g, self.address, 12);
  const u32 v = frame.Local(16, 12);
  ScaleVec(g, v, CameraFrame(g, e) + kFrameAt, distance);
  g.Call(sym::game::MatrixTranslate, matrix, v, u32{kCombinePost});
  e.dirty() = 1;
}

// The buffers and the part with its frame; the frame member keeps its value.
void FreeMesh(Env& g, const LevelRingEffect& e) {
  if (e.directions() != 0) ReleaseBlock(g, e.directions());
  e.directions() = 0;
  if (e.vertices() != 0) ReleaseBlock(g, e.vertices());
  e.vertices() = 0;
  if (e.part() != 0) {
    g.Call(sym::game::WorldRemoveModelPart, e.world().Get().address, u32{e.part()});
    g.Call(kModelPartDestroy, u32{e.part()});
    g.Call(sym::game::FrameDestroy, u32{e.frame()});
    e.part() = 0;
  }
}

}  // namespace

// Clears the handles before Init, because Init can stop early and Release decides by nonzero
// handles what to free. Radius and height are not set until Start. The result of Init is not
// passed on; a failure shows as a zero handle such as the texture.
u32 LevelRingEffectConstruct(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  GuestMemset(g, self.address, 0, 8);
  e.zero20() = 0;
  GuestMemset(g, self.address + LevelRingEffect::kPosition, 0, 72 - LevelRingEffect::kPosition);
  GuestMemset(g, self.address + 84, 0, 16);
  // Must precede Init, whose tilt reads the axes of this camera's frame.
  e.camera() = CurrentEngineCamera(g);
  e.world() = CurrentEngineWorldUnchecked(g);
  for (u32 c = 0; c < 3; ++c) {
    for (u32 b = 0; b < 4; ++b)
      g.Store<u8>(self.address + LevelRingEffect::kColours + 4 * c + b, kColours[c][b]);
  }
  e.dirty() = 1;
  for (u32 i = 0; i < 11; ++i) e.numbers()[i] = i + 1;
  LevelRingEffectInit(g, self);
  return self.address;
}

// Returns 0 at the first matrix or texture that cannot be had. What was made before that stays in
// the object for Release to free.
u32 LevelRingEffectInit(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  e.translation() = g.Call(sym::game::MatrixCreate);
  if (e.translation() == 0) return 0;
  g.Call(sym::game::MatrixTranslate, u32{e.translation()},
         self.address + LevelRingEffect::kPosition, u32{kCombineReplace});
  e.rotation() = g.Call(sym::game::MatrixCreate);
  if (e.rotation() == 0) return 0;
  SetMatrixIdentity(g, Guest<Matrix>{e.rotation()});
  LevelRingEffectTilt(g, self, 30.0f, 60.0f);
  const u32 path = g.Call(sym::game::PathJoinChoice, CurrentShell(g).address);
  const u32 normalized = g.Call(sym::game::NormalizePath, path);
  g.Call(sym::game::ImageSetSearchPath, normalized);
  e.texture() = g.Call(sym::game::TextureRead, kRingEffectTextureName, 0u);
  // The normalized path is given back after the texture read, which runs while that path is the
  // search path.
  g.Call(sym::game::ReleaseIfSet, normalized);
  if (e.texture() == 0) return 0;
  g[Guest<Texture>{e.texture()}].filter() = kFilterMode;
  // Comes after the texture check because the mesh puts the texture into its material.
  LevelRingEffectCreateMesh(g, self);
  g.Call(sym::game::TranslucentPartRegister, u32{e.part()}, kSourceBlend, kDestBlend);
  g.Call(sym::game::PartUseDeferredRender, u32{e.part()});
  return 1;
}

// Builds the two working buffers, then the billboard set with its own identity frame. A failed
// allocation returns early and leaves `part` zero, so FreeMesh releases just the buffers that
// exist.
void LevelRingEffectCreateMesh(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  // Zeroed when made: the step never writes the last six vectors, which upload as the origin.
  e.directions() = AllocateBlock(g, kBufferBytes);
  if (e.directions() == 0) return;
  GuestMemset(g, e.directions(), 0, kBufferBytes);
  e.vertices() = AllocateBlock(g, kBufferBytes);
  if (e.vertices() == 0) return;
  GuestMemset(g, e.vertices(), 0, kBufferBytes);
  e.part() = g.Call(sym::game::BillboardSetCreate, kRingEffectVertices, kPartFormat, 0u);
  e.frame() = g.Call(sym::game::FrameCreate);
  SetMatrixIdentity(g, Guest<Matrix>{e.frame() + Frame::kModelling});
  g.Call(sym::game::ModelPartSetFrame, u32{e.part()}, u32{e.frame()});
  const BillboardSet set = PartSet(g, e.part());
  // The changed bits are added with OR so that marks already pending in the set survive.
  set.changed() = set.changed() | kInstancesDrawn;
  set.live() = s32{set.capacity()};
  SetWindow(g, set, 1.0f);
  set.changed() = set.changed() | kWindowSet;
  set.width() = 2.5f;
  set.height() = 2.5f;
  set.changed() = set.changed() | kSizesSet;
  // The texture goes to the first material in the list of the part's geometry.
  const Geometry geometry = g[Guest<Geometry>{g[Guest<ModelPart>{e.part()}].geometry()}];
  g.Call(sym::game::MaterialSetTexture, g.Load<u32>(g[geometry.materials()].entries()),
         u32{e.texture()});
  e.mesh_count() = kRingEffectVertices;
  e.upload_count() = kRingEffectVertices;
}

// Restarts the timeline from any state. The replacing translate discards the turns that earlier
// spins left in the matrix, and state 1 is what lets Draw and UpdateIfActive act again.
void LevelRingEffectStart(Env& g, Guest<LevelRingEffect> self, u32 position) {
  const LevelRingEffect e = g[self];
  GuestMemcpy(g, self.address + LevelRingEffect::kPosition, position, 12);
  g.Call(sym::game::MatrixTranslate, u32{e.translation()},
         self.address + LevelRingEffect::kPosition, u32{kCombineReplace});
  e.radius() = 36.0f;
  e.height() = 45.0f;
  e.narrow() = 0;
  e.state() = 1;
}

// Movement is scaled by dt / 25, so the change per time does not depend on the frame rate. The
// limit is tested before the move: a value can pass its limit in one step and is replaced on the
// next. States 0 and 4 leave the vertices as they were.
void LevelRingEffectStep(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  const f64 dt = FrameMilliseconds(g);
  // The state is read once, so the frame that ends a phase still builds that phase's shape, with
  // the values already set for the next one.
  const s32 began = e.state();
  switch (began) {
    case 1:
      if (e.radius() <= g[kPatchFactorSix]) {
        e.radius() = 6.0f;
        e.height() = 47.0f;
        e.state() = 2;
        g.Call(sym::game::PlaySoundCue, kSoundCue, 0u);
      } else {
        e.radius() = static_cast<f32>(At(g, f64{e.radius()} - At(g, At(g, 2 * dt) / 25)));
      }
      BuildRing(g, e);
      break;
    case 2:
      if (e.height() <= g[kPatchWeight10]) {
        e.radius() = 6.0f;
        e.height() = 10.0f;
        e.state() = 3;
        e.narrow() = 1;
      } else {
        // The rate rises as the column sinks: with a constant of 90, height 30 loses 3 per 25 ms
        // and height 22.5 loses 4.
        const f64 rate = At(g, f64{g[kRingEffectColumnRate]} / e.height());
        e.height() = static_cast<f32>(At(g, f64{e.height()} - At(g, At(g, rate * dt) / 25)));
      }
      BuildColumn(g, e, false);
      break;
    case 3:
      if (e.height() <= g[kRingEffectNarrowEnd]) {
        e.state() = 4;
      } else {
        e.height() = static_cast<f32>(At(g, f64{e.height()} - At(g, At(g, 2 * dt) / 25)));
      }
      BuildColumn(g, e, true);
      break;
    default:
      break;
  }
}

// Turns the matrix about its own position: move to the origin, rotate about y and then x, move
// back. Without the two moves, the rotations would swing the effect around the world origin.
void LevelRingEffectSpin(Env& g, Guest<LevelRingEffect> self, f32 angle_y, f32 angle_x) {
  const LevelRingEffect e = g[self];
  GuestFrame frame(g, self.address, 36);
  const u32 p = frame.Local(16, 12);
  const u32 y_axis = frame.Local(28, 12);
  const u32 x_axis = frame.Local(40, 12);
  const u32 m = e.translation();
  ScaleVec(g, p, m + Matrix::kPosition, g[kNegatingFactor]);
  g.Call(sym::game::MatrixTranslate, m, p, u32{kCombinePost});
  SetVec(g, y_axis, 0.0f, 1.0f, 0.0f);
  g.Call(sym::game::MatrixRotate, m, y_axis, angle_y, u32{kCombinePost});
  SetVec(g, x_axis, 1.0f, 0.0f, 0.0f);
  g.Call(sym::game::MatrixRotate, m, x_axis, angle_x, u32{kCombinePost});
  // Negating `p` again restores the position saved before the rotations.
  ScaleVec(g, p, p, g[kNegatingFactor]);
  g.Call(sym::game::MatrixTranslate, m, p, u32{kCombinePost});
  e.dirty() = 1;
}

void LevelRingEffectUpload(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  GuestFrame frame(g, self.address, 24);
  const VertexLock positions = g[Guest<VertexLock>{frame.Local(12, 8)}];
  const VertexLock colours = g[Guest<VertexLock>{frame.Local(20, 8)}];
  const VertexLock coords = g[Guest<VertexLock>{frame.Local(28, 8)}];
  const u32 part = e.part();
  g.Call(sym::game::BillboardSetLockComponent, part, positions.Address(), kPositions, kLockFlags);
  g.Call(sym::game::BillboardSetLockComponent, part, colours.Address(), kColoursComponent,
         kLockFlags);
  g.Call(sym::game::BillboardSetLockComponent, part, coords.Address(), kTexCoords, kLockFlags);
  // The rule depends on the state and not on the vertex, so it is looked up once, and not at all
  // when there is no colour stream.
  const u32 rule = colours.entry() != 0 ? ColourRule(g, e) : kNoColourRule;
  if (rule == kJumpedAway) return;
  // The stream cursors as the lock gave them, advanced by their strides.
  u32 position = positions.entry();
  u32 colour = colours.entry();
  u32 coord = coords.entry();
  const u32 vertices = e.vertices();
  const u32 translation = e.translation();
  for (s32 i = 0; i < e.upload_count(); ++i) {
    if (colour != 0) {
      WriteColour(g, e, rule, colour, i);
      colour += colours.stride();
    }
    if (position != 0) {
      // Points are transformed one at a time because the target advances by the locked stride,
      // while the source is packed at 12 bytes.
      g.Call(sym::game::Vec3TransformPoints, position, vertices + 12 * static_cast<u32>(i), 1u,
             translation);
      position += positions.stride();
    }
    if (coord != 0) {
      g.Store<f32>(coord, 3.0f);
      g.Store<f32>(coord + 4, 2.0f);
      coord += coords.stride();
    }
  }
  g.Call(sym::game::BillboardSetUnlock, part);
  const BillboardSet set = PartSet(g, part);
  SetWindow(g, set, -1.0f);
  set.changed() = set.changed() | kWindowSet | kInstancesDrawn;
  set.live() = s32{e.upload_count()};
  e.dirty() = 0;
}

// The spin sets the dirty flag even for an angle of 0, so the upload follows in every update.
// Stepping first lets that upload carry this frame's shape and state colours.
void LevelRingEffectUpdate(Env& g, Guest<LevelRingEffect> self) {
  LevelRingEffectStep(g, self);
  const f64 dt = FrameMilliseconds(g);
  LevelRingEffectSpin(g, self, static_cast<f32>(At(g, At(g, dt * g[kFloatOne]) / 25)), 0.0f);
  if (g[self].dirty() != 0) LevelRingEffectUpload(g, self);
}

void LevelRingEffectUpdateAndRender(Env& g, Guest<LevelRingEffect> self) {
  LevelRingEffectUpdate(g, self);
  const u32 part = g[self].part();
  g.Call(g[Guest<ModelPart>{part}].render().Get(), part);
}

// State 4 becomes 0 before the last update. Step then builds nothing and the upload has no colour
// rule, so this final draw keeps the colours of the previous upload.
void LevelRingEffectDraw(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  if (e.texture() == 0 || e.state() == 0) return;
  if (e.state() == 4) e.state() = 0;
  LevelRingEffectUpdateAndRender(g, self);
}

// Advances the effect without rendering. Unlike Draw it does not move state 4 on to 0.
void LevelRingEffectUpdateIfActive(Env& g, Guest<LevelRingEffect> self) {
  if (g[self].state() != 0) LevelRingEffectUpdate(g, self);
}

void LevelRingEffectPush(Env& g, Guest<LevelRingEffect> self, f32 distance) {
  PushMatrix(g, self, g[self].translation(), distance);
}

void LevelRingEffectPushRotation(Env& g, Guest<LevelRingEffect> self, f32 distance) {
  PushMatrix(g, self, g[self].rotation(), distance);
}

void LevelRingEffectTilt(Env& g, Guest<LevelRingEffect> self, f32 a, f32 b) {
  const LevelRingEffect e = g[self];
  const u32 camera_frame = CameraFrame(g, e);
  g.Call(sym::game::MatrixRotate, u32{e.rotation()}, camera_frame + kFrameUp, a, u32{kCombinePost});
  g.Call(sym::game::MatrixRotate, u32{e.rotation()}, camera_frame + kFrameRight, b,
         u32{kCombinePost});
  e.dirty() = 1;
}

// Turns the camera's frame in place: its position is moved to the origin, the frame is rotated
// about its own right row and then the y axis, and the position is put back.
void LevelRingEffectOrbitCamera(Env& g, Guest<LevelRingEffect> self, f32 a, f32 b) {
  const LevelRingEffect e = g[self];
  GuestFrame frame(g, self.address, 36);
  const u32 back = frame.Local(16, 12);
  const u32 position = frame.Local(28, 12);
  const u32 y_axis = frame.Local(40, 12);
  const u32 f = CameraFrame(g, e);
  // Copied first, because the translate below changes the position inside the frame.
  GuestMemcpy(g, position, f + kFramePosition, 12);
  ScaleVec(g, back, position, g[kNegatingFactor]);
  g.Call(sym::game::FrameTranslate, f, back, u32{kCombinePost});
  g.Call(sym::game::FrameRotate, f, f + kFrameRight, -a, u32{kCombinePost});
  SetVec(g, y_axis, 0.0f, 1.0f, 0.0f);
  g.Call(sym::game::FrameRotate, f, y_axis, b, u32{kCombinePost});
  g.Call(sym::game::FrameTranslate, f, position, u32{kCombinePost});
}

// Clears the mesh count, which Release leaves as it was; the matrices and the texture stay.
void LevelRingEffectReleaseMesh(Env& g, Guest<LevelRingEffect> self) {
  g[self].mesh_count() = 0;
  FreeMesh(g, g[self]);
}

// Safe to repeat, since every handle is tested before its release and cleared after it. The mesh
// goes first and the texture its material uses goes last.
void LevelRingEffectRelease(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect e = g[self];
  FreeMesh(g, e);
  if (e.translation() != 0) {
    g.Call(sym::game::MatrixDestroy, u32{e.translation()});
    e.translation() = 0;
  }
  if (e.rotation() != 0) {
    g.Call(sym::game::MatrixDestroy, u32{e.rotation()});
    e.rotation() = 0;
  }
  if (e.texture() != 0) {
    g.Call(sym::game::TextureRelease, u32{e.texture()});
    e.texture() = 0;
  }
}

void LevelRingEffectShutdown(Env& g, Guest<LevelRingEffect> self) {
  LevelRingEffectRelease(g, self);
}

void LevelRingEffectDestruct(Env& g, Guest<LevelRingEffect> self) {
  LevelRingEffectShutdown(g, self);
}

// Bit 0 of `flags` asks for the object's own storage to be freed too. The returned address is then
// just a value and must not be read through.
u32 LevelRingEffectDelete(Env& g, Guest<LevelRingEffect> self, u32 flags) {
  LevelRingEffectDestruct(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Registers the functions with the thiscall convention, where `self` is the object pointer; the
// tests reach them through their symbol addresses.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectConstruct),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectInit),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectCreateMesh),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectStart),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectSpin),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectUpload),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectUpdate),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectUpdateAndRender),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectDraw),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectUpdateIfActive),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectPush),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectPushRotation),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectTilt),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectOrbitCamera),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectReleaseMesh),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectRelease),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectShutdown),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectDestruct),
    QV_SYMBOL_ROW(Thiscall, game::LevelRingEffectDelete),
};

}  // namespace qv::game
