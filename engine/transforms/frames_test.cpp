/*
 * Runs the engine's frame hierarchy code by name against a booted guest and checks the results in
 * guest memory. Tests build small trees, move frames, then compare world matrices with products
 * computed on the host. Moving a frame queues its root on the engine-wide dirty list. A world
 * matrix request refreshes matrices only, while the full sync also calls the objects and empties
 * the list. Frames persist until destroyed, so tests tear down each tree they build, and a tree
 * that was split needs one call per root.
 */
#include "engine/transforms/frames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/booted_engine.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/image.h"

namespace qv::frames_test {
namespace {

using testing::HostMatrix;
using testing::HostProduct;
using testing::Word;

// Each suite name below is an alias of this one fixture, so the suites share its helpers, and each
// test starts with its own empty synced list and no callback yet.
class Frames : public testing::BootedEngineFixture {
 protected:
  void SetUp() override { BootedEngineFixture::SetUp(); }
  uint32_t Create() {
    const uint32_t f = CallNamed("game::FrameCreate", {});
    EXPECT_NE(f, 0u);
    return f;
  }
  // Gives a typed view of the frame at a guest address. Assigning through its fields writes guest
  // memory, which lets a test forge links by hand.
  game::Frame F(uint32_t f) { return env()[Guest<game::Frame>{f}]; }
  void Add(uint32_t parent, uint32_t child) {
    EXPECT_EQ(CallNamed("game::FrameAddChild", {parent, child}), parent);
  }
  // Walks first_child, then next_sibling until null, so the result is in list order, with the
  // latest added child first.
  std::vector<uint32_t> Children(uint32_t f) {
    std::vector<uint32_t> list;
    for (uint32_t c = F(f).first_child().Get().address; c != 0;
         c = F(c).next_sibling().Get().address) {
      list.push_back(c);
    }
    return list;
  }
  uint32_t Root(uint32_t f) { return F(f).root().Get().address; }
  // Byte 16 is the modelling matrix and byte 80 the world matrix. Both are read raw, without
  // asking the engine to refresh them, so World can return a stale matrix.
  HostMatrix Modelling(uint32_t f) { return Read(f + 16); }
  HostMatrix World(uint32_t f) { return Read(f + 80); }
  void Translate(uint32_t f, std::array<float, 3> v) {
    EXPECT_EQ(CallNamed("game::FrameTranslate", {f, PlantVec(v), 2}), f);
  }
  // An object placed on the frame whose sync callback records it.
  uint32_t PlaceObject(uint32_t frame) {
    // The callback is made once per test and shared by its objects. It tells them apart by the
    // address it is handed.
    if (sync_fake_ == 0) {
      sync_fake_ = AddFake<u32(u32)>([this](u32 object) {
        synced.push_back(object);
        return object;
      });
    }
    // Five words make the 20-byte object header. The zero in word 1 (byte 4) says it has no frame
    // yet, and word 4 (byte 16) holds the sync callback.
    const uint32_t object = PlantWords({0, 0, 0, 0, sync_fake_});
    CallNamed("game::ObjectSetFrame", {object, frame});
    return object;
  }
  void DestroyAll(uint32_t root) { CallNamed("game::FrameDestroyHierarchy", {root}); }

  // The objects the sync callback was given, in order.
  std::vector<uint32_t> synced;

 private:
  uint32_t sync_fake_ = 0;
};

using FrameCreate = Frames;
using FrameAddChild = Frames;
using FrameRemoveChild = Frames;
using FrameGetWorldMatrix = Frames;
using FrameCountHierarchy = Frames;
using FrameCloneHierarchy = Frames;
using FrameForAllChildren = Frames;
using FrameDeinit = Frames;
using FramesSyncAllDirty = Frames;
using FrameSyncDirtyHierarchy = Frames;
using PathIsAbsolute = Frames;
using TimeText = Frames;
using ObjectSetFrame = Frames;

TEST_F(FrameCreate, GivesItsOwnRootWithIdentityMatricesAndNoObjects) {
  const uint32_t f = Create();
  EXPECT_EQ(Root(f), f);
  EXPECT_EQ(Modelling(f), HostMatrix::Identity());
  EXPECT_EQ(World(f), HostMatrix::Identity());
  EXPECT_EQ(Modelling(f).flags, 0x20003u);
  EXPECT_EQ(World(f).flags, 0x20003u);
  // An empty object list is circular: both words of the head at byte 144 hold the head's own
  // address, not null.
  EXPECT_EQ(env().Load<u32>(f + 144), f + 144);
  EXPECT_EQ(env().Load<u32>(f + 148), f + 144);
  // The header word spans kind, subkind, flags and private flags, so zero also shows that a new
  // frame is neither dirty nor queued.
  EXPECT_EQ(F(f).header(), 0u);
  EXPECT_EQ(CallNamed("game::FrameDestroy", {f}), 1u);
}

TEST_F(FrameAddChild, PutsNewChildrenFirstAndQueuesTheRootOnce) {
  const uint32_t a = Create(), b = Create(), c = Create();
  Add(a, b);
  Add(a, c);
  EXPECT_EQ(Children(a), (std::vector<uint32_t>{c, b}));
  EXPECT_EQ(Root(b), a);
  EXPECT_EQ(Root(c), a);
  // Both adds mark the same root, yet it appears once, because a root that is already queued is
  // not linked again.
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{a}));

  // A queued root added under another leaves the list: only its new root stays queued.
  const uint32_t d = Create();
  Translate(d, {1, 0, 0});
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{d, a}));
  Add(b, d);
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{a}));
  EXPECT_EQ(Root(d), a);
  // The mask covers the two root bits (0x03) and the two change bits (0x0C). Getting 0x0C shows
  // that d lost its root bits but still has its matrix and objects pending under the new root.
  EXPECT_EQ(F(d).private_flags() & 0x0F, 0x0Cu);
  DestroyAll(a);
}

TEST_F(FrameAddChild, MovesAChildThatHasAParentToItsNewParent) {
  const uint32_t a = Create(), b = Create(), c = Create(), e = Create();
  Add(a, b);
  Add(a, c);
  Add(e, b);
  EXPECT_EQ(Children(a), (std::vector<uint32_t>{c}));
  EXPECT_EQ(Children(e), (std::vector<uint32_t>{b}));
  EXPECT_EQ(F(b).parent().Get().address, e);
  EXPECT_EQ(Root(b), e);
  // The move left two separate trees, so each root needs its own teardown.
  DestroyAll(a);
  DestroyAll(e);
}

TEST_F(FrameRemoveChild, DetachesTheFrameAndUnlinksItWhereItsParentListsIt) {
  struct Case {
    const char* what;
    bool listed;  // false: a corrupted link names the parent, whose list lacks the frame
  };
  const Case cases[] = {{"a child that is not first", true}, {"a frame not in the list", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t parent = Create(), last = Create(), frame = Create(), first = Create();
    Add(parent, last);
    if (c.listed) {
      Add(parent, frame);
    } else {
      // Forges a frame that names a parent and sibling while the parent's child list never reaches
      // it. Removal must then run off the end of the list without changing it, and still reset the
      // frame's own links.
      F(frame).parent() = Guest<game::Frame>{parent};
      F(frame).next_sibling() = Guest<game::Frame>{last};
      F(frame).root() = Guest<game::Frame>{parent};
    }
    Add(parent, first);
    EXPECT_EQ(CallNamed("game::FrameRemoveChild", {frame}), frame);
    // Both cases end alike: the listed one goes from first, frame, last to first, last, and the
    // other was first, last all along.
    EXPECT_EQ(Children(parent), (std::vector<uint32_t>{first, last}));
    EXPECT_EQ(F(frame).parent().Get().address, 0u);
    EXPECT_EQ(F(frame).next_sibling().Get().address, 0u);
    EXPECT_EQ(Root(frame), frame);
    // 3 is the dirty bit (1) plus the queued bit (2), so the detached frame now carries root state
    // of its own.
    EXPECT_EQ(CallNamed("game::FrameIsDirty", {frame}), 3u);
    EXPECT_EQ(Queued().front(), frame);
    DestroyAll(parent);
    DestroyAll(frame);
  }
}

TEST_F(FrameGetWorldMatrix, BringsTheHierarchyUpToDateAndLeavesItQueued) {
  ForEachPrecision([&] {
    const uint32_t a = Create(), b = Create();
    Add(a, b);
    CallNamed("game::FrameTransform", {a, Plant(Sample(), 0), 0});
    Translate(b, {1, 2, 3});
    EXPECT_EQ(CallNamed("game::FrameIsDirty", {b}), 3u);
    EXPECT_EQ(CallNamed("game::FrameGetWorldMatrix", {b}), b + 80);
    // The order of the product matters: the child's modelling matrix comes first, then its
    // parent's world matrix, which for a root equals its modelling matrix.
    ExpectNear(World(b), HostProduct(Modelling(b), Modelling(a)));
    // The answer for a child comes from its root's bits. It drops from 3 to 2: the matrices are
    // current, but the root stays queued so that a later full sync still reaches the objects.
    EXPECT_EQ(CallNamed("game::FrameIsDirty", {b}), 2u);
    DestroyAll(a);
  });
}

TEST_F(FrameCountHierarchy, CountsEveryDescendant) {
  const uint32_t root = Create(), x = Create(), y = Create();
  Add(root, x);
  Add(root, y);
  for (int i = 0; i < 3; ++i) Add(y, Create());
  // The count includes the starting frame: root, x and y, plus three children under y, make 6.
  EXPECT_EQ(CallNamed("game::FrameCountHierarchy", {root}), 6u);
  DestroyAll(root);
}

TEST_F(FrameForAllChildren, StopsAfterTheFirstNullResult) {
  const uint32_t a = Create();
  Add(a, Create());
  Add(a, Create());
  // (child, data)
  const testing::Fake<u32(u32, u32)> stop([](u32, u32) { return 0u; });
  // The walk returns the frame even when the callback ends it early, so the result doesn't tell a
  // caller whether all children were visited.
  EXPECT_EQ(CallNamed("game::FrameForAllChildren", {a, stop.address(), 0}), a);
  EXPECT_EQ(stop.calls().size(), 1u);
  DestroyAll(a);
}

TEST_F(FrameCloneHierarchy, CopiesChildrenInReverseOrderAndMapsOrRestoresRoots) {
  const uint32_t a = Create(), b = Create(), c = Create();
  Add(a, c);
  Add(a, b);  // list order B, C
  Translate(b, {5, 0, 0});
  const uint32_t copy = CallNamed("game::FrameCloneHierarchyMapped", {a});
  ASSERT_NE(copy, 0u);
  // Each copy is added at the head of its new parent's list, so source order B, C becomes C', B'.
  const std::vector<uint32_t> copies = Children(copy);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(Root(a), copy);
  EXPECT_EQ(Root(b), copies[1]);  // B' last
  EXPECT_EQ(Root(c), copies[0]);
  EXPECT_EQ(Modelling(copies[1]), Modelling(b));
  EXPECT_EQ(Root(copies[0]), copy);
  EXPECT_EQ(F(copies[0]).parent().Get().address, copy);
  EXPECT_EQ(CallNamed("game::FrameIsDirty", {copy}), 3u);
  // The mapped clone leaves each source frame's root link naming its copy. The links must be put
  // back to a before the copies are destroyed, or they would name freed frames.
  CallNamed("game::FrameUpdateRoot", {a});
  const uint32_t second = CallNamed("game::FrameCloneHierarchy", {a});
  ASSERT_NE(second, 0u);
  for (uint32_t f : {a, b, c}) EXPECT_EQ(Root(f), a);
  DestroyAll(copy);
  DestroyAll(second);
  DestroyAll(a);
}

TEST_F(FrameCloneHierarchy, AFailedChildCopyRestoresTheSourceRoots) {
  const uint32_t a = Create(), b = Create(), c = Create();
  Add(a, c);
  Add(a, b);
  const auto hook = game::EngineMemory(env()).pool_allocate();
  // The allocator hook is engine state, so its old value is kept and put back before teardown.
  // Installing the fake after the three frames exist keeps them out of its count.
  const uint32_t saved = hook.Get().address;
  uint32_t frames_left = 0;
  const testing::Fake<u32(u32)> counted_alloc([&frames_left](Env& g, u32 pool) -> u32 {
    if (frames_left == 0) return 0;
    --frames_left;
    return game::FixedPoolAlloc(g, Guest<game::FixedPool>{pool});
  });
  hook = GuestFn<u32(Guest<game::FixedPool>)>{counted_alloc.address()};
  for (const char* name : {"game::FrameCloneHierarchy", "game::FrameCloneHierarchyMapped"}) {
    SCOPED_TRACE(name);
    // Allocation follows the walk: A, then B as first in the list, then C, which gets null. The
    // budget is set again for each of the two clone functions.
    frames_left = 2;  // the copies of A and B, not C's
    EXPECT_EQ(CallNamed(name, {a}), 0u);
    for (uint32_t f : {a, b, c}) EXPECT_EQ(Root(f), a);
    // Marking a source frame queues its real root, not a freed copy.
    CallNamed("game::FramesSyncAllDirty", {});
    // The sync just before emptied the list, so the single entry checked next comes from this
    // mark, which reaches the queue through b's root link.
    CallNamed("game::FrameMarkDirty", {b});
    EXPECT_EQ(Queued(), (std::vector<uint32_t>{a}));
  }
  hook = GuestFn<u32(Guest<game::FixedPool>)>{saved};
  DestroyAll(a);
}

TEST_F(FrameDeinit, OrphanedChildrenBecomeTheirOwnRoots) {
  const uint32_t a = Create(), b = Create(), c = Create();
  Add(a, b);
  Add(b, c);
  EXPECT_EQ(CallNamed("game::FrameDestroy", {b}), 1u);
  EXPECT_EQ(Root(c), c);
  EXPECT_EQ(F(c).parent().Get().address, 0u);
  EXPECT_TRUE(Children(a).empty());
  CallNamed("game::FrameMarkDirty", {c});
  EXPECT_EQ(Queued().front(), c);
  DestroyAll(a);
  // Destroying b cut c off from a, so tearing down a no longer reaches it.
  DestroyAll(c);
}

TEST_F(FramesSyncAllDirty, RecomputesTheChangedSubtreeAndCallsEveryObjectOnce) {
  ForEachPrecision([&] {
    const uint32_t root = Create(), first = Create(), second = Create();
    Add(root, second);
    Add(root, first);
    CallNamed("game::FrameTransform", {root, Plant(Sample(), 0), 0});
    // The first sync after the root moved: the root's world is its modelling matrix and
    // each child's is its own modelling matrix times that.
    EXPECT_EQ(CallNamed("game::FramesSyncAllDirty", {}), 1u);
    ExpectNear(World(root), Modelling(root));
    ExpectNear(World(first), HostProduct(Modelling(first), Modelling(root)));
    ExpectNear(World(second), HostProduct(Modelling(second), Modelling(root)));
    EXPECT_TRUE(Queued().empty());
    const HostMatrix second_world = World(second);
    const uint32_t o1 = PlaceObject(root), o2 = PlaceObject(second), o3 = PlaceObject(first);
    // Flushes whatever placing the objects left pending, so that the record cleared next holds
    // only calls caused by the move below.
    CallNamed("game::FramesSyncAllDirty", {});
    synced.clear();
    Translate(first, {1, 2, 3});
    EXPECT_EQ(CallNamed("game::FramesSyncAllDirty", {}), 1u);
    ExpectNear(World(first), HostProduct(Modelling(first), World(root)));
    // An exact comparison, unlike the near ones: the sibling didn't move, so its matrix must not
    // change at all.
    EXPECT_EQ(World(second), second_world);
    EXPECT_TRUE(Queued().empty());
    std::sort(synced.begin(), synced.end());
    std::vector<uint32_t> want{o1, o2, o3};
    std::sort(want.begin(), want.end());
    // Only first moved, yet the objects on root and second are called too. Sorting drops the
    // order, which isn't checked, while comparing whole lists still catches a missed or repeated
    // call.
    EXPECT_EQ(synced, want);
    EXPECT_EQ(F(first).private_flags() & 0x0F, 0u);
    EXPECT_EQ(F(root).private_flags() & 0x0F, 0u);
    // The objects' links are threaded through the frames' lists, so they are taken out before the
    // frames go away.
    for (uint32_t o : {o1, o2, o3}) CallNamed("game::ObjectUnlinkFromFrame", {o});
    DestroyAll(root);
  });
}

TEST_F(FrameSyncDirtyHierarchy, FollowedByTheFullSyncCallsEachObjectOnce) {
  const uint32_t root = Create(), child = Create(), grandchild = Create();
  Add(root, child);
  Add(child, grandchild);
  const uint32_t o = PlaceObject(grandchild);
  CallNamed("game::FramesSyncAllDirty", {});
  synced.clear();
  // A moved hierarchy: every world matrix the host's product down the chain.
  CallNamed("game::FrameRotate", {root, PlantVec({0, 1, 0}), Word(30.0f), 0});
  Translate(child, {0, 4, 0});
  CallNamed("game::FrameTransform", {grandchild, Plant(Sample2(), 0), 1});
  CallNamed("game::FrameGetWorldMatrix", {grandchild});
  // Asking for a world matrix refreshes the chain but leaves the object callbacks waiting, and the
  // root queued to deliver them.
  EXPECT_TRUE(synced.empty());
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{root}));
  const HostMatrix child_world = HostProduct(Modelling(child), Modelling(root));
  ExpectNear(World(child), child_world);
  ExpectNear(World(grandchild), HostProduct(Modelling(grandchild), child_world));
  // Matrices already served are not computed again: a changed world is left as it is.
  env().Store<f32>(grandchild + 80 + 48, 1234.0f);
  CallNamed("game::FramesSyncAllDirty", {});
  EXPECT_EQ(synced, (std::vector<uint32_t>{o}));
  // Byte 48 of the matrix is the start of its fourth row at 16 bytes a row, hence rows[3][0]. The
  // planted 1234 survives only if the full sync skips the matrix.
  EXPECT_EQ(World(grandchild).rows[3][0], 1234.0f);
  CallNamed("game::ObjectUnlinkFromFrame", {o});
  DestroyAll(root);
}

TEST_F(ObjectSetFrame, LinksAtTheHeadAndMovesBetweenFrames) {
  const uint32_t a = Create(), b = Create();
  const uint32_t o1 = PlaceObject(a), o2 = PlaceObject(a);
  // List words hold the address of an object's link, 8 bytes into it, not of the object itself.
  EXPECT_EQ(env().Load<u32>(a + 144), o2 + 8);
  EXPECT_EQ(env().Load<u32>(o2 + 8), o1 + 8);
  CallNamed("game::ObjectSetFrame", {o2, b});
  EXPECT_EQ(env().Load<u32>(a + 144), o1 + 8);
  EXPECT_EQ(env().Load<u32>(b + 144), o2 + 8);
  EXPECT_EQ(env().Load<u32>(o2 + 4), b);
  // A null frame takes the object off its list without placing it elsewhere, and the emptied head
  // points to itself again.
  CallNamed("game::ObjectSetFrame", {o1, 0});
  EXPECT_EQ(env().Load<u32>(a + 144), a + 144);
  CallNamed("game::ObjectUnlinkFromFrame", {o2});
  EXPECT_EQ(env().Load<u32>(b + 144), b + 144);
  DestroyAll(a);
  DestroyAll(b);
}

TEST_F(PathIsAbsolute, TakesABackslashOrADriveLetter) {
  // A letter and colon are enough, so "C:file" counts without a backslash. A forward slash, a
  // digit before the colon and an empty string do not count.
  const std::pair<const char*, uint32_t> cases[] = {
      {"\\game\\x", 1}, {"C:file", 1}, {"z:\\", 1}, {"/etc", 0}, {"1:x", 0}, {"name", 0}, {"", 0},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(CallNamed("game::PathIsAbsolute", {PlantString(path)}), want) << path;
  }
}

TEST_F(TimeText, CopiesTheTextOnlyWhenItFitsWithRoomToSpare) {
  const std::string text = "Thu Jan  1 00:16:40 1970\n";
  ASSERT_EQ(text.size(), 25u);
  // Captured by reference in the fake below, so setting it to zero later makes the same fake
  // return null.
  u32 ctime_text = PlantString(text);
  // (out) and (time)
  const testing::Fake<u32(u32)> time_fake(sym::game::CrtTime.address, [](u32) { return 1000u; });
  const testing::Fake<u32(u32)> ctime_fake(sym::game::CrtCtime.address,
                                           [&ctime_text](u32) { return ctime_text; });
  const uint32_t buffer = PlantString(std::string(40, 'x'));
  // The text takes 25 characters plus a terminator, 26 bytes, yet a size of 26 is refused: the
  // size must exceed the bytes needed, so 27 is the smallest accepted.
  EXPECT_EQ(CallNamed("game::TimeText", {buffer, 26}), 0u);
  EXPECT_EQ(CallNamed("game::TimeText", {buffer, 0}), 0u);
  EXPECT_EQ(env().Load<u8>(buffer), 'x');
  EXPECT_EQ(CallNamed("game::TimeText", {buffer, 27}), buffer);
  const std::vector<uint8_t> bytes = GuestBytes(buffer, 26);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), text);
  EXPECT_EQ(bytes.back(), 0u);
  ctime_text = 0;
  EXPECT_EQ(CallNamed("game::TimeText", {buffer, 27}), 0u);
}

using Clear64Bytes = Frames;

TEST_F(Clear64Bytes, ClearsTheBlockInEdxAndTheRecordInEax) {
  const std::vector<uint32_t> ones(16, 0xFFFFFFFF);
  const uint32_t block = PlantBytes(ones.data(), 64);
  // These routines take their argument in a register, so it's set in the context just before a
  // call that passes no arguments.
  ctx.edx = block;
  EXPECT_EQ(CallNamed("game::Clear64Bytes", {}), block);
  EXPECT_EQ(GuestBytes(block, 64), std::vector<uint8_t>(64, 0));
  // 28 bytes are planted for a 24-byte record. The last four must stay 0xFF, which shows that
  // clearing stops at the record's end.
  const uint32_t record = PlantBytes(ones.data(), 28);
  ctx.eax = record;
  CallNamed("game::Clear24ByteRecord", {});
  std::vector<uint8_t> want(24, 0);
  want.insert(want.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(GuestBytes(record, 28), want);
}

}  // namespace
}  // namespace qv::frames_test
