/*
 * Keeps the billboards of list A in guest memory, where a 16-byte node owns a 44-byte record and
 * the record's last word names an engine model. Creating or cloning allocates the pair, links the
 * node, copies a source record and then makes the model, and a failure on the way takes the node
 * out again. Size and colour setters write the record first and then have the engine call back
 * once per model part to bring the geometry into line. Each frame, billboards that pass the camera
 * test have their root frame rebuilt to face it. The list head, the count and the id counter are
 * guest words shared by these steps, and the closing table registers the guest-callable entry
 * points.
 */
#include "game/bodies/billboard_objects.h"

#include "engine/core/image_data.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

// The part's destruction is reached through its second slot.
constexpr GuestFn<u32(u32)> kModelPartDestroy{sym::game::ModelPartDestroy.slot};

constexpr u32 kQuadVertices = 4;
constexpr u32 kQuadTriangles = 2;
constexpr u32 kQuadFormat = 0x0F;
constexpr u32 kLockPositions = 2;
constexpr u32 kLockPrelight = 8;
constexpr u32 kDeferredDrawing = 1;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

LevelObjectNode NodeAt(Env& g, u32 node) {
  return g[Guest<LevelObjectNode>{node}];
}

// The result is a view of guest memory, not a copy: assigning to a field, as BuildQuadModel does
// with model(), changes the record itself.
Billboard RecordOf(Env& g, u32 node) {
  return g[Guest<Billboard>{NodeAt(g, node).object()}];
}

// The empty list needs its own case because LevelObjectListAppend links nothing when the head is
// 0. The node's links must already be zero, as BillboardAllocNode leaves them.
void LinkIntoListA(Env& g, u32 node) {
  const u32 head = g.Load<u32>(kBillboardListHead);
  if (head == 0) {
    g.Store<u32>(kBillboardListHead, node);
  } else {
    LevelObjectListAppend(g, head, node);
  }
}

// The quad's corners in vertex order, from the record's size.
void QuadCorners(Env& g, const Billboard& b, u32 positions) {
  // Each corner lies side / divisor from the centre, so with a divisor of 2 a size of 8 by 4 would
  // span -4 to 4 and -2 to 2. The quotient is rounded to single precision once, on leaving Real.
  const Real divisor = Load(g, g[kGridPitchMargin]);
  const f32 w = (Load(g, b.width()) / divisor).Single();
  const f32 h = (Load(g, b.height()) / divisor).Single();
  const f32 minus_w = (Load(g, -f32{b.width()}) / divisor).Single();
  const f32 minus_h = (Load(g, -f32{b.height()}) / divisor).Single();
  // The order is lower left, upper left, upper right, lower right. The texture coordinates and
  // triangle indices in BuildQuadModel depend on it.
  const f32 corners[kQuadVertices][3] = {
      {minus_w, minus_h, 0.0f}, {minus_w, h, 0.0f}, {w, h, 0.0f}, {w, minus_h, 0.0f}};
  for (u32 v = 0; v < kQuadVertices; ++v) {
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(positions + 12 * v + 4 * k, corners[v][k]);
  }
}

u32 FirstTargetPositions(Env& g, u32 geometry) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  return g[geo.TargetAt(0)].positions();
}

void DestroyModelOf(Env& g, u32 world, u32 model) {
  // A model that is in a world has to leave it before it is destroyed, or the world would keep a
  // dead entry.
  if (g.Call(sym::game::ModelGetWorld, model) != 0)
    g.Call(sym::game::WorldRemoveModel, world, model);
  g.Call(sym::game::ModelDestroy, model);
}

// Destroy-by-id and destroy-by-node once the node is found.
void DestroyNode(Env& g, u32 world, u32 node) {
  // The model goes first because its handle is in the record, which the next call frees.
  DestroyModelOf(g, world, RecordOf(g, node).model());
  BillboardUnlinkAndRelease(g, node);
}

// Destroys the first node of list A that matches, when there is one.
template <class Match>
void DestroyFirst(Env& g, u32 world, Match match) {
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    if (match(node)) {
      DestroyNode(g, world, node);
      // The walk must end here: the node has been freed, so its next link can no longer be read.
      return;
    }
  }
}

// A new width or height (at `offset`) rewrites the quads only when it compares unequal.
void SetSide(Env& g, Guest<Billboard> record, u32 offset, Guest<f32> side) {
  const f32 value = g[side];
  const u32 at = record.address + offset;
  // Equal values leave the geometry untouched, and so does 0 against -0. Written this way, a NaN
  // counts as different and is stored.
  if (!(g.Load<f32>(at) != value)) return;
  // The record is updated before the callback runs, since BillboardResizePart takes the size from
  // the record and not from an argument.
  g.Store<f32>(at, value);
  g.Call(sym::game::ModelForAllParts, g[record].model(), sym::game::BillboardResizePart.address,
         record.address);
}

// Builds the quad's model for the record; 0 when a creation fails, with whatever was
// built destroyed again.
u32 BuildQuadModel(Env& g, const Billboard& b) {
  const u32 geometry =
      g.Call(sym::game::GeometryCreate, kQuadVertices, kQuadTriangles, kQuadFormat);
  if (geometry == 0) return 0;
  const Geometry geo = g[Guest<Geometry>{geometry}];
  QuadCorners(g, b, FirstTargetPositions(g, geometry));
  const u32 uv = geo.texture_sets()[0];
  const f32 coords[kQuadVertices][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
  for (u32 v = 0; v < kQuadVertices; ++v) {
    g.Store<f32>(uv + 8 * v, coords[v][0]);
    g.Store<f32>(uv + 8 * v + 4, coords[v][1]);
  }
  const u32 first = geo.TriangleAt(0).address;
  const u32 second = geo.TriangleAt(1).address;
  // Triangles 0-1-3 and 1-2-3 share the diagonal from upper left to lower right and run in the
  // same winding direction.
  g.Call(sym::game::TriangleSetVertices, geometry, first, 0u, 1u, 3u);
  g.Call(sym::game::TriangleSetVertices, geometry, second, 1u, 2u, 3u);
  const u32 material = g.Call(sym::game::MaterialCreate);
  if (material == 0) {
    g.Call(sym::game::GeometryRelease, geometry);
    return 0;
  }
  g.Call(sym::game::TriangleSetMaterial, geometry, first, material);
  g.Call(sym::game::TriangleSetMaterial, geometry, second, material);
  const u32 prelight = geo.prelight();
  for (u32 v = 0; v < kQuadVertices; ++v) g.Store<u32>(prelight + 4 * v, b.colour());
  g.Call(sym::game::GeometryUnlock, geometry);

  const u32 model = g.Call(sym::game::ModelCreate);
  // The record was copied from the caller's source, so this replaces the source's model handle. If
  // geometry or material creation fails earlier, that handle is still in place, which is why the
  // caller's cleanup must not destroy the model it finds there.
  b.model() = model;
  // Each creation is tried only when the one before it succeeded, so the single test of part_frame
  // below covers a failure at any of the four.
  const u32 root = model != 0 ? g.Call(sym::game::FrameCreate) : 0;
  const u32 part = root != 0 ? g.Call(sym::game::ModelPartCreate) : 0;
  const u32 part_frame = part != 0 ? g.Call(sym::game::FrameCreate) : 0;
  // The root is attached at once, before the outcome is known, so the failure path handles it
  // through the model and has no step for it.
  if (model != 0) g[Guest<Model>{model}].frame() = Guest<Frame>{root};
  if (part_frame == 0) {
    // The part is not yet in the model at this point and has to be destroyed on its own.
    if (part != 0) g.Call(kModelPartDestroy, part);
    if (model != 0) g.Call(sym::game::ModelDestroy, model);
    g.Call(sym::game::GeometryRelease, geometry);
    b.model() = 0;
    return 0;
  }
  g.Call(sym::game::ModelPartSetFrame, part, part_frame);
  g.Call(sym::game::ModelPartSetGeometry, part, geometry, 0u);
  g.Call(sym::game::ModelAddPart, model, part);
  g.Call(sym::game::FrameAddChild, root, part_frame);
  // The builder gives up its own hold only after the part has been given the geometry.
  g.Call(sym::game::GeometryRelease, geometry);
  return model;
}

// The facing matrix's rows: right, up and at.
struct Facing {
  Real right[3], up[3], at[3];
};

// Takes the vector from billboard to camera and returns rows that are not yet unit length. Mode 0
// ignores dy and turns about the vertical: (3, 9, 4) gives right (-4, 0, 3), up (0, 1, 0), at (3,
// 0, 4). Any other mode tilts as well: (0, 3, 4) gives right (-4, 0, 0), up (0, 16, -12), at (0,
// 3, 4), with up perpendicular to both.
Facing FacingRows(u32 mode, Real dx, Real dy, Real dz) {
  const Real zero = dx.Constant(0.0);
  const Real one = dx.Constant(1.0);
  const Real middle = dz * zero - zero * dx;
  Facing f{{-dz, middle, dx}, {zero, one, zero}, {dx, zero, dz}};
  if (mode != 0) {
    f.at[1] = dy;
    f.up[0] = middle * dz - dx * dy;
    f.up[1] = dx * dx + dz * dz;
    f.up[2] = -dz * dy - dx * middle;
  }
  return f;
}

void StoreRow(Env& g, u32 at, const Real (&row)[3]) {
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(at + 4 * k, row[k].Single());
}

}  // namespace

// Returns a node that is counted and numbered but not linked, or 0 with nothing left allocated.
// The record's contents are not set here, so callers fill it with BillboardCopy.
u32 BillboardAllocNode(Env& g) {
  const u32 record = Allocate(g, Billboard::kSize);
  if (record == 0) return 0;
  const u32 node = Allocate(g, LevelObjectNode::kSize);
  if (node == 0) {
    Release(g, record);
    return 0;
  }
  GuestMemset(g, node, 0, LevelObjectNode::kSize);
  const LevelObjectNode n = NodeAt(g, node);
  n.id() = 0xFFFFFFFFu;
  n.object() = record;
  // With the counter at 5 the id is base + 5 and the counter moves to 6. Releasing a node lowers
  // the count but not the counter, so ids are not handed out again while it runs on.
  n.id() = g.Load<u32>(kBillboardIdCounter) + g[kBillboardIdBase];
  g.Store<u32>(kBillboardCount, g.Load<u32>(kBillboardCount) + 1);
  g.Store<u32>(kBillboardIdCounter, g.Load<u32>(kBillboardIdCounter) + 1);
  return node;
}

// With a head of 0 the node's next is cleared and nothing is linked; storing the head is up to the
// caller. The node must not be in the list already: passing the tail would link it to itself.
void LevelObjectListAppend(Env& g, u32 head, u32 node) {
  NodeAt(g, node).next() = 0;
  if (head == 0) return;
  u32 last = head;
  while (NodeAt(g, last).next() != 0) last = NodeAt(g, last).next();
  NodeAt(g, last).next() = node;
  NodeAt(g, node).previous() = last;
}

// Copies the whole record, model handle included, so for a moment two records name one model.
// Callers must put their own handle in before the copy is used.
void BillboardCopy(Env& g, Guest<Billboard> dst, Guest<Billboard> src) {
  for (u32 w = 0; w < Billboard::kSize; w += 4) {
    g.Store<u32>(dst.address + w, g.Load<u32>(src.address + w));
  }
}

void BillboardUnlinkAndRelease(Env& g, u32 node) {
  const LevelObjectNode n = NodeAt(g, node);
  // Links and record address are read first, since they live in the node that is freed below. The
  // model is not touched.
  const u32 previous = n.previous();
  const u32 next = n.next();
  Release(g, n.object());
  // No previous node means this one is the head, so the list start moves on to its successor, or
  // to 0 when it was the last.
  if (previous != 0) {
    NodeAt(g, previous).next() = next;
  } else {
    g.Store<u32>(kBillboardListHead, next);
  }
  if (next != 0) NodeAt(g, next).previous() = previous;
  Release(g, node);
  g.Store<u32>(kBillboardCount, g.Load<u32>(kBillboardCount) - 1);
}

// The world argument is ignored; the new model joins a world through BillboardsAddToWorld.
u32 BillboardCreate(Env& g, u32, Guest<Billboard> source) {
  const u32 node = BillboardAllocNode(g);
  if (node == 0) return 0;
  // Linking comes before the model is built so that one call, BillboardUnlinkAndRelease, can undo
  // everything on failure.
  LinkIntoListA(g, node);
  const Billboard b = RecordOf(g, node);
  BillboardCopy(g, Guest<Billboard>{b.Address()}, source);
  const u32 model = BuildQuadModel(g, b);
  if (model == 0) {
    // A node without a model must not stay in the list.
    BillboardUnlinkAndRelease(g, node);
    return 0;
  }
  g.Call(sym::game::ModelPartsCallbackA, model);
  g.Call(sym::game::ModelPartsCallbackB, model, kDeferredDrawing);
  return node;
}

u32 BillboardClone(Env& g, u32 source) {
  const u32 source_record = NodeAt(g, source).object();
  const u32 node = BillboardAllocNode(g);
  if (node == 0) return 0;
  // Appending does nothing on an empty list, so this relies on the source being a member of list
  // A.
  LevelObjectListAppend(g, g.Load<u32>(kBillboardListHead), node);
  const Billboard b = RecordOf(g, node);
  BillboardCopy(g, Guest<Billboard>{b.Address()}, Guest<Billboard>{source_record});
  // Replaces the handle copied from the source, so the clone has its own model and destroying
  // either leaves the other's alone.
  b.model() = g.Call(sym::game::ModelClone, g[Guest<Billboard>{source_record}].model());
  if (b.model() == 0) {
    BillboardUnlinkAndRelease(g, node);
    return 0;
  }
  return node;
}

void BillboardDestroyById(Env& g, u32 world, u32 id) {
  DestroyFirst(g, world, [&](u32 node) { return NodeAt(g, node).id() == id; });
}

// The target is compared by address along the list and not read until it matches, so a node that
// is not in list A is left alone.
void BillboardDestroy(Env& g, u32 world, u32 target) {
  DestroyFirst(g, world, [&](u32 node) { return node == target; });
}

void BillboardDestroyAll(Env& g, u32 world) {
  while (g.Load<u32>(kBillboardListHead) != 0) {
    const u32 node = g.Load<u32>(kBillboardListHead);
    // The head moves on before anything is freed, because the next link is in the node. The count
    // and id counter are not changed here, unlike in BillboardUnlinkAndRelease.
    g.Store<u32>(kBillboardListHead, NodeAt(g, node).next());
    const u32 record = NodeAt(g, node).object();
    DestroyModelOf(g, world, g[Guest<Billboard>{record}].model());
    Release(g, record);
    Release(g, node);
  }
}

void BillboardSetWidth(Env& g, Guest<Billboard> record, Guest<f32> width) {
  SetSide(g, record, Billboard::kWidth, width);
}

void BillboardSetHeight(Env& g, Guest<Billboard> record, Guest<f32> height) {
  SetSide(g, record, Billboard::kHeight, height);
}

// Runs once per part through ModelForAllParts. The corners are worked out in a 48-byte guest stack
// buffer and copied over the vertex positions in one go, between lock and unlock.
u32 BillboardResizePart(Env& g, u32 part, Guest<Billboard> record) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  g.Call(sym::game::GeometryLock, geometry, kLockPositions);
  GuestFrame frame(g, 0, 12 * kQuadVertices);
  const u32 corners = frame.Local(4 + 12 * kQuadVertices, 12 * kQuadVertices);
  QuadCorners(g, g[record], corners);
  GuestMemcpy(g, FirstTargetPositions(g, geometry), corners, 12 * kQuadVertices);
  g.Call(sym::game::GeometryUnlock, geometry);
  return part;
}

void BillboardSetColour(Env& g, Guest<Billboard> record, u32 colour_bytes) {
  const u32 colour = record.address + Billboard::kColour;
  GuestMemcpy(g, colour, colour_bytes, 4);
  // The callback gets the address of the record's own copy, so the parts always take the colour
  // that was stored. There is no test for an unchanged colour, unlike with the sides.
  g.Call(sym::game::ModelForAllParts, g[record].model(), sym::game::BillboardColourPart.address,
         colour);
}

u32 BillboardColourPart(Env& g, u32 part, u32 colour_bytes) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  g.Call(sym::game::GeometryLock, geometry, kLockPrelight);
  const u32 prelight = g[Guest<Geometry>{geometry}].prelight();
  for (u32 v = 0; v < kQuadVertices; ++v) GuestMemcpy(g, prelight + 4 * v, colour_bytes, 4);
  g.Call(sym::game::GeometryUnlock, geometry);
  return part;
}

// The record and the root frame are moved together: the record is a stored copy, while culling and
// facing read the position from the frame.
u32 BillboardSetPosition(Env& g, u32 node, u32 position) {
  const Billboard b = RecordOf(g, node);
  GuestMemcpy(g, b.Address() + Billboard::kPosition, position, 12);
  return g.Call(sym::game::FrameTranslate, g[Guest<Model>{b.model()}].frame().Get().address,
                position, 0u);
}

void BillboardsAddToWorld(Env& g, u32 world) {
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    const u32 model = RecordOf(g, node).model();
    // Models already in a world are skipped, so calling this twice does not add one a second time.
    if (g.Call(sym::game::ModelGetWorld, model) == 0)
      g.Call(sym::game::WorldAddModel, world, model);
  }
}

void BillboardsRemoveFromWorld(Env& g, u32 world) {
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    const u32 model = RecordOf(g, node).model();
    if (g.Call(sym::game::ModelGetWorld, model) != 0)
      g.Call(sym::game::WorldRemoveModel, world, model);
  }
}

void BillboardsRender(Env& g) {
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    g.Call(sym::game::ModelRender, RecordOf(g, node).model());
  }
}

// Culled billboards keep the orientation they last had until they pass the test again.
void BillboardsFaceCamera(Env& g, u32 camera) {
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    if (BillboardIsCulled(g, camera, Guest<Billboard>{NodeAt(g, node).object()}) == 0) {
      BillboardNodeFaceCamera(g, camera, node);
    }
  }
}

u32 BillboardIsCulled(Env& g, u32 camera, Guest<Billboard> record) {
  const Billboard b = g[record];
  const u32 frame = g[Guest<Model>{b.model()}].frame().Get().address;
  GuestFrame locals(g, 0, Sphere::kSize);
  const u32 sphere = locals.Local(4 + Sphere::kSize, Sphere::kSize);
  const u32 centre = g[Guest<Frame>{frame}].modelling().address + Matrix::kPosition;
  for (u32 k = 0; k < 12; k += 4) g.Store<u32>(sphere + k, g.Load<u32>(centre + k));
  const f32 width = b.width();
  const f32 height = b.height();
  // The radius is the smaller side, so 8 by 4 is tested with a radius of 4 around the root frame's
  // position.
  g[Guest<Sphere>{sphere}].radius() = width <= height ? width : height;
  return g.Call(sym::game::CameraTestSphere, camera, sphere) == 0 ? 1 : 0;
}

void BillboardNodeFaceCamera(Env& g, u32 camera, u32 node) {
  BillboardFaceCamera(g, camera, Guest<Billboard>{NodeAt(g, node).object()});
}

void BillboardFaceCamera(Env& g, u32 camera, Guest<Billboard> record) {
  const Billboard b = g[record];
  const u32 frame = g[Guest<Model>{b.model()}].frame().Get().address;
  GuestFrame locals(g, 0, Matrix::kSize + 12);
  const u32 matrix = locals.Local(4 + Matrix::kSize + 12, Matrix::kSize + 12);
  const u32 origin = matrix + Matrix::kSize;
  const u32 eye =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<Camera>{camera}].frame().Get().address) +
      Matrix::kPosition;
  // The camera position is loaded into values before the next engine call, so it does not depend
  // on the matrix pointer staying valid.
  const Vec3Value c = LoadVec3(g, Guest<Vec3>{eye});
  const u32 at = g.Call(sym::game::FrameGetWorldMatrix, frame) + Matrix::kPosition;
  // The billboard's own position is saved because it is needed twice: for the direction here and
  // to put the billboard back in place after the rotation is built.
  for (u32 k = 0; k < 12; k += 4) g.Store<u32>(origin + k, g.Load<u32>(at + k));
  const Vec3Value o = LoadVec3(g, Guest<Vec3>{origin});
  const Facing f = FacingRows(b.facing_mode(), c.x - o.x, c.y - o.y, c.z - o.z);
  const Matrix m = g[Guest<Matrix>{matrix}];
  m.flags() = m.flags() | kMatrixTypeBits;
  StoreRow(g, matrix, f.right);
  StoreRow(g, matrix + Matrix::kUp, f.up);
  StoreRow(g, matrix + Matrix::kAt, f.at);
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(matrix + Matrix::kPosition + 4 * k, 0.0f);
  // The rows come from raw differences and would scale the quad with camera distance; an up of (0,
  // 16, -12) becomes (0, 0.8, -0.6).
  for (const u32 row : {Matrix::kAt, Matrix::kRight, Matrix::kUp})
    g.Call(sym::game::Vec3Normalize, matrix + row, matrix + row);
  // The rows were written straight into memory, so the engine is told before it works with the
  // matrix.
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::MatrixTranslate, matrix, origin, u32{kCombinePost});
  // The frame's old matrix is replaced outright, so the translation by the saved origin is what
  // keeps the billboard where it was.
  g.Call(sym::game::FrameTransform, frame, matrix, u32{kCombineReplace});
}

// BillboardResizePart and BillboardColourPart need rows because the engine is handed their symbol
// addresses to call back. BillboardUnlinkAndRelease has none and is called directly.
const dispatch::RegisterRows kBillboardRows{
    QV_SYMBOL_ROW(Cdecl, game::BillboardCreate),
    QV_SYMBOL_ROW(Cdecl, game::BillboardAllocNode),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCopy),
    QV_SYMBOL_ROW(Cdecl, game::LevelObjectListAppend),
    QV_SYMBOL_ROW(Cdecl, game::BillboardClone),
    QV_SYMBOL_ROW(Cdecl, game::BillboardDestroyById),
    QV_SYMBOL_ROW(Cdecl, game::BillboardDestroy),
    QV_SYMBOL_ROW(Cdecl, game::BillboardDestroyAll),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetWidth),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetHeight),
    QV_SYMBOL_ROW(Cdecl, game::BillboardResizePart),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetColour),
    QV_SYMBOL_ROW(Cdecl, game::BillboardColourPart),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetPosition),
    QV_SYMBOL_ROW(Cdecl, game::BillboardsAddToWorld),
    QV_SYMBOL_ROW(Cdecl, game::BillboardsRemoveFromWorld),
    QV_SYMBOL_ROW(Cdecl, game::BillboardsRender),
    QV_SYMBOL_ROW(Cdecl, game::BillboardsFaceCamera),
    QV_SYMBOL_ROW(Cdecl, game::BillboardIsCulled),
    QV_SYMBOL_ROW(Cdecl, game::BillboardNodeFaceCamera),
    QV_SYMBOL_ROW(Cdecl, game::BillboardFaceCamera),
};

}  // namespace qv::game
