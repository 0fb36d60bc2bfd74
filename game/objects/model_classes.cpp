/*
 * Classifies models, answers questions about their parts and frames, tests and reshapes boxes, and
 * holds small accessors and destructors for guest records. The Part functions are visitor
 * callbacks: they report through a guest word or record supplied by the caller, who must
 * initialise it, and return the part, or 0 once the answer is settled. Box functions expect the
 * maximum corner first and the minimum 12 bytes later. The deleting functions end the object's
 * life first and release its storage only if bit 0 of the flags asks for it.
 */
#include "game/objects/model_classes.h"

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/common/vectors.h"
#include "game/objects/frame_helpers.h"
#include "game/objects/model_utilities.h"
#include "game/objects/object_records.h"
#include "game/objects/part_callbacks.h"
#include "game/objects/part_visitors.h"
#include "runtime/math/math.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kClassHierarchy = 2;
constexpr u32 kClassMorph = 8;
constexpr u32 kClassKeyTable = 16;
constexpr u32 kStringArray = 3;
constexpr u32 kArrayKind = 4;
// The name starts at 4 and the found part is stored at 36, which leaves 32 bytes for the name.
constexpr u32 kSearchName = 4;
constexpr u32 kSearchFound = 36;
constexpr u32 kGeometryWaveWord = 44;
// Two triangles for each of the box's six faces.
constexpr u32 kTriangles = 12;
constexpr u32 kPlayFlag4 = 4;
constexpr u32 kJobNodeBoxes = 16;

// Returns the address even when the storage has just been released, so the caller may use it only
// as a value in that case.
u32 DeleteIfFlagged(Env& g, u32 self, u32 flags) {
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self);
  return self;
}

// Applies the context's precision to one intermediate result. The formulas below call it after
// each operation, because rounding only at the end could give different last bits.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

}  // namespace

// Later tests override earlier ones: a model with both a hierarchy and morph parts is 8, and a
// context entry makes it 16 regardless. There is no early return, so all three tests are made for
// every model; 0 means that none applied.
u32 ModelClassify(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  u32 result = 0;
  if (g.Call(sym::game::FrameFindPluginWord, model) != 0) result = kClassHierarchy;
  if (ModelHasMorphParts(g, model) != 0) result = kClassMorph;
  if (g.Call(sym::game::ModelHasContextEntry, model) != 0) result = kClassKeyTable;
  return result;
}

u32 ModelHasMorphParts(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  return VisitWithWord(g, model, sym::game::PartSetupMorphKeys.address, 0);
}

// Looks two levels below the model's frame. The same word receives both answers, so if the child
// has no children of its own the child remains the result. Without a frame or a child the result
// is 0.
u32 ModelGetPivotFrame(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestFrame locals(g, model, 4);
  const u32 found = locals.Local(8, 4);
  g.Store<u32>(found, 0);
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  if (frame != 0) {
    g.Call(sym::game::FrameForAllChildren, frame, sym::game::FrameStoreFirstChild.address, found);
    const u32 child = g.Load<u32>(found);
    if (child != 0) {
      g.Call(sym::game::FrameForAllChildren, child, sym::game::FrameStoreFirstChild.address, found);
    }
  }
  return g.Load<u32>(found);
}

void ModelSetPosition(Env& g, u32 model, u32 position) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  if (frame == 0) return;
  // The position goes straight into the frame's own matrix, leaving its other elements as they
  // are.
  const u32 matrix = frame + Frame::kModelling;
  for (u32 i = 0; i < 12; i += 4) {
    g.Store<u32>(matrix + Matrix::kPosition + i, g.Load<u32>(position + i));
  }
  // Replacing the matrix with itself keeps the new values, but takes the change through the
  // frame's transform function, which the plain stores above bypass.
  g.Call(sym::game::FrameTransform, frame, matrix, u32{kCombineReplace});
}

u32 PartCountWithoutExtension(Env& g, u32 part, u32 counter) {
  // The counter is only ever increased, so the caller has to clear it before the walk.
  if (PartSkinData(g, part) == 0) g.Store<u32>(counter, g.Load<u32>(counter) + 1);
  return part;
}

// The flag is cleared here but never set, so it must start non-zero to mean that every part has
// skin data. One part without it settles the answer, hence the 0 returned.
u32 PartRequireExtension(Env& g, u32 part, u32 flag) {
  if (PartSkinData(g, part) != 0) return part;
  g.Store<u32>(flag, 0);
  return 0;
}

// A match does not end the search, since the part is returned either way; if several parts match,
// the last one visited is kept. The found word is left alone when nothing matches.
u32 PartFindByFrameName(Env& g, u32 part, u32 search) {
  const u32 frame = g[Guest<ModelPart>{part}].frame().Get().address;
  if (frame == 0) return part;
  const u32 array = g.Call(sym::game::FrameUserDataArrayGet, frame, 0u);
  // The frame's first user data array is used, and only when it holds strings.
  if (array == 0 || g.Load<u32>(array + kArrayKind) != kStringArray) return part;
  const u32 text = g.Call(sym::game::UserDataArrayGetString, array, 0u);
  if (text != 0 && g.Call(EngineStrings(g).compare(), text, search + kSearchName) == 0) {
    g.Store<u32>(search + kSearchFound, part);
  }
  return part;
}

// Moves each vertex of the first morph target along z by sin((time + y / k1) / k2) / k3. The shift
// is added to the current z, so successive calls accumulate.
u32 PartWaveDeform(Env& g, u32 part, u32 time) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const f64 t = g.Load<f32>(time);
  // Both conditions are checked before the lock, so this exit needs no unlock.
  if (geometry == 0 || g.Load<u32>(geometry + kGeometryWaveWord) == 0) return part;
  g.Call(sym::game::GeometryLock, geometry, kLockTriangles);
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 positions = g[Guest<MorphTarget>{u32{geo.morph_targets()}}].positions();
  const s32 n = s32{geo.vertex_count()};
  const f64 k1 = f32{g[kPvsPercentScale]};
  const f64 k2 = f64{g[kWavePhaseDivisor]};
  const f64 k3 = f64{g[kWaveRiseDivisor]};
  for (s32 i = 0; i < n; ++i) {
    const u32 v = positions + 12 * static_cast<u32>(i);
    const f64 y = g.Load<f32>(v + 4);
    const f64 phase = At(g, At(g, t + At(g, y / k1)) / k2);
    const f64 rise = At(g, At(g, math::Sin(phase)) / k3);
    g.Store<f32>(v + 8, static_cast<f32>(At(g, f64{g.Load<f32>(v + 8)} + rise)));
  }
  // Pairs with the lock above and has to follow the last vertex store.
  g.Call(sym::game::GeometryUnlock, geometry);
  return part;
}

// Splits the box's surface into triangles and tests each against the probe, returning 1 at the
// first hit. A null box or probe counts as no hit.
u32 BoxHitByProbe(Env& g, u32 box, u32 probe) {
  if (box == 0 || probe == 0) return 0;
  GuestFrame locals(g, box, 8 * Vec3::kSize);
  const u32 corners = locals.Local(8 * Vec3::kSize + 4, 8 * Vec3::kSize);
  WriteCorners(g, box, corners, Vec3::kSize);
  for (u32 i = 0; i < kTriangles; ++i) {
    // Each entry is three 16-bit corner indices, 6 bytes in all; an index times the vector size
    // gives that corner's place in the local array.
    const u32 triangle = kBoxTriangleTable + 6 * i;
    const u32 a = corners + Vec3::kSize * g.Load<u16>(triangle);
    const u32 b = corners + Vec3::kSize * g.Load<u16>(triangle + 2);
    const u32 c = corners + Vec3::kSize * g.Load<u16>(triangle + 4);
    if (g.Call(sym::game::TriangleBoxTest, probe, a, b, c) != 0) return 1;
  }
  return 0;
}

f64 FloatMin(Env&, f32 a, f32 b) {
  // When the comparison fails b is returned, so a NaN in a gives b, a NaN in b gives NaN, and of
  // two equal values b is chosen.
  return a < b ? a : b;
}

// Makes the box square in x and z around its own centre and leaves y alone. The new half-width is
// half the mean of the two widths: x from -1 to 1 and z from -3 to 3 give (2 + 6) * 0.25 = 2, so
// both run from -2 to 2.
u32 BoxEqualiseHorizontal(Env& g, u32 box) {
  const f32 max_x = g.Load<f32>(box);
  const f32 max_z = g.Load<f32>(box + 8);
  const f32 min_x = g.Load<f32>(box + 12);
  const f32 min_z = g.Load<f32>(box + 20);
  // The widths and their sum are narrowed to floats before they are used further, and that
  // rounding is part of the result.
  const f32 width_x = static_cast<f32>(At(g, f64{max_x} - f64{min_x}));
  const f32 width_z = static_cast<f32>(At(g, f64{max_z} - f64{min_z}));
  const f32 sum = static_cast<f32>(At(g, f64{width_x} + f64{width_z}));
  const f64 h = At(g, f64{sum} * 0.25);
  const f64 cx = At(g, At(g, f64{min_x} + f64{max_x}) * 0.5);
  const f64 cz = At(g, At(g, f64{min_z} + f64{max_z}) * 0.5);
  g.Store<f32>(box, static_cast<f32>(At(g, h + cx)));
  g.Store<f32>(box + 8, static_cast<f32>(At(g, cz + h)));
  g.Store<f32>(box + 12, static_cast<f32>(At(g, cx - h)));
  g.Store<f32>(box + 20, static_cast<f32>(At(g, cz - h)));
  return box;
}

u32 ObjectClearModel(Env& g, Guest<Object> self) {
  // Only the reference is dropped; the model itself is not released here.
  g[self].model() = 0;
  return self.address;
}

u32 ObjectFlagsClear(Env& g, Guest<Object> self) {
  // The whole word has to be zero for a 1; a single set bit gives 0.
  return g[self].kind() == 0 ? 1 : 0;
}

u32 ObjectPlayFlag4(Env& g, Guest<Object> self) {
  // The result is the masked bit, so a set flag reads as 4 and not 1.
  return g[self].play_flags() & kPlayFlag4;
}

u32 GetMember10(Env& g, u32 self) {
  // Byte offset 40 is the word with index 10.
  return g.Load<u32>(self + 40);
}

u32 PairInitZeroOne(Env& g, Guest<Pair> self) {
  const Pair p = g[self];
  p.first() = 0;
  p.second() = 1;
  return self.address;
}

u32 QuadClear(Env& g, u32 self) {
  for (u32 i = 0; i < 16; i += 4) g.Store<u32>(self + i, 0);
  return self;
}

u32 ResourceNodeDestroy(Env& g, u32 self) {
  // Only the vtable pointer is put back; no storage is released.
  g.Store<u32>(self, kResourceNodeVtable.address);
  return self;
}

u32 ResourceNodeDelete(Env& g, u32 self, u32 flags) {
  // This writes into the node, so it has to come before the storage may be released.
  ResourceNodeDestroy(g, self);
  return DeleteIfFlagged(g, self, flags);
}

u32 ObjectTableRecordDeleteA(Env& g, u32 self, u32 flags) {
  g.Call(sym::game::ObjectTableRecordADestroy, self);
  return DeleteIfFlagged(g, self, flags);
}

u32 ObjectTableRecordDeleteACopy(Env& g, u32 self, u32 flags) {
  return ObjectTableRecordDeleteA(g, self, flags);
}

u32 ObjectTableRecordDeleteB(Env& g, u32 self, u32 flags) {
  g.Call(sym::game::ObjectTableRecordBDestroy, self);
  return DeleteIfFlagged(g, self, flags);
}

// Releases what BoundsJobCreate allocated. The buffer's address is read from the record, so the
// buffer must go first; neither address may be used afterwards.
void FreeRecordAndBuffer(Env& g, u32 record) {
  const GuestFn<void(u32)> release = EngineMemory(g).free();
  g.Call(release, g.Load<u32>(record + kJobNodeBoxes));
  g.Call(release, record);
}

namespace {

// The convention in each row has to fit how guest code calls the entry: Thiscall for functions
// that take a self, Cdecl for the others. A wrong one would misplace the arguments.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ModelClassify),
    QV_SYMBOL_ROW(Cdecl, game::ModelHasMorphParts),
    QV_SYMBOL_ROW(Cdecl, game::ModelGetPivotFrame),
    QV_SYMBOL_ROW(Cdecl, game::ModelSetPosition),
    QV_SYMBOL_ROW(Cdecl, game::PartCountWithoutExtension),
    QV_SYMBOL_ROW(Cdecl, game::PartRequireExtension),
    QV_SYMBOL_ROW(Cdecl, game::PartFindByFrameName),
    QV_SYMBOL_ROW(Cdecl, game::PartWaveDeform),
    QV_SYMBOL_ROW(Cdecl, game::BoxHitByProbe),
    QV_SYMBOL_ROW(Cdecl, game::FloatMin),
    QV_SYMBOL_ROW(Cdecl, game::BoxEqualiseHorizontal),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClearModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectFlagsClear),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPlayFlag4),
    QV_SYMBOL_ROW(Thiscall, game::GetMember10),
    QV_SYMBOL_ROW(Thiscall, game::PairInitZeroOne),
    QV_SYMBOL_ROW(Thiscall, game::QuadClear),
    QV_SYMBOL_ROW(Thiscall, game::ResourceNodeDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ResourceNodeDelete),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRecordDeleteA),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRecordDeleteACopy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRecordDeleteB),
    QV_SYMBOL_ROW(Cdecl, game::FreeRecordAndBuffer),
};

}  // namespace
}  // namespace qv::game
