/*
 * Builds a crystal's model from six vertices kept in its own record, hangs four effect bodies on
 * the ring of that model, and keeps the two together when the crystal moves. CrystalSetup has to
 * supply colour and size before CrystalCreate, which stores the world, builds the model and then
 * spawns the bodies. The bodies are not part of the model's frame, so CrystalPlace and
 * CrystalMoveTo change the frame first and then move the bodies by separate calls. CrystalRelease
 * takes down whatever the create steps left in the record.
 */
#include "game/bodies/crystal.h"

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/bodies/sim_body.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "runtime/math/math.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kEffectSourceId = 0x7F00006;

constexpr u32 kVertexCount = 6;
constexpr u32 kTriangleCount = 8;
constexpr u32 kGeometryFormat = 0x7B;
constexpr u32 kTriangleSize = 8;
constexpr u32 kWhite = 0xFFFFFFFF;
// Vertex 0 is the top, 5 the bottom and 1 to 4 the ring between them. The two triangles on a ring
// edge walk it in opposite directions, such as 1 to 2 in {0, 1, 2} and 2 to 1 in {5, 2, 1}, so the
// winding is consistent over the whole surface. Keep that when changing a row.
constexpr u32 kTriangles[kTriangleCount][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                               {5, 1, 4}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}};
constexpr u32 kDeleteFreesRecord = 1;
constexpr u32 kRingVertices = 4;

// Needs a model: the address in model() is followed without a test, so the placement functions are
// for use after CrystalBuildModel has succeeded.
u32 ModelFrame(const Env& g, Guest<Crystal> self) {
  return g[Guest<Model>{g[self].model()}].frame().Get().address;
}

void StoreVertex(const Env& g, Guest<Vec3> v, f32 x, f32 y, f32 z) {
  const Vec3 r = g[v];
  r.x() = x;
  r.y() = y;
  r.z() = z;
}

// Gives back what a failed build made; the caller then answers 0.
void AbandonBuild(Env& g, Guest<Crystal> self, u32 geometry, u32 part, u32 part_frame) {
  const Crystal c = g[self];
  if (part_frame != 0) g.Call(sym::game::FrameDestroy, part_frame);
  if (part != 0) g.Call(sym::game::ModelPartDestroy, part);
  if (c.model() != 0) g.Call(sym::game::ModelDestroy, u32{c.model()});
  // With 0 here a later CrystalRelease returns before it reaches the destroyed model.
  c.model() = 0;
  g.Call(sym::game::GeometryRelease, geometry);
}

// Undoes a partly finished spawn. A slot must hold 0 or a live body; clearing it after the destroy
// keeps CrystalRelease from destroying the same body again.
void DestroyEffects(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  for (u32 k = 0; k < kRingVertices; ++k) {
    if (c.effects()[k] == 0) continue;
    g.Call(sym::game::SimBodyDestroyInstance, u32{c.world()}, u32{c.effects()[k]});
    c.effects()[k] = 0;
  }
}

}  // namespace

// The world is stored first because both later steps read it from the record. If only the effects
// fail, the result is 0 but the finished model stays in the record and in the world until
// CrystalRelease removes it.
u32 CrystalCreate(Env& g, Guest<Crystal> self, u32 world) {
  if (world == 0) return 0;
  CrystalSetWorld(g, self, world);
  if (CrystalBuildModel(g, self) == 0) return 0;
  return CrystalAttachEffects(g, self) != 0 ? 1 : 0;
}

void CrystalSetWorld(Env& g, Guest<Crystal> self, u32 world) {
  g[self].world() = world;
}

void CrystalDestruct(Env& g, Guest<Crystal> self) {
  g[self].vtable() = kCrystalVtable.address;
  CrystalRelease(g, self);
}

// Bit 0 of flags decides whether the memory is freed as well. The address is returned in both
// cases, so after a freeing call it must not be used to reach the record.
u32 CrystalDelete(Env& g, Guest<Crystal> self, u32 flags) {
  CrystalDestruct(g, self);
  if ((flags & kDeleteFreesRecord) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 CrystalDeleteCopy(Env& g, Guest<Crystal> self, u32 flags) {
  return CrystalDelete(g, self, flags);
}

// The bytes are read from source itself but land at kColour, so source must be laid out like the
// record from its colour onward.
u32 CrystalAssign(Env& g, Guest<Crystal> self, u32 source) {
  g[self].vtable() = kCrystalVtable.address;
  GuestMemcpy(g, self.address + Crystal::kColour, source, Crystal::kAssigned);
  return self.address;
}

// For size 3 the top is (0, 6, 0) and vertex 1, at angle 0, is (3, 0, 0); the other ring vertices
// follow at multiples of step in the plane y = 0. The vertices stay in the record after the build
// because the effect bodies are placed from them.
u32 CrystalBuildModel(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  const Real r = Load(g, c.size());
  // Narrowed to f32 here and widened again in the loop, so each ring angle is a multiple of the
  // rounded step.
  const f32 step = (Load(g, g[kBodyRingAngleUnit]) / Load(g, g[kGridPitchMargin])).Single();
  StoreVertex(g, c.Vertex(0), 0.0f, (r * 2.0).Single(), 0.0f);
  for (u32 i = 1; i <= kRingVertices; ++i) {
    const Real t = Real(g.ctx, static_cast<f64>(i - 1)) * Load(g, step);
    const Vec3 v = g[c.Vertex(i)];
    v.z() = (r * Real(g.ctx, math::Sin(t.value()))).Single();
    v.x() = (r * Real(g.ctx, math::Cos(t.value()))).Single();
    v.y() = 0.0f;
  }
  StoreVertex(g, c.Vertex(5), 0.0f, (-(r * Load(g, g[kGroupDropA]))).Single(), 0.0f);

  const u32 geometry =
      g.Call(sym::game::GeometryCreate, kVertexCount, kTriangleCount, kGeometryFormat);
  // Nothing else has been made yet, so there is nothing to give back.
  if (geometry == 0) return 0;
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const MorphTarget morph = g[Guest<MorphTarget>{geo.morph_targets()}];
  for (u32 v = 0; v < kVertexCount; ++v) {
    GuestMemcpy(g, morph.positions() + Vec3::kSize * v, c.Vertex(v).address, Vec3::kSize);
    // All six normals are the same vector; they do not follow the slope of the faces.
    StoreVertex(g, Guest<Vec3>{morph.normals() + Vec3::kSize * v}, 0.0f, 0.0f, -1.0f);
  }
  const u32 triangles = geo.triangles();
  for (u32 t = 0; t < kTriangleCount; ++t) {
    g.Call(sym::game::TriangleSetVertices, geometry, triangles + kTriangleSize * t,
           kTriangles[t][0], kTriangles[t][1], kTriangles[t][2]);
  }
  const u32 material = g.Call(sym::game::MaterialCreate);
  if (material == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const Material m = g[Guest<Material>{material}];
  m.colour() = u32{c.colour()};
  m.ambient() = 1.0f;
  m.second() = 1.0f;
  m.diffuse() = 1.0f;
  for (u32 t = 0; t < kTriangleCount; ++t) {
    g.Call(sym::game::TriangleSetMaterial, geometry, triangles + kTriangleSize * t, material);
  }
  const u32 colours = geo.prelight();
  for (u32 v = 0; v < kVertexCount; ++v) {
    // Vertices 0, 2 and 4 take the crystal's colour and 1, 3 and 5 take white. Each triangle in
    // kTriangles has at least one of both kinds, so every face runs from the colour to white.
    g.Store<u32>(colours + 4 * v, v % 2 == 0 ? u32{c.colour()} : kWhite);
  }
  // The writes to positions, triangles, materials and vertex colours all come before the unlock;
  // new ones belong above it.
  g.Call(sym::game::GeometryUnlock, geometry);

  const u32 model = g.Call(sym::game::ModelCreate);
  // Stored before the test because AbandonBuild finds the model through the record, not through an
  // argument.
  c.model() = model;
  if (model == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const u32 frame = g.Call(sym::game::FrameCreate);
  g[Guest<Model>{model}].frame() = Guest<Frame>{frame};
  if (frame == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const u32 part = g.Call(sym::game::ModelPartCreate);
  if (part == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const u32 part_frame = g.Call(sym::game::FrameCreate);
  if (part_frame == 0) {
    // The part is not in the model yet, so it is handed over separately to be destroyed.
    AbandonBuild(g, self, geometry, part, 0);
    return 0;
  }
  g.Call(sym::game::ModelPartSetFrame, part, part_frame);
  g.Call(sym::game::ModelPartSetGeometry, part, geometry, 0u);
  g.Call(sym::game::ModelAddPart, model, part);
  // The part's frame becomes a child of the model's frame. Moving the frame that ModelFrame
  // returns therefore carries the geometry along.
  g.Call(sym::game::FrameAddChild, frame, part_frame);
  // The build gives up its own hold on the geometry, which may happen only after the part has been
  // given it.
  g.Call(sym::game::GeometryRelease, geometry);
  g.Call(sym::game::ModelPartsCallbackA, model);
  g.Call(sym::game::ModelPartsCallbackB, model, 1u);
  // Joining the world comes last, after every step that can fail, so AbandonBuild can destroy the
  // model without removing it from a world.
  g.Call(sym::game::WorldAddModel, u32{c.world()}, model);
  return 1;
}

u32 CrystalAttachEffects(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  const u32 manager = g[CurrentWorldRoot(g)].level_objects().Get().address;
  // The result is the address of a node whose first word leads to the body. Nodes from
  // SimBodySpawn are read the same way, which is why both sides of the texture copy load a word
  // first.
  const u32 source = g.Call(sym::game::LevelObjectFindById, manager, kEffectSourceId);
  // Level data are outside input: without the source the bodies keep their own texture.
  const u32 source_body = source == 0 ? 0 : g.Load<u32>(source);
  GuestFrame frame(g, self.address, SimBody::kSize);
  const u32 body = frame.Local(4 + SimBody::kSize, SimBody::kSize);
  CrystalFillEffectTemplate(g, self, body);
  for (s8 k = 0; k < static_cast<s8>(kRingVertices); ++k) {
    const u32 node = g.Call(sym::game::SimBodySpawn, u32{c.world()}, body);
    // Stored before the test, so a failed spawn leaves 0 in its own slot and DestroyEffects skips
    // it while destroying the earlier ones.
    c.effects()[static_cast<u32>(k)] = node;
    if (node == 0) {
      DestroyEffects(g, self);
      return 0;
    }
    if (source != 0) g.Call(sym::game::SimBodyCopyTexture, source_body, g.Load<u32>(node));
  }
  // Effect k - 1 belongs to vertex k, since vertex 0 is the top; CrystalPlace and CrystalMoveTo
  // rely on the same pairing. The vertices are passed without the frame's transform, which fits a
  // crystal still at the origin.
  for (u32 k = 1; k <= kRingVertices; ++k) {
    g.Call(sym::game::TransformThunk, u32{c.effects()[k - 1]}, c.Vertex(k).address);
  }
  return 1;
}

void CrystalFillEffectTemplate(Env& g, Guest<Crystal> self, u32 body) {
  GuestMemset(g, body, 0, SimBody::kSize);
  GuestMemset(g, body, 0, 148);
  GuestMemset(g, body + 152, 0, 4);
  const SimBody b = g[Guest<SimBody>{body}];
  // The starting width and height equal the ring's diameter: size 3 gives 6.
  const f32 width = (Load(g, g[self].size()) * 2.0).Single();
  b.start_width() = width;
  b.start_height() = width;
  b.width_growth() = 1.0f;
  b.setting24() = 1.0f;
  b.height_growth() = 1.0f;
  b.element_count() = 20;
  b.colour_count() = 1;
  // This is the address of the crystal's own colour field, not a copy, and it serves as a table of
  // one entry. The record must stay in place for as long as the table is read.
  b.colour_table() = self.address + Crystal::kColour;
  b.emit_count() = 1;
  b.setting48() = 0;
  b.fade_rate() = 8;
  b.looping() = 1;
  b.fade_out() = 1;
  b.random_elevation() = 0;
  b.src_blend() = 2;
  b.dest_blend() = 2;
}

// The bodies go even when there is no model. Neither the slots nor model() are cleared, so run
// this once for what a create made.
void CrystalRelease(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  for (u32 k = 0; k < kRingVertices; ++k) {
    if (c.effects()[k] != 0)
      g.Call(sym::game::SimBodyDestroyInstance, u32{c.world()}, u32{c.effects()[k]});
  }
  const u32 model = c.model();
  if (model == 0) return;
  // A model that is in a world has to leave it before it is destroyed.
  if (g.Call(sym::game::ModelGetWorld, model) != 0)
    g.Call(sym::game::WorldRemoveModel, u32{c.world()}, model);
  g.Call(sym::game::ModelDestroy, model);
}

void CrystalRender(Env& g, Guest<Crystal> self) {
  const u32 model = g[self].model();
  if (model != 0) g.Call(sym::game::ModelRender, model);
}

// The callback receives the address of this function's stacked argument, not its value. The call
// must therefore come through the guest entry, as CrystalRingSetAlpha does it.
void CrystalSetAlpha(Env& g, const kernel::Args& args, Guest<Crystal> self, u32 /*alpha*/) {
  g.Call(sym::game::ModelForAllParts, u32{g[self].model()},
         sym::game::CrystalSetAlphaCallback.address, args.Address(0));
}

// Here alpha is a guest address, and one byte is read from it. That byte goes into every material
// of the part's geometry; the vertex colours written by the build keep their own alpha.
u32 CrystalSetAlphaCallback(Env& g, u32 part, u32 alpha) {
  const Geometry geo = g[Guest<Geometry>{g[Guest<ModelPart>{part}].geometry()}];
  const MaterialList materials = g[geo.materials()];
  const u8 a = g.Load<u8>(alpha);
  for (s32 i = 0; i < materials.count(); ++i) {
    const u32 material = g.Load<u32>(materials.entries() + 4 * static_cast<u32>(i));
    g[Guest<Material>{material}].alpha() = a;
  }
  return part;
}

// The slots keep their bodies, so CrystalPlace can go on moving them and CrystalRelease still
// destroys them.
void CrystalStopEffects(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  for (s16 k = 0; k < static_cast<s16>(kRingVertices); ++k) {
    g.Call(sym::game::SimBodyClearIfRunningThunk, u32{c.effects()[static_cast<u32>(k)]}, 0u);
  }
}

u32 CrystalSetup(Env& g, Guest<Crystal> self, u32 colour, f32 x, f32 y, f32 z, f32 size) {
  const Crystal c = g[self];
  c.colour() = colour;
  c.position()[0] = x;
  c.position()[1] = y;
  c.position()[2] = z;
  c.size() = size;
  return self.address;
}

// Turns and scales the crystal about its own position and shifts it by (dx, dy, dz), then moves
// each effect body by the distance its ring vertex travelled. The arguments are changes relative
// to the current placement, so repeated calls add up.
void CrystalPlace(Env& g, Guest<Crystal> self, f32 dx, f32 dy, f32 dz, f32 ax, f32 ay, f32 az,
                  f32 sx, f32 sy, f32 sz) {
  constexpr u32 kPointsSize = Vec3::kSize * kRingVertices;
  constexpr u32 kLocals = Vec3::kSize + 2 * Matrix::kSize + 3 * kPointsSize + Vec3::kSize;
  const Crystal c = g[self];
  GuestFrame frame(g, self.address, kLocals);
  u32 at = frame.Local(4 + kLocals, kLocals);
  // Cuts one stack block into consecutive pieces. The sizes taken must add up to kLocals, so a
  // further local needs its size added there too.
  const auto take = [&at](u32 size) {
    const u32 local = at;
    at += size;
    return local;
  };
  const u32 p = take(Vec3::kSize);
  const u32 m = take(Matrix::kSize);
  const u32 ring = take(kPointsSize);
  const u32 before = take(kPointsSize);
  const u32 w = take(Matrix::kSize);
  const u32 after = take(kPointsSize);
  const u32 d = take(Vec3::kSize);

  CrystalGetPosition(g, self, p);
  CrystalGetMatrix(g, self, m);
  GuestMemcpy(g, ring, c.Vertex(1).address, kPointsSize);
  // The old points use the frame's own matrix and the new ones its world matrix. The two can be
  // compared because CrystalBuildModel gives the model's frame no parent.
  g.Call(sym::game::Vec3TransformPoints, before, ring, kRingVertices, m);
  const Vec3 pos = g[Guest<Vec3>{p}];
  const f32 px = pos.x();
  const f32 py = pos.y();
  const f32 pz = pos.z();
  // Each step is applied after the ones before it. A crystal at (5, 0, 0) with dx = 1 goes to the
  // origin, is scaled and turned there, goes to (1, 0, 0) and ends at (6, 0, 0). Without the trip
  // to the origin, scaling and turning would also displace it.
  g.Call(sym::game::CrystalTranslate, self.address, -px, -py, -pz, u32{kCombinePost});
  g.Call(sym::game::CrystalScale, self.address, sx, sy, sz, u32{kCombinePost});
  // The turns run about Y, then X, then Z; another order gives a different result when more than
  // one angle is nonzero.
  g.Call(sym::game::CrystalRotate, self.address, 0.0f, 1.0f, 0.0f, ay, u32{kCombinePost});
  g.Call(sym::game::CrystalRotate, self.address, 1.0f, 0.0f, 0.0f, ax, u32{kCombinePost});
  g.Call(sym::game::CrystalRotate, self.address, 0.0f, 0.0f, 1.0f, az, u32{kCombinePost});
  g.Call(sym::game::CrystalTranslate, self.address, dx, dy, dz, u32{kCombinePost});
  g.Call(sym::game::CrystalTranslate, self.address, px, py, pz, u32{kCombinePost});
  CrystalGetWorldMatrix(g, self, w);
  g.Call(sym::game::Vec3TransformPoints, after, ring, kRingVertices, w);
  // A pure shift gives all four bodies the same d, while a turn gives each its own.
  for (u32 k = 0; k < kRingVertices; ++k) {
    const Vec3Value a = LoadVec3(g, Guest<Vec3>{after + Vec3::kSize * k});
    const Vec3Value b = LoadVec3(g, Guest<Vec3>{before + Vec3::kSize * k});
    StoreVec3(g, Guest<Vec3>{d}, {a.x - b.x, a.y - b.y, a.z - b.z});
    g.Call(sym::game::SimBodyApplyMotionThunk, u32{c.effects()[k]}, d);
  }
}

// Copies the matrix relative to the parent frame, so later moves do not change out, which must
// have room for Matrix::kSize bytes.
u32 CrystalGetMatrix(Env& g, Guest<Crystal> self, u32 out) {
  GuestMemcpy(g, out, ModelFrame(g, self) + Frame::kModelling, Matrix::kSize);
  return out;
}

u32 CrystalGetWorldMatrix(Env& g, Guest<Crystal> self, u32 out) {
  GuestMemcpy(g, out, g.Call(sym::game::FrameGetWorldMatrix, ModelFrame(g, self)), Matrix::kSize);
  return out;
}

u32 CrystalGetPosition(Env& g, Guest<Crystal> self, u32 out) {
  const u32 world = g.Call(sym::game::FrameGetWorldMatrix, ModelFrame(g, self));
  GuestMemcpy(g, out, world + Matrix::kPosition, Vec3::kSize);
  return out;
}

// The three unnamed floats are the axis. They are read in place as one vector, so they must stay
// first and in x, y, z order.
void CrystalRotate(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32, f32 angle,
                   u32 mode) {
  g.Call(sym::game::FrameRotate, ModelFrame(g, self), args.Address(0), angle, mode);
}

void CrystalTranslate(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32,
                      u32 mode) {
  g.Call(sym::game::FrameTranslate, ModelFrame(g, self), args.Address(0), mode);
}

void CrystalScale(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32, u32 mode) {
  g.Call(sym::game::FrameScale, ModelFrame(g, self), args.Address(0), mode);
}

// Sets an absolute position. The replace mode discards earlier turns and scaling, which is why a
// body's place is simply its vertex plus the frame's position: with size 3 and a move to (10, 0,
// 0), effect 0 goes to (13, 0, 0).
void CrystalMoveTo(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32) {
  const Crystal c = g[self];
  const u32 frame_address = ModelFrame(g, self);
  g.Call(sym::game::FrameTranslate, frame_address, args.Address(0), u32{kCombineReplace});
  const Matrix f = g[g[Guest<Frame>{frame_address}].modelling()];
  const Vec3Value q{Load(g, f.position()[0]), Load(g, f.position()[1]), Load(g, f.position()[2])};
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> pos{frame.Local(4 + Vec3::kSize, Vec3::kSize)};
  for (u32 k = 0; k < kRingVertices; ++k) {
    StoreVec3(g, pos, LoadVec3(g, c.Vertex(k + 1)) + q);
    g.Call(sym::game::TransformThunk, u32{c.effects()[k]}, pos.address);
  }
}

namespace {

// The alpha callback is the one Cdecl row, as it is called with a part and a data address and has
// no self.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CrystalCreate),
    QV_SYMBOL_SLOT_ROW(Thiscall, game::CrystalCreate),
    QV_SYMBOL_ROW(Thiscall, game::CrystalSetWorld),
    QV_SYMBOL_ROW(Thiscall, game::CrystalDestruct),
    QV_SYMBOL_ROW(Thiscall, game::CrystalDelete),
    QV_SYMBOL_ROW(Thiscall, game::CrystalDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::CrystalAssign),
    QV_SYMBOL_ROW(Thiscall, game::CrystalBuildModel),
    QV_SYMBOL_SLOT_ROW(Thiscall, game::CrystalBuildModel),
    QV_SYMBOL_ROW(Thiscall, game::CrystalAttachEffects),
    QV_SYMBOL_ROW(Thiscall, game::CrystalFillEffectTemplate),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRelease),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRender),
    QV_SYMBOL_ROW(Thiscall, game::CrystalSetAlpha),
    QV_SYMBOL_ROW(Cdecl, game::CrystalSetAlphaCallback),
    QV_SYMBOL_ROW(Thiscall, game::CrystalStopEffects),
    QV_SYMBOL_ROW(Thiscall, game::CrystalSetup),
    QV_SYMBOL_ROW(Thiscall, game::CrystalPlace),
    QV_SYMBOL_ROW(Thiscall, game::CrystalGetMatrix),
    QV_SYMBOL_ROW(Thiscall, game::CrystalGetWorldMatrix),
    QV_SYMBOL_ROW(Thiscall, game::CrystalGetPosition),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRotate),
    QV_SYMBOL_ROW(Thiscall, game::CrystalTranslate),
    QV_SYMBOL_ROW(Thiscall, game::CrystalScale),
    QV_SYMBOL_ROW(Thiscall, game::CrystalMoveTo),
};

}  // namespace
}  // namespace qv::game
