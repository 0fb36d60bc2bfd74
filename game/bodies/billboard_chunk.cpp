/*
 * Saves the billboard list to a stream and rebuilds it. One chunk holds a count and fixed-size
 * entries, and the models are written after it in list order; reading pairs models with billboards
 * by that order alone. When the level data version is below kBillboardModelVersion,
 * BillboardCreate makes the billboards and no models are read. Reading and writing share the
 * global list head, and reading also sets the id counter.
 */
#include "engine/core/chunks.h"
#include "engine/core/streams.h"
#include "game/bodies/billboard_objects.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

constexpr u32 kEntrySize = 44;
constexpr u32 kModelChunk = 16;
constexpr u32 kDeferredDrawing = 1;

// An entry's fields after its id, in file order: their offsets in the record and sizes.
struct EntryField {
  u32 offset;
  u32 size;
};
// The sizes add up to 40, which with the 4-byte id makes kEntrySize. Writer and reader both walk
// this table, so a change here alters the file format and must be matched in kEntrySize.
constexpr EntryField kEntryFields[] = {
    {Billboard::kFacingMode, 4}, {Billboard::kColour, 4},    {Billboard::kHeight, 4},
    {Billboard::kWidth, 4},      {Billboard::kPosition, 12}, {Billboard::kCarried, 12},
};

// Converts in place in 32-bit units, so `size` must be a multiple of four.
bool ReadWords(Env& g, u32 stream, u32 at, u32 size) {
  if (g.Call(sym::game::StreamRead, stream, at, size) == 0) return false;
  g.Call(sym::game::MemFromLittleEndian32, at, size);
  return true;
}

LevelObjectNode NodeAt(Env& g, u32 node) {
  return g[Guest<LevelObjectNode>{node}];
}

}  // namespace

u32 BillboardsStreamWrite(Env& g, u32 stream) {
  // Three billboards give 3 * 44 + 4 = 136 bytes. The size comes from the counter but the entries
  // from the list, so the two must agree.
  const u32 size = g.Load<u32>(kBillboardCount) * kEntrySize + 4;
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, g[kBillboardChunkType], size,
             kEngineVersion, kEngineBuild) == 0) {
    return 0;
  }
  g.Call(sym::game::StreamWrite, stream, kBillboardCount, 4u);
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    if (BillboardStreamWriteEntry(g, stream, node) == 0) return 0;
  }
  // A second pass, because the entries must lie together inside the chunk whose size is already
  // written.
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0; node = NodeAt(g, node).next()) {
    const u32 model = g[Guest<Billboard>{NodeAt(g, node).object()}].model();
    if (BillboardStreamWriteModel(g, model, stream) == 0) return 0;
  }
  return 1;
}

u32 BillboardStreamWriteEntry(Env& g, u32 stream, u32 node) {
  if (g.Call(sym::game::StreamWrite, stream, node + LevelObjectNode::kId, 4u) == 0) return 0;
  const u32 record = NodeAt(g, node).object();
  for (const EntryField& f : kEntryFields) {
    if (g.Call(sym::game::StreamWrite, stream, record + f.offset, f.size) == 0) return 0;
  }
  return 1;
}

u32 BillboardStreamWriteModel(Env& g, u32 model, u32 stream) {
  return g.Call(sym::game::ModelStreamWrite, model, stream) != 0 ? 1 : 0;
}

// Gives 0 only when the chunk is not found. An entry that fails is passed over, and the result is
// still 1.
u32 BillboardsStreamRead(Env& g, u32 stream, u32 world) {
  GuestFrame frame(g, 0, 8);
  const u32 size = frame.Local(12, 8);
  const u32 count = size + 4;
  if (g.Call(sym::game::StreamFindChunk, stream, g[kBillboardChunkType], size, 0u) == 0) return 0;
  g.Call(sym::game::StreamRead, stream, count, 4u);
  g.Call(sym::game::MemFromLittleEndian32, count, 4u);
  // A damaged count reads no further than the chunk's payload holds.
  const u32 payload = g.Load<u32>(size);
  // A payload of 136 has room for (136 - 4) / 44 = 3 entries. Below 4 the unsigned subtraction
  // would wrap to a huge number, hence the separate case.
  const u32 room = payload < 4 ? 0 : (payload - 4) / kEntrySize;
  const u32 stored = g.Load<u32>(count);
  const u32 entries = stored < room ? stored : room;
  for (u32 i = 0; i < entries; ++i) {
    // A damaged payload size can still promise millions of entries; once the stream has
    // ended, the rest fail unread rather than one by one.
    if (BillboardStreamReadEntry(g, stream, world) == 0 && StreamAtEnd(g, Guest<Stream>{stream})) {
      break;
    }
  }
  if (g.Load<s32>(kLevelDataVersionWord) < kBillboardModelVersion) return 1;
  for (u32 node = g.Load<u32>(kBillboardListHead); node != 0;) {
    // Taken first, since the node may be released before the loop moves on.
    const u32 next = NodeAt(g, node).next();
    const Billboard b = g[Guest<Billboard>{NodeAt(g, node).object()}];
    // The walk covers the whole list, not just the entries read above, so the list should be empty
    // before reading for models to meet their own billboards.
    b.model() = BillboardStreamReadModel(g, stream);
    if (b.model() == 0) {
      // A billboard is never left without a model.
      BillboardUnlinkAndRelease(g, node);
    } else {
      // In this version range the entry reader only copies the position; it is applied here, once
      // there is a model.
      BillboardSetPosition(g, node, b.Address() + Billboard::kPosition);
    }
    node = next;
  }
  return 1;
}

u32 BillboardStreamReadEntry(Env& g, u32 stream, u32 world) {
  GuestFrame frame(g, 0, 4 + Billboard::kSize);
  // The id sits just after the record because it belongs to the node, and the record is passed on
  // as a plain Billboard.
  const u32 record = frame.Local(4 + 4 + Billboard::kSize, 4 + Billboard::kSize);
  const u32 id = record + Billboard::kSize;
  if (!ReadWords(g, stream, id, 4)) return 0;
  // All fields are read before a node is made, so a short entry leaves nothing in the list.
  for (const EntryField& f : kEntryFields) {
    if (!ReadWords(g, stream, record + f.offset, f.size)) return 0;
  }
  u32 node = 0;
  if (g.Load<s32>(kLevelDataVersionWord) >= kBillboardModelVersion) {
    node = BillboardAllocNode(g);
    if (node == 0) return 0;
    // The first node becomes the head and later ones are appended, which keeps file order for the
    // model pass.
    const u32 head = g.Load<u32>(kBillboardListHead);
    if (head == 0) {
      g.Store<u32>(kBillboardListHead, node);
    } else {
      LevelObjectListAppend(g, head, node);
    }
    BillboardCopy(g, Guest<Billboard>{NodeAt(g, node).object()}, Guest<Billboard>{record});
  } else {
    node = BillboardCreate(g, world, Guest<Billboard>{record});
    if (node == 0) return 0;
    BillboardSetPosition(g, node, record + Billboard::kPosition);
  }
  const u32 stored_id = g.Load<u32>(id);
  NodeAt(g, node).id() = stored_id;
  // Replaces the counter for each entry, so the last one read decides it. With a base of 100, id
  // 107 sets it to 8.
  g.Store<u32>(kBillboardIdCounter, stored_id - g[kBillboardIdBase] + 1);
  return node;
}

// Gives 0 for a missing chunk or a failed read, on which the caller releases the billboard. Both
// callbacks run only on a model that was read.
u32 BillboardStreamReadModel(Env& g, u32 stream) {
  if (g.Call(sym::game::StreamFindChunk, stream, kModelChunk, 0u, 0u) == 0) return 0;
  const u32 model = g.Call(sym::game::ModelStreamRead, stream);
  if (model == 0) return 0;
  g.Call(sym::game::ModelPartsCallbackA, model);
  g.Call(sym::game::ModelPartsCallbackB, model, kDeferredDrawing);
  return model;
}

const dispatch::RegisterRows kBillboardChunkRows{
    QV_SYMBOL_ROW(Cdecl, game::BillboardsStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::BillboardStreamWriteEntry),
    QV_SYMBOL_ROW(Cdecl, game::BillboardStreamWriteModel),
    QV_SYMBOL_ROW(Cdecl, game::BillboardsStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::BillboardStreamReadEntry),
    QV_SYMBOL_ROW(Cdecl, game::BillboardStreamReadModel),
};

}  // namespace qv::game
