/*
 * Builds the ribbon's model and reshapes it as the ribbon grows, working through one table of ring
 * vertices at a fixed guest address. RibbonBuildModel makes the geometry once, with two copies of
 * every ring vertex; RibbonDeform then places the rings along the ribbon's curve, copies them into
 * the geometry and works out normals and bounding sphere anew. RibbonFillPatchMesh reads the same
 * table to fill a patch mesh, painted with the first material of a set that MaterialSetInit makes
 * and MaterialSetRelease gives back. The table is shared by all ribbons, so its content is that of
 * the last one placed.
 */
#include "game/machines/ribbon_mesh.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/patches/patch_meshes.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "runtime/cpu.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

// 31 rings of 4 vertices make 124, or 248 with the second copy; 30 segments of 6 triangles make
// 180 triangles a side.
constexpr u32 kRings = 31;
constexpr u32 kRingVertices = 4;
constexpr u32 kVertices = kRings * kRingVertices;
constexpr u32 kBothSides = 2 * kVertices;
constexpr u32 kSegments = kRings - 1;
constexpr u32 kSegmentTriangles = 6;
constexpr u32 kFrontTriangles = kSegments * kSegmentTriangles;
constexpr u32 kGeometryFormat = 0x5A;
constexpr u32 kRed = 0xFF0000FF;  // R, G, B, A bytes 255, 0, 0, 255
constexpr s32 kQueryMode = 10;
constexpr u32 kPatches = 10;
constexpr u32 kNetPoints = 16;
constexpr u32 kNetPointSize = 16;
constexpr u32 kNetSize = kNetPoints * kNetPointSize;

Vec3Value At(Env& g, u32 at) {
  return LoadVec3(g, Guest<Vec3>{at});
}
void Put(Env& g, u32 at, const Vec3Value& v) {
  StoreVec3(g, Guest<Vec3>{at}, v);
}
Vec3Value Minus(const Vec3Value& a, const Vec3Value& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// As the guest keeps it between steps: in single precision.
Vec3Value Rounded(Env& g, const Vec3Value& v) {
  return {Load(g, v.x.Single()), Load(g, v.y.Single()), Load(g, v.z.Single())};
}
// Vertex j of ring i has the number 4 * i + j, so vertex 1 of ring 2 is number 9.
u32 Ring(u32 v) {
  return kRibbonRings + Vec3::kSize * v;
}
// The numbers count from the segment's first vertex: 0 to 3 lie on its own ring, 4 to 7 on the
// next.
u32 TriangleVertex(Env& g, u32 o, u32 k) {
  return g.Load<u32>(kRibbonSegmentTriangles + 12 * o + 4 * k);
}

// Each triangle of the front side in loop order (segment ascending, triangle ascending):
// its number and its vertices a, b, c within the ring table.
template <class F>
void ForEachFrontTriangle(Env& g, F visit) {
  for (u32 t = 0; t < kSegments; ++t) {
    for (u32 o = 0; o < kSegmentTriangles; ++o) {
      visit(kSegmentTriangles * t + o, kRingVertices * t + TriangleVertex(g, o, 0),
            kRingVertices * t + TriangleVertex(g, o, 1),
            kRingVertices * t + TriangleVertex(g, o, 2));
    }
  }
}

// Not of unit length. It points along (c - a) x (b - a): with a at the origin, b = (1, 0, 0) and c
// = (0, 0, 1) it gives (0, 1, 0).
Vec3Value FaceNormal(Env& g, u32 a, u32 b, u32 c) {
  const Vec3Value pa = At(g, Ring(a));
  return Cross(Minus(At(g, Ring(c)), pa), Minus(At(g, Ring(b)), pa));
}

void SetNormal(Env& g, u32 normals, u32 v, const Vec3Value& n) {
  Put(g, normals + Vec3::kSize * v, n);
}

// The front triangle's unit normal on its vertices, the flipped one on their second copies;
// the last triangle that touches a vertex wins.
void FrontNormals(Env& g, u32 normals) {
  ForEachFrontTriangle(g, [&](u32, u32 a, u32 b, u32 c) {
    const Vec3Value n = Unit(FaceNormal(g, a, b, c));
    for (const u32 v : {a, b, c}) SetNormal(g, normals, v, n);
  });
}
void BackNormals(Env& g, u32 normals) {
  ForEachFrontTriangle(g, [&](u32, u32 a, u32 b, u32 c) {
    const Vec3Value f = FaceNormal(g, a, b, c);
    const Vec3Value n = Unit({-f.x, -f.y, -f.z});
    for (const u32 v : {a, b, c}) SetNormal(g, normals, kVertices + v, n);
  });
}

// Both copies of the ring table with zero normals (and red, when given colours).
void CopyRings(Env& g, const MorphTarget& m, u32 colours) {
  for (u32 v = 0; v < kBothSides; ++v) {
    // The modulo reads the table twice over: v = 130 takes ring vertex 6 again.
    const u32 from = Ring(v % kVertices);
    for (u32 k = 0; k < 3; ++k) {
      g.Store<u32>(m.positions() + Vec3::kSize * v + 4 * k, g.Load<u32>(from + 4 * k));
    }
    // Zeroed so that a vertex no triangle touches keeps no normal from an earlier shape.
    SetNormal(g, m.normals(), v, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
    if (colours != 0) g.Store<u32>(colours + 4 * v, kRed);
  }
}

void StoreSphere(Env& g, const MorphTarget& m, u32 owner) {
  GuestFrame frame(g, owner, Sphere::kSize);
  const u32 s = frame.Local(4 + Sphere::kSize, Sphere::kSize);
  g.Call(sym::game::MorphTargetComputeSphere, m.Address(), s);
  for (u32 k = 0; k < 4; ++k) g.Store<u32>(m.Sphere() + 4 * k, g.Load<u32>(s + 4 * k));
}

// A material that could not be made is not written.
void PaintRed(Env& g, u32 material, Real a, Real b, Real c) {
  if (material == 0) return;
  const Material m = g[Guest<Material>{material}];
  m.ambient() = a.Single();
  m.second() = b.Single();
  m.diffuse() = c.Single();
  m.colour() = kRed;
}

void ScaleLongNormal(Env& g, u32 at) {
  const Vec3Value n = At(g, at);
  // The test keeps a zero normal from being divided by its own length: (0, 0, 0) stays as it is,
  // (0, 3, 4) becomes (0, 0.6, 0.8).
  if (Dot(n, n).value() > static_cast<f64>(g[kFloatZero])) Put(g, at, Unit(n));
}

// The ribbon's length factor of its frame, from the table of 74 counted modulo its length.
Real LengthFactor(Env& g, const Ribbon& r) {
  const u32 i = cpu::Divide<u32>(g.ctx, g.mem, u64{r.frame_counter()}, Ribbon::kLastFrame,
                                 sym::game::RibbonDeform.address)
                    .remainder;
  return Load(g, g.Load<f32>(kCycledFloats + 4 * i));
}

// Asks the curve for a frame at evenly spaced distances, one for each ring, and sets the ring's
// four vertices along a side vector v through the curve point. The direction t runs from the ring
// before to this one, and v is turned on from the previous v, so the rings must be placed in
// ascending order. The curve must exist, which RibbonDeform checks.
void PlaceRings(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  GuestFrame frame(g, self.address, Vec3::kSize + 2 * Matrix::kSize);
  const u32 up = frame.Local(4 + Vec3::kSize + 2 * Matrix::kSize, Vec3::kSize);
  const u32 f = frame.Local(4 + 2 * Matrix::kSize, Matrix::kSize);
  const u32 second = frame.Local(4 + Matrix::kSize, Matrix::kSize);
  Put(g, up, {Load(g, 0.0f), Load(g, 1.0f), Load(g, 0.0f)});
  const Real length = LengthFactor(g, r);
  const Real scale = Load(g, g[kFloatOne]);
  const Real spacing = Load(g, g[kCameraFrameDeltaCap]);
  const std::array<Real, 4> across = {Load(g, g[kPauseTitleStart]),
                                      Load(g, g[kRibbonProfileOffset1]),
                                      Load(g, g[kBodyCueTimerLimit]), Load(g, g[kWaveRiseBase])};
  const Real divisor = Load(g, g[kRibbonProfileDivisor]);
  const auto distance = [&](u32 i) {
    return (length * (scale * Real(g.ctx, static_cast<f64>(i))) / spacing).Single();
  };
  const auto query = [&](u32 out, u32 i) {
    g.Call(sym::game::PrimitiveQueryB, u32{r.curve()}, kQueryMode, distance(i), up, out);
  };
  // Placeholders that are not read: ring 0 uses the start direction and `up` instead.
  Vec3Value previous_p = At(g, up);
  Vec3Value previous_v = previous_p;
  for (u32 i = 0; i < kRings; ++i) {
    query(f, i);
    const Vec3Value p = At(g, f + Matrix::kPosition);
    Vec3Value a = At(g, f + Matrix::kAt);
    const Vec3Value t =
        Rounded(g, Unit(i == 0 ? At(g, r.start_direction().Address()) : Minus(p, previous_p)));
    Vec3Value w = At(g, up);
    if (i != 0) {
      // The last ring keeps its own position but takes its `at` vector from the distance of ring
      // 29.
      if (i == kRings - 1) {
        query(second, i - 1);
        a = At(g, second + Matrix::kAt);
      }
      w = Rounded(g, Cross(a, previous_v));
    }
    // When `a` and t are the same unit vector and the previous v is perpendicular to it, (a x v) x
    // t gives v back, so the ribbon follows the curve without twisting.
    const Vec3Value v = Rounded(g, Unit(Cross(w, t)));
    // Makes the width taper: ring 0 is scaled by 31, ring 15 by 16 and ring 30 by 1, each over
    // `divisor`.
    const Real n{g.ctx, static_cast<f64>(kRings - i)};
    for (u32 j = 0; j < kRingVertices; ++j) {
      Put(g, Ring(kRingVertices * i + j), p + v * (across[j] * n / divisor));
    }
    previous_p = p;
    previous_v = v;
  }
}

// What a refused build made besides the model and its frame goes again, so that the model
// stays without a part, as one whose geometry was refused.
void AbandonBuild(Env& g, u32 geometry, u32 material, u32 part) {
  // A 0 stands for something not yet made. The model itself stays in the record for
  // RibbonReleaseModel to destroy.
  if (part != 0) g.Call(sym::game::ModelPartDestroy, part);
  if (material != 0) g.Call(sym::game::MaterialRelease, material);
  g.Call(sym::game::GeometryRelease, geometry);
}

}  // namespace

void RibbonBuildModel(Env& g, Guest<RibbonModel> r) {
  const RibbonModel record = g[r];
  // The part is set only once the whole model is made, so a refused build leaves none.
  record.part() = 0;
  const u32 model = g.Call(sym::game::ModelCreate);
  // Recorded at once, so that a build refused further on still leaves the model where
  // RibbonReleaseModel finds it.
  record.model() = model;
  if (model == 0) return;
  const u32 geometry = g.Call(sym::game::GeometryCreate, static_cast<s32>(kBothSides),
                              static_cast<s32>(2 * kFrontTriangles), kGeometryFormat);
  if (geometry == 0) return;
  const u32 material = g.Call(sym::game::MaterialCreate);
  if (material == 0) return AbandonBuild(g, geometry, 0, 0);
  const Real one = Load(g, 1.0f);
  PaintRed(g, material, one, one, one);
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const MorphTarget m = g[geo.TargetAt(0)];
  // The first shape is whatever the ring table holds now; a RibbonDeform with a curve replaces it.
  CopyRings(g, m, geo.prelight());
  ForEachFrontTriangle(g, [&](u32 i, u32 a, u32 b, u32 c) {
    const u32 triangle = geo.TriangleAt(i).address;
    g.Call(sym::game::TriangleSetVertices, geometry, triangle, a, b, c);
    g.Call(sym::game::TriangleSetMaterial, geometry, triangle, material);
    const Vec3Value n = Unit(FaceNormal(g, a, b, c));
    for (const u32 v : {a, b, c}) SetNormal(g, m.normals(), v, n);
  });
  // The back triangles follow the 180 front ones, so front triangle 5 has its reverse at 185. The
  // order c, b, a turns the facing round.
  ForEachFrontTriangle(g, [&](u32 i, u32 a, u32 b, u32 c) {
    const u32 triangle = geo.TriangleAt(kFrontTriangles + i).address;
    g.Call(sym::game::TriangleSetVertices, geometry, triangle, c, b, a);
    g.Call(sym::game::TriangleSetMaterial, geometry, triangle, material);
  });
  BackNormals(g, m.normals());
  StoreSphere(g, m, 0);
  const u32 root = g.Call(sym::game::FrameCreate);
  if (root == 0) return AbandonBuild(g, geometry, material, 0);
  g[Guest<Model>{model}].frame() = Guest<Frame>{root};
  const u32 part = g.Call(sym::game::ModelPartCreate);
  if (part == 0) return AbandonBuild(g, geometry, material, 0);
  const u32 part_frame = g.Call(sym::game::FrameCreate);
  if (part_frame == 0) return AbandonBuild(g, geometry, material, part);
  record.part() = part;
  g.Call(sym::game::ModelPartSetFrame, part, part_frame);
  g.Call(sym::game::ModelPartSetGeometry, part, geometry, 0u);
  g.Call(sym::game::ModelAddPart, model, part);
  g.Call(sym::game::FrameAddChild, root, part_frame);
  g.Call(sym::game::GeometryUnlock, geometry);
  // Gives up only the builder's own hold: the part keeps the geometry, and RibbonDeform reaches it
  // from there.
  g.Call(sym::game::GeometryRelease, geometry);
  g.Call(sym::game::MaterialRelease, material);
}

// Rewrites the geometry in place; its triangles and colours stay. The part must not be 0, since
// the geometry is read through it. With no curve, or with `skip` set, the rings are not placed
// anew and the geometry takes what the shared table last held.
void RibbonDeform(Env& g, Guest<Ribbon> self, u32, u32 skip) {
  const Ribbon r = g[self];
  if (r.curve() != 0 && skip == 0) PlaceRings(g, self);
  const u32 geometry = g[Guest<ModelPart>{g[r.model_record()].part()}].geometry();
  g.Call(sym::game::GeometryLock, geometry, u32{kLockVertices | kLockNormals});
  const MorphTarget m = g[g[Guest<Geometry>{geometry}].TargetAt(0)];
  // This zeroes the normals, so it has to come before the two passes that set them.
  CopyRings(g, m, 0);
  FrontNormals(g, m.normals());
  BackNormals(g, m.normals());
  for (u32 v = 0; v < kBothSides; ++v) ScaleLongNormal(g, m.normals() + Vec3::kSize * v);
  StoreSphere(g, m, self.address);
  g.Call(sym::game::GeometryUnlock, geometry);
}

// Variants 0 and 1 pick the index table, and any other leaves the mesh untouched. The mesh needs
// room for 124 positions and normals, and the table's numbers must stay below 124.
void RibbonFillPatchMesh(Env& g, Guest<MaterialSet> set, u32 mesh, u32 variant) {
  if (variant > 1) return;
  const u32 table = variant == 0 ? kRibbonPatchIndicesA : kRibbonPatchIndicesB;
  const PatchMesh p = g[Guest<PatchMesh>{mesh}];
  const Vec3Value zero = {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)};
  // The patches add to these normals, so they must start from zero.
  for (u32 v = 0; v < kVertices; ++v) SetNormal(g, p.normals(), v, zero);
  GuestFrame frame(g, 0, 2 * kNetSize);
  const u32 net = frame.Local(4 + 2 * kNetSize, kNetSize);
  const u32 out = frame.Local(4 + kNetSize, kNetSize);
  for (u32 j = 0; j < kPatches; ++j) {
    const u32 numbers = table + 4 * kNetPoints * j;
    for (u32 q = 0; q < kNetPoints; ++q) {
      const u32 v = g.Load<u32>(numbers + 4 * q);
      Put(g, net + kNetPointSize * q, At(g, Ring(v)));
      g.Store<f32>(net + kNetPointSize * q + 12, 0.0f);
    }
    g.Call(sym::game::PatchNormalGrid, out, net);
    for (u32 q = 0; q < kNetPoints; ++q) {
      const u32 normal = p.normals() + Vec3::kSize * g.Load<u32>(numbers + 4 * q);
      // A vertex shared by patches collects the sum of their normals: (1, 0, 0) and (0, 1, 0) make
      // (1, 1, 0), which ScaleLongNormal below brings to about (0.71, 0.71, 0).
      Put(g, normal, At(g, normal) + At(g, out + kNetPointSize * q));
    }
    g.Call(sym::game::PatchMeshSetQuadPatch, mesh, static_cast<s32>(j), numbers);
    g.Call(sym::game::PatchMeshSetQuadPatchMaterial, mesh, static_cast<s32>(j),
           u32{g[set].materials()[0]});
  }
  const Real drop = Load(g, g[kFloatOne]);
  for (u32 v = 0; v < kVertices; ++v) {
    Vec3Value position = At(g, Ring(v));
    // Lowers only the mesh's copy; the ring table keeps its heights for the next reader.
    position.y = position.y - drop;
    Put(g, p.positions() + Vec3::kSize * v, position);
    ScaleLongNormal(g, p.normals() + Vec3::kSize * v);
  }
}

// Old handles are overwritten unreleased, so the set must hold nothing on entry, as after
// MaterialSetRelease. A material that could not be made stays 0 in its slot.
void MaterialSetInit(Env& g, Guest<MaterialSet> r) {
  const MaterialSet s = g[r];
  for (const u32 k : {2u, 1u, 0u}) s.textures()[k] = 0;
  for (const u32 k : {2u, 1u, 0u}) s.materials()[k] = g.Call(sym::game::MaterialCreate);
  // Set before the painting, which reads the factors back from the set.
  for (const u32 k : {0u, 2u, 1u}) s.factors()[k] = 1.0f;
  for (const u32 k : {2u, 1u, 0u}) {
    PaintRed(g, s.materials()[k], Load(g, s.factors()[0]), Load(g, s.factors()[1]),
             Load(g, s.factors()[2]));
  }
}

// Handles of 0 are passed over and each released one is cleared, so a partly made set can be
// released and a second call does nothing.
void MaterialSetRelease(Env& g, Guest<MaterialSet> r) {
  const MaterialSet s = g[r];
  const std::array<u32, 3> materials = {s.materials()[0], s.materials()[1], s.materials()[2]};
  const std::array<u32, 3> textures = {s.textures()[0], s.textures()[1], s.textures()[2]};
  for (u32 k = 0; k < 3; ++k) {
    if (materials[k] == 0) continue;
    g.Call(sym::game::MaterialRelease, materials[k]);
    s.materials()[k] = 0;
  }
  for (u32 k = 0; k < 3; ++k) {
    if (textures[k] == 0) continue;
    g.Call(sym::game::TextureRelease, textures[k]);
    s.textures()[k] = 0;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Stdcall, game::RibbonBuildModel),
    QV_SYMBOL_ROW(Thiscall, game::RibbonDeform),
    QV_SYMBOL_ROW(Stdcall, game::RibbonFillPatchMesh),
    QV_SYMBOL_ROW(Stdcall, game::MaterialSetInit),
    QV_SYMBOL_ROW(Stdcall, game::MaterialSetRelease),
};

}  // namespace
}  // namespace qv::game
