/*
 * Turns a child id and node index into a world position, and uses that to relate the player,
 * points and objects to the level record's slots. Lookups run from the current world's child list
 * to the child's model and on to the node, whose point goes through the child's matrix. A lookup
 * that fails on the way returns early with the caller's output unwritten. The slot routines choose
 * their ids by the record's current mode, so the same slot answers with different children and
 * objects from phase to phase.
 */
#include "game/levels/stage_actor_nodes.h"

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "runtime/cpu.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr u32 kNodeModel = 1;
constexpr s32 kAlternativeMode = 2;
// A group in a slot's table is one count word followed by four node words.
constexpr u32 kGroupWords = 5;
constexpr u32 kBurstCue = 0x200002C;
constexpr u32 kSoundValue = 50;
constexpr u32 kPointLocal = 4 + Vec3::kSize;

u32 FindChild(Env& g, u32 id) {
  return g.Call(sym::game::ChildListFindById,
                g[CurrentWorldRoot(g)].child_list_owner().Get().address, id);
}

// The world position of node n of the child's model, written to out; false, out untouched,
// where the model is missing or has no node n.
bool NodePosition(Env& g, u32 child, u32 n, u32 out) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const u32 model = c.motion();
  if (model == 0) return false;
  const ChildMotion m = g[Guest<ChildMotion>{model}];
  // The index is unsigned, so a negative node converted by a caller, such as 0xFFFFFFFF, fails
  // here too.
  if (n >= m.count()) return false;
  // data() holds the address of a word that in turn holds the first node's address, hence the
  // extra load before indexing.
  const ChildKey node = g[Guest<ChildKey>{g.Load<u32>(m.data()) + ChildKey::kSize * n}];
  g.Call(sym::game::Vec3TransformPoints, out, node.point(), 1u, c.matrix());
  return true;
}

// The slot's word of the actor's phase in its three-word group.
u32 PhaseWord(const Env& g, Guest<LevelRecord> self, u32 s, u32 group) {
  const LevelRecord r = g[self];
  // The mode picks the word, so it must lie in 0 to 2.
  return g.Load<u32>(g[r.lane(s)].by_mode(group, r.mode()));
}

u32 Remainder(Env& g, u32 dividend, u32 divisor) {
  // The dividend is widened without sign, so a draw of 0x80000000 over 3 leaves 2. The divisor
  // must not be 0, which the caller tests first.
  return cpu::Divide<u32>(g.ctx, g.mem, u64{dividend}, divisor,
                          sym::game::StageActorPickSlotNode.address)
      .remainder;
}

}  // namespace

u32 StageActorFindSlotFor(Env& g, Guest<LevelRecord> self, u32 point, u32 out_id, u32 out_word) {
  for (u32 s = 0; s < LevelRecord::kLanes; ++s) {
    const u32 id = PhaseWord(g, self, s, LaneEntry::kNode);
    // The test is handed out_word as its own output, so a miss may change it; when no slot
    // matches, it keeps what the last test wrote.
    if (g.Call(sym::game::FindPointRecordNear, self.address, id, point, out_word) == 0) continue;
    g.Store<u32>(out_id, id);
    g.Store<u32>(out_word, 0);
    return 1;
  }
  return 0;
}

u32 StageActorPlayerSlotPoint(Env& g, Guest<LevelRecord> self, u32 /*ignored*/, u32 out) {
  GuestFrame frame(g, self.address, Vec3::kSize);
  // The position goes to a local first, so out stays untouched when the player has a node but
  // stands on no slot's child.
  const u32 local = frame.Local(kPointLocal, Vec3::kSize);
  if (GetPlayerNodePosition(g, self, local) == 0) return 0;
  const u32 location = g[CurrentActor(g)].id();
  for (u32 s = 0; s < LevelRecord::kLanes; ++s) {
    if (PhaseWord(g, self, s, LaneEntry::kNode) != location) continue;
    GuestMemcpy(g, out, local, Vec3::kSize);
    return 1;
  }
  return 0;
}

u32 GetPlayerNodePosition(Env& g, Guest<LevelRecord> /*self*/, u32 out) {
  const ActorRecord p = g[CurrentActor(g)];
  const bool alternative = p.index() == kAlternativeMode;
  const u32 child = FindChild(g, alternative ? u32{p.previous_id()} : u32{p.id()});
  if (child == 0) return 0;
  const u32 model = g[Guest<ChildListNode>{child}].motion();
  if (model == 0) return 0;
  const ChildMotion m = g[Guest<ChildMotion>{model}];
  // In mode 2 the model is the previous child's, yet spot() is still held to its count, and
  // NodePosition then tests previous_spot() as well. With a count of 3, spot 3 gives 0 even where
  // previous_spot is 0.
  if (m.type() != kNodeModel || u32{p.spot()} >= m.count()) return 0;
  return NodePosition(g, child, alternative ? u32{p.previous_spot()} : u32{p.spot()}, out) ? 1 : 0;
}

// Models of any type serve here, unlike for the player's node.
void GetObjectNodePosition(Env& g, Guest<LevelRecord> /*self*/, u32 id, u32 node, u32 out) {
  const u32 child = FindChild(g, id);
  if (child != 0) NodePosition(g, child, node, out);
}

void StageActorSlotBurst(Env& g, Guest<LevelRecord> self, u32 s) {
  const LaneEntry slot = g[g[self].lane(s)];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> v{frame.Local(kPointLocal, Vec3::kSize)};
  GetObjectNodePosition(g, self, slot.ring_node(), static_cast<u32>(s32{slot.value()}), v.address);
  // The raise is applied once to the local, so both objects and the sound share the same lifted
  // point.
  g[v].y() = (Load(g, g[v].y()) + Load(g, g[kPatchWeight5])).Single();
  const u32 first = PhaseWord(g, self, s, LaneEntry::kTarget);
  g.Call(sym::game::LevelSetHandlePosition, self.address, first, v.address);
  g.Call(sym::game::LevelSetHandlePosition, self.address,
         PhaseWord(g, self, s, LaneEntry::kCompanion), v.address);
  // This follows the placing of the first object, whose handle is the source here.
  g.Call(sym::game::LevelCopyHandleMatrixToChild, self.address,
         PhaseWord(g, self, s, LaneEntry::kNode), first);
  g.Call(sym::game::PostSoundPosition, kBurstCue, v.address, kSoundValue);
}

void StageActorPickSlotNode(Env& g, Guest<LevelRecord> self, u32 s) {
  const LaneEntry slot = g[g[self].lane(s)];
  const u32 r1 = g.Call(sym::game::Random);
  const u32 groups = static_cast<u32>(s32{slot.groups()});
  if (groups == 0) return;
  // A word offset, not a byte offset: draw 5 over 3 groups picks group 2, so k is 10.
  const u32 k = Remainder(g, r1, groups) * kGroupWords;
  const u32 r2 = g.Call(sym::game::Random);
  const u32 table = slot.ring_groups();
  // The count comes from the slot's own group(), while the nodes come from the group just drawn.
  // With counts 1, 4, 2, group() 1 and draws 3 and 7, k is 0 and the index 7 % 4 = 3, so word 4 of
  // the table is taken.
  const u32 count = g.Load<u32>(table + 4 * kGroupWords * static_cast<u32>(s32{slot.group()}));
  if (count == 0) return;
  slot.value() = g.Load<s32>(table + 4 * (k + Remainder(g, r2, count) + 1));
}

void StageActorMoveObject(Env& g, Guest<LevelRecord> self, u32 handle, u32 delta) {
  const u32 table = g[self].object_table();
  const u32 m = g.Call(sym::game::HandleGetMatrix, table, handle);
  if (m == 0) return;
  const auto position = g[Guest<Matrix>{m}].position();
  const Vec3Value d = LoadVec3(g, Guest<Vec3>{delta});
  position[0] = (Load(g, position[0]) + d.x).Single();
  position[1] = (Load(g, position[1]) + d.y).Single();
  position[2] = (Load(g, position[2]) + d.z).Single();
  // The matrix is edited in place, then marked, and handed back to the table last.
  g.Call(sym::game::MatrixMarkChanged, m);
  g.Call(sym::game::HandleSetMatrix, table, handle, m);
}

namespace {

// Binds the routines to their symbols' addresses, with the level record as the thiscall object.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageActorFindSlotFor),
    QV_SYMBOL_ROW(Thiscall, game::StageActorPlayerSlotPoint),
    QV_SYMBOL_ROW(Thiscall, game::GetPlayerNodePosition),
    QV_SYMBOL_ROW(Thiscall, game::GetObjectNodePosition),
    QV_SYMBOL_ROW(Thiscall, game::StageActorSlotBurst),
    QV_SYMBOL_ROW(Thiscall, game::StageActorPickSlotNode),
    QV_SYMBOL_ROW(Thiscall, game::StageActorMoveObject),
};

}  // namespace
}  // namespace qv::game
