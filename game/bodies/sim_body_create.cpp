/*
 * Builds the engine model behind a sim body, copies parameters between bodies, and changes a
 * body's running state, placement, bounds, colours and texture. SimBodyCreate allocates a zeroed
 * body, fills it through SimBodyCopyFrom and passes it to SimBodyBuildModel, which attaches a
 * model with one billboard set part; if either step fails, SimBodyDestroy takes the body back.
 * Functions that reach the model or part need that build to have succeeded. Work on parts and
 * materials goes through engine walks, which are given the callbacks' guest addresses and, where
 * state must last between calls, the body itself.
 */
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/billboard_sets.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/bodies/image_data.h"
#include "game/bodies/sim_body_control.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The part's destruction is reached through its second slot.
constexpr GuestFn<u32(u32)> kModelPartDestroy{sym::game::ModelPartDestroy.slot};

constexpr u32 kPartFormat = 0x1008000A;
constexpr u32 kInstancing = 0x800000;
constexpr u32 kInstanced = 0x80000;
// From this version of the level data on, the part takes the body's own blend pair. Below it,
// 0x1012 for example, SimBodyBuildModel writes the fixed unstated pair.
constexpr u32 kBlendVersion = 0x1013;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The rows are 16 bytes apart, so the diagonal sits at offsets 0, 20 and 40. The word at 12 holds
// type bits rather than a float; everything else stays 0 from the memset.
void SetIdentity(Env& g, u32 m) {
  GuestMemset(g, m, 0, Matrix::kSize);
  g.Store<f32>(m, 1.0f);
  g.Store<f32>(m + 20, 1.0f);
  g.Store<f32>(m + 40, 1.0f);
  g.Store<u32>(m + 12, kMatrixTypeBits);
}

void ZeroElements(Env& g, const SimBody& b) {
  GuestMemset(g, b.elements().Get().address, 0, b.element_count() * SimBodyElement::kSize);
}

// Undoes a model build that stopped part way: whatever of it exists, in teardown order.
void ReleaseBuild(Env& g, const SimBody& b, u32 part_frame, bool added) {
  // The part must exist, but the model may be 0. The part comes off the model before it is
  // destroyed, so the model is not left holding it, and the part's frame goes last because it is a
  // separate object.
  const u32 part = b.part();
  const u32 model = b.model();
  if (added) g.Call(sym::game::ModelRemovePart, model, part);
  g.Call(kModelPartDestroy, part);
  if (model != 0) g.Call(sym::game::ModelDestroy, model);
  if (part_frame != 0) g.Call(sym::game::FrameDestroy, part_frame);
  // SimBodyDestroy tears down the model whenever part is nonzero, so clearing both fields keeps it
  // from destroying the same objects twice.
  b.part() = 0;
  b.model() = 0;
}

}  // namespace

// Returns the body's address, or 0 on failure. Each failure exit releases what was made up to that
// point, while the body, its elements and its colour table stay with the caller. The element count
// must already be set, as it sizes the billboard set and the matrix array.
u32 SimBodyBuildModel(Env& g, u32, Guest<SimBody> body) {
  const SimBody b = g[body];
  const u32 count = b.element_count();
  // A count whose matrices would not fit in 32 bits wraps to a small array.
  if (u64{count} * Matrix::kSize > 0xFFFFFFFFu) return 0;
  const u32 part = g.Call(sym::game::BillboardSetCreate, count, kPartFormat, u32{0});
  if (part == 0) return 0;
  b.part() = part;
  const u32 part_frame = g.Call(sym::game::FrameCreate);
  if (part_frame == 0) {
    ReleaseBuild(g, b, 0, false);
    return 0;
  }
  g.Call(sym::game::ModelPartSetFrame, part, part_frame);
  const BillboardSet x = g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
  const bool new_blend = g.Load<u32>(kLevelDataVersionWord) >= kBlendVersion;
  x.changed() = x.changed() | kInstancing;
  x.live() = s32{x.capacity()};
  x.kept_vertex_alpha() = 1;
  x.kept_source_blend() = new_blend ? u32{b.src_blend()} : SimBody::kUnstatedSourceBlend;
  x.kept_destination_blend() = new_blend ? u32{b.dest_blend()} : SimBody::kUnstatedDestBlend;
  // The texture rectangle: from (0, 0) to (1, 1).
  const f32 rectangle[] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (u32 i = 0; i < 4; ++i) g.Store<f32>(x.TexCoords() + 4 * i, rectangle[i]);
  x.changed() = x.changed() | kInstanced;
  const u32 model = g.Call(sym::game::ModelCreate);
  // Stored before the test, so that ReleaseBuild reads 0 and skips ModelDestroy when creation
  // failed.
  b.model() = model;
  if (model == 0) {
    ReleaseBuild(g, b, part_frame, false);
    return 0;
  }
  const u32 model_frame = g.Call(sym::game::FrameCreate);
  if (model_frame == 0) {
    ReleaseBuild(g, b, part_frame, false);
    return 0;
  }
  g[Guest<Model>{model}].frame() = Guest<Frame>{model_frame};
  // Once this has run, a failure must tell ReleaseBuild to remove the part from the model first.
  g.Call(sym::game::ModelAddPart, model, part);
  g.Call(sym::game::TranslucentPartRegister, part, u32{b.src_blend()}, u32{b.dest_blend()});
  g.Call(sym::game::PartUseDeferredRender, part);
  const u32 matrices = Allocate(g, count * Matrix::kSize);
  if (matrices == 0) {
    // The registration has to go before the part does, or it would refer to a destroyed part.
    g.Call(sym::game::TranslucentPartForget, part);
    ReleaseBuild(g, b, part_frame, true);
    return 0;
  }
  // The body owns this array from here on, and SimBodyDestroy frees it.
  b.element_matrices() = matrices;
  for (u32 i = 0; i < count; ++i) SetIdentity(g, matrices + Matrix::kSize * i);
  SetIdentity(g, b.spawn_matrix().address);
  return body.address;
}

// Makes a body with its own elements and model from the source's parameters, or returns 0. The
// zeroing matters twice: SimBodyCopyParams allocates a colour table only where that field is 0,
// and SimBodyDestroy tells from zero fields what was never made.
u32 SimBodyCreate(Env& g, u32 world, Guest<SimBody> source) {
  const u32 body = Allocate(g, SimBody::kSize);
  if (body == 0) return 0;
  GuestMemset(g, body, 0, SimBody::kSize);
  const Guest<SimBody> b{body};
  // Without its element array every loop over the elements would write through 0.
  const bool copied = SimBodyCopyFrom(g, b, source) != 0 || g[b].element_count() == 0;
  if (!copied || SimBodyBuildModel(g, world, b) == 0) {
    SimBodyDestroy(g, 0, Guest<SimBody>{body});
    return 0;
  }
  return body;
}

u32 SimBodyCreateOneShot(Env& g, u32 world, Guest<SimBody> source) {
  const u32 body = SimBodyCreate(g, world, source);
  if (body == 0) return 0;
  SimBodyCopyTexture(g, source, Guest<SimBody>{body});
  const SimBody b = g[Guest<SimBody>{body}];
  // Emitting without looping is what sets this state apart from SimBodyClear, which turns both on.
  b.one_shot() = 1;
  b.emitting() = 1;
  b.looping() = 0;
  ZeroElements(g, b);
  b.emit_cursor() = 0;
  return body;
}

// Copies by fixed offset, so a field that is not listed, such as the blend pair at 168 and 172,
// keeps the value it had in dst. Returns 0 only when the colour table cannot be allocated, and by
// then the plain fields have been copied.
u32 SimBodyCopyParams(Env& g, Guest<SimBody> dst, Guest<SimBody> src) {
  const u32 d = dst.address;
  const u32 s = src.address;
  const auto word = [&](u32 offset) { g.Store<u32>(d + offset, g.Load<u32>(s + offset)); };
  const auto byte = [&](u32 offset) { g.Store<u8>(d + offset, g.Load<u8>(s + offset)); };
  for (u32 o : {4, 0, 32, 20, 24, 28}) word(o);
  byte(36);
  for (u32 o : {8, 12, 16, 48, 44, 84, 100, 104, 112, 116, 144, 68, 72, 76}) word(o);
  byte(80);
  for (u32 o : {56, 60, 64, 92, 108, 88, 96, 128}) word(o);
  const SimBody b = g[dst];
  b.emitting() = 1;
  for (u32 o : {124, 132, 136, 140}) word(o);
  // Each body frees its own colour table, so dst gets a separate block instead of the source's
  // pointer. A table that dst already has is kept with its contents.
  if (b.colour_table() != 0) return 1;
  // A colour takes four bytes: a count of 3 gives a 12-byte table.
  const u32 size = u32{b.colour_count()} * 4;
  if (size == 0) return 1;
  const u32 table = Allocate(g, size);
  if (table == 0) return 0;
  b.colour_table() = table;
  GuestMemcpy(g, table, g[src].colour_table(), size);
  return 1;
}

void SimBodyCopyInstanceMode(Env& g, Guest<SimBody> dst, Guest<SimBody> src) {
  g[dst].instance_mode() = u32{g[src].instance_mode()};
}

void SimBodySetBillboardMode(Env& g, Guest<SimBody> body, u32 value) {
  g[body].billboard_mode() = value;
}

void SimBodySetPattern(Env& g, Guest<SimBody> body, u32 value) {
  g[body].pattern() = static_cast<u8>(value);
}

void SimBodySetOneShot(Env& g, Guest<SimBody> body, u32 value) {
  g[body].one_shot() = value;
}

void SimBodyClear(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  b.emitting() = 1;
  b.looping() = 1;
  b.emit_cursor() = 0;
  ZeroElements(g, b);
}

void SimBodyClearElements(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  b.looping() = 0;
  b.emitting() = 0;
  ZeroElements(g, b);
  b.emit_cursor() = 0;
}

// A flag of 0 only turns looping off and leaves the elements and the emitting flag alone. Any
// other value is stored as given and restarts the body from cleared elements.
void SimBodyClearIfRunning(Env& g, Guest<SimBody> body, u32 flag) {
  const SimBody b = g[body];
  b.looping() = flag;
  if (flag == 0) return;
  b.emitting() = 1;
  b.emit_cursor() = 0;
  ZeroElements(g, b);
}

// Turns the vector by the body's angles and adds the result to the origin. The transform writes
// back into the vector, so the caller finds the turned value there afterwards.
void SimBodyApplyMotion(Env& g, Guest<SimBody> body, u32 vector) {
  const SimBody b = g[body];
  GuestFrame frame(g, 0, Matrix::kSize + 3 * Vec3::kSize);
  const u32 m = frame.Local(4 + Matrix::kSize + 3 * Vec3::kSize, Matrix::kSize + 3 * Vec3::kSize);
  const u32 axes = m + Matrix::kSize;
  SetIdentity(g, m);
  const f32 angles[3] = {b.angle_x(), b.angle_y(), b.angle_z()};
  // Each pass writes a unit axis, (0, 1, 0) for i = 1, and turns about it by the negated angle.
  // The turns are combined one after another, so the order x, y, z is part of the result.
  for (u32 i = 0; i < 3; ++i) {
    const u32 axis = axes + Vec3::kSize * i;
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(axis + 4 * k, k == i ? 1.0f : 0.0f);
    g.Call(sym::game::MatrixRotate, m, axis, -angles[i], u32{kCombinePost});
  }
  g.Call(sym::game::Vec3TransformVectors, vector, vector, u32{1}, m);
  b.origin_x() = (Load(g, b.origin_x()) + Load(g, g.Load<f32>(vector))).Single();
  b.origin_y() = (Load(g, b.origin_y()) + Load(g, g.Load<f32>(vector + 4))).Single();
  b.origin_z() = (Load(g, b.origin_z()) + Load(g, g.Load<f32>(vector + 8))).Single();
}

// Replaces the frame's transform instead of adding to it, so repeated calls do not accumulate.
void SimBodyTranslate(Env& g, Guest<SimBody> body, u32 vector) {
  g.Call(sym::game::FrameTranslate, g[Guest<Model>{g[body].model()}].frame().Get().address, vector,
         u32{kCombineReplace});
}

void SimBodySetFrameMatrix(Env& g, Guest<SimBody> body, u32 matrix) {
  g.Call(sym::game::FrameTransform, g[Guest<Model>{g[body].model()}].frame().Get().address, matrix,
         u32{kCombineReplace});
}

// The array holds one matrix per element, so the index must be below the element count.
void SimBodySetElementMatrix(Env& g, Guest<SimBody> body, u32 matrix, u32 index) {
  g.Call(sym::game::MatrixTransform, g[body].ElementMatrix(index).address, matrix,
         u32{kCombineReplace});
}

void SimBodyResetBounds(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  const u32 bounds = body.address + SimBody::kBounds;
  for (u32 corner = 0; corner < 2; ++corner) {
    g.Store<f32>(bounds + 12 * corner, b.origin_x());
    g.Store<f32>(bounds + 12 * corner + 4, b.origin_y());
    g.Store<f32>(bounds + 12 * corner + 8, b.origin_z());
  }
  b.bound_radius() = 0.0f;
}

// The bounds collapse onto the origin before the update, so it does not start from those of the
// last pass. Drawing comes last, through the part's own render function, whose result is returned.
u32 SimBodyUpdateAndDraw(Env& g, Guest<SimBody> body) {
  SimBodyResetBounds(g, body);
  g.Call(sym::game::SimBodyUpdate, body.address);
  const u32 part = g[body].part();
  return g.Call(g[Guest<ModelPart>{part}].render(), part);
}

void SimBodyFreeImpacts(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  while (b.impacts().Get().address != 0) {
    const Guest<SimBodyImpact> head = b.impacts();
    // The head moves on before its block is freed, because the next pointer lives inside that
    // block.
    b.impacts() = g[head].next().Get();
    Release(g, head.address);
  }
}

void SimBodyColourParts(Env& g, Guest<SimBody> body) {
  g.Call(sym::game::ModelForAllParts, u32{g[body].model()},
         sym::game::SimBodyPartColourCallback.address, body.address);
}

u32 SimBodyPartColourCallback(Env& g, u32 part, Guest<SimBody> body) {
  const SimBody b = g[body];
  GuestFrame frame(g, 0, 4);
  const u32 colour = frame.Local(8, 4);
  const u32 table = b.colour_table();
  const u32 count = b.colour_count();
  // The count is tested along with the table because it is the divisor below.
  if (table != 0 && count != 0) {
    for (u32 k = 0; k < 4; ++k) {
      // An entry is drawn for each byte separately, so one colour can mix bytes of several
      // entries, though byte k is taken from byte k. With a count of 3, a random 7 picks entry 1.
      const u32 entry =
          static_cast<u32>(static_cast<s32>(g.Call(sym::game::CrtRand)) % static_cast<s32>(count));
      g.Store<u8>(colour + k, g.Load<u8>(table + 4 * entry + k));
    }
  } else {
    g.Store<u32>(colour, g.Load<u32>(kBodyDefaultColour));
  }
  g.Call(sym::game::GeometryForAllMaterials, u32{g[Guest<ModelPart>{part}].geometry()},
         sym::game::MaterialSetColourCallback.address, colour);
  return part;
}

u32 MaterialSetColourCallback(Env& g, u32 material, u32 colour) {
  g[Guest<Material>{material}].colour() = g.Load<u32>(colour);
  return material;
}

void SimBodyRadiusFromParts(Env& g, Guest<SimBody> body) {
  // The callback pairs the nth part with the nth element through this cursor, so it must start at
  // 0. The radius is not reset here and can only grow until SimBodyResetBounds runs.
  g[body].part_cursor() = 0;
  g.Call(sym::game::ModelForAllParts, u32{g[body].model()},
         sym::game::SimBodyPartRadiusCallback.address, body.address);
}

u32 SimBodyPartRadiusCallback(Env& g, u32 part, Guest<SimBody> body) {
  const SimBody b = g[body];
  SimBodyGrowRadius(g, body, b.Element(g, b.part_cursor()).Address());
  b.part_cursor() = b.part_cursor() + 1;
  return part;
}

// Raises the radius to the element's distance from the origin plus twice the start width, if that
// is larger. An element at (3, 4, 0) from the origin with a width of 0.5 gives 5 + 1 = 6.
void SimBodyGrowRadius(Env& g, Guest<SimBody> body, u32 element) {
  const SimBody b = g[body];
  GuestFrame frame(g, 0, Vec3::kSize);
  const u32 v = frame.Local(4 + Vec3::kSize, Vec3::kSize);
  const u32 p = element + SimBodyElement::kPosition;
  g.Store<f32>(v, (Load(g, g.Load<f32>(p)) - Load(g, b.origin_x())).Single());
  g.Store<f32>(v + 4, (Load(g, g.Load<f32>(p + 4)) - Load(g, b.origin_y())).Single());
  g.Store<f32>(v + 8, (Load(g, g.Load<f32>(p + 8)) - Load(g, b.origin_z())).Single());
  const Real r = Real(g.ctx, g.Call(sym::game::Vec3Length, v)) + Load(g, b.start_width()) * 2.0;
  if (Load(g, b.bound_radius()).value() < r.value()) b.bound_radius() = r.Single();
}

void SimBodyApplyTexture(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  PartSetTexture(g, b.part(), b.texture());
}

// Called directly by SimBodyApplyTexture and as a walk callback by SimBodyCopyTexture, hence the
// part as first argument and as result. An empty material list changes nothing.
u32 PartSetTexture(Env& g, u32 part, u32 texture) {
  const MaterialList list = g[g[Guest<Geometry>{g[Guest<ModelPart>{part}].geometry()}].materials()];
  for (s32 i = 0; i < list.count(); ++i) {
    const u32 material = g.Load<u32>(list.entries() + 4 * static_cast<u32>(i));
    g.Call(sym::game::MaterialSetTexture, material, texture);
  }
  return part;
}

void SimBodyForgetPart(Env& g, u32 part) {
  g.Call(sym::game::TranslucentPartForget, part);
}

void SimBodyNoOp(Env&) {}

u32 SimBodyFirstMaterialCallback(Env& g, u32 part, Guest<SimBody> body) {
  const MaterialList list = g[g[Guest<Geometry>{g[Guest<ModelPart>{part}].geometry()}].materials()];
  if (list.count() != 0) {
    const u32 material = g.Load<u32>(list.entries());
    // What is kept is the material's first word, which SimBodyGetTexture hands on as a texture. A
    // part without materials leaves the field as it was.
    g[body].first_material() = g.Load<u32>(material);
  }
  return 0;
}

// The callbacks need rows as well as the entry points, since the engine walks receive their guest
// addresses and not C++ pointers.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyCreate),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyBuildModel),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyCreateOneShot),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyCopyParams),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyCopyInstanceMode),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetBillboardMode),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetPattern),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetOneShot),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClear),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClearElements),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClearIfRunning),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyApplyMotion),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyTranslate),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetFrameMatrix),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetElementMatrix),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyResetBounds),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyUpdateAndDraw),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFreeImpacts),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyColourParts),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyRadiusFromParts),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGrowRadius),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyApplyTexture),
    QV_SYMBOL_ROW(Cdecl, game::PartSetTexture),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyForgetPart),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyNoOp),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyPartColourCallback),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetColourCallback),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyPartRadiusCallback),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFirstMaterialCallback),
};

}  // namespace qv::game
