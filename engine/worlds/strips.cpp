/*
 * Turns a list of triangles into meshes of triangle strips in guest memory. StripBuild::Run splits
 * the entries into runs of one material, has a stripifier fill a strip list for each run, joins
 * that list into one strip and copies it to a temporary mesh, then packs the meshes into a single
 * block for the caller. The strip-node pool sits in the mesh module block, where StripDrop and
 * StripListJoin look it up, so it must be set before strips exist and outlive them.
 * MeshBuildStripsPerTriangle goes its own way and makes one three-index mesh per entry, without
 * strips or pool.
 */
#include "engine/worlds/strips.h"

#include <vector>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/mesh_builder.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// The driver's record of one material group.
struct StripGroup : GuestRecord<8> {
  auto count() const { return Field<u32, 0>(); }
  auto material() const { return Field<u32, 4>(); }
};

// Bytes of room a joined strip keeps per strip for the connecting indices.
constexpr u32 kJoinRoom = 6;

// The result is a view of the node in guest memory: assigning through next() or count() changes
// the node itself, even on a temporary.
StripNode StripAt(const Env& g, u32 strip) {
  return g[Guest<StripNode>{strip}];
}

// Reads index 0 without looking at count(), so the strip must hold at least one index.
u32 First(const Env& g, u32 strip) {
  return g.Load<u16>(StripAt(g, strip).indices());
}

enum class Stripifier { kGreedy, kSearch };

// What a driver holds; everything but the header goes back when it ends.
class StripBuild {
 public:
  // The list head is a guest stack slot because the stripifiers and StripListJoin take its
  // address. It starts at 0 so that the list reads as empty, also for the destructor.
  explicit StripBuild(Env& g) : g_(g), memory_(EngineMemory(g)), local_(g, 4) {
    list_ = local_.Address();
    g.Store<u32>(list_, 0);
  }
  // A copy would free the same guest blocks and stack slot a second time.
  StripBuild(const StripBuild&) = delete;
  StripBuild& operator=(const StripBuild&) = delete;
  ~StripBuild() {
    // A pool still in the module block means that Run stopped early. The strips go before the
    // pool, since StripListFree gives their nodes back to it.
    if (MeshModuleBlock(g_).strip_nodes().Get()) {
      StripListFree(g_, list_);
      FixedPoolDestroy(g_, MeshModuleBlock(g_).strip_nodes());
      MeshModuleBlock(g_).strip_nodes() = Guest<FixedPool>{};
    }
    for (const u32 block : {copy_, groups_, meshes_array_, pointers_}) {
      if (block != 0) g_.Call(memory_.free(), block);
    }
    for (const u32 mesh : meshes_) g_.Call(memory_.free(), mesh);
    // Released after StripListFree, which reads and clears the list head in this slot.
    local_.Release();
  }

  // Gives a null header on failure and leaves the cleanup to the destructor, so the early returns
  // free nothing themselves.
  Guest<MeshHeader> Run(Guest<TriangleBuildList> list, Stripifier kind, u32 try_rotations,
                        u32 keep_orientation) {
    const TriangleBuildList l = g_[list];
    const u32 count = l.count();
    // Only this first allocation fails without an error of its own.
    pointers_ = SortedEntryPointers(g_, l);
    if (pointers_ == 0) return {};
    // A group is a run of neighbouring entries with equal material in pointer order: materials a,
    // a, b make two groups. The loop that fills the records must split at the same places, or it
    // would write past groups_.
    u32 groups = 1;
    for (u32 i = 1; i < count; ++i) {
      if (Material(i) != Material(i - 1)) ++groups;
    }
    if (!Allocate(groups_, StripGroup::kSize * groups) || !Allocate(meshes_array_, 4 * groups)) {
      return {};
    }
    for (u32 i = 0, group = 0; i < count; ++i) {
      if (i > 0 && Material(i) != Material(i - 1)) ++group;
      const StripGroup gr = Group(group);
      if (i == 0 || Material(i) != Material(i - 1)) {
        gr.count() = 0;
        gr.material() = Material(i);
      }
      gr.count() += 1;
    }
    const Guest<FixedPool> pool = FixedPoolCreate(g_, StripNode::kSize, count / 10 + 5, 0);
    if (!pool) return {};
    // Set before the first stripifier call, because dropping and joining strips read the pool from
    // here.
    MeshModuleBlock(g_).strip_nodes() = pool;

    u32 at = 0;
    for (u32 group = 0; group < groups; ++group) {
      const u32 n = Group(group).count();
      // The stripifiers take a contiguous array of entries, while pointers_ holds addresses, so
      // the group is copied out. With groups of 2 and 1 entries, at is 0 and then 2.
      if (!Allocate(copy_, n * BuildEntry::kSize)) return {};
      for (u32 i = 0; i < n; ++i) {
        CopyEntry(copy_ + i * BuildEntry::kSize, g_.Load<u32>(pointers_ + 4 * (at + i)));
      }
      at += n;
      const u32 made = kind == Stripifier::kGreedy
                           ? StripifyGreedy(g_, copy_, n, list_, try_rotations)
                           : StripifySearch(g_, copy_, n, list_);
      // Strips that a failed stripifier or join leaves in the list are freed by the destructor.
      if (made == 0 || StripListJoin(g_, list_, keep_orientation) == 0) return {};
      // After the join the list holds one strip, so a group gives one mesh.
      for (u32 strip = g_.Load<u32>(list_); strip != 0; strip = StripAt(g_, strip).next()) {
        if (!TemporaryMesh(strip, Group(group).material())) return {};
      }
      // The temporary mesh has its own copy of the indices, so the strip can go. This also empties
      // the list for the next group.
      StripListFree(g_, list_);
      g_.Call(memory_.free(), copy_);
      // Without the reset the destructor would free the last group's copy again.
      copy_ = 0;
    }
    FixedPoolDestroy(g_, pool);
    MeshModuleBlock(g_).strip_nodes() = Guest<FixedPool>{};

    const u32 mesh_count = static_cast<u16>(meshes_.size());
    // One block holds the header, the mesh records and the indices at two bytes each. Strips of 4
    // and 3 indices need 16 + (12 + 8) + (12 + 6) = 54 bytes.
    u32 bytes = MeshHeader::kSize, total = 0;
    for (const u32 mesh : meshes_) {
      const u32 n = g_[Guest<Mesh>{mesh}].index_count();
      bytes += Mesh::kSize + 2 * n;
      total += n;
    }
    u32 header_at = 0;
    // The last step that can fail. header_at is a local, so the destructor leaves this block to
    // the caller.
    if (!Allocate(header_at, bytes)) return {};
    const MeshHeader h = g_[Guest<MeshHeader>{header_at}];
    h.kind() = 1;
    h.mesh_count() = static_cast<u16>(mesh_count);
    h.serial() = MeshNextSerial(g_);
    h.total_indices() = total;
    h.first_mesh_offset() = 0;
    // The indices start behind the last mesh record; with two meshes that is 16 + 2 * 12 = 40
    // bytes into the block.
    u32 write = header_at + MeshHeader::kSize + Mesh::kSize * mesh_count;
    for (u32 i = 0; i < mesh_count; ++i) {
      const Mesh from = g_[Guest<Mesh>{meshes_[i]}];
      const Mesh to = g_[Guest<Mesh>{header_at + MeshHeader::kSize + Mesh::kSize * i}];
      const u32 n = from.index_count();
      to.indices() = write;
      to.index_count() = n;
      to.material() = u32{from.material()};
      CopyGuest(g_, write, from.indices(), 2 * n);
      write += 2 * n;
    }
    return Guest<MeshHeader>{header_at};
  }

 private:
  // Stores the result even when it is 0, which is how the destructor knows to skip the block.
  bool Allocate(u32& block, u32 bytes) {
    block = g_.Call(memory_.allocate(), bytes);
    if (block == 0) RaiseError(g_, kWorldModule, kErrorOutOfMemory, {bytes});
    return block != 0;
  }
  u32 Material(u32 i) const {
    return g_[Guest<BuildEntry>{g_.Load<u32>(pointers_ + 4 * i)}].material();
  }
  StripGroup Group(u32 i) const { return g_[Guest<StripGroup>{groups_ + StripGroup::kSize * i}]; }
  void CopyEntry(u32 to, u32 from) { CopyGuest(g_, to, from, BuildEntry::kSize); }

  // A mesh record with the strip's indices behind it, kept until the header is written.
  bool TemporaryMesh(u32 strip, u32 material) {
    const StripNode s = StripAt(g_, strip);
    const u32 n = s.count();
    u32 mesh = 0;
    // Record and indices share one block, so a single free releases both.
    if (!Allocate(mesh, Mesh::kSize + 2 * n)) return false;
    const Mesh m = g_[Guest<Mesh>{mesh}];
    m.indices() = mesh + Mesh::kSize;
    m.index_count() = n;
    m.material() = material;
    CopyGuest(g_, mesh + Mesh::kSize, s.indices(), 2 * n);
    g_.Store<u32>(meshes_array_ + 4 * static_cast<u16>(meshes_.size()), mesh);
    meshes_.push_back(mesh);
    return true;
  }

  Env& g_;
  MemoryFunctions memory_;
  StackLocal local_;
  u32 list_ = 0;
  u32 pointers_ = 0, groups_ = 0, meshes_array_ = 0, copy_ = 0;
  std::vector<u32> meshes_;
};

Guest<MeshHeader> Drive(Env& g, Guest<TriangleBuildList> list, Stripifier kind, u32 try_rotations,
                        u32 keep_orientation) {
  StripBuild build(g);
  return build.Run(list, kind, try_rotations, keep_orientation);
}

}  // namespace

void StripAppend(Env& g, const StripNode& strip, u32 index) {
  g.Store<u16>(strip.indices() + 2 * strip.count(), static_cast<u16>(index));
  strip.count() += 1;
}

void StripDrop(Env& g, u32 strip) {
  const MemoryFunctions memory = EngineMemory(g);
  // The buffer address is read from the node, so the node goes back second.
  g.Call(memory.free(), u32{StripAt(g, strip).indices()});
  g.Call(memory.pool_free(), MeshModuleBlock(g).strip_nodes(), strip);
}

void StripListFree(Env& g, u32 list) {
  for (u32 strip = g.Load<u32>(list); strip != 0;) {
    const u32 next = StripAt(g, strip).next();
    StripDrop(g, strip);
    strip = next;
  }
  g.Store<u32>(list, 0);
}

Guest<MeshHeader> MeshBuildStripsGreedy(Env& g, Guest<TriangleBuildList> list, u32 try_rotations,
                                        u32 keep_orientation) {
  return Drive(g, list, Stripifier::kGreedy, try_rotations, keep_orientation);
}

// The third argument has no effect, since StripifySearch takes no rotation flag.
Guest<MeshHeader> MeshBuildStripsSearch(Env& g, Guest<TriangleBuildList> list, u32 /*ignored*/,
                                        u32 keep_orientation) {
  return Drive(g, list, Stripifier::kSearch, 0, keep_orientation);
}

Guest<MeshHeader> MeshBuildStripsOriented(Env& g, Guest<TriangleBuildList> list, u32 /*data*/) {
  return MeshBuildStripsGreedy(g, list, 0, 1);
}

Guest<MeshHeader> MeshBuildStripsUnoriented(Env& g, Guest<TriangleBuildList> list, u32 /*data*/) {
  return MeshBuildStripsGreedy(g, list, 0, 0);
}

Guest<MeshHeader> MeshBuildStripsBestOriented(Env& g, Guest<TriangleBuildList> list, u32 /*data*/) {
  return MeshBuildStripsGreedy(g, list, 1, 1);
}

Guest<MeshHeader> MeshBuildStripsBestUnoriented(Env& g, Guest<TriangleBuildList> list,
                                                u32 /*data*/) {
  return MeshBuildStripsGreedy(g, list, 1, 0);
}

Guest<MeshHeader> MeshBuildStripsSearchOriented(Env& g, Guest<TriangleBuildList> list,
                                                u32 /*data*/) {
  return MeshBuildStripsSearch(g, list, 0, 1);
}

Guest<MeshHeader> MeshBuildStripsSearchUnoriented(Env& g, Guest<TriangleBuildList> list,
                                                  u32 /*data*/) {
  return MeshBuildStripsSearch(g, list, 0, 0);
}

// Takes the entries in list order without grouping them by material, and gives serial 0 without
// calling MeshNextSerial. Two entries need 16 + 2 * (12 + 6) = 52 bytes.
Guest<MeshHeader> MeshBuildStripsPerTriangle(Env& g, Guest<TriangleBuildList> list, u32 /*data*/) {
  const TriangleBuildList l = g[list];
  const u32 n = l.count();
  const u32 bytes = MeshHeader::kSize + (Mesh::kSize + 6) * n;
  const Guest<MeshHeader> header{g.Call(EngineMemory(g).allocate(), bytes)};
  if (!header) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return {};
  }
  const MeshHeader h = g[header];
  h.kind() = 1;
  h.mesh_count() = static_cast<u16>(n);
  h.serial() = 0;
  h.total_indices() = 3 * n;
  h.first_mesh_offset() = 0;
  const u32 indices = header.address + MeshHeader::kSize + Mesh::kSize * n;
  for (u32 i = 0; i < n; ++i) {
    const BuildEntry e = g[Guest<BuildEntry>{l.entries() + i * BuildEntry::kSize}];
    const Mesh m = g[Guest<Mesh>{header.address + MeshHeader::kSize + Mesh::kSize * i}];
    const u32 at = indices + 6 * i;
    m.indices() = at;
    m.index_count() = 3;
    m.material() = u32{e.material()};
    for (u32 k = 0; k < 3; ++k) g.Store<u16>(at + 2 * k, e.Vertex(k));
  }
  return header;
}

// Moves the strips one by one into a new strip. The next one is the first that begins with the
// last index so far, else the first that begins with the index before it, else the head of the
// rest. The connecting indices are repeats, so the triangles across a joint have two equal
// vertices and draw nothing. Facing alternates along a strip, so keep_orientation makes each added
// strip begin at an even position.
u32 StripListJoin(Env& g, u32 list, u32 keep_orientation) {
  const u32 head = g.Load<u32>(list);
  if (head == 0) return 0;
  u32 capacity = 0;
  for (u32 strip = head; strip != 0; strip = StripAt(g, strip).next()) {
    // A joint adds at most three indices, so a room of six is enough. Strips of 4 and 3 give a
    // capacity of 10 + 9 = 19 and a buffer of 76 bytes.
    capacity += StripAt(g, strip).count() + kJoinRoom;
  }
  const MemoryFunctions memory = EngineMemory(g);
  const Guest<FixedPool> pool = MeshModuleBlock(g).strip_nodes();
  // Node and buffer are allocated before the first strip is dropped; after that the old list could
  // not be restored.
  const u32 joined = g.Call(memory.pool_allocate(), pool);
  if (joined == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {StripNode::kSize});
    return 0;
  }
  const u32 buffer = g.Call(memory.allocate(), 4 * capacity);
  if (buffer == 0) {
    g.Call(memory.pool_free(), pool, joined);
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {4 * capacity});
    return 0;
  }
  const StripNode j = StripAt(g, joined);
  j.indices() = buffer;
  j.count() = 0;
  j.capacity() = capacity;
  j.next() = 0;
  const auto take = [&](u32 strip) {
    const StripNode s = StripAt(g, strip);
    for (u32 i = 0; i < s.count(); ++i) StripAppend(g, j, g.Load<u16>(s.indices() + 2 * i));
    StripDrop(g, strip);
  };
  // Read before take(head), which gives the node of head back.
  u32 rest = StripAt(g, head).next();
  take(head);
  const bool keep = keep_orientation != 0;
  while (rest != 0) {
    const u32 c = j.count();
    const u32 last = g.Load<u16>(j.indices() + 2 * (c - 1));
    const u32 before = c >= 2 ? g.Load<u16>(j.indices() + 2 * (c - 2)) : last;
    const bool odd = c % 2 != 0;
    const auto find = [&](u32 index) {
      for (u32 s = rest; s != 0; s = StripAt(g, s).next()) {
        if (First(g, s) == index) return s;
      }
      return 0u;
    };
    u32 next = find(last);
    if (next != 0) {
      // 0, 1, 2 followed by 2, 4, 5: the extra 2 brings the count to 4, so the new strip begins at
      // an even position.
      if (odd && keep) StripAppend(g, j, last);
    } else if ((next = find(before)) != 0) {
      // 0, 1, 2, 3 followed by 2, 5, 6: one 2 makes the count 5, and keeping the facing takes a
      // second one, so that the strip begins at position 6.
      StripAppend(g, j, before);
      if (!odd && keep) StripAppend(g, j, before);
    } else {
      next = rest;
      // 0, 1, 2, 3 followed by 7, 8, 9: a 3 and a 7 go between them, and the strip begins at
      // position 6. From an odd count the 7 is added twice to reach an even position.
      StripAppend(g, j, last);
      StripAppend(g, j, First(g, next));
      if (odd && keep) StripAppend(g, j, First(g, next));
    }
    // Unlink the chosen strip from the rest list before its node goes back.
    if (next == rest) {
      rest = StripAt(g, next).next();
    } else {
      // The walk ends because find returns strips of the rest list, so a chosen strip that is not
      // its head has a predecessor there.
      u32 s = rest;
      while (StripAt(g, s).next() != next) s = StripAt(g, s).next();
      StripAt(g, s).next() = u32{StripAt(g, next).next()};
    }
    take(next);
  }
  // Until here the list still holds the address of the dropped head. The loop has no early return,
  // so callers do not see that state.
  g.Store<u32>(list, joined);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsOriented),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsUnoriented),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsBestOriented),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsBestUnoriented),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsSearchOriented),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsSearchUnoriented),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsPerTriangle),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsGreedy),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildStripsSearch),
    QV_SYMBOL_ROW(Cdecl, game::StripListJoin),
};

}  // namespace
}  // namespace qv::game
