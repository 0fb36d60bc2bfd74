/*
 * Answers messages of kinds 0 to 9 through a byte index and a jump table, and ignores higher
 * kinds. The cases that move an object share one path: Child finds its record by id, MatrixOf gets
 * the matrix for its handle, SetPosition changes the position and Commit hands the matrix back.
 * The scene root is read again for each lookup rather than kept.
 */
#include "game/bodies/attached_objects.h"

#include <array>
#include <bit>

#include "engine/symbols.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"

namespace qv::game {
namespace {

using Method1 = GuestFn<u32(u32, u32), Convention::kThiscall>;
using Method2 = GuestFn<u32(u32, u32, u32), Convention::kThiscall>;
constexpr Method1 kChildListFindById{SymbolAddress("game::ChildListFindById")};
constexpr Method1 kHandleGetMatrix{SymbolAddress("game::HandleGetMatrix")};
constexpr Method2 kHandleSetMatrix{SymbolAddress("game::HandleSetMatrix")};
constexpr Method1 kHandleGetPosition{SymbolAddress("game::HandleGetPosition")};
constexpr Method1 kHandleGetModel{SymbolAddress("game::HandleGetModel")};
constexpr Method2 kModelTreeForAllParts{SymbolAddress("game::ModelTreeForAllParts")};
constexpr GuestFn<void(u32, u32, u32, u32, u32), Convention::kThiscall> kOwnerBaseMessage{
    SymbolAddress("game::QueueItemAction")};
constexpr GuestFn<void(u32, u32), Convention::kThiscall> kOwnerRemoveRecord{
    SymbolAddress("game::RemoveQueuedAction")};
constexpr GuestFn<u32(u32, u32)> kStopSoundHandle{SymbolAddress("game::StopSoundHandle")};
constexpr GuestFn<u32(u32)> kMatrixMarkChanged{SymbolAddress("game::MatrixMarkChanged")};

// Listed in the order of the switch's cases. The fifth address has no case of its own and falls to
// the default, which does nothing.
constexpr std::array<u32, 5> kActionCases = {0x531FC, 0x53217, 0x5331A, 0x533BF, 0x534B7};
constexpr u32 kLastKind = 9;
constexpr u32 kPlacedObject = 7;
constexpr u32 kPositionRow = 48;

u32 Root(const Env& g) {
  return g.Load<u32>(kScenePointer);
}
u32 ObjectTable(const Env& g) {
  return g.Load<u32>(Root(g) + 12);
}
AttachedChild Child(Env& g, u32 id) {
  return g[Guest<AttachedChild>{g.Call(kChildListFindById, g.Load<u32>(Root(g) + 16), id)}];
}
u32 MatrixOf(Env& g, const AttachedChild& c) {
  return g.Call(kHandleGetMatrix, ObjectTable(g), u32{c.handle()});
}
// Takes raw words, so stored positions are copied bit for bit and computed floats are cast by the
// caller. The row's fourth word stays as it was.
void SetPosition(Env& g, u32 m, u32 x, u32 y, u32 z) {
  g.Store<u32>(m + kPositionRow, x);
  g.Store<u32>(m + kPositionRow + 4, y);
  g.Store<u32>(m + kPositionRow + 8, z);
}
// Marks the matrix before setting it on the handle. Every position change here ends with this
// call.
void Commit(Env& g, const AttachedChild& c, u32 m) {
  g.Call(kMatrixMarkChanged, m);
  g.Call(kHandleSetMatrix, ObjectTable(g), u32{c.handle()}, m);
}

// Every placed-object record of the id goes back to its stored position, loses its sound
// and leaves the list.
void ReleasePlaced(Env& g, u32 self, u32 id) {
  for (u32 at = g[Guest<AttachedOwner>{self}].first(); at != 0;) {
    const AttachedRecord r = g[Guest<AttachedRecord>{at}];
    // Read before the body, because the record may be removed from the list there and its link
    // could no longer be relied on.
    const u32 next = r.next();
    const AttachedObjectData object = g[Guest<AttachedObjectData>{r.object()}];
    // The walk goes on after a match, so several records with the same id are all released.
    if (r.kind() == kPlacedObject && object.id() == id) {
      const AttachedChild c = Child(g, id);
      const u32 m = MatrixOf(g, c);
      SetPosition(g, m, object.position()[0], object.position()[1], object.position()[2]);
      Commit(g, c, m);
      const u32 sound = c.Address() + AttachedChild::kSound;
      // The call gets the address of the child's sound word, and its result replaces that word, so
      // the slot does not keep the old handle.
      g.Store<u32>(sound, g.Call(kStopSoundHandle, sound, u32{0}));
      g.Call(kOwnerRemoveRecord, self, at);
    }
    at = next;
  }
}

}  // namespace

void AttachedObjectsMessage(Env& g, u32 self, Guest<AttachedMessage> message, u32 second,
                            u32 third) {
  const AttachedMessage msg = g[message];
  const u32 kind = msg.kind();
  // Has to precede the table load: kind 10 would index past the last kind the byte map is used
  // for.
  if (kind > kLastKind) return;
  const u32 index = g.Load<u8>(kAttachedActionIndex + kind);
  const AttachedMessageData data = g[Guest<AttachedMessageData>{msg.data()}];
  switch (JumpTableCase(g, kAttachedActionTable, index, kActionCases)) {
    case 0:
      g.Call(kOwnerBaseMessage, self, message.address, second, third, u32{1});
      break;
    case 1:
      ReleasePlaced(g, self, data.id());
      break;
    case 2: {
      const AttachedChild c = Child(g, data.id());
      const u32 m = MatrixOf(g, c);
      // The lift is taken off the message's height and the result is rounded to single once. With
      // a lift of 2, a y of 10 is placed at 8.
      const f32 y = (Load(g, data.y()) - Load(g, g[kAttachedLift])).Single();
      SetPosition(g, m, std::bit_cast<u32>(f32{data.x()}), std::bit_cast<u32>(y),
                  std::bit_cast<u32>(f32{data.z()}));
      Commit(g, c, m);
      break;
    }
    case 3: {
      const AttachedChild c = Child(g, data.id());
      const u32 m = MatrixOf(g, c);
      const u32 p = g.Call(kHandleGetPosition, ObjectTable(g), u32{c.handle()});
      // Raises the object from where it now stands; the message's coordinates play no part. All
      // three words are read before SetPosition writes, so the result holds even if `p` points
      // into `m`.
      const f32 y = (Load(g, g[kAttachedRaise]) + Load(g, g.Load<f32>(p + 4))).Single();
      SetPosition(g, m, g.Load<u32>(p), std::bit_cast<u32>(y), g.Load<u32>(p + 8));
      Commit(g, c, m);
      // Copied after Commit, so the child's own matrix has the new position and anything the
      // marking changed.
      GuestMemcpy(g, c.Address() + AttachedChild::kMatrix, m, 64);
      // This is the word at offset 8 of the message data, which case 2 reads as the float y. The
      // message kind decides which reading is right.
      c.value() = u32{data.value()};
      const u32 model = g.Call(kHandleGetModel, ObjectTable(g), u32{c.handle()});
      g.Call(kModelTreeForAllParts, g.Load<u32>(Root(g) + 40), model, u32{data.value()});
      break;
    }
    default:
      break;
  }
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AttachedObjectsMessage),
};

}  // namespace qv::game
