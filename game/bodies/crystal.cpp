#include "game/bodies/crystal.h"

#include "engine/symbols.h"
#include "game/bodies/sim_body.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "runtime/math/math.h"

namespace qv::game {
namespace {

using Method0 = GuestFn<u32(u32), Convention::kThiscall>;

constexpr GuestFn<u32(u32, u32, u32)> kGeometryCreate{SymbolAddress("game::GeometryCreate")};
constexpr GuestFn<u32(u32)> kGeometryRelease{SymbolAddress("game::GeometryRelease")};
constexpr GuestFn<u32(u32)> kGeometryUnlock{SymbolAddress("game::GeometryUnlock")};
constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kTriangleSetVertices{
    SymbolAddress("game::TriangleSetVertices")};
constexpr GuestFn<u32(u32, u32, u32)> kTriangleSetMaterial{
    SymbolAddress("game::TriangleSetMaterial")};
constexpr GuestFn<u32()> kMaterialCreate{SymbolAddress("game::MaterialCreate")};
constexpr GuestFn<u32()> kModelCreate{SymbolAddress("game::ModelCreate")};
constexpr GuestFn<u32(u32)> kModelDestroy{SymbolAddress("game::ModelDestroy")};
constexpr GuestFn<u32(u32)> kModelRender{SymbolAddress("game::ModelRender")};
constexpr GuestFn<u32(u32)> kModelGetWorld{SymbolAddress("game::ModelGetWorld")};
constexpr GuestFn<u32(u32, u32)> kModelAddPart{SymbolAddress("game::ModelAddPart")};
constexpr GuestFn<u32(u32, u32, u32)> kModelForAllParts{SymbolAddress("game::ModelForAllParts")};
constexpr GuestFn<u32()> kModelPartCreate{SymbolAddress("game::ModelPartCreate")};
constexpr GuestFn<u32(u32)> kModelPartDestroy{SymbolAddress("game::ModelPartDestroy")};
constexpr GuestFn<u32(u32, u32)> kModelPartSetFrame{SymbolAddress("game::ModelPartSetFrame")};
constexpr GuestFn<u32(u32, u32, u32)> kModelPartSetGeometry{
    SymbolAddress("game::ModelPartSetGeometry")};
constexpr GuestFn<u32()> kFrameCreate{SymbolAddress("game::FrameCreate")};
constexpr GuestFn<u32(u32)> kFrameDestroy{SymbolAddress("game::FrameDestroy")};
constexpr GuestFn<u32(u32, u32)> kFrameAddChild{SymbolAddress("game::FrameAddChild")};
constexpr GuestFn<u32(u32)> kFrameGetWorldMatrix{SymbolAddress("game::FrameGetWorldMatrix")};
constexpr GuestFn<u32(u32, u32, u32)> kFrameTranslate{SymbolAddress("game::FrameTranslate")};
constexpr GuestFn<u32(u32, u32, u32)> kFrameScale{SymbolAddress("game::FrameScale")};
constexpr GuestFn<u32(u32, u32, f32, u32)> kFrameRotate{SymbolAddress("game::FrameRotate")};
constexpr GuestFn<u32(u32, u32)> kWorldAddModel{SymbolAddress("game::WorldAddModel")};
constexpr GuestFn<u32(u32, u32)> kWorldRemoveModel{SymbolAddress("game::WorldRemoveModel")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kVec3TransformPoints{
    SymbolAddress("game::Vec3TransformPoints")};
constexpr GuestFn<u32(u32)> kModelPartsCallbackA{SymbolAddress("game::ModelPartsCallbackA")};
constexpr GuestFn<u32(u32, u32)> kModelPartsCallbackB{SymbolAddress("game::ModelPartsCallbackB")};
constexpr GuestFn<u32(u32, u32), Convention::kThiscall> kLevelObjectFindById{
    SymbolAddress("game::LevelObjectFindById")};
constexpr GuestFn<u32(u32, u32)> kSimBodySpawn{SymbolAddress("game::SimBodySpawn")};
constexpr GuestFn<void(u32, u32)> kSimBodyDestroyInstance{
    SymbolAddress("game::SimBodyDestroyInstance")};
constexpr GuestFn<void(u32, u32)> kSimBodyCopyTexture{SymbolAddress("game::SimBodyCopyTexture")};
constexpr GuestFn<u32(u32, u32)> kTransformThunk{SymbolAddress("game::TransformThunk")};
constexpr GuestFn<u32(u32, u32)> kSimBodyApplyMotionThunk{
    SymbolAddress("game::SimBodyApplyMotionThunk")};
constexpr GuestFn<u32(u32, u32)> kSimBodyClearIfRunningThunk{
    SymbolAddress("game::SimBodyClearIfRunningThunk")};
constexpr GuestFn<void(u32, f32, f32, f32, f32, u32), Convention::kThiscall> kCrystalRotate{
    SymbolAddress("game::CrystalRotate")};
constexpr GuestFn<void(u32, f32, f32, f32, u32), Convention::kThiscall> kCrystalTranslate{
    SymbolAddress("game::CrystalTranslate")};
constexpr GuestFn<void(u32, f32, f32, f32, u32), Convention::kThiscall> kCrystalScale{
    SymbolAddress("game::CrystalScale")};

constexpr u32 kEffectSourceId = 0x7F00006;

constexpr u32 kVertexCount = 6;
constexpr u32 kTriangleCount = 8;
constexpr u32 kGeometryFormat = 0x7B;
constexpr u32 kTriangleSize = 8;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kTriangles[kTriangleCount][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                               {5, 1, 4}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}};
constexpr u32 kCombinePostMode = 2;
constexpr u32 kCombineReplaceMode = 0;
constexpr u32 kDeleteFreesRecord = 1;
constexpr u32 kRingVertices = 4;

// The engine records as far as a crystal reaches into them.
struct EngineModel : GuestRecord<8> {
  auto frame() const { return Field<u32, 4>(); }
};
struct EngineFrame : GuestRecord<76> {
  static constexpr u32 kModelling = 16;
  auto position() const { return Field<f32[3], 64>(); }
};
struct EngineGeometry : GuestRecord<108> {
  auto materials() const { return Field<u32, 32>(); }
  auto material_count() const { return Field<s32, 36>(); }
  auto triangles() const { return Field<u32, 44>(); }
  auto colours() const { return Field<u32, 48>(); }
  auto morph_target() const { return Field<u32, 104>(); }
};
struct EngineMorphTarget : GuestRecord<28> {
  auto positions() const { return Field<u32, 20>(); }
  auto normals() const { return Field<u32, 24>(); }
};
struct EngineMaterial : GuestRecord<24> {
  auto colour() const { return Field<u32, 4>(); }
  auto alpha() const { return Field<u8, 7>(); }
  auto factors() const { return Field<f32[3], 12>(); }
};
struct EnginePart : GuestRecord<28> {
  auto geometry() const { return Field<u32, 24>(); }
};
constexpr u32 kMatrixPosition = 48;

u32 ModelFrame(const Env& g, Guest<Crystal> self) {
  return g[Guest<EngineModel>{g[self].model()}].frame();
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
  if (part_frame != 0) g.Call(kFrameDestroy, part_frame);
  if (part != 0) g.Call(kModelPartDestroy, part);
  if (c.model() != 0) g.Call(kModelDestroy, u32{c.model()});
  c.model() = 0;
  g.Call(kGeometryRelease, geometry);
}

void DestroyEffects(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  for (u32 k = 0; k < kRingVertices; ++k) {
    if (c.effects()[k] == 0) continue;
    g.Call(kSimBodyDestroyInstance, u32{c.world()}, u32{c.effects()[k]});
    c.effects()[k] = 0;
  }
}

}  // namespace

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

u32 CrystalDelete(Env& g, Guest<Crystal> self, u32 flags) {
  CrystalDestruct(g, self);
  if ((flags & kDeleteFreesRecord) != 0) g.Call(kCrtOperatorDelete, self.address);
  return self.address;
}

u32 CrystalDeleteCopy(Env& g, Guest<Crystal> self, u32 flags) {
  return CrystalDelete(g, self, flags);
}

u32 CrystalAssign(Env& g, Guest<Crystal> self, u32 source) {
  g[self].vtable() = kCrystalVtable.address;
  GuestMemcpy(g, self.address + Crystal::kColour, source, Crystal::kAssigned);
  return self.address;
}

u32 CrystalBuildModel(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  const Real r = Load(g, c.size());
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

  const u32 geometry = g.Call(kGeometryCreate, kVertexCount, kTriangleCount, kGeometryFormat);
  if (geometry == 0) return 0;
  const EngineGeometry geo = g[Guest<EngineGeometry>{geometry}];
  const EngineMorphTarget morph = g[Guest<EngineMorphTarget>{geo.morph_target()}];
  for (u32 v = 0; v < kVertexCount; ++v) {
    GuestMemcpy(g, morph.positions() + Vec3::kSize * v, c.Vertex(v).address, Vec3::kSize);
    StoreVertex(g, Guest<Vec3>{morph.normals() + Vec3::kSize * v}, 0.0f, 0.0f, -1.0f);
  }
  const u32 triangles = geo.triangles();
  for (u32 t = 0; t < kTriangleCount; ++t) {
    g.Call(kTriangleSetVertices, geometry, triangles + kTriangleSize * t, kTriangles[t][0],
           kTriangles[t][1], kTriangles[t][2]);
  }
  const u32 material = g.Call(kMaterialCreate);
  if (material == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const EngineMaterial m = g[Guest<EngineMaterial>{material}];
  m.colour() = u32{c.colour()};
  for (u32 i = 0; i < 3; ++i) m.factors()[i] = 1.0f;
  for (u32 t = 0; t < kTriangleCount; ++t) {
    g.Call(kTriangleSetMaterial, geometry, triangles + kTriangleSize * t, material);
  }
  const u32 colours = geo.colours();
  for (u32 v = 0; v < kVertexCount; ++v) {
    g.Store<u32>(colours + 4 * v, v % 2 == 0 ? u32{c.colour()} : kWhite);
  }
  g.Call(kGeometryUnlock, geometry);

  const u32 model = g.Call(kModelCreate);
  c.model() = model;
  if (model == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const u32 frame = g.Call(kFrameCreate);
  g[Guest<EngineModel>{model}].frame() = frame;
  if (frame == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const u32 part = g.Call(kModelPartCreate);
  if (part == 0) {
    AbandonBuild(g, self, geometry, 0, 0);
    return 0;
  }
  const u32 part_frame = g.Call(kFrameCreate);
  if (part_frame == 0) {
    AbandonBuild(g, self, geometry, part, 0);
    return 0;
  }
  g.Call(kModelPartSetFrame, part, part_frame);
  g.Call(kModelPartSetGeometry, part, geometry, 0u);
  g.Call(kModelAddPart, model, part);
  g.Call(kFrameAddChild, frame, part_frame);
  g.Call(kGeometryRelease, geometry);
  g.Call(kModelPartsCallbackA, model);
  g.Call(kModelPartsCallbackB, model, 1u);
  g.Call(kWorldAddModel, u32{c.world()}, model);
  return 1;
}

u32 CrystalAttachEffects(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  const u32 manager = g[CurrentWorldRoot(g)].level_objects();
  const u32 source = g.Call(kLevelObjectFindById, manager, kEffectSourceId);
  // Level data are outside input: without the source the bodies keep their own texture.
  const u32 source_body = source == 0 ? 0 : g.Load<u32>(source);
  GuestFrame frame(g, self.address, SimBody::kSize);
  const u32 body = frame.Local(4 + SimBody::kSize, SimBody::kSize);
  CrystalFillEffectTemplate(g, self, body);
  for (s8 k = 0; k < static_cast<s8>(kRingVertices); ++k) {
    const u32 node = g.Call(kSimBodySpawn, u32{c.world()}, body);
    c.effects()[static_cast<u32>(k)] = node;
    if (node == 0) {
      DestroyEffects(g, self);
      return 0;
    }
    if (source != 0) g.Call(kSimBodyCopyTexture, source_body, g.Load<u32>(node));
  }
  for (u32 k = 1; k <= kRingVertices; ++k) {
    g.Call(kTransformThunk, u32{c.effects()[k - 1]}, c.Vertex(k).address);
  }
  return 1;
}

void CrystalFillEffectTemplate(Env& g, Guest<Crystal> self, u32 body) {
  GuestMemset(g, body, 0, SimBody::kSize);
  GuestMemset(g, body, 0, 148);
  GuestMemset(g, body + 152, 0, 4);
  const SimBody b = g[Guest<SimBody>{body}];
  const f32 width = (Load(g, g[self].size()) * 2.0).Single();
  b.start_width() = width;
  b.start_height() = width;
  b.width_growth() = 1.0f;
  b.setting24() = 1.0f;
  b.height_growth() = 1.0f;
  b.element_count() = 20;
  b.colour_count() = 1;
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

void CrystalRelease(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  for (u32 k = 0; k < kRingVertices; ++k) {
    if (c.effects()[k] != 0) g.Call(kSimBodyDestroyInstance, u32{c.world()}, u32{c.effects()[k]});
  }
  const u32 model = c.model();
  if (model == 0) return;
  if (g.Call(kModelGetWorld, model) != 0) g.Call(kWorldRemoveModel, u32{c.world()}, model);
  g.Call(kModelDestroy, model);
}

void CrystalRender(Env& g, Guest<Crystal> self) {
  const u32 model = g[self].model();
  if (model != 0) g.Call(kModelRender, model);
}

void CrystalSetAlpha(Env& g, const kernel::Args& args, Guest<Crystal> self, u32 /*alpha*/) {
  g.Call(kModelForAllParts, u32{g[self].model()}, SymbolAddress("game::CrystalSetAlphaCallback"),
         args.Address(0));
}

u32 CrystalSetAlphaCallback(Env& g, u32 part, u32 alpha) {
  const EngineGeometry geo = g[Guest<EngineGeometry>{g[Guest<EnginePart>{part}].geometry()}];
  const u8 a = g.Load<u8>(alpha);
  for (s32 i = 0; i < geo.material_count(); ++i) {
    const u32 material = g.Load<u32>(geo.materials() + 4 * static_cast<u32>(i));
    g[Guest<EngineMaterial>{material}].alpha() = a;
  }
  return part;
}

void CrystalStopEffects(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  for (s16 k = 0; k < static_cast<s16>(kRingVertices); ++k) {
    g.Call(kSimBodyClearIfRunningThunk, u32{c.effects()[static_cast<u32>(k)]}, 0u);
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

void CrystalPlace(Env& g, Guest<Crystal> self, f32 dx, f32 dy, f32 dz, f32 ax, f32 ay, f32 az,
                  f32 sx, f32 sy, f32 sz) {
  constexpr u32 kPointsSize = Vec3::kSize * kRingVertices;
  constexpr u32 kLocals = Vec3::kSize + 2 * Matrix::kSize + 3 * kPointsSize + Vec3::kSize;
  const Crystal c = g[self];
  GuestFrame frame(g, self.address, kLocals);
  u32 at = frame.Local(4 + kLocals, kLocals);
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
  g.Call(kVec3TransformPoints, before, ring, kRingVertices, m);
  const Vec3 pos = g[Guest<Vec3>{p}];
  const f32 px = pos.x();
  const f32 py = pos.y();
  const f32 pz = pos.z();
  g.Call(kCrystalTranslate, self.address, -px, -py, -pz, kCombinePostMode);
  g.Call(kCrystalScale, self.address, sx, sy, sz, kCombinePostMode);
  g.Call(kCrystalRotate, self.address, 0.0f, 1.0f, 0.0f, ay, kCombinePostMode);
  g.Call(kCrystalRotate, self.address, 1.0f, 0.0f, 0.0f, ax, kCombinePostMode);
  g.Call(kCrystalRotate, self.address, 0.0f, 0.0f, 1.0f, az, kCombinePostMode);
  g.Call(kCrystalTranslate, self.address, dx, dy, dz, kCombinePostMode);
  g.Call(kCrystalTranslate, self.address, px, py, pz, kCombinePostMode);
  CrystalGetWorldMatrix(g, self, w);
  g.Call(kVec3TransformPoints, after, ring, kRingVertices, w);
  for (u32 k = 0; k < kRingVertices; ++k) {
    const Vec3Value a = LoadVec3(g, Guest<Vec3>{after + Vec3::kSize * k});
    const Vec3Value b = LoadVec3(g, Guest<Vec3>{before + Vec3::kSize * k});
    StoreVec3(g, Guest<Vec3>{d}, {a.x - b.x, a.y - b.y, a.z - b.z});
    g.Call(kSimBodyApplyMotionThunk, u32{c.effects()[k]}, d);
  }
}

u32 CrystalGetMatrix(Env& g, Guest<Crystal> self, u32 out) {
  GuestMemcpy(g, out, ModelFrame(g, self) + EngineFrame::kModelling, Matrix::kSize);
  return out;
}

u32 CrystalGetWorldMatrix(Env& g, Guest<Crystal> self, u32 out) {
  GuestMemcpy(g, out, g.Call(kFrameGetWorldMatrix, ModelFrame(g, self)), Matrix::kSize);
  return out;
}

u32 CrystalGetPosition(Env& g, Guest<Crystal> self, u32 out) {
  const u32 world = g.Call(kFrameGetWorldMatrix, ModelFrame(g, self));
  GuestMemcpy(g, out, world + kMatrixPosition, Vec3::kSize);
  return out;
}

void CrystalRotate(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32, f32 angle,
                   u32 mode) {
  g.Call(kFrameRotate, ModelFrame(g, self), args.Address(0), angle, mode);
}

void CrystalTranslate(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32,
                      u32 mode) {
  g.Call(kFrameTranslate, ModelFrame(g, self), args.Address(0), mode);
}

void CrystalScale(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32, u32 mode) {
  g.Call(kFrameScale, ModelFrame(g, self), args.Address(0), mode);
}

void CrystalMoveTo(Env& g, const kernel::Args& args, Guest<Crystal> self, f32, f32, f32) {
  const Crystal c = g[self];
  const u32 frame_address = ModelFrame(g, self);
  g.Call(kFrameTranslate, frame_address, args.Address(0), kCombineReplaceMode);
  const EngineFrame f = g[Guest<EngineFrame>{frame_address}];
  const Vec3Value q{Load(g, f.position()[0]), Load(g, f.position()[1]), Load(g, f.position()[2])};
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> pos{frame.Local(4 + Vec3::kSize, Vec3::kSize)};
  for (u32 k = 0; k < kRingVertices; ++k) {
    StoreVec3(g, pos, LoadVec3(g, c.Vertex(k + 1)) + q);
    g.Call(kTransformThunk, u32{c.effects()[k]}, pos.address);
  }
}

namespace {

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
