/*
 * Keeps the level's lights as a doubly linked list of nodes in guest memory, where a node pairs an
 * id with a pointer to a game light record. Creation and cloning go through LightListNewNode,
 * which allocates both records and links them, and then GameLightCreate fills the light; a failure
 * there takes the node out again. The operations by id find the node with LightListFind and hand
 * its light to the GameLight functions. The stored count is kept apart from the links: creating
 * and removing by id adjust it, removing a bare node does not, and LightListWrite sizes its chunk
 * from it. LightListInit must run before the list is used, and LightListClear before it is
 * deleted, since deletion frees no nodes.
 */
#include "game/camera/light_list.h"

#include <array>

#include "engine/worlds/memory_functions.h"
#include "game/camera/game_lights.h"
#include "game/camera/stream_calls.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Passed as the kind by LightListRead, where the description carries the real kind.
constexpr u32 kAnyKind = 5;
constexpr u32 kDirectional = 1;
// The level that gets only the first two entries of kDefaultLights.
constexpr u32 kTwoLightLevel = 32;
// In these two levels LightListRead also makes lights from the chunk's directional records;
// elsewhere it reads the records and drops them.
constexpr u32 kChunkLightLevelA = 11;
constexpr u32 kChunkLightLevelB = 25;
// The chunk's lights of those levels are numbered from here, onto the last default ids.
constexpr u32 kChunkLightIdBase = 0x2FFFFFF;

// The description fields that differ between the default lights. LightListRead zeroes the rest,
// such as tag, state and position.
struct DefaultLight {
  u32 kind;
  std::array<f32, 4> colour;
  std::array<f32, 3> rotation;
};
// The index decides the id, entry i becoming kFirstLightId + i, so reordering the entries
// renumbers the default lights.
constexpr std::array<DefaultLight, 3> kDefaultLights = {{
    {0, {0.5f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f}},
    {kDirectional, {1.0f, 1.0f, 1.0f, 1.0f}, {60.0f, -60.0f, 90.0f}},
    {kDirectional, {0.8f, 0.8f, 0.8f, 1.0f}, {120.0f, 30.0f, 90.0f}},
}};

// Gives a view onto the guest record, so assigning through it changes the node itself.
LightNode Node(Env& g, u32 node) {
  return g[Guest<LightNode>{node}];
}

u32 KindOf(Env& g, const LightNode& n) {
  return g[Guest<GameLight>{n.light()}].kind();
}

// Closes the gap around a node at the front, middle or end, or empties the list when it was the
// only one. The node's own words, the count and the memory stay as they are, so callers can still
// read the node's light afterwards.
void Unlink(Env& g, Guest<LightList> self, u32 node) {
  const LightNode n = Node(g, node);
  const u32 next = n.next();
  const u32 previous = n.previous();
  if (next == 0) {
    if (previous != 0) {
      Node(g, previous).next() = 0;
    } else {
      g[self].first() = 0;
    }
  } else if (previous != 0) {
    Node(g, previous).next() = next;
    Node(g, next).previous() = previous;
  } else {
    g[self].first() = next;
    Node(g, next).previous() = 0;
  }
}

// A node whose light could not be made leaves the list with its record.
u32 DropFailedNode(Env& g, Guest<LightList> self, u32 node) {
  // Unlinking reads the node's neighbours, so it comes before the frees. The count needs no
  // change, because the callers raise it only after a light was made.
  Unlink(g, self, node);
  const MemoryFunctions memory = EngineMemory(g);
  // The light goes first, since its address is held in the node.
  g.Call(memory.free(), u32{Node(g, node).light()});
  g.Call(memory.free(), node);
  return kNoLight;
}

// The description of a node's light as the chunk and a clone take it.
void Describe(Env& g, u32 desc, const LightNode& n) {
  // The id is left out: LightListWrite stores it itself, and a clone keeps the one its new node
  // was given.
  const LightDesc d = g[Guest<LightDesc>{desc}];
  d.tag() = u32{n.tag()};
  GuestMemcpy(g, desc + kLightDescSettingsOffset, n.light() + kGameLightSettingsOffset,
              kGameLightSettingsBytes);
}

void StoreFloats(Env& g, u32 at, const f32* values, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Store<f32>(at + 4 * i, values[i]);
}

}  // namespace

// Only restores the vtable word; nodes and lights are left allocated, so the list has to be
// cleared beforehand.
u32 LightListDestroy(Env& g, Guest<LightList> self) {
  g[self].vtable() = kLightListVtable.address;
  return self.address;
}

// The address is returned even when bit 0 had the record freed, and must then not be used as a
// list.
u32 LightListDelete(Env& g, Guest<LightList> self, u32 flags) {
  LightListDestroy(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 LightListDeleteCopy(Env& g, Guest<LightList> self, u32 flags) {
  return LightListDelete(g, self, flags);
}

// Reads nothing from self, so it answers 1 for a null list too.
u32 ReturnTrueMethodA(Guest<LightList>) {
  return 1;
}

// Overwrites the head without freeing nodes, so it belongs on a fresh or cleared list. The vtable
// word is not set here.
u32 LightListInit(Env& g, Guest<LightList> self) {
  const LightList l = g[self];
  l.first() = 0;
  l.count() = 0;
  l.ready() = 1;
  return ReturnTrueMethodA(self);
}

// When two nodes share an id, which LightListRead can produce, the one nearer the front is
// returned.
u32 LightListFind(Env& g, Guest<LightList> self, u32 id) {
  for (u32 node = g[self].first(); node != 0;) {
    const LightNode n = Node(g, node);
    if (n.id() == id) return node;
    node = n.next();
    // Tests the next node's light before its id is compared, so a lightless node hides itself and
    // everything behind it.
    if (node == 0 || Node(g, node).light() == 0) return 0;
  }
  return 0;
}

u32 LightListFirst(Env& g, Guest<LightList> self) {
  return g[self].first();
}

// The light record comes back unfilled, and the count is unchanged; the caller makes the light and
// then counts it.
u32 LightListNewNode(Env& g, Guest<LightList> self) {
  const MemoryFunctions memory = EngineMemory(g);
  const u32 node = g.Call(memory.allocate(), u32{LightNode::kSize});
  if (node == 0) return 0;
  const u32 light = g.Call(memory.allocate(), u32{GameLight::kSize});
  if (light == 0) {
    // The node is not linked yet, so freeing it is all the undoing needed.
    g.Call(memory.free(), node);
    return 0;
  }
  const LightNode n = Node(g, node);
  n.tag() = 0;
  n.unused() = 0;
  n.light() = light;
  const u32 first = g[self].first();
  if (first == 0) {
    LightListLink(g, self, 0, node, 0);
    n.id() = kFirstLightId;
    return node;
  }
  // With the base id not at the front, it is taken as free: a list that starts at 0x3000100 gets
  // the new node before it as 0x3000000.
  if (Node(g, first).id() != kFirstLightId) {
    LightListLink(g, self, 0, node, first);
    n.id() = kFirstLightId;
    return node;
  }
  u32 previous = first;
  for (u32 t = Node(g, first).next(); t != 0; t = Node(g, t).next()) {
    const u32 previous_id = Node(g, previous).id();
    // A gap is a step of more than one: for ids ending in 0, 1, 3 the difference at 3 is 2, so the
    // node goes before it as 2. The signed comparison keeps an equal or smaller id after its
    // predecessor from counting as a gap.
    if (static_cast<s32>(Node(g, t).id() - previous_id) > 1) {
      LightListLink(g, self, Node(g, t).previous(), node, t);
      n.id() = previous_id + 1;
      return node;
    }
    previous = t;
  }
  // Without a gap the node goes last, numbered one above the former last node.
  LightListLink(g, self, previous, node, 0);
  n.id() = Node(g, previous).id() + 1;
  return node;
}

// Zero for previous makes the node the head, zero for next makes it the tail. The two neighbours
// must be adjacent, as nothing here checks it, and the id is left to the caller.
void LightListLink(Env& g, Guest<LightList> self, u32 previous, u32 node, u32 next) {
  const LightNode n = Node(g, node);
  n.next() = next;
  n.previous() = previous;
  if (previous != 0) {
    Node(g, previous).next() = node;
  } else {
    g[self].first() = node;
  }
  if (next != 0) Node(g, next).previous() = node;
}

u32 LightListRemoveNode(Env& g, Guest<LightList> self, u32 node) {
  // The light is destroyed first because that can be refused; the node then stays linked and
  // usable.
  if (GameLightDestroy(g, Node(g, node).light()) == 0) return 0;
  Unlink(g, self, node);
  g.Call(EngineMemory(g).free(), node);
  return 1;
}

u32 LightListRemoveAll(Env& g, Guest<LightList> self) {
  const LightList l = g[self];
  // Each removal moves the head on to the next node, so the loop ends when the head is 0.
  for (u32 node = l.first(); l.first() != 0;) {
    // Read before the removal, which frees the node.
    const u32 next = Node(g, node).next();
    if (LightListRemoveNode(g, self, node) == 0) return 0;
    node = next;
  }
  // Reached only when every node went. If the second of three lights refuses, two nodes remain and
  // the count still says 3.
  l.count() = 0;
  return 1;
}

u32 LightListClear(Env& g, Guest<LightList> self) {
  return LightListRemoveAll(g, self);
}

// A description's id replaces the one from LightListNewNode, while desc 0 keeps the smallest free
// id.
u32 LightListCreate(Env& g, Guest<LightList> self, u32 kind, u32 desc) {
  const u32 node = LightListNewNode(g, self);
  if (node == 0) return kNoLight;
  const LightNode n = Node(g, node);
  // The node is not moved to match and duplicates are not looked for, so the list can be out of id
  // order or hold an id twice.
  if (desc != 0) n.id() = u32{g[Guest<LightDesc>{desc}].id()};
  if (GameLightCreate(g, kind, CurrentEngineWorldUnchecked(g).address, desc, node) == 0) {
    return DropFailedNode(g, self, node);
  }
  g[self].count() += 1;
  return n.id();
}

// Makes the copy from a description of the source, under a new id of its own.
u32 LightListClone(Env& g, Guest<LightList> self, u32 id) {
  const u32 source = LightListFind(g, self, id);
  if (source == 0) return kNoLight;
  const u32 node = LightListNewNode(g, self);
  if (node == 0) return kNoLight;
  GuestFrame locals(g, self.address, LightDesc::kSize);
  const u32 desc = locals.Local(LightDesc::kSize + 4, LightDesc::kSize);
  const LightNode s = Node(g, source);
  Describe(g, desc, s);
  const GameLight light = g[Guest<GameLight>{s.light()}];
  // The clone goes by the source light's world, where LightListCreate uses the current one.
  const u32 world = g.Call(sym::game::LightGetWorld, u32{light.light()});
  if (GameLightCreate(g, light.kind(), world, desc, node) == 0) {
    return DropFailedNode(g, self, node);
  }
  g[self].count() += 1;
  return Node(g, node).id();
}

u32 LightListRemove(Env& g, Guest<LightList> self, u32 id) {
  const u32 node = LightListFind(g, self, id);
  // A refused removal leaves the count alone, in step with the node that stays.
  if (node == 0 || LightListRemoveNode(g, self, node) == 0) return 0;
  g[self].count() -= 1;
  return 1;
}

u32 LightListSetColour(Env& g, Guest<LightList> self, u32 id, u32 colour) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  // Whether the light's kind accepts the setting is left to the game light, whose answer is passed
  // on; the other setters do likewise.
  return GameLightSetColour(g, Node(g, node).light(), colour);
}

u32 LightListGetColour(Env& g, Guest<LightList> self, u32 id, u32 out) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  GameLightGetColour(g, out, Node(g, node).light());
  return 1;
}

u32 LightListSetRadius(Env& g, Guest<LightList> self, u32 id, f32 radius) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  return GameLightSetRadius(g, Node(g, node).light(), radius);
}

u32 LightListGetRadius(Env& g, Guest<LightList> self, u32 id, u32 out) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  const LightNode n = Node(g, node);
  const u32 kind = KindOf(g, n);
  // Only kinds 2 to 4 have a radius; for others out is not written.
  if (kind < 2 || kind > 4) return 0;
  g.Store<f32>(out, GameLightGetRadius(g, n.light()));
  return 1;
}

u32 LightListSetConeAngle(Env& g, Guest<LightList> self, u32 id, f32 degrees) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  return GameLightSetConeAngle(g, Node(g, node).light(), degrees);
}

u32 LightListGetConeAngle(Env& g, Guest<LightList> self, u32 id, u32 out) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  const LightNode n = Node(g, node);
  const u32 kind = KindOf(g, n);
  // The cone angle exists for kinds 3 and 4 alone.
  if (kind != 3 && kind != 4) return 0;
  g.Store<f32>(out, GameLightGetConeAngle(g, n.light()));
  return 1;
}

u32 LightListSetPosition(Env& g, Guest<LightList> self, u32 id, u32 position) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  return GameLightSetPosition(g, Node(g, node).light(), position);
}

u32 LightListGetPosition(Env& g, Guest<LightList> self, u32 id, u32 out) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  const LightNode n = Node(g, node);
  // Kinds 0 and 1 have no position to give.
  if (KindOf(g, n) < 2) return 0;
  GameLightGetPosition(g, out, n.light());
  return 1;
}

u32 LightListSetRotation(Env& g, Guest<LightList> self, u32 id, u32 angles, u32) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  // The last parameter is ignored and 0 passed instead; any non-zero answer becomes 1.
  return GameLightSetRotation(g, Node(g, node).light(), angles, 0) != 0 ? 1 : 0;
}

u32 LightListGetRotation(Env& g, Guest<LightList> self, u32 id, u32 out) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  const LightNode n = Node(g, node);
  // Clearing bit 1 turns kinds 0 and 2 into 0, so those two are refused, while 1, 3 and 4 pass: 3
  // becomes 1.
  if ((KindOf(g, n) & ~u32{2}) == 0) return 0;
  GameLightGetRotation(g, out, n.light());
  return 1;
}

u32 LightListRotate(Env& g, Guest<LightList> self, u32 id, f32 angle, u32 axis, u32 mode) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  const LightNode n = Node(g, node);
  if ((KindOf(g, n) & ~u32{2}) == 0) return 0;
  return GameLightRotate(g, n.light(), angle, axis, mode) != 0 ? 1 : 0;
}

u32 LightListGetState(Env& g, Guest<LightList> self, u32 id) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return kNoLight;
  return GameLightGetState(g, Node(g, node).light());
}

u32 LightListAddToWorld(Env& g, Guest<LightList> self, u32 id) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  // The answer is dropped, so a light already in the world still gives 1, unlike in
  // LightListAddAllToWorld.
  GameLightAddToWorld(g, Node(g, node).light(), CurrentEngineWorldUnchecked(g).address);
  return 1;
}

u32 LightListRemoveFromWorld(Env& g, Guest<LightList> self, u32 id) {
  const u32 node = LightListFind(g, self, id);
  if (node == 0) return 0;
  GameLightRemoveFromWorld(g, Node(g, node).light());
  return 1;
}

// Gives 1 for an empty list. On a refusal the lights before it stay moved, as in the next two
// functions.
u32 LightListAddAllToWorld(Env& g, Guest<LightList> self) {
  for (u32 node = g[self].first(); node != 0; node = Node(g, node).next()) {
    if (GameLightAddToWorld(g, Node(g, node).light(), CurrentEngineWorldUnchecked(g).address) == 0)
      return 0;
  }
  return 1;
}

u32 LightListRemoveAllFromWorld(Env& g, Guest<LightList> self) {
  for (u32 node = g[self].first(); node != 0; node = Node(g, node).next()) {
    if (GameLightRemoveFromWorld(g, Node(g, node).light()) == 0) return 0;
  }
  return 1;
}

u32 LightListSetAllInWorld(Env& g, Guest<LightList> self, u32 in) {
  for (u32 node = g[self].first(); node != 0;) {
    const LightNode n = Node(g, node);
    // Steps on before the light is moved, so the walk does not depend on the node afterwards.
    node = n.next();
    const u32 done = in != 0
                         ? GameLightAddToWorld(g, n.light(), CurrentEngineWorldUnchecked(g).address)
                         : GameLightRemoveFromWorld(g, n.light());
    if (done == 0) return 0;
  }
  return 1;
}

u32 LightListWrite(Env& g, Guest<LightList> self, u32 stream) {
  if (stream == 0) return 0;
  const LightList l = g[self];
  // The size comes from the count, not from the nodes, so the two must agree: three lights give 3
  // * 76 = 228 bytes.
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kLightChunk, l.count() * LightDesc::kSize,
             camera_streams::kChunkVersion, camera_streams::kChunkBuild) == 0) {
    return 0;
  }
  GuestFrame locals(g, self.address, LightDesc::kSize);
  const u32 desc = locals.Local(LightDesc::kSize + 4, LightDesc::kSize);
  for (u32 node = l.first(); node != 0; node = Node(g, node).next()) {
    const LightNode n = Node(g, node);
    g[Guest<LightDesc>{desc}].id() = u32{n.id()};
    Describe(g, desc, n);
    g.Call(sym::game::StreamWrite, stream, desc, u32{LightDesc::kSize});
  }
  return 1;
}

// Makes the defaults before looking at the stream, so a null stream or an absent chunk still
// leaves them and gives 1. Only a chunk of size 0 gives 0.
u32 LightListRead(Env& g, Guest<LightList> self, u32 stream) {
  GuestFrame locals(g, self.address, LightDesc::kSize + 4);
  const u32 desc = locals.Local(LightDesc::kSize + 4, LightDesc::kSize);
  const u32 size_word = locals.Local(LightDesc::kSize + 8, 4);
  const LightDesc d = g[Guest<LightDesc>{desc}];
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  const u32 defaults = level == kTwoLightLevel ? 2 : 3;
  for (u32 i = 0; i < defaults; ++i) {
    // The same description serves each light, so it is wiped to keep values of the one before from
    // carrying over.
    GuestMemset(g, desc, 0, LightDesc::kSize);
    d.id() = kFirstLightId + i;
    d.kind() = kDefaultLights[i].kind;
    StoreFloats(g, d.colour(), kDefaultLights[i].colour.data(), 4);
    StoreFloats(g, d.rotation().address, kDefaultLights[i].rotation.data(), 3);
    LightListCreate(g, self, kAnyKind, desc);
  }
  if (stream == 0) return 1;
  if (g.Call(sym::game::StreamFindChunk, stream, kLightChunk, size_word, u32{0}) == 0) return 1;
  u32 size = g.Load<u32>(size_word);
  if (size == 0) return 0;
  const bool keeps_directional = level == kChunkLightLevelA || level == kChunkLightLevelB;
  // Whole records only: level data whose size is no multiple of a record must not wrap the
  // count and read on past the chunk.
  for (u32 n = 0; size >= LightDesc::kSize; size -= LightDesc::kSize) {
    // A stream that ends early stops the reading, and the lights made so far stay.
    if (g.Call(sym::game::StreamRead, stream, desc, u32{LightDesc::kSize}) < LightDesc::kSize)
      return 1;
    // A record is nineteen 32-bit words, so one conversion covers it; it has to precede the look
    // at the kind.
    g.Call(sym::game::MemFromLittleEndian32, desc, u32{LightDesc::kSize});
    if (keeps_directional && d.kind() == kDirectional) {
      // With three defaults the first kept record gets 0x2FFFFFF + 3 + 0 = 0x3000002, the id the
      // third default also has, and the next 0x3000003.
      d.id() = kChunkLightIdBase + defaults + n;
      LightListCreate(g, self, kAnyKind, desc);
      // Counts kept records only, so dropped ones leave no holes in the ids.
      ++n;
    }
  }
  // Steps over the leftover bytes so the stream stands at the chunk's end: 153 bytes are two
  // records and 1 byte skipped.
  if (size != 0) g.Call(sym::game::StreamSkip, stream, size);
  return 1;
}

namespace {

// Registers the list functions under their symbols as Thiscall, self being the this pointer. The
// tests look them up by these names; the helpers in the unnamed namespace above are called
// directly and have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LightListDestroy),
    QV_SYMBOL_ROW(Thiscall, game::LightListDelete),
    QV_SYMBOL_ROW(Thiscall, game::LightListDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ReturnTrueMethodA),
    QV_SYMBOL_ROW(Thiscall, game::LightListInit),
    QV_SYMBOL_ROW(Thiscall, game::LightListFind),
    QV_SYMBOL_ROW(Thiscall, game::LightListFirst),
    QV_SYMBOL_ROW(Thiscall, game::LightListNewNode),
    QV_SYMBOL_ROW(Thiscall, game::LightListLink),
    QV_SYMBOL_ROW(Thiscall, game::LightListRemoveNode),
    QV_SYMBOL_ROW(Thiscall, game::LightListRemoveAll),
    QV_SYMBOL_ROW(Thiscall, game::LightListClear),
    QV_SYMBOL_ROW(Thiscall, game::LightListCreate),
    QV_SYMBOL_ROW(Thiscall, game::LightListClone),
    QV_SYMBOL_ROW(Thiscall, game::LightListRemove),
    QV_SYMBOL_ROW(Thiscall, game::LightListSetColour),
    QV_SYMBOL_ROW(Thiscall, game::LightListGetColour),
    QV_SYMBOL_ROW(Thiscall, game::LightListSetRadius),
    QV_SYMBOL_ROW(Thiscall, game::LightListGetRadius),
    QV_SYMBOL_ROW(Thiscall, game::LightListSetConeAngle),
    QV_SYMBOL_ROW(Thiscall, game::LightListGetConeAngle),
    QV_SYMBOL_ROW(Thiscall, game::LightListSetPosition),
    QV_SYMBOL_ROW(Thiscall, game::LightListGetPosition),
    QV_SYMBOL_ROW(Thiscall, game::LightListSetRotation),
    QV_SYMBOL_ROW(Thiscall, game::LightListGetRotation),
    QV_SYMBOL_ROW(Thiscall, game::LightListRotate),
    QV_SYMBOL_ROW(Thiscall, game::LightListGetState),
    QV_SYMBOL_ROW(Thiscall, game::LightListAddToWorld),
    QV_SYMBOL_ROW(Thiscall, game::LightListRemoveFromWorld),
    QV_SYMBOL_ROW(Thiscall, game::LightListAddAllToWorld),
    QV_SYMBOL_ROW(Thiscall, game::LightListRemoveAllFromWorld),
    QV_SYMBOL_ROW(Thiscall, game::LightListSetAllInWorld),
    QV_SYMBOL_ROW(Thiscall, game::LightListWrite),
    QV_SYMBOL_ROW(Thiscall, game::LightListRead),
};

}  // namespace
}  // namespace qv::game
