/*
 * Keeps a collision record behind one word in sector and geometry objects: a binary tree whose
 * leaves name ranges in a map of 16-bit entries. Attaching reserves that word with the engine and
 * hands over the constructor, destructor and stream functions that work on it; its offset arrives
 * as an argument, so one set serves both kinds of object. A zero word means no record, and
 * release, size and write all accept it. Size, write and read must agree on one stream layout:
 * leaf count, map count, nodes, leaves, map. Reading builds the whole record in a single block and
 * stores it in the object only after the tree has passed its checks.
 */
#include "engine/collision/collision_data.h"

#include <algorithm>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

Guest<CollisionData> RecordOf(const Env& g, u32 object, u32 offset) {
  return {g.Load<u32>(object + offset)};
}

// One 32-bit word through a stream function, from or into a word of the caller's frame.
class StreamWord {
 public:
  // The word has to lie in guest memory because the stream functions take a guest address. Each
  // user calls Release once its loop has ended, on failure as well as success.
  explicit StreamWord(Env& g) : g_(g), local_(g, 4) {}
  bool Write(GuestFn<u32(u32, u32, u32)> fn, u32 stream, u32 value) {
    g_.Store<u32>(local_.Address(), value);
    return g_.Call(fn, stream, local_.Address(), 4) != 0;
  }
  bool Read(GuestFn<u32(u32, u32, u32)> fn, u32 stream, u32& value) {
    if (g_.Call(fn, stream, local_.Address(), 4) == 0) return false;
    value = g_.Load<u32>(local_.Address());
    return true;
  }
  // Not on destruction: a guest unwind past the frame sets esp itself.
  void Release() { local_.Release(); }

 private:
  Env& g_;
  StackLocal local_;
};

// What the builder guarantees and the walks rely on: every child inside its array, node
// children later in pre-order (so no walk loops), every leaf inside the map, and no path
// of more than the walks' 32 pending entries.
bool TreeIsWalkable(const Env& g, const CollisionTree& tree, u32 map_count) {
  const u32 n = tree.leaf_count();
  for (u32 j = 0; j < n; ++j) {
    const CollisionTreeLeaf leaf = CollisionLeafAt(g, tree, j);
    // Both halves are 16-bit and widened before the sum, so 65535 + 1 gives 65536 here and cannot
    // wrap to a small value that passes.
    if (u32{leaf.first()} + u32{leaf.count()} > map_count) return false;
  }
  // A tree of one leaf has no nodes, and stopping here also keeps n - 1 from wrapping when n is 0.
  if (n < 2) return true;
  const u32 nodes = n - 1;
  std::vector<u32> depth(nodes, 0);
  // Depth counts nodes from the root, which is 1; a node that no earlier node refers to keeps 0.
  depth[0] = 1;
  for (u32 k = 0; k < nodes; ++k) {
    const CollisionTreeNode node = CollisionNodeAt(g, tree, k);
    const std::pair<u8, u16> children[] = {{node.left_kind(), node.left_index()},
                                           {node.right_kind(), node.right_index()}};
    for (const auto& [kind, index] : children) {
      // Leaves end a path and add no depth; any other kind value is treated as a node index and
      // gets the stricter checks below.
      if (kind == kCollisionLeafKind) {
        if (index >= n) return false;
        continue;
      }
      // Demanding an index above k rules out cycles and also means depth[k] is final when the loop
      // reaches k, since its parents all come earlier. One forward pass is therefore enough.
      if (index <= k || index >= nodes) return false;
      if (depth[k] + 1 > kCollisionMaxDepth) return false;
      // A node may be named by several parents, so the longest path to it counts: reached at
      // depths 3 and 5, it keeps 5.
      depth[index] = std::max(depth[index], depth[k] + 1);
    }
  }
  return true;
}

}  // namespace

namespace {

// The record word of geometries or sectors with its stream functions; the offset is stored
// even when negative.
u32 AttachRecordWord(Env& g, GuestFn<s32(s32, u32, u32, u32, u32)> register_plugin, u32 offset_word,
                     GuestFn<s32(u32, u32, u32, u32)> set_stream_fns) {
  // A negative result means the registration failed. The last argument is the copy function, and 0
  // registers none.
  const s32 offset =
      g.Call(register_plugin, 4, kCollisionPlugin, sym::game::CollisionDataInit.address,
             sym::game::CollisionDataRelease.address, 0);
  g.Store<s32>(offset_word, offset);
  if (offset < 0) return 0;
  return g.Call(set_stream_fns, kCollisionPlugin, sym::game::CollisionDataStreamRead.address,
                sym::game::CollisionDataStreamWrite.address,
                sym::game::CollisionDataStreamSize.address) >= 0
             ? 1
             : 0;
}

}  // namespace

// The engine's word comes first, and its failure returns before the sector registration is tried,
// leaving the sector offset unwritten. The result is 1 on success and 0 on failure.
u32 CollisionTreeAttachEngineAndSectors(Env& g) {
  const s32 engine = g.Call(sym::game::EngineRegisterPlugin, 4, kCollisionPlugin,
                            sym::game::CollisionEngineDataInit.address,
                            sym::game::CollisionEngineDataTerm.address);
  g.Store<s32>(kCollisionEngineOffset, engine);
  if (engine < 0) return 0;
  return AttachRecordWord(g, sym::game::WorldSectorRegisterPlugin, kCollisionSectorOffset,
                          sym::game::WorldSectorSetPluginStreamFns);
}

u32 CollisionTreeModuleAttach(Env& g) {
  if (CollisionTreeAttachEngineAndSectors(g) == 0) return 0;
  // Model parts get a constructor only: no destructor, copy or stream functions are registered for
  // their word.
  const s32 part = g.Call(sym::game::ModelPartRegisterPlugin, 4, kCollisionPlugin,
                          sym::game::CollisionPartDataInit.address, 0, 0);
  g.Store<s32>(kCollisionPartOffset, part);
  if (part < 0) return 0;
  return AttachRecordWord(g, sym::game::GeometryRegisterPlugin, kCollisionGeometryOffset,
                          sym::game::GeometrySetPluginStreamFns);
}

// Finds its word through the stored engine offset and not through its arguments, so that offset
// must be in place before this constructor runs. It also counts one more user of the module, which
// CollisionEngineDataTerm takes back.
u32 CollisionEngineDataInit(Env& g, u32 object, u32, u32) {
  g.Store<u32>(kCollisionModuleCount, g.Load<u32>(kCollisionModuleCount) + 1);
  g.Store<u32>(kEngineGlobals + g.Load<u32>(kCollisionEngineOffset), 0);
  return object;
}

u32 CollisionEngineDataTerm(Env& g, u32 object, u32, u32) {
  g.Store<u32>(kCollisionModuleCount, g.Load<u32>(kCollisionModuleCount) - 1);
  return object;
}

u32 CollisionPartDataInit(Env& g, u32 object, u32, u32) {
  g.Store<u32>(object + g.Load<u32>(kCollisionPartOffset), 0);
  return object;
}

u32 CollisionDataInit(Env& g, u32 object, u32 offset, u32) {
  g.Store<u32>(object + offset, 0);
  return object;
}

// Clearing the word after the destroy makes a second release of the same object do nothing.
u32 CollisionDataRelease(Env& g, u32 object, u32 offset, u32) {
  const Guest<CollisionData> data = RecordOf(g, object, offset);
  if (data) {
    CollisionDataDestroy(g, data);
    g.Store<u32>(object + offset, 0);
  }
  return object;
}

void CollisionDataDestroy(Env& g, Guest<CollisionData> data) {
  if (!data) return;
  const CollisionData d = g[data];
  const Guest<CollisionTree> tree = d.tree();
  // A record read from a stream carries its tree inside its own block, so freeing the tree there
  // would pass the allocator an address in the middle of a block. Only a tree with its own
  // allocation is freed separately, and before the record that points to it.
  if ((d.flags() & kCollisionDataInBlock) == 0 && tree) Free(g, tree.address);
  Free(g, data.address);
}

Guest<CollisionTree> CollisionTreeInitHeader(Env& g, Guest<CollisionTree> tree, u32 leaf_count) {
  const CollisionTree t = g[tree];
  t.leaf_count() = leaf_count;
  // The unsigned subtraction sends 0 and 1 to the other branch, as they wrap to 0xFFFFFFFE and
  // 0xFFFFFFFF. With 2 leaves or more the nodes follow the 16-byte header and the leaves follow
  // the n - 1 nodes: for n = 3, nodes start at 16 and leaves at 48.
  if (leaf_count - 2 <= 0x7FFFFFFEu) {
    t.nodes() = tree.address + 16;
    t.leaves() = tree.address + kCollisionNodeSize * leaf_count;
  } else {
    t.nodes() = 0;
    t.leaves() = tree.address + 16;
  }
  return tree;
}

// A 16-byte header, n - 1 nodes of 16 bytes and n leaves of 4 bytes add up to 20n; 3 leaves take
// 16 + 32 + 12 = 60.
u32 CollisionTreeBytes(u32 leaf_count) {
  return 20 * leaf_count;
}

// Fills in the header alone, so the caller must still write the nodes and leaves. A failed
// allocation comes back as a null tree.
Guest<CollisionTree> CollisionTreeCreate(Env& g, u32 leaf_count) {
  const Guest<CollisionTree> tree{Allocate(g, CollisionTreeBytes(leaf_count))};
  if (tree) CollisionTreeInitHeader(g, tree, leaf_count);
  return tree;
}

u32 CollisionTreeStreamBytes(Env& g, Guest<CollisionTree> tree) {
  // The 16-byte header stays out of the stream, since its pointers are rebuilt on reading. For 3
  // leaves this gives 44: two nodes of 16 bytes and three leaves of 4.
  return 20 * g[tree].leaf_count() - 16;
}

u32 CollisionFreeIfSet(Env& g, u32 block) {
  if (block == 0) return 0;
  // The allocator's free is called through a type with a u32 result, so that its return value can
  // be passed on to the caller.
  const GuestFn<u32(u32)> free_fn{EngineMemory(g).free().Get().address};
  return g.Call(free_fn, block);
}

Guest<CollisionTree> CollisionTreeStreamWrite(Env& g, Guest<CollisionTree> tree, u32 stream) {
  const CollisionTree t = g[tree];
  const u32 n = t.leaf_count();
  StreamWord word(g);
  // The loops sit in a lambda so that every early return still reaches the Release below it.
  const bool ok = [&] {
    for (u32 k = 0; k + 1 < n; ++k) {
      const CollisionTreeNode node = CollisionNodeAt(g, t, k);
      // Axis goes in the high half, then the left and right kinds: axis 4, left kind 1 and right
      // kind 0 become 0x00040100. CollisionTreeStreamRead takes the word apart with the same
      // shifts.
      const u32 kinds = u32{node.axis()} << 16 | u32{node.left_kind()} << 8 | node.right_kind();
      const u32 indices = u32{node.left_index()} << 16 | node.right_index();
      if (!word.Write(sym::game::StreamWritePlain, stream, kinds) ||
          !word.Write(sym::game::StreamWritePlain, stream, indices) ||
          g.Call(sym::game::StreamWriteInt32s, stream, node.Address() + 8, 4) == 0 ||
          g.Call(sym::game::StreamWriteInt32s, stream, node.Address() + 12, 4) == 0) {
        return false;
      }
    }
    for (u32 j = 0; j < std::max(n, 1u); ++j) {
      const CollisionTreeLeaf leaf = CollisionLeafAt(g, t, j);
      if (!word.Write(sym::game::StreamWritePlain, stream,
                      u32{leaf.count()} << 16 | leaf.first())) {
        return false;
      }
    }
    return true;
  }();
  word.Release();
  return ok ? tree : Guest<CollisionTree>{};
}

// The header must already hold the leaf count and array addresses, because they set how much is
// read and where it goes. After a failure the tree is partly filled and null is returned; freeing
// it is left to the caller.
Guest<CollisionTree> CollisionTreeStreamRead(Env& g, Guest<CollisionTree> tree, u32 stream) {
  const CollisionTree t = g[tree];
  const u32 n = t.leaf_count();
  StreamWord word(g);
  const bool ok = [&] {
    u32 value = 0;
    for (u32 k = 0; k + 1 < n; ++k) {
      const CollisionTreeNode node = CollisionNodeAt(g, t, k);
      if (!word.Read(sym::game::StreamReadPlain, stream, value)) return false;
      node.axis() = static_cast<u16>(value >> 16);
      node.left_kind() = static_cast<u8>(value >> 8);
      node.right_kind() = static_cast<u8>(value);
      if (!word.Read(sym::game::StreamReadPlain, stream, value)) return false;
      node.left_index() = static_cast<u16>(value >> 16);
      node.right_index() = static_cast<u16>(value);
      if (g.Call(sym::game::StreamReadInt32s, stream, node.Address() + 8, 4) == 0 ||
          g.Call(sym::game::StreamReadInt32s, stream, node.Address() + 12, 4) == 0) {
        return false;
      }
    }
    for (u32 j = 0; j < std::max(n, 1u); ++j) {
      if (!word.Read(sym::game::StreamReadPlain, stream, value)) return false;
      const CollisionTreeLeaf leaf = CollisionLeafAt(g, t, j);
      leaf.count() = static_cast<u16>(value >> 16);
      leaf.first() = static_cast<u16>(value);
    }
    return true;
  }();
  word.Release();
  return ok ? tree : Guest<CollisionTree>{};
}

Guest<CollisionTree> CollisionTreeTranslate(Env& g, Guest<CollisionTree> tree, Guest<Vec3> offset) {
  const CollisionTree t = g[tree];
  for (u32 k = 1; k < t.leaf_count(); ++k) {
    const CollisionTreeNode node = CollisionNodeAt(g, t, k - 1);
    // The axis is a byte offset into the vector, so 0, 4 and 8 pick its first, second and third
    // float. Each node moves by the component of its own axis; leaves hold only map ranges and
    // need no change.
    const Real by = Load(g, g.Load<f32>(offset.address + node.axis()));
    node.left_bound() = (Load(g, node.left_bound()) + by).Single();
    node.right_bound() = (Load(g, node.right_bound()) + by).Single();
  }
  return tree;
}

u32 CollisionDataStreamSize(Env& g, u32 object, u32 offset, u32) {
  const Guest<CollisionData> data = RecordOf(g, object, offset);
  if (!data) return 0;
  const CollisionData d = g[data];
  // The 8 bytes are the two counts, and each map entry takes 4 bytes in the stream although it
  // takes 2 in memory. With 3 leaves and 10 triangles the size is 44 + 40 + 8 = 92.
  return CollisionTreeStreamBytes(g, d.tree()) + 4 * d.triangle_count() + 8;
}

u32 CollisionDataStreamWrite(Env& g, u32 stream, u32, u32 object, u32 offset, u32) {
  const Guest<CollisionData> data = RecordOf(g, object, offset);
  // Writes nothing and still succeeds, matching the size of 0 reported for such an object and the
  // early return of the reader on length 0.
  if (!data) return stream;
  const CollisionData d = g[data];
  const Guest<CollisionTree> tree = d.tree();
  // The first word of the tree is its leaf count and the word at offset 8 of the record its
  // triangle count; the reader expects them in this order.
  if (g.Call(sym::game::StreamWritePlain, stream, tree.address, 4) == 0 ||
      g.Call(sym::game::StreamWritePlain, stream, data.address + 8, 4) == 0 ||
      !CollisionTreeStreamWrite(g, tree, stream)) {
    return 0;
  }
  StreamWord word(g);
  bool ok = true;
  for (u32 i = 0; ok && i < d.triangle_count(); ++i) {
    ok = word.Write(sym::game::StreamWritePlain, stream, g.Load<u16>(d.map() + 2 * i));
  }
  word.Release();
  return ok ? stream : 0;
}

u32 CollisionDataStreamRead(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32) {
  if (length == 0) return stream;
  u32 n = 0, m = 0;
  StreamWord counts(g);
  const bool read = counts.Read(sym::game::StreamReadPlain, stream, n) &&
                    counts.Read(sym::game::StreamReadPlain, stream, m);
  counts.Release();
  if (!read) return 0;
  // Sized in 64 bits: a count that wraps the block's size, or a tree without a leaf, would
  // lay the reads past the block.
  const u64 bytes = 20 * u64{n} + 2 * u64{m} + kCollisionDataHeaderSize;
  // With n = 0x0CCCCCCD, 20 * n is 0x100000004, which 32 bits would cut to 4 and so allocate a
  // tiny block for a huge tree.
  if (n == 0 || bytes > 0xFFFFFFFFu) {
    RaiseError(g, kCollisionPlugin, kErrorBadCollisionTree, {n});
    return 0;
  }
  const u32 block = Allocate(g, static_cast<u32>(bytes));
  if (block == 0) {
    RaiseError(g, kCollisionPlugin, kErrorOutOfMemory, {static_cast<u32>(bytes)});
    return 0;
  }
  const Guest<CollisionData> data{block};
  const CollisionData d = g[data];
  const Guest<CollisionTree> tree{block + kCollisionDataHeaderSize};
  d.flags() = kCollisionDataInBlock;
  d.tree() = tree;
  d.triangle_count() = m;
  // The map starts right after the tree's 20 * n bytes. This product cannot wrap, as the total was
  // checked above.
  d.map() = block + kCollisionDataHeaderSize + 20 * n;
  // Must come before the tree is read, since the reader takes its loop limits and array addresses
  // from this header.
  CollisionTreeInitHeader(g, tree, n);
  bool ok = static_cast<bool>(CollisionTreeStreamRead(g, tree, stream));
  {
    StreamWord word(g);
    u32 value = 0;
    for (u32 i = 0; ok && i < m; ++i) {
      ok = word.Read(sym::game::StreamReadPlain, stream, value);
      if (ok) g.Store<u16>(d.map() + 2 * i, static_cast<u16>(value));
    }
    word.Release();
  }
  if (!ok) {
    Free(g, block);
    return 0;
  }
  // Indices and ranges from the stream are still unchecked at this point, and m is the map size
  // that every leaf range must fit.
  if (!TreeIsWalkable(g, g[tree], m)) {
    Free(g, block);
    RaiseError(g, kCollisionPlugin, kErrorBadCollisionTree, {n});
    return 0;
  }
  // Stored last, so a failed read leaves the object's word as it was and never pointing at a freed
  // block.
  g.Store<u32>(object + offset, block);
  return stream;
}

namespace {

// The functions whose addresses the attach code passes to the engine all have a row here, next to
// those called by name.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeAttachEngineAndSectors),
    QV_SYMBOL_ROW(Cdecl, game::CollisionEngineDataInit),
    QV_SYMBOL_ROW(Cdecl, game::CollisionEngineDataTerm),
    QV_SYMBOL_ROW(Cdecl, game::CollisionPartDataInit),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataInit),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataRelease),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataDestroy),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeCreate),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeInitHeader),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeBytes),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeStreamBytes),
    QV_SYMBOL_ROW(Cdecl, game::CollisionFreeIfSet),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeTranslate),
};

}  // namespace
}  // namespace qv::game
