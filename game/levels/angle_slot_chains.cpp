/*
 * Turns the object in each angle slot into a chain of points and tests it against the current
 * actor's widened box. For each slot the hit test copies the node translations into a frame
 * buffer, transforms them by the chain's placement matrix, runs the slot's effects and only then
 * tries the segments. It returns the first slot touched, or 0 for none, which is unambiguous
 * because slot 0 is not tested. A global latch carries one effect's state from call to call. The
 * debug drawing reads chains through the same helper, but from the first handle table only.
 */
#include <algorithm>
#include <bit>

#include "engine/core/image_data.h"
#include "game/behaviour/image_data.h"
#include "game/behaviour/stage_records.h"
#include "game/common/box_corners.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/levels/angle_slot.h"
#include "game/levels/angle_slot_calls.h"
#include "game/levels/image_data.h"
#include "game/records/shell.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/bodies.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

using namespace angle_slot;

constexpr u32 kMaxNodes = 64;
constexpr u32 kPointBytes = 12;
// 64 points of 12 bytes make 768 bytes. ChainOf caps the node count at 64, which keeps the copies
// inside this buffer.
constexpr u32 kBufferBytes = kMaxNodes * kPointBytes;
constexpr u32 kNodeTranslation = 48;
constexpr u32 kFrameNodeCount = 4;
constexpr u32 kVertexBytes = 36;
constexpr u32 kVertexColour = 24;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kPhaseHandlesB = 22;
constexpr s32 kStateHandlesB = 3;
constexpr u32 kModeOne = 1;
constexpr u32 kModeFour = 4;
constexpr u32 kModeSixteen = 16;
constexpr u32 kLatchValue = 5;
constexpr u32 kNoWalkState = 2;
constexpr u32 kPushedAction = 21;
constexpr u32 kRenderStateLines = 6;

// A chain as the slot's object holds it: its frame record's node count (at most the
// buffer's), the node matrices and the matrix that places it; no chain without the record.
struct Chain {
  u32 nodes = 0;
  u32 matrices = 0;
  u32 placement = 0;
  bool present = false;
};

Chain ChainOf(Env& g, Guest<AngleSlotRecord> self, u32 handle) {
  const u32 table = Table(g, self);
  Chain c;
  const u32 x = g.Call(sym::game::HandleGetMember182, table, handle);
  c.placement = g.Call(sym::game::HandleGetWorldMatrix, table, handle);
  if (x == 0) return c;
  // A record with 65 nodes yields 64; the nodes beyond the cap are dropped without an error.
  c.nodes = std::min(g.Load<u32>(x + kFrameNodeCount), kMaxNodes);
  c.matrices = g.Call(sym::game::SkeletonGetMatrices, x);
  // An empty chain counts as present even without matrices, since no loop will read them. Nodes
  // without matrices make the chain absent.
  c.present = c.nodes == 0 || c.matrices != 0;
  return c;
}

u32 Modes(Env& g, Guest<AngleSlotRecord> self, u32 handle) {
  return HandleGetAnimationModes(g, Guest<ObjectTable>{Table(g, self)}, handle);
}

// One slot's effects for one pass of the hit test. The buffer must already hold the transformed
// points, and it lies in the caller's frame, so this must not outlive that call.
struct Effects {
  Env& g;
  Guest<AngleSlotRecord> self;
  u32 buffer;
  u32 axis;
  u32 slot;
  u32 handle;

  f64 Y(u32 k) const { return g.Load<f32>(buffer + kPointBytes * k + 4); }
  // Clones a template, turns it about the axis and places it at a node's point. When the clone
  // call gives 0 nothing else happens.
  void Spawn(u32 template_id, u32 node) const {
    const AngleSlotRecord r = g[self];
    const u32 manager = r.level_objects();
    const u32 l = g.Call(sym::game::LevelObjectCloneById, manager, template_id);
    if (l == 0) return;
    // The slot's angle less a fixed turn: 100 with a turn of 90 gives 10. The float travels as its
    // bit pattern because the call takes words.
    const f32 angle = (Load(g, r.angles()[slot]) - Load(g, g[kAngleSlotSpawnTurn])).Single();
    g.Call(sym::game::LevelObjectFloatUpdate, manager, l, axis, std::bit_cast<u32>(angle));
    g.Call(sym::game::LevelObjectSetTransform, manager, l, buffer + kPointBytes * node);
    g.Call(sym::game::SimBodyClearThunk, l);
    g.Call(sym::game::SimBodyClearIfRunningThunk, l, 0u);
  }
  // The level height's band about the point: above height - v and below height + u.
  bool InLevelBand(u32 k) const {
    // Both comparisons are strict: with a height of -8 and a lower margin of 0.25, a point at
    // -8.25 is outside.
    const Real height = Load(g, g[self].level_height());
    return (height + Load(g, g[kPatchFactorThree])).value() > Y(k) &&
           (height - Load(g, g[kPatchWeight5])).value() < Y(k);
  }
  void WithHandlesB() const {
    const AngleSlotRecord r = g[self];
    // Node 11 decides, but the object appears at node 10. The mode word is compared whole, so
    // activity in another channel prevents the match.
    if (Modes(g, self, handle) == kModeOne && InLevelBand(11)) Spawn(r.template_ids()[0], 10);
    if (Modes(g, self, handle) == kModeFour && Y(18) < f64{g.Load<f32>(kPatchWeight9)}) {
      // Slot 1 arms the latch when node 18 is above the high threshold and spends it here when the
      // node is below the low one, so the component gets its value once per swing, while the spawn
      // repeats on every call that finds the node low.
      if (slot == 1 && g[kAngleSlotChainLatch] != 0) {
        g.Call(sym::game::SetMember3, self.address + AngleSlotRecord::kComponent, kLatchValue);
        g[kAngleSlotChainLatch] = 0;
      }
      Spawn(r.template_ids()[2], 19);
    }
    if (slot == 1 && Modes(g, self, r.handles_b()[1]) == kModeFour && Y(18) > f64{g[kGroupSpot]}) {
      g[kAngleSlotChainLatch] = 1;
    }
  }
  void WithHandlesA() const {
    const AngleSlotRecord r = g[self];
    if (Modes(g, self, handle) == kModeOne && InLevelBand(15)) Spawn(r.template_ids()[0], 14);
    // The draw stands behind the mode 4 test, so other modes do not advance the random sequence.
    // It comes before the height check, so mode 4 draws even when the height then refuses. A draw
    // of 10 fires (10 mod 9 is 1), 11 does not.
    const bool fires =
        (Modes(g, self, handle) == kModeFour && g.Call(sym::game::Random) % 9 == 1) ||
        Modes(g, self, handle) == kModeOne || Modes(g, self, handle) == kModeSixteen;
    if (fires && Y(19) < f64{g[kFinaleTargetLowering]} && Y(19) > f64{g[kPatchWeight4]}) {
      Spawn(r.template_ids()[2], 19);
    }
  }
};

// Corner j of the actor's box widened by h in x and z and v in y: the maximum corner's
// component where bit (axis) of j is set, else the minimum's.
void WidenedCorners(Env& g, u32 corners) {
  const ActorRecord a = g[CurrentActor(g)];
  const Real h = Load(g, g[kGridPitchMargin]);
  const Real v = Load(g, g[kPatchWeight5]);
  // The box holds its maximum corner first, then its minimum. Corner 5 is binary 101: maximum x,
  // minimum y, maximum z.
  for (u32 j = 0; j < 8; ++j) {
    for (u32 axis = 0; axis < 3; ++axis) {
      const Real widen = axis == 1 ? v : h;
      const Real value = (j >> axis & 1) != 0 ? Load(g, a.box()[axis]) + widen
                                              : Load(g, a.box()[3 + axis]) - widen;
      g.Store<f32>(corners + kPointBytes * j + 4 * axis, value.Single());
    }
  }
}

}  // namespace

u32 AngleSlotRecordChainHitTest(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  // Either condition alone selects the second handle table, for the effects as well as the contact
  // test.
  const bool use_b =
      r.phase_code() == static_cast<s32>(kPhaseHandlesB) || r.state() == kStateHandlesB;
  GuestFrame locals(g, self.address, kBufferBytes + 12 * kPointBytes);
  const u32 buffer = locals.Local(4 + kBufferBytes, kBufferBytes);
  const u32 corners = locals.Local(4 + kBufferBytes + 8 * kPointBytes, 8 * kPointBytes);
  const u32 axis = locals.Local(4 + kBufferBytes + 9 * kPointBytes, kPointBytes);
  const u32 d = locals.Local(4 + kBufferBytes + 10 * kPointBytes, kPointBytes);
  const u32 hit = locals.Local(4 + kBufferBytes + 11 * kPointBytes, 4);
  g.Store<f32>(axis, 0.0f);
  g.Store<f32>(axis + 4, 1.0f);
  g.Store<f32>(axis + 8, 0.0f);
  for (u32 i = 1; i < r.count(); ++i) {
    const u32 h = use_b ? r.handles_b()[i] : r.handles_a()[i];
    const Chain chain = ChainOf(g, self, h);
    if (!chain.present) continue;
    for (u32 k = 0; k < chain.nodes; ++k) {
      for (u32 c = 0; c < 3; ++c) {
        g.Store<u32>(buffer + kPointBytes * k + 4 * c,
                     g.Load<u32>(chain.matrices + kMatrixBytes * k + kNodeTranslation + 4 * c));
      }
    }
    // Transforms the points in place. The effects and the segment test below both rely on this
    // having run.
    g.Call(sym::game::Vec3TransformPoints, buffer, buffer, chain.nodes, chain.placement);
    // Effects precede the contact test, so the slot that ends the loop has still spawned its own,
    // while later slots spawn nothing in this call.
    const Effects effects{g, self, buffer, axis, i, h};
    if (use_b) {
      effects.WithHandlesB();
    } else {
      effects.WithHandlesA();
    }
    WidenedCorners(g, corners);
    // Written as k + 1 < nodes because nodes - 1 would wrap for an empty chain. One node gives no
    // segment; 64 give 63.
    for (u32 k = 0; k + 1 < chain.nodes; ++k) {
      const u32 point = buffer + kPointBytes * k;
      const Vec3Value a = LoadVec3(g, Guest<Vec3>{point});
      const Vec3Value b = LoadVec3(g, Guest<Vec3>{point + kPointBytes});
      // The test takes a start point and a difference, not an end point: (1, 2, 3) to (4, 0, 3.5)
      // passes (3, -2, 0.5).
      StoreVec3(g, Guest<Vec3>{d}, {b.x - a.x, b.y - a.y, b.z - a.z});
      for (const auto& t : kBoxTriangles) {
        if (g.Call(sym::game::SegmentTriangleTest, point, d, corners + kPointBytes * t[0],
                   corners + kPointBytes * t[1], corners + kPointBytes * t[2], hit) != 0) {
          return i;
        }
      }
    }
  }
  return 0;
}

// Records the flag for the slot whether or not its node exists. A zero flag also clears the node's
// motion word; a nonzero one leaves that word alone and may push the actor back.
void AngleSlotRecordSetChainHit(Env& g, Guest<AngleSlotRecord> self, u32 flag, u32 slot) {
  const AngleSlotRecord r = g[self];
  const u32 node = FindNode(g, self, r.slot_ids()[slot]);
  r.hits()[slot] = flag;
  if (flag == 0) {
    if (node != 0) g[Guest<ChildListNode>{node}].motion_flag() = 0;
    return;
  }
  const ActorRecord a = g[CurrentActor(g)];
  const s32 action = a.index();
  // Action 21, applied below, lies inside the refused range 19 to 32, so an actor whose index is
  // 21 is not pushed again.
  if (g[CurrentShell(g)].mode() == kNoWalkState || (action >= 19 && action <= 32)) return;
  for (u32 k = 0; k < 3; ++k) {
    a.position_b()[k] = f32{a.position()[k]};
    a.position_a()[k] = f32{a.position()[k]};
  }
  g.Call(sym::game::MatrixMarkChanged, a.matrix_b().Address());
  g.Call(sym::game::MatrixMarkChanged, a.matrix_a().Address());
  g.Call(sym::game::ApplyObjectAction, CurrentActor(g).address, kPushedAction);
  // Clears bit 2 and sets bit 0, leaving the other flags: 4 becomes 1.
  a.flags() = (a.flags() & ~4u) | 1u;
}

u32 HandleGetAnimationModes(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  // A handle without an object gives 0, which matches none of the modes the effects look for.
  return object == 0 ? 0 : ObjectGetAnimationModes(g, Guest<Object>{object});
}

u32 ObjectGetAnimationModes(Env& g, Guest<Object> self) {
  const Object o = g[self];
  // Two bits per channel, unmasked, so each value must stay within 0 to 3. Channels 1, 2 and 3
  // give 1 + 8 + 48 = 57.
  return o.slot_modes()[0] | o.slot_modes()[1] << 2 | o.slot_modes()[2] << 4;
}

void AngleSlotRecordDrawDebugChains(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  constexpr u32 kVertices = kVertexBytes * kMaxNodes;
  constexpr u32 kIndices = 2 * kMaxNodes;
  GuestFrame locals(g, self.address, kVertices + kIndices);
  const u32 vertices = locals.Local(4 + kVertices, kVertices);
  const u32 indices = locals.Local(4 + kVertices + kIndices, kIndices);
  for (u32 i = 1; i < r.count(); ++i) {
    const Chain chain = ChainOf(g, self, r.handles_a()[i]);
    // Empty chains must be skipped here, since the draw below passes nodes - 1, which would wrap.
    if (!chain.present || chain.nodes == 0) continue;
    for (u32 l = 0; l < kMaxNodes; ++l) {
      g.Store<u16>(indices + 2 * l, static_cast<u16>(l));
      g.Store<u32>(vertices + kVertexBytes * l + kVertexColour, kWhite);
    }
    for (u32 k = 0; k < chain.nodes; ++k) {
      for (u32 c = 0; c < 3; ++c) {
        g.Store<u32>(vertices + kVertexBytes * k + 4 * c,
                     g.Load<u32>(chain.matrices + kMatrixBytes * k + kNodeTranslation + 4 * c));
      }
    }
    // The vertices hold untransformed translations; the placement matrix goes along with them
    // instead. The render state is changed only if this succeeds, and is afterwards set to 1
    // rather than to a saved value.
    if (g.Call(sym::game::Immediate3DTransform, vertices, chain.nodes, chain.placement, 10u) != 0) {
      g.Call(sym::game::EngineSetRenderState, kRenderStateLines, 0u);
      g.Call(sym::game::Immediate3DDrawIndexed, 2u, indices, chain.nodes - 1);
      g.Call(sym::game::Immediate3DEnd);
      g.Call(sym::game::EngineSetRenderState, kRenderStateLines, 1u);
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordChainHitTest),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordSetChainHit),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetAnimationModes),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetAnimationModes),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordDrawDebugChains),
};

}  // namespace
}  // namespace qv::game
