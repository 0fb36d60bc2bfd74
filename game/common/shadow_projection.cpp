/*
 * Projects shadow textures onto floor quads and draws them as extra triangles through immediate
 * mode. ShadowCasterRender drives two passes: one lays the caster's texture around the current
 * record through buffer A, the other gathers blobs under nearby objects into buffer B and draws
 * them together at the end. Both passes fill a ShadowProjection (direction, texture matrix,
 * intensity, fade), pick quads by their centres, and send each quad through EmitQuad to the shared
 * Emit, which culls, computes texture coordinates and appends vertices. The buffers, their
 * counters and the stored object projection live at fixed guest addresses, so they keep their
 * contents between calls. A counter has to go back to 0 through DrawBatch or an explicit store
 * before its buffer is filled afresh.
 */
#include "game/common/shadow_projection.h"

#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/shadow_caster.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace draw;

// Compared with the record's index in ShadowCasterRender. A match skips the record's own textured
// shadow, while the blob pass still runs.
constexpr u32 kFormsWithoutShadow[] = {22, 53};

constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kNoFloor = 0xFFFFFFFF;
constexpr u32 kMeshKind = 1;
constexpr u32 kBlobKind = 2;
// The collectors accept a mesh only when its type is 1. quad_holder is the address of a word that
// in turn holds the quad array's address, so QuadAt needs one more load before it can index.
struct CollisionMesh : GuestRecord<16> {
  auto type() const { return Field<u32, 0>(); }
  auto quad_count() const { return Field<u32, 4>(); }
  auto quad_holder() const { return Field<u32, 12>(); }
};
// A mesh quad: four corners 12 bytes apart, the normal and the centre.
constexpr u32 kQuadCorners = 4;
// The four corners fill bytes 4 to 51, so the normal starts at 4 + 4 * 12 = 52 and the centre
// follows at 64. Quads lie 172 bytes apart.
constexpr u32 kQuadNormal = 52;
constexpr u32 kQuadCentre = 64;
constexpr u32 kQuadSize = 172;
// A box: the maximum corner, then the minimum.
constexpr u32 kBoxMin = 12;
constexpr u32 kBoxSize = 24;

// Within this code the strength matters by its sign alone: BeginStates picks a state value from
// it. The darkness of a shadow comes from the two intensity bytes below.
constexpr f32 kShadowStrength = 0.6f;
constexpr f32 kShadowDepth = 100.0f;
constexpr f32 kRecordBoxHalf = 20.0f;
constexpr f32 kProjectorWidth = 20.0f;
constexpr f32 kBlobSphereRadius = 15.0f;
// Shadow triangles reuse the floor's own quads and would lie exactly in its plane without a lift.
// The object shadows' 0.4 also keeps them 0.2 above a record shadow on the same floor.
constexpr f32 kMeshLift = 0.2f;
constexpr f32 kFloorLift = 0.4f;
constexpr u8 kRecordIntensity = 100;
constexpr u8 kBlobIntensity = 150;
constexpr u32 kImmediateFlags = 25;
constexpr u32 kTriangleList = 3;
// Buffer A is drawn before a triangle would take it past its 300 vertices.
constexpr s32 kFlushAbove = kShadowCapacityA - 3;

// Rounds one intermediate result to the guest's current floating-point precision. The nesting of P
// calls fixes the order of operations and roundings, so merging or regrouping terms can change the
// last bits of a result and flip a borderline cull.
f64 P(Env& g, f64 v) {
  return cpu::ApplyPrecision(g.ctx, v);
}
f32 Zero(Env& g) {
  return g[kFloatZero];
}
f32 One(Env& g) {
  return g[kFloatOne];
}
u32 Children(const Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}
// Does no range check. Callers keep index below quad_count.
u32 QuadAt(const Env& g, CollisionMesh mesh, u32 index) {
  return g.Load<u32>(mesh.quad_holder()) + index * kQuadSize;
}

// A point exactly on a face counts as outside, and a NaN coordinate fails too. Callers pass a
// quad's centre, so a large quad that overlaps the box with its centre outside is left out.
bool StrictlyInside(const Env& g, u32 box, V3 c) {
  const V3 hi = LoadV3(g, box);
  const V3 lo = LoadV3(g, box + kBoxMin);
  return lo.x < c.x && c.x < hi.x && lo.y < c.y && c.y < hi.y && lo.z < c.z && c.z < hi.z;
}

// The quad's centre through the matrix.
V3 CentreThrough(Env& g, u32 matrix, u32 quad) {
  GuestFrame frame(g, 0, 12);
  const u32 c = frame.Local(16, 12);
  g.Call(sym::game::Vec3TransformPoints, c, quad + kQuadCentre, 1u, matrix);
  return LoadV3(g, c);
}

// M: the child's matrix with the corners then lifted by `lift` in y.
void LiftedMatrix(Env& g, u32 m, u32 child, f32 lift) {
  GuestFrame frame(g, 0, Matrix::kSize + 12);
  const u32 lifted = frame.Local(4 + Matrix::kSize + 12, Matrix::kSize + 12);
  const u32 by = lifted + Matrix::kSize;
  StoreV3(g, by, {0.0f, lift, 0.0f});
  // Replace mode makes the local a pure translation whatever it held before. The child's matrix
  // comes first in the product below, so the lift runs along world y and is not turned by the
  // child's rotation.
  g.Call(sym::game::MatrixTranslate, lifted, by, u32{kCombineReplace});
  g.Call(sym::game::MatrixMultiply, m, g[Guest<ChildListNode>{child}].matrix(), lifted);
}

// Selects the buffer and counter in Emit, and also the policy: kRecord gets the coverage culls and
// a flush when full, kObjects gets neither and drops what does not fit.
enum class Target { kRecord, kObjects };

// The quad's two triangles, corners 1 2 3 and 3 4 1, each corner through M.
void EmitQuad(Env& g, u32 m, u32 quad, u32 projection, Target target) {
  GuestFrame frame(g, 0, kShadowTriangleSize + 48);
  const u32 triangle = frame.Local(4 + kShadowTriangleSize + 48, kShadowTriangleSize + 48);
  // The triangle record stores the addresses of these transformed corners, not their values. They
  // are valid while this frame lives, which is enough because Emit copies the positions into the
  // vertex buffer before returning.
  const u32 corners = triangle + kShadowTriangleSize;
  g.Call(sym::game::Vec3Normalize, triangle, quad + kQuadNormal);
  g.Call(sym::game::Vec3TransformPoints, corners, quad + kQuadCorners, 4u, m);
  const ShadowTriangle t = g[Guest<ShadowTriangle>{triangle}];
  const auto emit = [&](u32 a, u32 b, u32 c) {
    t.corner1() = corners + 12 * a;
    t.corner2() = corners + 12 * b;
    t.corner3() = corners + 12 * c;
    if (target == Target::kRecord) {
      EmitShadowTriangle(g, triangle, projection);
    } else {
      EmitObjectShadowTriangle(g, triangle, projection);
    }
  };
  emit(0, 1, 2);
  emit(2, 3, 0);
}

// Must be followed by EndStates once the batch is drawn. EndStates sets 11, 10 and 14 again;
// states 1, 2, 12 and 9 keep the values given here. A strength of 0.6 gives state 11 the value 4,
// a negative one 3.
void BeginStates(Env& g, u32 texture, f32 strength) {
  SetState(g, 14, 0);
  SetState(g, 1, texture);
  SetState(g, 2, 3);
  SetState(g, 12, 1);
  SetState(g, 9, 2);
  SetState(g, 10, 1);
  SetState(g, 11, strength < Zero(g) ? 3 : 4);
}
void EndStates(Env& g) {
  SetState(g, 11, 6);
  SetState(g, 10, 5);
  SetState(g, 14, g.Load<u32>(kRenderColourApplied) != 0 ? 1 : 0);
}

// Draws what the buffer holds as a triangle list; a failed transform drops the batch.
void DrawBatch(Env& g, u32 buffer, u32 count_at) {
  const s32 count = g.Load<s32>(count_at);
  if (count == 0) return;
  if (g.Call(sym::game::Immediate3DTransform, buffer, static_cast<u32>(count), 0u,
             kImmediateFlags) != 0) {
    g.Call(sym::game::Immediate3DDraw, kTriangleList);
    g.Call(sym::game::Immediate3DEnd);
  }
  // Runs after a failed transform as well. Emit appends right after a flush, so a count left at
  // 300 would send the next three vertices past the end of buffer A.
  g.Store<s32>(count_at, 0);
}

// The texture matrix: the projector's inverse, scaled by (s, s, d), moved by (0.5, 0.5, 0).
void TextureMatrix(Env& g, u32 projection, u32 projector, f64 s, f64 d) {
  GuestFrame frame(g, 0, 24);
  const u32 by = frame.Local(28, 24);
  const u32 matrix = g[Guest<ShadowProjection>{projection}].texture_matrix().address;
  // The order matters: each later step is combined after the matrix so far. A point on the
  // projector's axis has local x and y of 0, stays at 0 through the scale and lands on u = v =
  // 0.5, the middle of the texture. With d = 1/120, a point 60 units along the axis gets depth
  // 0.5.
  g.Call(sym::game::MatrixInvert, matrix, projector);
  StoreV3(g, by, {static_cast<f32>(s), static_cast<f32>(s), static_cast<f32>(d)});
  g.Call(sym::game::MatrixScale, matrix, by, u32{kCombinePost});
  StoreV3(g, by + 12, {0.5f, 0.5f, 0.0f});
  g.Call(sym::game::MatrixTranslate, matrix, by + 12, u32{kCombinePost});
}

// Steps shared by both emitters: the facing cull, the corners' texture coordinates, the
// record shadow's coverage culls and flush, the append with the grey bytes.
u32 Emit(Env& g, u32 triangle, u32 projection, Target target) {
  const ShadowProjection p = g[Guest<ShadowProjection>{projection}];
  const V3 n = LoadV3(g, triangle);
  // Dot product of the quad's unit normal and the projection direction. For a blob pointing down
  // (0, -1, 0), a floor normal (0, 1, 0) gives -1 and is kept, while a ceiling normal (0, -1, 0)
  // gives 1 and is dropped. An edge-on quad at exactly 0 is kept.
  const f64 facing =
      P(g, P(g, P(g, f64{n.x} * p.direction_x()) + P(g, f64{n.y} * p.direction_y())) +
               P(g, f64{n.z} * p.direction_z()));
  const f32 c = Zero(g);
  const f32 k = One(g);
  if (facing > c) return triangle;
  const ShadowTriangle t = g[Guest<ShadowTriangle>{triangle}];
  const u32 corners[3] = {t.corner1(), t.corner2(), t.corner3()};
  V3 uvd[3];
  {
    GuestFrame frame(g, 0, 12);
    const u32 out = frame.Local(16, 12);
    for (u32 i = 0; i < 3; ++i) {
      g.Call(sym::game::Vec3TransformPoints, out, corners[i], 1u,
             g[Guest<ShadowProjection>{projection}].texture_matrix().address);
      uvd[i] = LoadV3(g, out);
    }
  }
  const u32 buffer = target == Target::kRecord ? kShadowBufferA : kShadowBufferB;
  const u32 count_at = target == Target::kRecord ? kShadowCountA : kShadowCountB;
  if (target == Target::kRecord) {
    // A triangle is culled when all three corners lie beyond the same edge. Corners at u = -0.2,
    // 0.5 and 1.3 stay, since the triangle may still cross the texture. Depth beyond 1 is not
    // culled here; the fade below turns it to 0 when enabled.
    const auto all = [&](auto test) { return test(uvd[0]) && test(uvd[1]) && test(uvd[2]); };
    if (all([&](V3 t3) { return t3.z < c; }) || all([&](V3 t3) { return t3.x < c; }) ||
        all([&](V3 t3) { return t3.x > k; }) || all([&](V3 t3) { return t3.y < c; }) ||
        all([&](V3 t3) { return t3.y > k; })) {
      return triangle;
    }
    // At 297 vertices one more triangle fits exactly, giving 300. At 300 the batch is drawn first
    // and the triangle starts an empty buffer.
    if (g.Load<s32>(count_at) > kFlushAbove) {
      DrawBatch(g, buffer, count_at);
      p.flushes() += 1;
    }
  } else if (g.Load<s32>(count_at) + 3 > kShadowCapacityB) {
    // The blob buffer holds 900 vertices: a triangle that would pass them is dropped.
    return triangle;
  }
  // Read after the flush, which may have set the counter back to 0.
  const s32 count = g.Load<s32>(count_at);
  const u8 intensity = p.intensity();
  for (u32 i = 0; i < 3; ++i) {
    const Immediate3DVertex v = g[Guest<Immediate3DVertex>{
        buffer + static_cast<u32>(count + static_cast<s32>(i)) * Immediate3DVertex::kSize}];
    const V3 at = LoadV3(g, corners[i]);
    v.x() = at.x;
    v.y() = at.y;
    v.z() = at.z;
    v.u() = uvd[i].x;
    v.v() = uvd[i].y;
    u8 grey = intensity;
    // The fade is 1 - depth², so it is gentle near the projector and steeper further off.
    // Intensity 100 at depth 0.5 gives 0.75 * 100 = 75; at depth 1.2 the fade is -0.44 and is
    // clamped to 0, because a negative value would wrap in the byte. The square also fades points
    // behind the projector.
    if (p.depth_fade() != 0) {
      const f64 fade = P(g, k - P(g, f64{uvd[i].z} * uvd[i].z));
      grey = fade < c ? 0 : static_cast<u8>(Ftol(P(g, fade * intensity)));
    }
    // Copies the grey byte into all four colour bytes, so 75 (0x4B) becomes 0x4B4B4B4B.
    v.colour() = u32{grey} * 0x01010101u;
  }
  g.Store<s32>(count_at, count + 3);
  return triangle;
}

// The mesh of a child that receives shadows, or 0.
u32 ReceivingMesh(const Env& g, ChildListNode n) {
  // motion() is treated as a mesh address only for this kind, so the kind is tested before the
  // address, and the address before the type is read through it.
  if (n.motion_kind() != kMeshKind) return 0;
  const u32 mesh = n.motion();
  if (mesh == 0 || g[Guest<CollisionMesh>{mesh}].type() != 1) return 0;
  return mesh;
}

}  // namespace

// Draws the record's shadow first and the blobs second. It returns 1 on each path, so the result
// does not tell whether anything was drawn.
u32 ShadowCasterRender(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster caster = g[self];
  const u32 record = CurrentActor(g).address;
  const V3 p = LoadV3(g, g[Guest<ActorRecord>{record}].position().Address());
  // One block holds, in order, the record's box, the object's box, the projector matrix, the
  // projection, the offset vector and a sphere of centre plus radius. The offsets below must add
  // up to this size.
  constexpr u32 kLocals = 2 * kBoxSize + Matrix::kSize + kProjectionSize + 12 + 16;
  GuestFrame frame(g, self.address, kLocals);
  const u32 record_box = frame.Local(4 + kLocals, kLocals);
  const u32 object_box = record_box + kBoxSize;
  const u32 m = object_box + kBoxSize;
  const u32 projection = m + Matrix::kSize;
  const u32 offset = projection + kProjectionSize;
  const u32 sphere = offset + 12;
  const f32 h = kRecordBoxHalf;
  // The box reaches 20 units each way in x and z, so a record at x = 100 covers 80 to 120. The y
  // faces each have a different engine constant subtracted as well, so their offsets from the
  // record are set separately.
  StoreV3(g, record_box,
          {static_cast<f32>(P(g, f64{p.x} + h)),
           static_cast<f32>(P(g, P(g, f64{p.y} + h) - g[kCameraOffsetDivisor])),
           static_cast<f32>(P(g, f64{p.z} + h))});
  StoreV3(g, record_box + kBoxMin,
          {static_cast<f32>(P(g, f64{p.x} - h)),
           static_cast<f32>(P(g, P(g, f64{p.y} - h) - g[kCameraFrameDeltaCap])),
           static_cast<f32>(P(g, f64{p.z} - h))});
  const Guest<WorldRoot> scene = CurrentWorldRoot(g);
  if (!HasWorldHolder(g, scene)) return 1;
  const u32 world = EngineWorldOf(g, scene).address;

  // A negative index turns into a large unsigned number and matches neither listed form.
  const u32 form = static_cast<u32>(s32{g[Guest<ActorRecord>{record}].index()});
  if (form != kFormsWithoutShadow[0] && form != kFormsWithoutShadow[1] &&
      u32{g[Guest<ActorRecord>{record}].no_shadow()} == 0) {
    const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, record);
    if (g.Call(sym::game::HandleRefreshInWorld, g[scene].object_table().Get().address, handle,
               0u) != 0) {
      ProjectShadowTexture(g, caster.camera().Get().address, caster.target(), world, record_box,
                           kShadowStrength, kShadowDepth);
    }
  }

  if (caster.blob_texture() == 0) return 1;
  const u32 view_camera = EngineCameraOf(g, g[scene].camera_holder()).address;
  // Builds a projector that looks straight down: right is +x, up is +z and at is -y. The axes are
  // written directly, hence the MatrixMarkChanged call. They stay the same for all objects; the
  // loop changes only the position.
  for (u32 i = 0; i < Matrix::kSize; i += 4) g.Store<u32>(m + i, 0);
  StoreV3(g, m + Matrix::kRight, {1.0f, 0.0f, 0.0f});
  StoreV3(g, m + Matrix::kUp, {0.0f, 0.0f, 1.0f});
  StoreV3(g, m + Matrix::kAt, {0.0f, -1.0f, 0.0f});
  g.Call(sym::game::MatrixMarkChanged, m);
  const ShadowProjection proj = g[Guest<ShadowProjection>{projection}];
  // Set once for the whole loop. Direction, object and texture matrix are rewritten for each
  // object before it is cast.
  proj.intensity() = kBlobIntensity;
  proj.depth_fade() = 1;
  proj.flushes() = 0;
  const u32 children = Children(g);
  for (u32 child = g.Call(sym::game::ChildListFirst, children); child != 0;
       child = g.Call(sym::game::ChildListNext, children, child)) {
    const ChildListNode n = g[Guest<ChildListNode>{child}];
    if (n.target() == kNoHandle || n.motion_flag() == 0 || n.motion_kind() != kBlobKind ||
        n.casting() != 1) {
      continue;
    }
    const V3 q = LoadV3(g, n.position().Address());
    StoreV3(g, offset,
            {static_cast<f32>(P(g, f64{q.x} - p.x)), static_cast<f32>(P(g, f64{q.y} - p.y)),
             static_cast<f32>(P(g, f64{q.z} - p.z))});
    // Distance is measured from the current record, not from the camera. The negated comparison
    // also skips an object whose length comes out as NaN.
    if (!(g.Call(sym::game::Vec3Length, offset) < g[kPvsPercentScale])) continue;
    StoreV3(g, sphere, q);
    g.Store<f32>(sphere + 12, kBlobSphereRadius);
    if (g.Call(sym::game::CameraTestSphere, view_camera, sphere) == 0) continue;
    // The position has to be in the matrix before TextureMatrix inverts it, or the blob would be
    // centred on the previous object.
    StoreV3(g, m + Matrix::kPosition, q);
    StoreV3(g, projection, LoadV3(g, m + Matrix::kAt));
    // CastObjectShadow finds the object, and through it the list of floor quads, from this field.
    proj.object() = child;
    TextureMatrix(g, projection, m, P(g, f64{g[Guest<f32>{k2DFarCorner}]} / kProjectorWidth),
                  P(g, f64{One(g)} / P(g, f64{kShadowDepth} + kProjectorWidth)));
    // The box reaches twice this engine constant sideways. Vertically it reaches once the
    // constant, then further up and down by two separate constants.
    const f64 e = g[kPatchWeight5];
    const f64 e2 = P(g, 2.0 * e);
    StoreV3(g, object_box,
            {static_cast<f32>(P(g, q.x + e2)),
             static_cast<f32>(P(g, P(g, q.y + e) + g[kPatchWeight10])),
             static_cast<f32>(P(g, q.z + e2))});
    StoreV3(g, object_box + kBoxMin,
            {static_cast<f32>(P(g, q.x - e2)),
             static_cast<f32>(P(g, P(g, q.y - e) - g[kCameraFrameDeltaCap])),
             static_cast<f32>(P(g, q.z - e2))});
    CastObjectShadow(g, object_box, projection);
  }
  // Draws all gathered blobs in one batch, including quads that EmitObjectShadowQuad has added
  // since the last flush.
  FlushObjectShadows(g, caster.camera().Get().address, caster.blob_raster(), world, record_box,
                     kShadowStrength, kShadowDepth);
  return 1;
}

// Projects along the camera's at axis, using its modelling matrix as the projector. The object
// field stays unset because the record path does not read it.
u32 ProjectShadowTexture(Env& g, u32 camera, u32 texture, u32, u32 box, f32 strength, f32 depth) {
  BeginStates(g, texture, strength);
  GuestFrame frame(g, 0, kProjectionSize);
  const u32 projection = frame.Local(4 + kProjectionSize, kProjectionSize);
  const ShadowProjection p = g[Guest<ShadowProjection>{projection}];
  const u32 modelling = g[Guest<Camera>{camera}].frame().Get().address + Frame::kModelling;
  StoreV3(g, projection, LoadV3(g, modelling + Matrix::kAt));
  // The window width sets the footprint: doubling it halves the scale, so the texture spreads over
  // twice the width. It also adds to the depth range, as in 1 / (depth + w).
  const f64 w = f32{g[Guest<Camera>{camera}].window_x()};
  TextureMatrix(g, projection, modelling, P(g, f64{g[Guest<f32>{k2DFarCorner}]} / w),
                P(g, f64{One(g)} / P(g, f64{depth} + w)));
  p.intensity() = kRecordIntensity;
  p.depth_fade() = depth > Zero(g) ? 1 : 0;
  p.flushes() = 0;
  // Starts the buffer empty. Emit may draw full batches during collection, and the DrawBatch after
  // it draws the remainder.
  g.Store<s32>(kShadowCountA, 0);
  CollectShadowReceivers(g, box, projection);
  DrawBatch(g, kShadowBufferA, kShadowCountA);
  EndStates(g);
  return 1;
}

// Tests each quad of each receiving mesh, unlike CastObjectShadow, which follows a prepared list.
// The matrix is rebuilt per child, and the centres tested already include the 0.2 lift.
u32 CollectShadowReceivers(Env& g, u32 box, u32 projection) {
  GuestFrame frame(g, 0, Matrix::kSize);
  const u32 m = frame.Local(4 + Matrix::kSize, Matrix::kSize);
  const u32 children = Children(g);
  for (u32 child = g.Call(sym::game::ChildListFirst, children); child != 0;
       child = g.Call(sym::game::ChildListNext, children, child)) {
    const ChildListNode n = g[Guest<ChildListNode>{child}];
    if (n.motion_flag() == 0) continue;
    const u32 mesh_at = ReceivingMesh(g, n);
    if (mesh_at == 0) continue;
    const CollisionMesh mesh = g[Guest<CollisionMesh>{mesh_at}];
    LiftedMatrix(g, m, child, kMeshLift);
    for (u32 i = 0; i < mesh.quad_count(); ++i) {
      const u32 quad = QuadAt(g, mesh, i);
      if (StrictlyInside(g, box, CentreThrough(g, m, quad))) {
        EmitQuad(g, m, quad, projection, Target::kRecord);
      }
    }
  }
  return 1;
}

// Returns the triangle's address whether it was appended or culled, so a caller cannot tell the
// two apart. The object variant does the same.
u32 EmitShadowTriangle(Env& g, u32 triangle, u32 projection) {
  return Emit(g, triangle, projection, Target::kRecord);
}

// The same work as EmitShadowTriangle behind a longer argument list; the unnamed arguments are
// ignored.
u32 EmitShadowTriangleAt(Env& g, u32, u32, u32 triangle, u32, u32 projection) {
  return EmitShadowTriangle(g, triangle, projection);
}

u32 EmitObjectShadowTriangle(Env& g, u32 triangle, u32 projection) {
  return Emit(g, triangle, projection, Target::kObjects);
}

u32 CastObjectShadow(Env& g, u32 box, u32 projection) {
  // Copied before any early return, since EmitObjectShadowQuad takes no projection and reads this
  // one. The caller's projection is a frame local that will not outlive its call.
  GuestMemcpy(g, kObjectShadowProjection, projection, kProjectionSize);
  const ChildListNode o = g[Guest<ChildListNode>{g[Guest<ShadowProjection>{projection}].object()}];
  const u32 id = o.floor_id();
  // Returns 0 when the object has no floor id, mesh address or listed quads. An id that is not
  // found, or a floor of another kind or type, returns 1, so 1 does not mean that a shadow was
  // added.
  if (id == kNoFloor) return 0;
  const u32 floor = g.Call(sym::game::ChildListFindById, Children(g), id);
  if (floor == 0) return 1;
  const ChildListNode n = g[Guest<ChildListNode>{floor}];
  if (n.motion_kind() != kMeshKind) return 1;
  const u32 mesh_at = n.motion();
  if (mesh_at == 0) return 0;
  const CollisionMesh mesh = g[Guest<CollisionMesh>{mesh_at}];
  if (mesh.type() != 1) return 1;
  const u32 listed = o.floor_count();
  if (listed == 0) return 0;
  GuestFrame frame(g, 0, Matrix::kSize);
  const u32 m = frame.Local(4 + Matrix::kSize, Matrix::kSize);
  LiftedMatrix(g, m, floor, kFloorLift);
  const f32 object_y = o.position()[1];
  for (u32 i = 0; i < listed; ++i) {
    const u32 k = g.Load<u32>(o.floor_quads() + 4 * i);
    // Indices come from level files: one past the mesh's quads names no quad.
    if (k >= mesh.quad_count()) continue;
    const u32 quad = QuadAt(g, mesh, k);
    const V3 c = CentreThrough(g, m, quad);
    // Skips quads whose lifted centre is above the object. For an object at y = 10, a floor centre
    // at 9 is lifted to 9.4 and passes by 0.6, while one at 9.8 becomes 10.2 and is skipped.
    if (P(g, f64{object_y} - c.y) < Zero(g) || !StrictlyInside(g, box, c)) continue;
    EmitQuad(g, m, quad, projection, Target::kObjects);
  }
  return 1;
}

// Uses the projection left by the latest CastObjectShadow, so one must have run first. There is no
// box or height test here; the facing cull and the buffer's capacity still apply. The quad appears
// with the next FlushObjectShadows.
u32 EmitObjectShadowQuad(Env& g, u32 child_id, u32 quad_index) {
  const u32 floor = g.Call(sym::game::ChildListFindById, Children(g), child_id);
  if (floor == 0) return 1;
  const ChildListNode n = g[Guest<ChildListNode>{floor}];
  // Tested ahead of ReceivingMesh, which also returns 0 for this case, so that a missing mesh
  // gives 0 and an unsuitable one gives 1.
  if (n.motion() == 0) return 0;
  const u32 mesh_at = ReceivingMesh(g, n);
  if (mesh_at == 0) return 1;
  const CollisionMesh mesh = g[Guest<CollisionMesh>{mesh_at}];
  // The index comes from the caller's level data: one past the mesh's quads names no quad.
  if (quad_index >= mesh.quad_count()) return 1;
  GuestFrame frame(g, 0, Matrix::kSize);
  const u32 m = frame.Local(4 + Matrix::kSize, Matrix::kSize);
  LiftedMatrix(g, m, floor, kFloorLift);
  EmitQuad(g, m, QuadAt(g, mesh, quad_index), kObjectShadowProjection, Target::kObjects);
  return 1;
}

// Uses only the texture and the strength. The states are set and restored even when buffer B is
// empty; DrawBatch then draws nothing.
u32 FlushObjectShadows(Env& g, u32, u32 texture, u32, u32, f32 strength, f32) {
  BeginStates(g, texture, strength);
  DrawBatch(g, kShadowBufferB, kShadowCountB);
  EndStates(g);
  return 1;
}

namespace {

// The convention in each row has to agree with how guest code calls the function: the renderer
// takes its object as a this pointer, the others take plain arguments. Unnamed parameters keep
// later arguments in position and cannot be removed from the signatures alone.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterRender),
    QV_SYMBOL_ROW(Cdecl, game::ProjectShadowTexture),
    QV_SYMBOL_ROW(Cdecl, game::CollectShadowReceivers),
    QV_SYMBOL_ROW(Cdecl, game::EmitShadowTriangle),
    QV_SYMBOL_ROW(Cdecl, game::EmitShadowTriangleAt),
    QV_SYMBOL_ROW(Cdecl, game::CastObjectShadow),
    QV_SYMBOL_ROW(Cdecl, game::EmitObjectShadowTriangle),
    QV_SYMBOL_ROW(Cdecl, game::EmitObjectShadowQuad),
    QV_SYMBOL_ROW(Cdecl, game::FlushObjectShadows),
};

}  // namespace
}  // namespace qv::game
