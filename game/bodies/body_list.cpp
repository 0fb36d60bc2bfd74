/*
 * Creates, steps, culls and destroys bodies held on a doubly linked list in guest memory, whose
 * head, counts and serial counter are fixed guest words. Spawning goes through NodeWithBody, which
 * links a node once its body exists, and the spawner then gives it a serial or a fixed id.
 * SimBodiesUpdate walks the list, asks SimBodyIsCulled about each body it does not skip, feeds
 * camera rows and frame time to those still running and destroys finished one-shots. Destruction
 * lowers the count that matches the node's id range.
 */
#include "game/bodies/body_list.h"

#include "engine/core/image_data.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/models.h"
#include "game/bodies/sim_body.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

constexpr u32 kVec = 12;
constexpr u32 kSphereBytes = 16;  // centre, radius

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The result is a view, not a copy: assigning to one of its fields writes the guest node.
LevelObjectNode Node(const Env& g, u32 node) {
  return g[Guest<LevelObjectNode>{node}];
}

// The shared append routine needs an existing head, so the first node is stored as the head here.
// That branch writes no links, so the node must arrive zeroed.
void Append(Env& g, u32 node) {
  const u32 head = g.Load<u32>(kBodyListHead);
  if (head != 0) {
    g.Call(sym::game::LevelObjectListAppend, head, node);
  } else {
    g.Store<u32>(kBodyListHead, node);
  }
}

// Links a node's neighbours to each other.
void Unlink(Env& g, u32 next, u32 previous) {
  // A node without a previous one was the head, so the head moves on to the next. For the last
  // remaining node that is 0, which empties the list.
  if (previous != 0) {
    Node(g, previous).next() = next;
  } else {
    g.Store<u32>(kBodyListHead, next);
  }
  if (next != 0) Node(g, next).previous() = previous;
}

void Raise(Env& g, u32 word) {
  g.Store<u32>(word, g.Load<u32>(word) + 1);
}

// A zeroed node holding a new body, appended; 0 when either cannot be made, and then the
// list stays as it was: a node without its body would be read through by the passes.
u32 NodeWithBody(Env& g, u32 body_of(Env&, u32, u32), u32 world, u32 source) {
  const u32 node = Allocate(g, LevelObjectNode::kSize);
  if (node == 0) return 0;
  GuestMemset(g, node, 0, LevelObjectNode::kSize);
  const u32 body = body_of(g, world, source);
  if (body == 0) {
    Release(g, node);
    return 0;
  }
  Node(g, node).object() = body;
  Append(g, node);
  return node;
}

u32 Create(Env& g, u32 world, u32 source) {
  return g.Call(sym::game::SimBodyCreate, world, source);
}

u32 CreateOneShot(Env& g, u32 world, u32 source) {
  return g.Call(sym::game::SimBodyCreateOneShot, world, source);
}

// The id is the first serial id plus the counter before it is raised: counter 0 gives the first
// id, 1 the one after. The count of living bodies rises with it but is a separate word, as it
// falls again on destruction.
u32 GiveSerialId(Env& g, u32 node) {
  Node(g, node).id() = g.Load<u32>(kBodyListSerial) + u32{g[kBodySerialFirst]};
  Raise(g, kBodyListSerialCount);
  Raise(g, kBodyListSerial);
  return node;
}

void CopyRow(Env& g, u32 to, u32 from) {
  for (u32 i = 0; i < kVec; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

}  // namespace

bool IsSerialBodyId(const Env& g, u32 id) {
  return id >= u32{g[kBodySerialFirst]} && id <= u32{g[kBodySerialLast]};
}

bool IsFixedBodyId(const Env& g, u32 id) {
  return id >= u32{g[kBodyFixedFirst]} && id <= u32{g[kBodyFixedLast]};
}

void BodyListDropNode(Env& g, u32 node) {
  const LevelObjectNode n = Node(g, node);
  Unlink(g, n.next(), n.previous());
  Release(g, node);
}

// The node is on the list before it has a body or an id. The passes read through object() without
// testing it, so the caller must fill it in before one runs.
u32 SimBodyNodeAlloc(Env& g) {
  const u32 node = Allocate(g, LevelObjectNode::kSize);
  if (node == 0) return 0;
  GuestMemset(g, node, 0, LevelObjectNode::kSize);
  Append(g, node);
  return node;
}

u32 SimBodySpawn(Env& g, u32 world, u32 source) {
  const u32 node = NodeWithBody(g, Create, world, source);
  return node != 0 ? GiveSerialId(g, node) : 0;
}

u32 SimBodySpawnFixedId(Env& g, u32 world, u32 source) {
  // The id is sought before anything is allocated, so a full range ends the call with nothing to
  // undo.
  const u32 id = SimBodyFreeFixedId(g);
  if (id == u32{g[kBodyInvalidId]}) return 0;
  const u32 node = NodeWithBody(g, Create, world, source);
  if (node == 0) return 0;
  Node(g, node).id() = id;
  Raise(g, kBodyListFixedCount);
  return node;
}

// Returns the lowest id of the range that no node carries, searching the list once per candidate,
// so a freed id is found again.
u32 SimBodyFreeFixedId(Env& g) {
  const u32 last = u32{g[kBodyFixedLast]};
  for (u32 id = u32{g[kBodyFixedFirst]}; id <= last; ++id) {
    if (LevelObjectFindInList(g, g.Load<u32>(kBodyListHead), id) == 0) return id;
    // Leaves before the increment, so a range ending at the largest u32 would not wrap to 0 and
    // loop on.
    if (id == last) break;
  }
  return u32{g[kBodyInvalidId]};
}

// Takes a node but passes its body on as the source. The copy gets a serial id even when the
// source has a fixed one.
u32 SimBodyClone(Env& g, u32 world, Guest<LevelObjectNode> source) {
  const u32 node = NodeWithBody(g, CreateOneShot, world, g[source].object());
  return node != 0 ? GiveSerialId(g, node) : 0;
}

void SimBodyDestroyInstance(Env& g, u32 world, Guest<LevelObjectNode> node) {
  // n reads guest memory at each use, so the id can be read after unlinking, but the node must be
  // released last.
  const LevelObjectNode n = g[node];
  const u32 body = n.object();
  const u32 next = n.next();
  const u32 previous = n.previous();
  g.Call(sym::game::SimBodyDestroy, world, body);
  Unlink(g, next, previous);
  // Serial ids are never given twice: the counter stays.
  const u32 count = IsSerialBodyId(g, n.id()) ? kBodyListSerialCount : kBodyListFixedCount;
  g.Store<u32>(count, g.Load<u32>(count) - 1);
  Release(g, node.address);
}

void SimBodyDestroyById(Env& g, u32 world, u32 id) {
  const u32 node = LevelObjectFindInList(g, g.Load<u32>(kBodyListHead), id);
  if (node != 0) SimBodyDestroyInstance(g, world, Guest<LevelObjectNode>{node});
}

void SimBodiesUpdate(Env& g, u32 world, u32 camera, u32 elapsed) {
  // Both camera rows are read once into guest stack space, so every body stepped in this pass gets
  // the same view.
  GuestFrame frame(g, 0, 2 * kVec);
  const u32 position = frame.Local(4 + 2 * kVec, 2 * kVec);
  const u32 at = position + kVec;
  CameraFramePosition(g, position, camera);
  CameraFrameAt(g, at, camera);
  for (u32 node = g.Load<u32>(kBodyListHead); node != 0;) {
    const LevelObjectNode n = Node(g, node);
    // Bodies with fixed ids are left to their owners.
    if (IsFixedBodyId(g, n.id())) {
      node = n.next();
      continue;
    }
    const SimBody b = g[Guest<SimBody>{n.object()}];
    const u32 culled = SimBodyIsCulled(g, b.Address());
    // A one-shot that is not looping is destroyed as soon as it is culled, even while still
    // emitting, or when it has stopped emitting. Its next link is read first, because destruction
    // frees the node.
    if (culled != 0 || (b.emitting() == 0 && b.looping() == 0)) {
      const u32 next = n.next();
      if (b.one_shot() != 0 && b.looping() == 0) {
        SimBodyDestroyInstance(g, world, Guest<LevelObjectNode>{node});
      }
      node = next;
      continue;
    }
    CopyRow(g, b.camera_position().Address(), position);
    CopyRow(g, b.camera_at().Address(), at);
    // Rounded to single once, after the division: 17 with a divisor of 1000 is stored as 0.017.
    b.frame_time() = (Real(g.ctx, elapsed) / Load(g, f32{g[kClockDivisor]})).Single();
    g.Call(sym::game::SimBodyUpdateAndDraw, b.Address());
    // Tested after the step, so a body that stops emitting during it makes no cue. A NaN timer
    // fails the comparison too.
    if (b.emitting() != 0 && f32{b.timer()} < f32{g[kBodyCueTimerLimit]}) {
      g.Call(sym::game::BodySoundCue, u32{n.id()}, b.world_matrix().address + Matrix::kPosition);
    }
    node = n.next();
  }
}

// Returns 1 when the body's bounding sphere is out of view. The centre is the frame's world
// position plus the origin plus half the bounds' extent, turned by the body's angles.
u32 SimBodyIsCulled(Env& g, u32 body) {
  const SimBody b = g[Guest<SimBody>{body}];
  if (b.never_cull() != 0) return 0;
  const Real half = Load(g, f32{g[kGridPitchMargin]});
  GuestFrame frame(g, 0, 3 * kVec + Matrix::kSize + kSphereBytes);
  const u32 d = frame.Local(4 + 3 * kVec + Matrix::kSize + kSphereBytes,
                            3 * kVec + Matrix::kSize + kSphereBytes);
  const u32 e = d + kVec;
  const u32 axis = e + kVec;
  const u32 r = axis + kVec;
  const u32 sphere = r + Matrix::kSize;
  const u32 world_matrix =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<Model>{b.model()}].frame().Get().address);
  const u32 c = world_matrix + Matrix::kPosition;
  const auto bound = [&](u32 i) { return Load(g, b.bounds()[i]); };
  Real dx = bound(0) - bound(3);
  Real dy = bound(1) - bound(4);
  Real dz = bound(2) - bound(5);
  const Real height = Load(g, b.box_height());
  // Bounds lower than the box height are replaced by a vertical line of that height, and the
  // stored radius is overwritten. With y from 1.0 to 1.5 and height 3, half the extent becomes (0,
  // 1.5, 0) and the radius 1.5. The bounds stay as they are, so this repeats on the next test.
  if (dy.value() < height.value()) {
    dx = half.Constant(0.0);
    dy = height;
    dz = half.Constant(0.0);
    b.bound_radius() = (height / half).Single();
  }
  g.Store<f32>(d, (dx / half).Single());
  g.Store<f32>(d + 4, (dy / half).Single());
  g.Store<f32>(d + 8, (dz / half).Single());
  GuestMemset(g, r, 0, Matrix::kSize);
  g.Store<f32>(r, 1.0f);
  g.Store<f32>(r + 20, 1.0f);
  g.Store<f32>(r + 40, 1.0f);
  g.Store<u32>(r + 12, kMatrixTypeBits);
  const f32 angles[3] = {b.angle_x(), b.angle_y(), b.angle_z()};
  // Starts from the identity and turns about x, then y, then z. Each turn is combined after the
  // earlier ones, so the order is part of the result.
  for (u32 i = 0; i < 3; ++i) {
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(axis + 4 * k, k == i ? 1.0f : 0.0f);
    g.Call(sym::game::MatrixRotate, r, axis, angles[i], u32{kCombinePost});
  }
  g.Call(sym::game::Vec3TransformVectors, e, d, u32{1}, r);
  const f32 origin[3] = {b.origin_x(), b.origin_y(), b.origin_z()};
  for (u32 i = 0; i < 3; ++i) {
    const Real centre = Load(g, g.Load<f32>(c + 4 * i)) + Load(g, origin[i]);
    g.Store<f32>(sphere + 4 * i, (centre + Load(g, g.Load<f32>(e + 4 * i))).Single());
  }
  g.Store<f32>(sphere + 12, b.bound_radius());
  if (g.Call(sym::game::CameraTestSphere, u32{g[kBodyCamera]}, sphere) != 0) return 0;
  const f32 zero = f32{g[kFloatZero]};
  // Written as negated equality so that a NaN origin counts as away from zero. Such a body loses
  // its elements and restarts its cursor; one at the zero origin keeps both while out of view.
  if (!(origin[0] == zero) || !(origin[1] == zero) || !(origin[2] == zero)) {
    GuestMemset(g, b.elements().Get().address, 0, b.element_count() * SimBodyElement::kSize);
    b.emit_cursor() = 0;
  }
  return 1;
}

// Copies the row from the frame's modelling matrix into the caller's buffer and returns that
// buffer.
u32 CameraFramePosition(Env& g, u32 result, u32 camera) {
  GuestMemcpy(g, result,
              g[g[Guest<Camera>{camera}].frame().Get()].modelling().address + Matrix::kPosition,
              kVec);
  return result;
}

u32 CameraFrameAt(Env& g, u32 result, u32 camera) {
  GuestMemcpy(g, result,
              g[g[Guest<Camera>{camera}].frame().Get()].modelling().address + Matrix::kAt, kVec);
  return result;
}

void SimBodiesAddToWorld(Env& g, u32 world) {
  for (u32 node = g.Load<u32>(kBodyListHead); node != 0; node = Node(g, node).next()) {
    const u32 model = g[Guest<SimBody>{Node(g, node).object()}].model();
    // Models that already belong to some world are passed over, so running the pass twice adds
    // nothing twice.
    if (g.Call(sym::game::ModelGetWorld, model) == 0)
      g.Call(sym::game::WorldAddModel, world, model);
  }
}

void SimBodiesRemoveFromWorld(Env& g, u32 world) {
  for (u32 node = g.Load<u32>(kBodyListHead); node != 0; node = Node(g, node).next()) {
    const u32 model = g[Guest<SimBody>{Node(g, node).object()}].model();
    if (g.Call(sym::game::ModelGetWorld, model) != 0)
      g.Call(sym::game::WorldRemoveModel, world, model);
  }
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyNodeAlloc),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySpawn),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySpawnFixedId),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFreeFixedId),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClone),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyDestroyInstance),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyDestroyById),
    QV_SYMBOL_ROW(Cdecl, game::SimBodiesUpdate),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyIsCulled),
    QV_SYMBOL_ROW(Cdecl, game::CameraFramePosition),
    QV_SYMBOL_ROW(Cdecl, game::CameraFrameAt),
    QV_SYMBOL_ROW(Cdecl, game::SimBodiesAddToWorld),
    QV_SYMBOL_ROW(Cdecl, game::SimBodiesRemoveFromWorld),
};

}  // namespace qv::game
