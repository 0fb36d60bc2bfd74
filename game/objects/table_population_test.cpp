// What changes the object table: insert with the cache and the object's start, duplicate
// (the copy first, a failed copy consuming its handle), removal's order and what it leaves
// alone, the destroy that keeps its nodes after a failed release, clip loading with a spent
// generator, the world walk, and the load and unload with the shared texture and the debug
// lines.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "game/records/world_root.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::table_population_test {
namespace {

using testing::Fake;
using testing::GuestDebugBreak;
using testing::TableFixture;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

// The world's address is also what the log and the world walk expect to see passed on.
constexpr u32 kWorld = 0x6200;

// Runs the table routines through their symbols while fakes stand in for the calls they make. The
// fakes append short lines to one shared log, so comparing the log checks both which calls
// happened and in what order.
class TablePopulation : public TableFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first because the planted scene and the fakes build on it; TearDown
    // undoes this in the reverse order.
    TableFixture::SetUp();
    PlantScene(kWorld);
    // Removal passes this owner to HandleAddChildToWorld, so 0x6400 must appear in the log of the
    // removal test.
    E()[Guest<WorldRoot>{scene}].child_list_owner() = Guest<ChildListOwner>{0x6400};
    fakes.emplace(this);
  }
  void TearDown() override {
    fakes.reset();
    TableFixture::TearDown();
  }
  std::vector<std::string> log;
  u32 release_answer = 1;
  // Set to 0 to make the clone fail after it has been logged, which is how a consumed handle is
  // provoked.
  u32 clone_answer = 1;

  // A clip's load from the clip folder "d:\\anims\\": its copy made by the clip class's slot 1,
  // the resource's load logging its path and giving `load_answer`.
  struct ClipLoading {
    explicit ClipLoading(TablePopulation* owner) : t(owner) {
      // Cloning a clip goes through slot 1 of its class table, so that is the one entry filled in.
      // The constructor body runs after the members are initialised, so copy_clip already has an
      // address.
      t->PlantVtableAt(kResourceVtable.address, {0, copy_clip.address(), 0, 0});
      folder = t->PlantText("d:\\anims\\");
    }
    // Must stay ahead of the fakes: members are initialised in declaration order, and copy_clip's
    // initialiser copies this pointer.
    TablePopulation* t;
    u32 folder = 0;
    u32 load_answer = 1;
    // Copies the resource byte for byte into fresh guest memory, then swaps in the fixture's clip
    // table, since the copied one points at the table planted above. The address goes into copies.
    Fake<u32(u32), Convention::kThiscall> copy_clip{[t = t](Env& g, u32 self) {
      const u32 made = g.Call(sym::game::CrtOperatorNew, Resource::kSize);
      std::memcpy(g.mem + made, g.mem + self, Resource::kSize);
      t->R(made).vtable() = t->clip_vtable;
      t->copies.push_back(made);
      return made;
    }};
    Method0 join{sym::game::PathJoinAlt.address, [this](u32) { return folder; }};
    // Logs the path rather than the name, so the tests see the joined folder and file. It leaves
    // the resource untouched; the id and second name found later come from the routine under test.
    Fake<u32(u32, u32, u32), Convention::kThiscall> load{sym::game::ResourceLoad.address,
                                                         [this](u32, u32, u32 path) {
                                                           t->log.push_back(t->Text(path));
                                                           return load_answer;
                                                         }};
  };

  struct Fakes {
    explicit Fakes(TablePopulation* owner) : t(owner) {}
    // Declared before the fakes for the same reason as in ClipLoading: their initialisers capture
    // it.
    TablePopulation* t;
    Fake<void(u32), Convention::kThiscall> on_insert{
        sym::game::ObjectAfterInsert.address, [t = t](u32 object) {
          t->log.push_back("start " + t->Text(t->O(object).model_name().Address()));
        }};
    // The attempt is logged before the answer is looked at, so a refused clone shows up too. A
    // successful one takes the source's bytes and then the new handle, under which Insert will
    // cache it.
    Method1 clone{sym::game::ObjectClone.address, [t = t](Env& g, u32 self, u32 handle) {
                    t->log.push_back("clone " + std::to_string(handle));
                    if (t->clone_answer == 0) return 0u;
                    const u32 made = g.Call(sym::game::CrtOperatorNew, Object::kSize);
                    std::memcpy(g.mem + made, g.mem + self, Object::kSize);
                    t->O(made).handle() = handle;
                    t->copies.push_back(made);
                    return made;
                  }};
    Method1 restore_in_world{sym::game::ObjectResetInWorld.address, [t = t](u32, u32 world) {
                               t->log.push_back("in world " + std::to_string(world));
                               return 1u;
                             }};
    // An object whose model name is stuck refuses its release whatever release_answer says, so a
    // single object in a list can fail while its neighbours succeed.
    Method1 release{
        sym::game::ObjectRelease.address, [t = t](u32 object, u32 force) {
          t->log.push_back("release " + t->Text(t->O(object).model_name().Address()) + " " +
                           std::to_string(force));
          return t->Text(t->O(object).model_name().Address()) == "stuck" ? 0u : t->release_answer;
        }};
    Fake<void(u32, u32), Convention::kThiscall> child{
        sym::game::HandleAddChildToWorld.address, [t = t](u32 record, u32 handle) {
          t->log.push_back("child " + std::to_string(record) + " " + std::to_string(handle));
        }};
    // Does the unlinking by hand so that the list stays walkable for the checks that follow, while
    // the log records that the erase came last.
    Method1 erase{sym::game::ObjectListErase.address, [t = t](Env& g, u32 list, u32 node) {
                    t->log.push_back("erase");
                    // Unlink as the list would; the node's payload stays the test's.
                    const ObjectListNode n = g[Guest<ObjectListNode>{node}];
                    const ObjectList l = g[Guest<ObjectList>{list}];
                    const u32 next = n.next();
                    const u32 prev = n.prev();
                    // The first node may have no predecessor, hence the check; the list head is
                    // moved in the step after next. The node after the erased one is written
                    // without a check, so it has to exist.
                    if (prev != 0) g[Guest<ObjectListNode>{prev}].next() = next;
                    g[Guest<ObjectListNode>{next}].prev() = prev;
                    if (l.first() == node) l.first() = next;
                    l.count() = l.count() - 1;
                    g.Call(sym::game::CrtOperatorDelete, node);
                    return next;
                  }};
  };
  std::optional<Fakes> fakes;
};

// With clone 1 the node and the cache must both hold the copy, not the object passed in. Handle
// 0x2000010 belongs to slot 8.
TEST_F(TablePopulation, InsertCachesTheStoredObjectUnderTheArgumentsHandleAndStartsIt) {
  const u32 object = NewObject("rock", 0x2000010);
  const u32 node = CallThiscall(sym::game::ObjectTableInsert.address, table, object,
                                u32{T().objects().first()}, 1u);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(u32{E()[Guest<ObjectListNode>{node}].element()}, copies[0]);
  EXPECT_EQ(u32{T().cache()[8]}, copies[0]);
  EXPECT_EQ(log, (std::vector<std::string>{"start rock"}));
}

// Follows the generator through three calls. An unknown handle leaves it at 0x2000002, a failed
// clone moves it to 0x2000004, and the successful one therefore returns 0x2000006.
TEST_F(TablePopulation, DuplicatePutsTheCopyFirstAndAFailedCopyConsumesItsHandle) {
  const u32 duplicate = sym::game::ObjectTableDuplicate.address;
  AddObject("rock", 0x2000002);
  // Tells the generator that the planted object's handle is taken, so the next one given is
  // 0x2000004.
  T().handles().last() = 0x2000002;
  EXPECT_EQ(CallThiscall(duplicate, table, 0x2000040u), kNoHandle);
  EXPECT_EQ(u32{T().handles().last()}, 0x2000002u) << "an unknown handle leaves the generator";
  clone_answer = 0;
  EXPECT_EQ(CallThiscall(duplicate, table, 0x2000002u), kNoHandle);
  EXPECT_EQ(u32{T().handles().last()}, 0x2000004u);
  clone_answer = 1;
  log.clear();
  EXPECT_EQ(CallThiscall(duplicate, table, 0x2000002u), 0x2000006u);
  EXPECT_EQ(Handles(T().objects()), (std::vector<u32>{0x2000006, 0x2000002}));
  EXPECT_EQ(u32{T().cache()[3]}, Payloads(T().objects())[0]);
  // The after-insert call comes before the reset in the world, so the copy is already in the list
  // when it is placed.
  EXPECT_EQ(log, (std::vector<std::string>{"clone " + std::to_string(0x2000006), "start rock",
                                           "in world " + std::to_string(kWorld)}));
  // From this value the generator answers kNoHandle, and the duplicate stops before cloning.
  T().handles().last() = 0xFFFFFFFE;
  EXPECT_EQ(CallThiscall(duplicate, table, 0x2000002u), kNoHandle) << "a spent generator";
}

// Both kNoHandle and a handle that no object carries must give 0 with an empty log, which shows
// that the world and the release are not reached without a match.
TEST_F(TablePopulation, RemoveTakesItsStepsInOrderAndCallsNothingForAnUnknownHandle) {
  const u32 remove = sym::game::ObjectTableRemove.address;
  AddObject("a", 0x2000002);
  const u32 b = AddObject("b", 0x2000004);
  // Fills slot 2, the slot of handle 0x2000004, so that the clearing done by the removal can be
  // seen.
  T().cache()[2] = b;
  EXPECT_EQ(CallThiscall(remove, table, kNoHandle), 0u);
  EXPECT_EQ(CallThiscall(remove, table, 0x2000008u), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(CallThiscall(remove, table, 0x2000004u), 1u);
  // The trailing 0 in the release line shows a release that is not forced, unlike the 1 that
  // destroying the whole table passes.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "child " + std::to_string(0x6400) + " " + std::to_string(0x2000004),
                     "release b 0", "erase"}));
  EXPECT_EQ(u32{T().cache()[2]}, 0u);
  EXPECT_EQ(Handles(T().objects()), (std::vector<u32>{0x2000002}));
}

// The object that refuses sits in the middle: c is still released after it, which proves that the
// walk goes on past a failure.
TEST_F(TablePopulation, DestroyAllReleasesEveryObjectAndKeepsTheNodesAfterAFailure) {
  const u32 destroy_all = sym::game::ObjectTableDestroyAll.address;
  AddObject("a", 0x2000002);
  AddObject("stuck", 0x2000004);
  AddObject("c", 0x2000006);
  // A non-zero value lets the test see the cache emptied even though this first call fails.
  T().cache()[0] = 0x1234;
  EXPECT_EQ(CallThiscall(destroy_all, table), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"release a 1", "release stuck 1", "release c 1"}));
  EXPECT_EQ(u32{T().cache()[0]}, 0u);
  EXPECT_EQ(u32{T().objects().count()}, 3u);
  // Renaming the object makes its release succeed, so the second call covers the path that empties
  // the list.
  SetText(O(Payloads(T().objects())[1]).model_name().Address(), "b");
  EXPECT_EQ(CallThiscall(destroy_all, table), 1u);
  EXPECT_EQ(u32{T().objects().count()}, 0u);
  EXPECT_EQ(deleted.size(), 3u);
}

TEST_F(TablePopulation, RemoveAllFromWorldVisitsEveryObjectAndNeedsAWorld) {
  std::vector<u32> visited;
  Method1 remove{sym::game::ObjectRemoveFromWorld.address, [&](u32 object, u32 world) {
                   EXPECT_EQ(world, kWorld);
                   visited.push_back(object);
                   // The first object answers 0 and the second 1: the second is still visited, and
                   // its success does not cover up the earlier failure.
                   return visited.size() == 1 ? 0u : 1u;
                 }};
  const u32 a = AddObject("a", 0x2000002);
  const u32 b = AddObject("b", 0x2000004);
  const u32 entry = sym::game::ObjectTableRemoveAllFromWorld.address;
  EXPECT_EQ(CallThiscall(entry, table), 0u);
  EXPECT_EQ(visited, (std::vector<u32>{a, b}));
  // Clearing the holder takes the engine world away. The walk must then not start, so the number
  // of visits stays at 2.
  E().Store<u32>(holder, 0);
  EXPECT_EQ(CallThiscall(entry, table), 0u);
  EXPECT_EQ(visited.size(), 2u);
  EXPECT_EQ(CallCdecl(sym::game::GetEngineWorld.address), 0u);
}

// Covers a null name, a normal load, a spent generator and a failed load, in that order, on one
// clip list.
TEST_F(TablePopulation, LoadClipInsertsACopyUnderTheNextHandleEvenWhenTheGeneratorIsSpent) {
  ClipLoading loading(this);
  u32& load_answer = loading.load_answer;
  const u32 entry = sym::game::ObjectTableLoadClip.address;
  EXPECT_EQ(CallThiscall(entry, table, 0u, 0u), kNoHandle);
  const u32 name = PlantText("walk.anm");
  EXPECT_EQ(CallThiscall(entry, table, name, 0u), 0x2800002u);
  EXPECT_EQ(log, (std::vector<std::string>{"d:\\anims\\walk.anm"}));
  // The load itself succeeds from here on, but the handle is kNoHandle, so the return value alone
  // does not tell this case from a failed load; the list count does.
  T().resource_ids().last() = 0xFFFFFFFE;
  EXPECT_EQ(CallThiscall(entry, table, name, 0u), kNoHandle);
  const std::vector<u32> clips = Payloads(T().resources());
  ASSERT_EQ(clips.size(), 2u);
  // New clips go to the front, so index 0 is the one inserted last, with the spent generator's id.
  EXPECT_EQ(u32{R(clips[0]).id()}, kNoHandle);
  EXPECT_EQ(u32{R(clips[1]).id()}, 0x2800002u);
  EXPECT_EQ(Text(R(clips[0]).second_name().Address()), "walk.anm");
  load_answer = 0;
  EXPECT_EQ(CallThiscall(entry, table, name, 0u), kNoHandle);
  // The failed load added nothing: the two clips are those of the earlier calls.
  EXPECT_EQ(u32{T().resources().count()}, 2u);
}

// The actor's entries: a named entry is loaded as a clip from the clip folder, and its key is
// the clip's handle, under which the lookup by key finds that clip; a load that fails gives -1,
// which finds nothing.
TEST_F(TablePopulation, LoadEntryByNameGivesTheKeyTheLookupByKeyFinds) {
  ClipLoading loading(this);
  u32& load_answer = loading.load_answer;
  const u32 entry = sym::game::ObjectTableLoadEntryByName.address;
  const u32 lookup = sym::game::ObjectTableClipFromHandle.address;
  struct Case {
    const char* name;
    u32 answer;
  };
  // The failing entry comes last, so the final count of 2 also shows that it left no clip behind.
  for (const Case c : {Case{"rest.anm", 1}, Case{"stand.anm", 1}, Case{"broken.anm", 0}}) {
    SCOPED_TRACE(c.name);
    load_answer = c.answer;
    log.clear();
    const u32 key = CallThiscall(entry, table, PlantText(c.name));
    EXPECT_EQ(log, (std::vector<std::string>{std::string("d:\\anims\\") + c.name}));
    if (c.answer == 0) {
      EXPECT_EQ(key, kNoHandle);
      EXPECT_EQ(CallThiscall(lookup, table, key), 0u);
      // Without a clip there is no id or name to compare.
      continue;
    }
    EXPECT_NE(key, kNoHandle);
    const u32 found = CallThiscall(lookup, table, key);
    ASSERT_NE(found, 0u);
    EXPECT_EQ(u32{R(found).id()}, key);
    EXPECT_EQ(Text(R(found).second_name().Address()), c.name);
  }
  EXPECT_EQ(u32{T().resources().count()}, 2u);
}

// Walks one table through unload, load, repeated load, unload and a refused load. The log holds
// the texture and path calls, so repeated calls that should do nothing show up as an unchanged
// log.
TEST_F(TablePopulation, LoadAndUnloadKeepTheirStateTheSharedTextureAndTheSearchPath) {
  const u32 directory = PlantText("d:\\textures\\");
  Method0 join{sym::game::PathJoinBase.address, [&](u32) { return directory; }};
  const u32 saved = PlantText("d:\\old\\");
  Fake<u32()> get_path{sym::game::ImageGetSearchPath.address, [&] { return saved; }};
  // Gives the path back unchanged, so the logged paths can be compared with the planted ones
  // directly.
  Fake<u32(u32)> normalize{sym::game::NormalizePath.address, [](u32 p) { return p; }};
  Fake<void(u32)> release_if_set{sym::game::ReleaseIfSet.address, [](u32) {}};
  Fake<u32(u32)> set_path{sym::game::ImageSetSearchPath.address, [&](u32 p) {
                            log.push_back("path " + Text(p));
                            return p;
                          }};
  Fake<u32(u32, u32)> read{sym::game::TextureRead.address, [&](u32 name, u32) {
                             log.push_back("read " + Text(name));
                             // A recognisable texture address: 0x7700 is the 30464 that the
                             // release logs in decimal.
                             return 0x7700u;
                           }};
  Fake<u32(u32)> texture_release{sym::game::TextureRelease.address, [&](u32 texture) {
                                   log.push_back("free " + std::to_string(texture));
                                   return 1u;
                                 }};
  Method0 clips{sym::game::ObjectTableReleaseResources.address, [&](u32) { return 1u; }};
  PlantTextAt(kSharedTextureName, "shared");
  const u32 load = sym::game::ObjectTableLoad.address;
  const u32 unload = sym::game::ObjectTableUnload.address;
  EXPECT_EQ(CallThiscall(unload, table), 1u) << "unloaded already";
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(CallThiscall(load, table), 1u);
  EXPECT_EQ(u32{T().load_state()}, 2u);
  EXPECT_EQ(E().Load<u32>(kDefaultMaterialTexture), 0x7700u);
  // The read must fall between the two path changes: the texture is looked for in its own
  // directory, and the old path is back afterwards.
  EXPECT_EQ(log,
            (std::vector<std::string>{"path d:\\textures\\", "read shared", "path d:\\old\\"}));
  EXPECT_EQ(CallThiscall(load, table), 1u);
  EXPECT_EQ(log.size(), 3u) << "loaded already";
  log.clear();
  EXPECT_EQ(CallThiscall(unload, table), 1u);
  EXPECT_EQ(u32{T().load_state()}, 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"free 30464"}));
  EXPECT_EQ(E().Load<u32>(kDefaultMaterialTexture), 0u);
  // The unload has already cleared the global pointer, so this extra release succeeds without
  // reaching TextureRelease.
  EXPECT_EQ(CallCdecl(sym::game::ReleaseSharedTexture.address), 1u);
  EXPECT_EQ(log.size(), 1u) << "nothing left to release";
  // A single leftover object makes the load refuse, and the state stays unloaded.
  AddObject("a", 0x2000002);
  EXPECT_EQ(CallThiscall(load, table), 0u) << "objects present";
  EXPECT_EQ(u32{T().load_state()}, 1u);
}

// Both releases fail here, so the three lines appear in order. The third follows from the first
// failure: the stuck object's node stays in the list.
TEST_F(TablePopulation, UnloadPrintsItsDebugLinesAndReportsBothReleases) {
  for (const auto& [at, text] :
       {std::pair{kObjectsNotReleasedText, "objects"}, std::pair{kClipsNotReleasedText, "clips"},
        std::pair{kListsNotEmptyText, "lists"}}) {
    PlantTextAt(at, text);
  }
  std::vector<std::string> printed;
  Fake<void(u32), Convention::kStdcall> print{sym::game::SdkDebugPrint.address,
                                              [&](u32 text) { printed.push_back(Text(text)); }};
  Method0 clips{sym::game::ObjectTableReleaseResources.address, [&](u32) { return 0u; }};
  Fake<u32(u32)> texture_release{sym::game::TextureRelease.address, [](u32) { return 1u; }};
  AddObject("stuck", 0x2000002);
  // The state is planted directly, so no path or texture calls need faking for a load.
  T().load_state() = 2;
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableUnload.address, table), 0u);
  EXPECT_EQ(printed, (std::vector<std::string>{"objects", "clips", "lists"}));
  // The failed result does not hold back the change of state.
  EXPECT_EQ(u32{T().load_state()}, 1u);
}

// No fake replaces the print here, so the first debug line reaches the fixture's own, which throws
// and ends the unload there.
TEST_F(TablePopulation, TheDebugLineIsAGuestBreakWithTheFixturesPrint) {
  PlantTextAt(kObjectsNotReleasedText, "objects");
  AddObject("stuck", 0x2000002);
  T().load_state() = 2;
  EXPECT_THROW(CallThiscall(sym::game::ObjectTableUnload.address, table), GuestDebugBreak);
}

TEST_F(TablePopulation, SmallRoutinesGiveTheirSizesAndFlags) {
  // Record sizes shape the stream format: the reader works out how many objects a chunk can hold
  // from the first of these.
  EXPECT_EQ(CallCdecl(sym::game::ObjectRecordSize.address), 848u);
  EXPECT_EQ(CallCdecl(sym::game::ClipRecordSize.address), 68u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableLoadHook.address, table), 1u);
  // A null text copies nothing, yet the buffer's address still comes back.
  EXPECT_EQ(CallCdecl(sym::game::CopyToPathBuffer.address, 0u), kStaticNameBuffer);
  const u32 object = NewObject("a", 0x2000002);
  O(object).play_state() = 1;
  EXPECT_EQ(CallThiscall(sym::game::ObjectPlayIfFlagged.address, object), 1u);
  EXPECT_EQ(u32{O(object).play_state()}, 1u);
  // The value 2 is bit 1 by itself. The earlier call without it left the play state at 1, and this
  // one must move it to 2.
  O(object).play_flags() = 2;
  CallThiscall(sym::game::ObjectPlayIfFlagged.address, object);
  EXPECT_EQ(u32{O(object).play_state()}, 2u);
}

}  // namespace
}  // namespace qv::game::table_population_test
