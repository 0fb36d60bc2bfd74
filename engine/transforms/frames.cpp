/*
 * Keeps trees of frames, each with a modelling matrix relative to its parent and a world matrix
 * derived from it, and postpones the derivation until it is needed. A change marks the frame and
 * puts its root once on a global dirty list. FramesSyncAllDirty later walks each queued tree from
 * the root down, refreshes world matrices and calls the sync function of each attached object;
 * FrameGetWorldMatrix can refresh the matrices earlier and leave the objects for that walk. Frames
 * come from a fixed pool whose slots include plugin data, so FrameModuleOpen has to run before a
 * frame is created. The table at the end registers the functions with their calling conventions.
 */
#include "engine/transforms/frames.h"

#include "engine/core/guest_locals.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/transforms.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The registry gives the full size of a frame with its plugin data, and runs the plugins'
// constructors, destructors and copies.
constexpr Guest<PluginRegistry> kRegistry{kFrameRegistry};
constexpr Guest<ListLink> kDirtyList{kDirtyFrames};
// time(pointer or NULL) and ctime(time pointer) of the C runtime.

FrameModule Module(const Env& g) {
  // Finds the block through the stored offset on each call, so FrameModuleOpen must store that
  // offset before it uses this.
  return g[Guest<FrameModule>{kEngineGlobals + g.Load<u32>(kFrameModuleOffset)}];
}

// An empty list is a head that points at itself both ways. Insertion and unlinking therefore need
// no null checks.
void ListEmpty(const Env& g, Guest<ListLink> head) {
  g[head].next() = head.address;
  g[head].previous() = head.address;
}

}  // namespace

// Also works on an empty list: first is then the head itself, so the new link becomes both its
// next and its previous. The old first link has to be read before the head is changed.
void ListInsertHead(const Env& g, Guest<ListLink> head, Guest<ListLink> link) {
  const u32 first = g[head].next();
  g[link].next() = first;
  g[link].previous() = head.address;
  g[Guest<ListLink>{first}].previous() = link.address;
  g[head].next() = link.address;
}

namespace {

// The link keeps its own old pointers, so unlinking it twice would write through stale neighbours.
// Callers first check the root bits or the object's frame field.
void ListUnlink(const Env& g, Guest<ListLink> link) {
  const u32 next = g[link].next();
  const u32 previous = g[link].previous();
  g[Guest<ListLink>{previous}].next() = next;
  g[Guest<ListLink>{next}].previous() = previous;
}

// Takes a queued root off the dirty list and clears its two root bits.
void Dequeue(const Env& g, Guest<Frame> frame) {
  const Frame f = g[frame];
  // The root bits double as the record of being on the list. Without them the dirty link may hold
  // anything and must not be followed.
  if ((f.private_flags() & kFrameRootBits) == 0) return;
  ListUnlink(g, f.dirty_link());
  f.private_flags() &= static_cast<u8>(~kFrameRootBits);
}

bool HasObjects(const Env& g, Guest<Frame> frame) {
  return g[g[frame].objects()].next() != g[frame].objects().address;
}

void SyncObjects(Env& g, Guest<Frame> frame) {
  // FrameObjectSync is passed as a guest function address, because the walk calls its callback
  // through the guest.
  if (HasObjects(g, frame)) FrameForAllObjects(g, frame, sym::game::FrameObjectSync, 0);
}

void WorldFromParent(Env& g, Guest<Frame> frame) {
  const Frame f = g[frame];
  // The parent's world matrix has to be current already, which is why the sync walks handle a
  // frame before its children.
  MatrixMultiply(g, f.world(), f.modelling(), g[f.parent().Get()].world());
}

void SetIdentityMatrix(Env& g, Guest<Matrix> m) {
  StoreMatrix(g, m, IdentityValue(g));
  // Overwrites the whole flag word, as suits a matrix not in use before; FrameSetIdentity only
  // adds the type bits.
  g[m].flags() = kMatrixTypeBits;
}

Guest<Frame> PoolFrame(Env& g) {
  // Gives a raw slot with no field set, or null when the pool yields nothing.
  return {g.Call(EngineMemory(g).pool_allocate(), Module(g).pool())};
}

void PoolReturn(Env& g, Guest<Frame> frame) {
  g.Call(EngineMemory(g).pool_free(), Module(g).pool(), frame.address);
}

// One frame of a clone and, below it, its children; NULL when a frame cannot be had, with
// what was copied below it given back.
Guest<Frame> CloneFrame(Env& g, Guest<Frame> source, Guest<Frame> root) {
  const Guest<Frame> copy = PoolFrame(g);
  if (!copy) return copy;
  // The outermost call passes no root, so its own copy becomes the root of all the copies below
  // it.
  if (!root) root = copy;
  const Frame c = g[copy];
  const Frame s = g[source];
  // The header is copied whole, flags included. CloneTop afterwards clears the root bits that may
  // come with it.
  c.header() = u32{s.header()};
  ListEmpty(g, c.objects());
  c.parent() = Guest<Frame>{};
  CopyGuest(g, c.modelling().address, s.modelling().address, Matrix::kSize);
  c.first_child() = Guest<Frame>{};
  c.next_sibling() = Guest<Frame>{};
  c.root() = root;
  // For the time being the source's root field points at its copy, a map from old frames to new.
  // FrameCloneHierarchy undoes this, while FrameCloneHierarchyMapped leaves it to the caller.
  s.root() = copy;
  for (Guest<Frame> child = s.first_child(); child; child = g[child].next_sibling()) {
    const Guest<Frame> child_copy = CloneFrame(g, child, root);
    if (!child_copy) {
      // The copy's own plugin data is not constructed yet: its copied children are
      // destroyed whole, the frame itself only goes back to the pool.
      for (Guest<Frame> done = c.first_child(); done;) {
        // Read before the destruction, which gives the slot and its sibling link back to the pool.
        const Guest<Frame> next = g[done].next_sibling();
        FrameDestroyHierarchy(g, done);
        done = next;
      }
      PoolReturn(g, copy);
      return {};
    }
    // Each copy goes in at the head, so the children end up in reverse order: A, B, C become C, B,
    // A.
    g[child_copy].next_sibling() = c.first_child().Get();
    g[child_copy].parent() = copy;
    c.first_child() = child_copy;
  }
  // Construction comes before the copy, so the copy functions write onto plugin data that already
  // exists.
  PluginsConstruct(g, kRegistry, copy.address);
  PluginsCopy(g, kRegistry, copy.address, source.address);
  return copy;
}

Guest<Frame> CloneTop(Env& g, Guest<Frame> frame) {
  const Guest<Frame> copy = CloneFrame(g, frame, {});
  if (!copy) {
    // Frames copied before the failure point their root field at freed copies.
    FrameUpdateRoot(g, frame);
    return copy;
  }
  // A copied root bit would claim that the clone is on the dirty list, and FrameMarkDirty would
  // then never link it.
  g[copy].private_flags() &= static_cast<u8>(~kFrameRootBits);
  FrameMarkDirty(g, copy);
  return copy;
}

}  // namespace

u32 FrameModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // Stored first, since Module reads it on the next line.
  g.Store<u32>(kFrameModuleOffset, offset);
  const FrameModule block = Module(g);
  // The slot size is fixed here from the registry, so it covers the plugins registered up to now.
  block.pool() = FixedPoolCreate(g, static_cast<u32>(s32{g[kRegistry].object_size()}),
                                 kFramesPerBlock, kFrameAlignment);
  // On failure the open count stays as it was, and 0 tells the caller that the module did not
  // open.
  if (!block.pool().Get()) return 0;
  ListEmpty(g, kDirtyList);
  g.Store<u32>(kFrameModuleCount, g.Load<u32>(kFrameModuleCount) + 1);
  return globals;
}

u32 FrameModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const FrameModule block = Module(g);
  // The pool may be null if opening failed; the count goes down either way.
  if (block.pool().Get()) FixedPoolDestroy(g, block.pool());
  block.pool() = Guest<FixedPool>{};
  g.Store<u32>(kFrameModuleCount, g.Load<u32>(kFrameModuleCount) - 1);
  return globals;
}

Guest<Frame> FrameCreate(Env& g) {
  const Guest<Frame> frame = PoolFrame(g);
  if (frame) FrameInit(g, frame);
  return frame;
}

// Makes the frame a tree of its own: no parent, no children, itself as root. Clearing the header
// also clears the root bits, so the unset dirty link is not followed.
u32 FrameInit(Env& g, Guest<Frame> frame) {
  const Frame f = g[frame];
  f.header() = 0;
  f.parent() = Guest<Frame>{};
  SetIdentityMatrix(g, f.modelling());
  SetIdentityMatrix(g, f.world());
  ListEmpty(g, f.objects());
  f.first_child() = Guest<Frame>{};
  f.next_sibling() = Guest<Frame>{};
  f.root() = frame;
  return PluginsConstruct(g, kRegistry, frame.address).address;
}

u32 FrameInitStatic(Env& g, Guest<Frame> frame) {
  FrameInit(g, frame);
  // Set after FrameInit, which zeroes the header and would wipe the bit.
  g[frame].private_flags() |= kFrameStatic;
  return 1;
}

u32 FrameDestroy(Env& g, Guest<Frame> frame) {
  FrameDeinit(g, frame);
  PoolReturn(g, frame);
  return 1;
}

u32 FrameDeinitStatic(Env& g, Guest<Frame> frame) {
  // The memory is not from the pool, so it stays with the caller.
  FrameDeinit(g, frame);
  return 1;
}

void FrameDeinit(Env& g, Guest<Frame> frame) {
  PluginsDestruct(g, kRegistry, frame.address);
  if (g[frame].parent().Get()) FrameRemoveChild(g, frame);
  // Has to follow the removal from the parent, which makes the frame its own root and queues it.
  // Otherwise the dirty list would keep a link into a frame about to be freed.
  Dequeue(g, frame);
  // Orphaned children become roots of their own: their old root may be freed next.
  for (Guest<Frame> child = g[frame].first_child(); child; child = g[child].next_sibling()) {
    g[child].parent() = Guest<Frame>{};
    FrameSetRoot(g, child, child);
  }
}

// Leaves parent, sibling and child links alone. It suits FrameDestroyHierarchy, where the frames
// below have already gone.
void FrameRelease(Env& g, Guest<Frame> frame) {
  PluginsDestruct(g, kRegistry, frame.address);
  Dequeue(g, frame);
}

void FrameFree(Env& g, Guest<Frame> frame) {
  FrameRelease(g, frame);
  PoolReturn(g, frame);
}

u32 FrameDestroyHierarchy(Env& g, Guest<Frame> frame) {
  for (Guest<Frame> child = g[frame].first_child(); child;) {
    // The child's slot is given back by the call below, so its sibling link is read first.
    const Guest<Frame> next = g[child].next_sibling();
    FrameDestroyHierarchy(g, child);
    child = next;
  }
  FrameFree(g, frame);
  return 1;
}

Guest<Frame> FrameAddChild(Env& g, Guest<Frame> parent, Guest<Frame> child) {
  const Frame c = g[child];
  if (c.parent().Get()) FrameRemoveChild(g, child);
  c.next_sibling() = g[parent].first_child().Get();
  g[parent].first_child() = child;
  c.parent() = parent;
  FrameSetRoot(g, child, g[parent].root());
  // The child may be queued as a root from before, and FrameRemoveChild queues it as well. It is
  // no longer a root, so it leaves the list, and the next line queues the new root instead.
  Dequeue(g, child);
  FrameMarkDirty(g, child);
  return parent;
}

// The frame must have a parent. Afterwards it is the root of its own subtree and queued, since its
// world matrix no longer includes the old parent.
Guest<Frame> FrameRemoveChild(Env& g, Guest<Frame> frame) {
  const Frame f = g[frame];
  const Frame parent = g[f.parent().Get()];
  if (parent.first_child().Get() == frame) {
    parent.first_child() = f.next_sibling().Get();
  } else {
    // A frame its parent's list does not hold ends the walk at the list's end, the list
    // left as it is, rather than reading on from guest 0 for ever.
    Guest<Frame> before = parent.first_child();
    while (before && g[before].next_sibling().Get() != frame) before = g[before].next_sibling();
    if (before) g[before].next_sibling() = f.next_sibling().Get();
  }
  f.parent() = Guest<Frame>{};
  f.next_sibling() = Guest<Frame>{};
  // Comes before the marking, which would otherwise queue the old root.
  FrameSetRoot(g, frame, frame);
  FrameMarkDirty(g, frame);
  return frame;
}

// Each frame stores its root directly, so a change of root has to reach the whole subtree.
Guest<Frame> FrameSetRoot(Env& g, Guest<Frame> frame, Guest<Frame> root) {
  g[frame].root() = root;
  for (Guest<Frame> child = g[frame].first_child(); child; child = g[child].next_sibling()) {
    FrameSetRoot(g, child, root);
  }
  return frame;
}

Guest<Frame> FrameUpdateRoot(Env& g, Guest<Frame> frame) {
  const Guest<Frame> parent = g[frame].parent();
  // Relies on the parent's own root field being right, and repairs everything from this frame
  // down.
  FrameSetRoot(g, frame, parent ? g[parent].root().Get() : frame);
  return frame;
}

Guest<Frame> FrameGetRoot(Env& g, Guest<Frame> frame) {
  return g[frame].root();
}

u32 FrameIsDirty(Env& g, Guest<Frame> frame) {
  // Looks only at the root, so it answers for the whole tree. The result is the raw bits, not
  // necessarily 1.
  return g[g[frame].root().Get()].private_flags() & kFrameRootBits;
}

Guest<Frame> FrameMarkDirty(Env& g, Guest<Frame> frame) {
  const Guest<Frame> root = g[frame].root();
  const Frame r = g[root];
  // The check keeps a root from being linked twice, which would break the list. The change bits go
  // on the frame itself, and the sync walks carry them down to its descendants.
  if ((r.private_flags() & kFrameRootBits) == 0) ListInsertHead(g, kDirtyList, r.dirty_link());
  r.private_flags() |= kFrameRootBits;
  g[frame].private_flags() |= kFrameChangeBits;
  return frame;
}

Guest<Matrix> FrameGetWorldMatrix(Env& g, Guest<Frame> frame) {
  const Guest<Frame> root = g[frame].root();
  // Refreshes matrices only. The root stays queued, so the attached objects are still synchronised
  // later.
  if ((g[root].private_flags() & kFrameHierarchyDirty) != 0) FrameSyncDirtyHierarchy(g, root);
  return g[frame].world();
}

Guest<Frame> FrameTranslate(Env& g, Guest<Frame> frame, Guest<Vec3> v, u32 op) {
  // Like the other setters below, this alters only the modelling matrix; the world matrix keeps
  // its old value until the next sync or FrameGetWorldMatrix.
  MatrixTranslate(g, g[frame].modelling(), v, op);
  return FrameMarkDirty(g, frame);
}

Guest<Frame> FrameScale(Env& g, Guest<Frame> frame, Guest<Vec3> v, u32 op) {
  MatrixScale(g, g[frame].modelling(), v, op);
  return FrameMarkDirty(g, frame);
}

Guest<Frame> FrameRotate(Env& g, Guest<Frame> frame, Guest<Vec3> axis, f32 degrees, u32 op) {
  MatrixRotate(g, g[frame].modelling(), axis, degrees, op);
  return FrameMarkDirty(g, frame);
}

Guest<Frame> FrameTransform(Env& g, Guest<Frame> frame, Guest<Matrix> m, u32 op) {
  MatrixTransform(g, g[frame].modelling(), m, op);
  return FrameMarkDirty(g, frame);
}

Guest<Frame> FrameOrthoNormalize(Env& g, Guest<Frame> frame) {
  MatrixOrthoNormalize(g, g[frame].modelling(), g[frame].modelling());
  return FrameMarkDirty(g, frame);
}

Guest<Frame> FrameSetIdentity(Env& g, Guest<Frame> frame) {
  const Guest<Matrix> m = g[frame].modelling();
  StoreMatrix(g, m, IdentityValue(g));
  g[m].flags() |= kMatrixTypeBits;
  return FrameMarkDirty(g, frame);
}

Guest<Frame> FrameForAllChildren(Env& g, Guest<Frame> frame, FrameCallback callback, u32 data) {
  for (Guest<Frame> child = g[frame].first_child(); child;) {
    // Read before the call, so the callback may remove or destroy the child it is given. A result
    // of 0 ends the walk.
    const Guest<Frame> next = g[child].next_sibling();
    if (g.Call(callback, child.address, data) == 0) break;
    child = next;
  }
  return frame;
}

Guest<Frame> FrameForAllObjects(Env& g, Guest<Frame> frame, FrameCallback callback, u32 data) {
  const Guest<ListLink> head = g[frame].objects();
  for (u32 link = g[head].next(); link != head.address;) {
    const u32 next = g[Guest<ListLink>{link}].next();
    // The list runs through links inside the objects, so the link's offset is subtracted to get
    // the object's address.
    if (g.Call(callback, link - kFramedObjectLinkOffset, data) == 0) break;
    link = next;
  }
  return frame;
}

u32 FrameCountHierarchy(Env& g, Guest<Frame> frame) {
  // Starts at 1 for the frame itself: a frame with two childless children gives 3.
  u32 count = 1;
  for (Guest<Frame> child = g[frame].first_child(); child; child = g[child].next_sibling()) {
    count += FrameCountHierarchy(g, child);
  }
  return count;
}

Guest<Frame> FrameCloneHierarchy(Env& g, Guest<Frame> frame) {
  const Guest<Frame> copy = CloneTop(g, frame);
  // Gives the source frames back their real root, which the cloning had replaced by their copies.
  if (copy) FrameUpdateRoot(g, frame);
  return copy;
}

Guest<Frame> FrameCloneHierarchyMapped(Env& g, Guest<Frame> frame) {
  // The source frames' root fields still point at their copies, so the caller can look up each
  // pair. FrameUpdateRoot must run on the source before its root is used again.
  return CloneTop(g, frame);
}

u32 ObjectSetFrame(Env& g, Guest<FramedObject> object, Guest<Frame> frame) {
  const FramedObject o = g[object];
  // Leaves the old frame's list first, as the object has just one link. A null frame therefore
  // simply detaches the object.
  if (o.frame().Get()) ListUnlink(g, o.link());
  o.frame() = frame;
  if (frame) {
    ListInsertHead(g, g[frame].objects(), o.link());
    FrameMarkDirty(g, frame);
  }
  return object.address;
}

void ObjectUnlinkFromFrame(Env& g, Guest<FramedObject> object) {
  // Leaves the object's frame field unchanged, so it must not be called twice for the same
  // attachment.
  if (g[object].frame().Get()) ListUnlink(g, g[object].link());
}

s32 FrameRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kRegistry, size, id, constructor, destructor, copy);
}

s32 FrameGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kRegistry, id);
}

u32 FrameSetStaticPluginSize(Env& g, s32 size) {
  // Rounds the size up to a multiple of 16: 20 becomes 32, and 32 stays 32.
  return PluginRegistrySetStaticSize(g, kRegistry,
                                     static_cast<s32>((static_cast<u32>(size) + 15) & ~15u));
}

u32 FrameStubTrue() {
  return 1;
}

u32 FramesSyncAllDirty(Env& g) {
  // Roots are not unlinked one by one: FrameSyncRoot clears their bits and the list is emptied at
  // the end. The next link is read after the sync, so the root must still exist then.
  for (u32 node = g[kDirtyList].next(); node != kDirtyList.address;) {
    FrameSyncRoot(g, {node - kFrameDirtyLinkOffset});
    node = g[Guest<ListLink>{node}].next();
  }
  ListEmpty(g, kDirtyList);
  return 1;
}

void FrameSyncRoot(Env& g, Guest<Frame> root) {
  const Frame r = g[root];
  const u8 flags = r.private_flags();
  if ((flags & kFrameHierarchyDirty) != 0) {
    if ((flags & kFrameMatrixChanged) != 0) {
      // A root has no parent, so its world matrix is simply its modelling matrix.
      CopyGuest(g, r.world().address, r.modelling().address, Matrix::kSize);
    }
    SyncObjects(g, root);
    FrameSyncChildren(g, r.first_child(), flags & kFrameMatrixChanged);
  } else {
    // The matrices were already refreshed through FrameGetWorldMatrix, so only the objects are
    // left to do.
    SyncObjects(g, root);
    FrameSyncChildObjects(g, r.first_child());
  }
  // Works from the flags read at the start and clears the low four bits. A root bit left set would
  // keep FrameMarkDirty from queueing this root again.
  r.private_flags() = static_cast<u8>(flags & 0xF0);
}

void FrameSyncChildren(Env& g, Guest<Frame> first, u32 inherited) {
  for (Guest<Frame> c = first; c; c = g[c].next_sibling()) {
    // A change passes down through the OR: if a child moved, its unmarked grandchildren are
    // recomputed too, while an unmoved sibling branch is not.
    const u32 effective = inherited | g[c].private_flags();
    if ((effective & kFrameMatrixChanged) != 0) WorldFromParent(g, c);
    // Objects are synchronised even on frames whose matrix did not change, and after the world
    // matrix they may read.
    SyncObjects(g, c);
    g[c].private_flags() &= static_cast<u8>(~kFrameChangeBits);
    FrameSyncChildren(g, g[c].first_child(), effective);
  }
}

void FrameSyncChildObjects(Env& g, Guest<Frame> first) {
  for (Guest<Frame> c = first; c; c = g[c].next_sibling()) {
    SyncObjects(g, c);
    g[c].private_flags() &= static_cast<u8>(~kFrameObjectsPending);
    FrameSyncChildObjects(g, g[c].first_child());
  }
}

void FrameSyncDirtyHierarchy(Env& g, Guest<Frame> root) {
  const Frame r = g[root];
  if ((r.private_flags() & kFrameMatrixChanged) != 0) {
    CopyGuest(g, r.world().address, r.modelling().address, Matrix::kSize);
  }
  // The root's flags are passed on before the next line clears them, or the children would miss a
  // change at the root.
  FrameSyncChildMatrices(g, r.first_child(), r.private_flags());
  // With this bit gone, a later FrameSyncRoot takes its objects-only path and does not repeat the
  // matrix work.
  r.private_flags() &= static_cast<u8>(~(kFrameHierarchyDirty | kFrameMatrixChanged));
}

void FrameSyncChildMatrices(Env& g, Guest<Frame> first, u32 inherited) {
  for (Guest<Frame> c = first; c; c = g[c].next_sibling()) {
    const u32 effective = inherited | g[c].private_flags();
    if ((effective & kFrameMatrixChanged) != 0) {
      WorldFromParent(g, c);
      // Only the matrix bit goes; the bit for pending objects stays for the later sync.
      g[c].private_flags() &= static_cast<u8>(~kFrameMatrixChanged);
    }
    FrameSyncChildMatrices(g, g[c].first_child(), effective);
  }
}

u32 FrameObjectSync(Env& g, Guest<FramedObject> object, u32 /*data*/) {
  g.Call(g[object].sync(), object.address);
  // The address is not zero, so the walk in FrameForAllObjects goes on to the next object.
  return object.address;
}

u32 PathIsAbsolute(Env& g, u32 path) {
  const u8 first = g.Load<u8>(path);
  if (first == '\\') return 1;
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // The second byte is read only after a letter, so an empty path is not read past its end. "C:x"
  // and a leading backslash count as absolute; "Cx" and "/x" do not.
  return letter && g.Load<u8>(path + 1) == ':' ? 1 : 0;
}

u32 TimeText(Env& g, u32 buffer, u32 size) {
  // A size of 0 would admit any length under the unsigned bound: no room, no text.
  if (size == 0) return 0;
  // ctime takes the address of a time value, so the value needs a place in guest memory until the
  // text has been made.
  StackLocal local(g, 4);
  g.Store<u32>(local.Address(), g.Call(sym::game::CrtTime, 0));
  const u32 text = g.Call(sym::game::CrtCtime, local.Address());
  local.Release();
  if (text == 0) return 0;
  const StringFunctions strings = EngineStrings(g);
  // The text must be shorter than size - 1. The usual 25 characters of ctime therefore need a size
  // of at least 27.
  if (g.Call(strings.length(), text) >= size - 1) return 0;
  g.Call(strings.copy(), buffer, text);
  return buffer;
}

// Writes 25 bytes in all: six zero words, then 0xFF in the byte at offset 24.
void Clear24ByteRecord(Env& g, u32 record) {
  for (u32 i = 0; i < 6; ++i) g.Store<u32>(record + 4 * i, 0);
  g.Store<u8>(record + 24, 0xFF);
}

u32 Clear64Bytes(Env& g, u32 block) {
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(block + 4 * i, 0);
  return block;
}

namespace {

// The first two functions take their argument in the named register; the rest use the ordinary
// stack convention.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::Clear24ByteRecord, "eax"),
    QV_SYMBOL_ROW(Regcall, game::Clear64Bytes, "edx"),
    QV_SYMBOL_ROW(Cdecl, game::FrameModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::FrameModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::FrameCreate),
    QV_SYMBOL_ROW(Cdecl, game::FrameInit),
    QV_SYMBOL_ROW(Cdecl, game::FrameInitStatic),
    QV_SYMBOL_ROW(Cdecl, game::FrameDestroy),
    QV_SYMBOL_ROW(Cdecl, game::FrameDeinitStatic),
    QV_SYMBOL_ROW(Cdecl, game::FrameDeinit),
    QV_SYMBOL_ROW(Cdecl, game::FrameRelease),
    QV_SYMBOL_ROW(Cdecl, game::FrameFree),
    QV_SYMBOL_ROW(Cdecl, game::FrameDestroyHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::FrameAddChild),
    QV_SYMBOL_ROW(Cdecl, game::FrameRemoveChild),
    QV_SYMBOL_ROW(Cdecl, game::FrameSetRoot),
    QV_SYMBOL_ROW(Cdecl, game::FrameUpdateRoot),
    QV_SYMBOL_ROW(Cdecl, game::FrameGetRoot),
    QV_SYMBOL_ROW(Cdecl, game::FrameIsDirty),
    QV_SYMBOL_ROW(Cdecl, game::FrameMarkDirty),
    QV_SYMBOL_ROW(Cdecl, game::FrameGetWorldMatrix),
    QV_SYMBOL_ROW(Cdecl, game::FrameTranslate),
    QV_SYMBOL_ROW(Cdecl, game::FrameScale),
    QV_SYMBOL_ROW(Cdecl, game::FrameRotate),
    QV_SYMBOL_ROW(Cdecl, game::FrameTransform),
    QV_SYMBOL_ROW(Cdecl, game::FrameOrthoNormalize),
    QV_SYMBOL_ROW(Cdecl, game::FrameSetIdentity),
    QV_SYMBOL_ROW(Cdecl, game::FrameForAllChildren),
    QV_SYMBOL_ROW(Cdecl, game::FrameForAllObjects),
    QV_SYMBOL_ROW(Cdecl, game::FrameCountHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::FrameCloneHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::FrameCloneHierarchyMapped),
    QV_SYMBOL_ROW(Cdecl, game::ObjectSetFrame),
    QV_SYMBOL_ROW(Cdecl, game::ObjectUnlinkFromFrame),
    QV_SYMBOL_ROW(Cdecl, game::FrameRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::FrameGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::FrameSetStaticPluginSize),
    QV_SYMBOL_ROW(Cdecl, game::FrameStubTrue),
    QV_SYMBOL_ROW(Cdecl, game::FramesSyncAllDirty),
    QV_SYMBOL_ROW(Cdecl, game::FrameSyncDirtyHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::FrameSyncRoot),
    QV_SYMBOL_ROW(Cdecl, game::FrameSyncChildren),
    QV_SYMBOL_ROW(Cdecl, game::FrameSyncChildObjects),
    QV_SYMBOL_ROW(Cdecl, game::FrameSyncChildMatrices),
    QV_SYMBOL_ROW(Cdecl, game::FrameObjectSync),
    QV_SYMBOL_ROW(Cdecl, game::PathIsAbsolute),
    QV_SYMBOL_ROW(Cdecl, game::TimeText),
};

}  // namespace
}  // namespace qv::game
