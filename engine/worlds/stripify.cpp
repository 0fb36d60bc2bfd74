// The stripifiers of one material group: adjacency by directed edges, bucket lists by
// open neighbours, strip growth forwards and backwards, and the greedy and searching
// choices of each strip's start.

#include <limits>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/strips.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kNodeSize = StripTriangleNode::kSize;
constexpr u32 kEdgeSize = StripEdge::kSize;

// The accessors give views onto guest memory, not copies: assigning through the result changes the
// record itself. They do not test for 0, so callers must.
StripTriangleNode NodeAt(const Env& g, u32 node) {
  return g[Guest<StripTriangleNode>{node}];
}
StripEdge EdgeAt(const Env& g, u32 edge) {
  return g[Guest<StripEdge>{edge}];
}
StripNode StripAt(const Env& g, u32 strip) {
  return g[Guest<StripNode>{strip}];
}

// Trials look at the visited marks and commits at the used marks, so the same growing code can try
// a strip without spending its triangles.
u32 Mark(const StripTriangleNode& n, u32 mode) {
  return mode == kStripTrial ? u32{n.visited()} : u32{n.used()};
}

// Address 0 counts as not free, which covers the missing second triangle of a border edge.
bool Free(const Env& g, u32 node, u32 mode) {
  return node != 0 && Mark(NodeAt(g, node), mode) == 0;
}

bool HasFree(const Env& g, u32 edge, u32 mode) {
  if (edge == 0) return false;
  const StripEdge e = EdgeAt(g, edge);
  return Free(g, e.first_triangle(), mode) || Free(g, e.second_triangle(), mode);
}

// Always judged by the used marks. For an edge of an unused triangle the result is 1 when only
// that triangle is open and 2 when the neighbour across the edge is open too.
u32 OpenCount(const Env& g, u32 edge) {
  const StripEdge e = EdgeAt(g, edge);
  return (Free(g, e.first_triangle(), kStripCommit) ? 1u : 0u) +
         (Free(g, e.second_triangle(), kStripCommit) ? 1u : 0u);
}

// The node's position is its triangle's index in the build entries. Callers pass k up to rotation
// + 2 = 4 and rely on Vertex to wrap round the three corners.
u16 VertexOf(const Env& g, u32 triangles, const StripTriangleNode& n, u32 k) {
  return g[Guest<BuildEntry>{triangles + n.position() * BuildEntry::kSize}].Vertex(k);
}

// The node must be linked in the bucket its adjacency names: with no previous node it is taken for
// that bucket's head, and the head is overwritten. Unlink before changing the adjacency, or the
// wrong bucket loses its head.
void BucketUnlink(Env& g, u32 buckets, u32 node) {
  const StripTriangleNode n = NodeAt(g, node);
  const u32 next = n.next(), previous = n.previous();
  if (previous != 0) {
    NodeAt(g, previous).next() = next;
  } else {
    g.Store<u32>(buckets + 4 * u32{n.adjacency()}, next);
  }
  if (next != 0) NodeAt(g, next).previous() = previous;
  n.next() = 0;
  n.previous() = 0;
}

// The adjacency must already have its new value, since it picks the bucket. New nodes go to the
// front, so the last one pushed is the first one chosen.
void BucketPush(Env& g, u32 buckets, u32 node) {
  const StripTriangleNode n = NodeAt(g, node);
  const u32 head_at = buckets + 4 * u32{n.adjacency()};
  const u32 head = g.Load<u32>(head_at);
  n.next() = head;
  n.previous() = 0;
  if (head != 0) NodeAt(g, head).previous() = node;
  g.Store<u32>(head_at, node);
}

u32 IndexAt(const Env& g, const StripNode& s, u32 i) {
  return g.Load<u16>(s.indices() + 2 * i);
}

// A strip node from the build's pool with a buffer of 4 bytes per index of capacity; 0
// (after recording the error) when either cannot be had.
u32 NewStrip(Env& g, u32 capacity, u32 buffer_bytes) {
  const MemoryFunctions memory = EngineMemory(g);
  const Guest<FixedPool> pool = MeshModuleBlock(g).strip_nodes();
  const u32 strip = g.Call(memory.pool_allocate(), pool);
  if (strip == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {StripNode::kSize});
    return 0;
  }
  const u32 buffer = g.Call(memory.allocate(), buffer_bytes);
  if (buffer == 0) {
    // Without a buffer the node goes back to its pool, so a failure leaves nothing behind for the
    // caller to release.
    g.Call(memory.pool_free(), pool, strip);
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {buffer_bytes});
    return 0;
  }
  const StripNode s = StripAt(g, strip);
  s.indices() = buffer;
  s.count() = 0;
  s.capacity() = capacity;
  s.next() = 0;
  return strip;
}

void Prepend(Env& g, u32 list, u32 strip) {
  StripAt(g, strip).next() = g.Load<u32>(list);
  g.Store<u32>(list, strip);
}

// One stripifier call: the adjacency, the buckets, the two work strips and the strips it
// commits to the caller's list.
class Stripifier {
 public:
  // One stack block holds the bucket heads, then 4 bytes for the head of the edge list, then 8 for
  // the two pools, hence the extra 12. Clearing it makes every list start empty.
  Stripifier(Env& g, u32 triangles, u32 n, u32 list)
      : g_(g), triangles_(triangles), n_(n), list_(list), local_(g, kStripBucketsSize + 12) {
    buckets_ = local_.Address();
    edge_head_ = buckets_ + kStripBucketsSize;
    pools_ = Guest<StripPools>{edge_head_ + 4};
    for (u32 i = 0; i < kStripBucketsSize + 12; i += 4) g.Store<u32>(buckets_ + i, 0);
  }
  Stripifier(const Stripifier&) = delete;
  Stripifier& operator=(const Stripifier&) = delete;
  // Members still at 0 were never acquired and are skipped, so this also cleans up after a Prepare
  // that failed half-way. The block is released last because freeing the adjacency reads the edge
  // head and the pools in it. Strips already on the caller's list are not touched.
  ~Stripifier() {
    if (forward_ != 0) StripDrop(g_, forward_);
    if (backward_ != 0) StripDrop(g_, backward_);
    if (nodes_ != 0) TriangleAdjacencyFree(g_, edge_head_, pools_, nodes_, n_);
    local_.Release();
  }

  bool Prepare() {
    nodes_ = TriangleAdjacencyBuild(g_, edge_head_, n_, pools_, triangles_);
    if (nodes_ == 0) return false;
    // Nodes enter the buckets only after the whole adjacency is built, because later triangles
    // still raise the counts of earlier ones.
    for (u32 i = 0; i < n_; ++i) BucketPush(g_, buckets_, Node(i));
    // A strip starts with 3 indices and gains at most 2 per further triangle, 3 + 2(n - 1) = 2n +
    // 1 at the worst. For 4 triangles that is 9 indices in a capacity of 10.
    forward_ = NewStrip(g_, 2 * n_ + 2, 8 * n_ + 8);
    if (forward_ == 0) return false;
    backward_ = NewStrip(g_, 2 * n_ + 2, 8 * n_ + 8);
    return backward_ != 0;
  }

  bool Done() const { return used_ >= n_; }
  u32 Bucket(u32 i) const { return g_.Load<u32>(buckets_ + 4 * i); }

  // The head of bucket 0 as a strip of its own.
  bool EmitSingle() {
    const u32 node = Bucket(0);
    const u32 strip = NewStrip(g_, 3, 12);
    if (strip == 0) return false;
    const StripTriangleNode t = NodeAt(g_, node);
    const StripNode s = StripAt(g_, strip);
    for (u32 k = 0; k < 3; ++k) StripAppend(g_, s, VertexOf(g_, triangles_, t, k));
    Prepend(g_, list_, strip);
    // Marked directly and not through StripMarkTriangle: a triangle of bucket 0 has no open
    // neighbour whose count would have to drop.
    t.used() = 1;
    BucketUnlink(g_, buckets_, node);
    ++used_;
    return true;
  }

  // Grows a strip both ways from the start triangle and returns the used count it would lead to;
  // only commit mode stores that count. With corners 7 8 9 and rotation 1 the strip opens 8 9 7,
  // leaves by edge 9-7 and is extended backwards over edge 8-9. The result stays in the work
  // strips until the next Attempt or Score overwrites it.
  u32 Attempt(u32 start, u32 rotation, u32 mode) {
    ResetVisited();
    const StripTriangleNode t = NodeAt(g_, start);
    const StripNode f = StripAt(g_, forward_);
    f.count() = 0;
    for (u32 k = 0; k < 3; ++k) StripAppend(g_, f, VertexOf(g_, triangles_, t, rotation + k));
    const u32 exit = t.Edge(rotation + 1);
    const u32 entry = t.Edge(rotation);
    const u32 saved = used_;
    StripMarkTriangle(g_, mode, {start}, buckets_);
    u32 total = saved + 1 + StripGrow(g_, {forward_}, buckets_, triangles_, mode, exit);
    // Tested after the forward growth, which may already have taken the triangle behind the entry
    // edge.
    backward_grown_ = HasFree(g_, entry, mode);
    if (backward_grown_) {
      const StripNode k = StripAt(g_, backward_);
      k.count() = 0;
      StripAppend(g_, k, VertexOf(g_, triangles_, t, rotation + 1));
      StripAppend(g_, k, VertexOf(g_, triangles_, t, rotation));
      total += StripGrow(g_, {backward_}, buckets_, triangles_, mode, entry);
      // The backward part must be even so that the forward triangles keep their winding once it is
      // put in front. For example 9 8 5 becomes 9 8 5 8, and with the forward strip 8 9 7 the
      // result is 8 5 8 9 7: the repeated 8 makes one degenerate triangle and 8 9 7 again starts
      // at an even place.
      if (k.count() % 2 != 0) StripAppend(g_, k, IndexAt(g_, k, k.count() - 2));
    }
    if (mode == kStripCommit) used_ = total;
    return total;
  }

  // The score of starting at the node in the rotation: triangles gained less the swaps.
  s32 Score(u32 start, u32 rotation) {
    ResetVisited();
    const StripTriangleNode t = NodeAt(g_, start);
    const StripNode f = StripAt(g_, forward_);
    f.count() = 0;
    for (u32 k = 0; k < 3; ++k) StripAppend(g_, f, VertexOf(g_, triangles_, t, rotation + k));
    StripMarkTriangle(g_, kStripTrial, {start}, buckets_);
    const u32 added =
        StripGrow(g_, {forward_}, buckets_, triangles_, kStripTrial, t.Edge(rotation + 1));
    // The count is 3 + added + swaps, so the score equals added - swaps - 1. Four triangles with
    // one swap give 8 - 8 + 2 = 2, and a start that cannot grow gives -1, which the cast recovers
    // from the unsigned arithmetic. Backward growth is not scored.
    return static_cast<s32>(2 * added - f.count() + 2);
  }

  // The strip last attempted, prepended to the list.
  bool Commit() {
    const StripNode f = StripAt(g_, forward_);
    const StripNode k = StripAt(g_, backward_);
    // The first two backward indices are the forward strip's first two in reverse order, so they
    // are left out. The loop below reads from the end down to index 2.
    const u32 back = backward_grown_ ? k.count() - 2 : 0;
    const u32 capacity = f.count() + back;
    const u32 strip = NewStrip(g_, capacity, 4 * capacity);
    if (strip == 0) return false;
    const StripNode s = StripAt(g_, strip);
    for (u32 i = 0; i < back; ++i) StripAppend(g_, s, IndexAt(g_, k, k.count() - 1 - i));
    for (u32 i = 0; i < f.count(); ++i) StripAppend(g_, s, IndexAt(g_, f, i));
    Prepend(g_, list_, strip);
    return true;
  }

  // The greedy start's rotation from the open counts of its edges.
  u32 GreedyRotation(u32 start) const {
    // Rotation r enters by edge r and leaves by edge r + 1. Two open neighbours become entry and
    // exit, so the strip can grow both ways. With a single open neighbour its edge becomes the
    // exit: counts 1, 2, 1 give rotation 0, which leaves by edge 1.
    const StripTriangleNode t = NodeAt(g_, start);
    const u32 u0 = OpenCount(g_, t.edge0()), u1 = OpenCount(g_, t.edge1()),
              u2 = OpenCount(g_, t.edge2());
    if (u2 >= 2 && u1 >= 2) return 1;
    if (u0 >= 2 && u2 >= 2) return 2;
    if (u1 >= 2 && u0 >= 2) return 0;
    if (u1 < u0) return u2 < u0 ? 2 : 1;
    return u1 <= u2 ? 1 : 0;
  }

  u32 Node(u32 i) const { return g_.Load<u32>(nodes_ + 4 * i); }

 private:
  // Triangles used by earlier strips start out visited, so a trial cannot run through them.
  void ResetVisited() {
    for (u32 i = 0; i < n_; ++i) {
      const StripTriangleNode t = NodeAt(g_, Node(i));
      t.visited() = u32{t.used()};
    }
  }

  Env& g_;
  u32 triangles_, n_, list_;
  StackLocal local_;
  u32 buckets_ = 0, edge_head_ = 0;
  Guest<StripPools> pools_;
  u32 nodes_ = 0, forward_ = 0, backward_ = 0;
  u32 used_ = 0;
  bool backward_grown_ = false;
};

}  // namespace

// Matches an edge only in the opposite direction, as neighbours of the same winding share it: 0 1
// 2 and 2 1 3 meet in 1-2 and 2-1. An edge that already has two triangles is passed over, so a
// third triangle on it gets an edge record of its own. The search walks the whole list, so its
// cost grows with the number of edges.
u32 TriangleAdjacencyFindOrAddEdge(Env& g, u32 edge_head, Guest<FixedPool> edges, u32 node, u16 a,
                                   u16 b) {
  for (u32 edge = g.Load<u32>(edge_head); edge != 0; edge = EdgeAt(g, edge).next()) {
    const StripEdge e = EdgeAt(g, edge);
    if (e.first_vertex() != b || e.second_vertex() != a || e.second_triangle() != 0) continue;
    e.second_triangle() = node;
    const StripTriangleNode first = NodeAt(g, e.first_triangle());
    first.adjacency() = static_cast<u8>(first.adjacency() + 1);
    const StripTriangleNode self = NodeAt(g, node);
    self.adjacency() = static_cast<u8>(self.adjacency() + 1);
    return edge;
  }
  const u32 edge = g.Call(EngineMemory(g).pool_allocate(), edges);
  if (edge == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {kEdgeSize});
    return 0;
  }
  const StripEdge e = EdgeAt(g, edge);
  e.first_vertex() = a;
  e.second_vertex() = b;
  e.first_triangle() = node;
  e.second_triangle() = 0;
  e.next() = g.Load<u32>(edge_head);
  g.Store<u32>(edge_head, edge);
  return edge;
}

// Returns an array of n node addresses in triangle order, or 0 with everything taken so far given
// back.
u32 TriangleAdjacencyBuild(Env& g, u32 edge_head, u32 n, Guest<StripPools> pools, u32 triangles) {
  const StripPools p = g[pools];
  const MemoryFunctions memory = EngineMemory(g);
  g.Store<u32>(edge_head, 0);
  p.nodes() = FixedPoolCreate(g, kNodeSize, n, 0);
  p.edges() = p.nodes().Get() ? FixedPoolCreate(g, kEdgeSize, n / 2 + 1, 0) : Guest<FixedPool>{};
  const u32 array = p.edges().Get() ? g.Call(memory.allocate(), 4 * n) : 0;
  if (array == 0) {
    // An edge pool without an array means the array's allocation failed, and that is the error
    // recorded here.
    if (p.edges().Get()) RaiseError(g, kWorldModule, kErrorOutOfMemory, {4 * n});
    if (p.edges().Get()) FixedPoolDestroy(g, p.edges());
    if (p.nodes().Get()) FixedPoolDestroy(g, p.nodes());
    p.nodes() = Guest<FixedPool>{};
    p.edges() = Guest<FixedPool>{};
    return 0;
  }
  // Zeroed first so that TriangleAdjacencyFree, called after a failure half-way, can skip entries
  // that never got a node.
  for (u32 i = 0; i < n; ++i) g.Store<u32>(array + 4 * i, 0);
  for (u32 i = 0; i < n; ++i) {
    const u32 node = g.Call(memory.pool_allocate(), p.nodes());
    if (node == 0) {
      RaiseError(g, kWorldModule, kErrorOutOfMemory, {kNodeSize});
      TriangleAdjacencyFree(g, edge_head, pools, array, n);
      return 0;
    }
    g.Store<u32>(array + 4 * i, node);
    const StripTriangleNode t = NodeAt(g, node);
    t.position() = i;
    t.edge0() = 0;
    t.edge1() = 0;
    t.edge2() = 0;
    t.next() = 0;
    t.previous() = 0;
    t.used() = 0;
    t.visited() = 0;
    t.adjacency() = 0;
    const BuildEntry e = g[Guest<BuildEntry>{triangles + i * BuildEntry::kSize}];
    for (u32 k = 0; k < 3; ++k) {
      const u32 edge = TriangleAdjacencyFindOrAddEdge(g, edge_head, p.edges(), node, e.Vertex(k),
                                                      e.Vertex(k + 1));
      if (edge == 0) {
        TriangleAdjacencyFree(g, edge_head, pools, array, n);
        return 0;
      }
      // Writes edge k by address: the three edge fields lie at offsets 4, 8 and 12 of the node.
      g.Store<u32>(node + 4 + 4 * k, edge);
    }
  }
  return array;
}

u32 TriangleAdjacencyFree(Env& g, u32 edge_head, Guest<StripPools> pools, u32 node_array, u32 n) {
  const StripPools p = g[pools];
  const MemoryFunctions memory = EngineMemory(g);
  for (u32 edge = g.Load<u32>(edge_head); edge != 0;) {
    // The link is read before the edge goes back to its pool, after which the record must not be
    // used.
    const u32 next = EdgeAt(g, edge).next();
    g.Call(memory.pool_free(), p.edges(), edge);
    edge = next;
  }
  g.Store<u32>(edge_head, 0);
  for (u32 i = 0; i < n; ++i) {
    const u32 node = g.Load<u32>(node_array + 4 * i);
    if (node != 0) g.Call(memory.pool_free(), p.nodes(), node);
  }
  FixedPoolDestroy(g, p.edges());
  FixedPoolDestroy(g, p.nodes());
  p.nodes() = Guest<FixedPool>{};
  p.edges() = Guest<FixedPool>{};
  g.Call(memory.free(), node_array);
  return 0;
}

// A trial only sets the visited mark. A commit takes the triangle out of its bucket and moves each
// open neighbour down one, say from bucket 2 to bucket 1.
void StripMarkTriangle(Env& g, u32 mode, Guest<StripTriangleNode> node, u32 buckets) {
  const StripTriangleNode n = g[node];
  if (mode == kStripTrial) {
    n.visited() = 1;
    return;
  }
  // Set before the edges are walked, so that the triangle no longer counts as free and cannot be
  // picked as its own neighbour.
  n.used() = 1;
  BucketUnlink(g, buckets, node.address);
  for (u32 k = 0; k < 3; ++k) {
    const u32 edge = n.Edge(k);
    if (edge == 0) continue;
    const StripEdge e = EdgeAt(g, edge);
    u32 other = 0;
    if (e.first_triangle() != node.address && Free(g, e.first_triangle(), kStripCommit)) {
      other = e.first_triangle();
    } else if (Free(g, e.second_triangle(), kStripCommit)) {
      other = e.second_triangle();
    }
    if (other == 0) continue;
    // The order matters: unlink by the old count, lower it, then push by the new one.
    BucketUnlink(g, buckets, other);
    const StripTriangleNode o = NodeAt(g, other);
    o.adjacency() = static_cast<u8>(o.adjacency() - 1);
    BucketPush(g, buckets, other);
  }
}

// Adds triangles across the given edge until none is free and returns how many it added. The edge
// must not be 0, and the strip must end with the edge's two vertices. Each round marks one
// triangle, so the loop ends.
u32 StripGrow(Env& g, Guest<StripNode> strip, u32 buckets, u32 triangles, u32 mode, u32 edge) {
  const StripNode s = g[strip];
  u32 added = 0;
  for (;;) {
    const StripEdge e = EdgeAt(g, edge);
    u32 next = 0;
    if (Free(g, e.first_triangle(), mode)) {
      next = e.first_triangle();
    } else if (Free(g, e.second_triangle(), mode)) {
      next = e.second_triangle();
    }
    if (next == 0) return added;
    StripMarkTriangle(g, mode, {next}, buckets);
    ++added;
    const StripTriangleNode t = NodeAt(g, next);
    const u32 last = IndexAt(g, s, s.count() - 1);
    const u32 before = IndexAt(g, s, s.count() - 2);
    // A degenerate triangle whose vertices all repeat the strip's end gives its last one.
    u32 x = VertexOf(g, triangles, t, 2);
    for (u32 k = 0; k < 3; ++k) {
      const u32 v = VertexOf(g, triangles, t, k);
      if (v != last && v != before) x = v;
    }
    // The edge between the strip's last index and the new vertex, in either direction. Leaving by
    // it costs a single index.
    u32 joining = 0;
    for (u32 k = 0; k < 3 && joining == 0; ++k) {
      const StripEdge r = EdgeAt(g, t.Edge(k));
      const u32 a = r.first_vertex(), b = r.second_vertex();
      if ((a == last && b == x) || (a == x && b == last)) joining = t.Edge(k);
    }
    if (HasFree(g, joining, mode)) {
      StripAppend(g, s, x);
      edge = joining;
      continue;
    }
    u32 other = 0;
    for (u32 k = 0; k < 3 && other == 0; ++k) {
      const u32 candidate = t.Edge(k);
      if (candidate != edge && candidate != joining) other = candidate;
    }
    // Leaving by the third edge needs a swap, which repeats the index before the last. With 0 1 2
    // 3 and triangle 2 3 4, appending 2 and 4 gives 0 1 2 3 2 4, which ends in edge 2-4. At an odd
    // count the swap is not taken, and the strip ends with this triangle.
    if (HasFree(g, other, mode) && s.count() % 2 == 0) {
      StripAppend(g, s, before);
      StripAppend(g, s, x);
      edge = other;
      continue;
    }
    StripAppend(g, s, x);
    return added;
  }
}

namespace {

// The loop both stripifiers share: bucket 0's triangles as strips of their own, else the
// start and rotation `choose` picks (0 for none), attempted and committed.
template <class Choose>
u32 Stripify(Env& g, u32 triangles, u32 n, u32 list, Choose choose) {
  // The destructor of s releases the working memory on every return. After a failure the strips
  // committed so far stay on the caller's list.
  Stripifier s(g, triangles, n, list);
  if (!s.Prepare()) return 0;
  while (!s.Done()) {
    // Checked on every round, because each committed strip can leave neighbours without any open
    // side.
    if (s.Bucket(0) != 0) {
      if (!s.EmitSingle()) return 0;
      continue;
    }
    u32 rotation = 0;
    const u32 start = choose(s, rotation);
    if (start == 0) break;
    // Trials overwrite the work strips, so the chosen start is grown once more in commit mode
    // before Commit copies the result.
    s.Attempt(start, rotation, kStripCommit);
    if (!s.Commit()) return 0;
  }
  return 1;
}

}  // namespace

u32 StripifyGreedy(Env& g, u32 triangles, u32 n, u32 list, u32 try_rotations) {
  return Stripify(g, triangles, n, list, [&](Stripifier& s, u32& rotation) {
    // The triangle with the fewest open neighbours goes first, as it is the most likely to end up
    // isolated.
    const u32 start = s.Bucket(1) != 0 ? s.Bucket(1) : s.Bucket(2) != 0 ? s.Bucket(2) : s.Bucket(3);
    if (start == 0) return 0u;
    rotation = s.GreedyRotation(start);
    if (try_rotations == 0) return start;
    u32 best = 0, chosen = rotation;
    for (u32 r = 0; r < 3; ++r) {
      const u32 candidate = (rotation + r) % 3;
      const u32 total = s.Attempt(start, candidate, kStripTrial);
      // Only a strictly larger total wins, so a tie keeps the earlier candidate, and the greedy
      // rotation is tried first. From rotation 2 the order is 2, 0, 1.
      if (total > best) {
        best = total;
        chosen = candidate;
      }
    }
    rotation = chosen;
    return start;
  });
}

u32 StripifySearch(Env& g, u32 triangles, u32 n, u32 list) {
  // Scores each remaining triangle in all three rotations before every strip, and the first of
  // equal scores wins. Each score resets n visited marks, so 100 open triangles cost 300 scores
  // and 30000 resets for one strip.
  return Stripify(g, triangles, n, list, [&](Stripifier& s, u32& rotation) {
    s32 best = std::numeric_limits<s32>::min();
    u32 start = 0;
    for (u32 b = 1; b < kStripBuckets; ++b) {
      // Scoring runs in trial mode and never moves a node between buckets, so the links stay valid
      // during the walk.
      for (u32 node = s.Bucket(b); node != 0; node = NodeAt(g, node).next()) {
        for (u32 w = 0; w < 3; ++w) {
          const s32 score = s.Score(node, w);
          if (score > best) {
            best = score;
            start = node;
            rotation = w;
          }
        }
      }
    }
    return start;
  });
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StripifyGreedy),
    QV_SYMBOL_ROW(Cdecl, game::StripifySearch),
    QV_SYMBOL_ROW(Cdecl, game::TriangleAdjacencyBuild),
    QV_SYMBOL_ROW(Cdecl, game::TriangleAdjacencyFree),
    QV_SYMBOL_ROW(Cdecl, game::StripMarkTriangle),
    QV_SYMBOL_ROW(Cdecl, game::StripGrow),
};

}  // namespace
}  // namespace qv::game
