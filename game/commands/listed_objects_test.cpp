// The listed-object table: taking objects out of the world into it, putting them back by
// object, handle and child id with the id array kept in step, the lookup of an entry's id,
// and the drawing of the listed objects that are in view.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::listed_objects_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// The tests plant no record at this address or at kCamera. The fakes only log or compare the
// numbers, so any distinct values would do.
constexpr u32 kWorld = 0x6200;
constexpr u32 kCamera = 0x7700;
constexpr u32 kNoId = 0xFFFFFFFF;
constexpr u32 kMalloc = sym::game::CrtMalloc.address;
constexpr u32 kFree = sym::game::CrtFree.address;
constexpr u32 kRemoveWithParts = sym::game::ObjectRemoveFromWorldWithParts.address;
constexpr u32 kAddWithParts = sym::game::ObjectAddToWorldWithParts.address;
constexpr u32 kHandleAdd = sym::game::HandleAddChildToWorld.address;
constexpr u32 kChildAdd = sym::game::ChildAddToWorldById.address;
constexpr u32 kIntoSlot = sym::game::ChildRemoveFromWorldIntoSlot.address;
constexpr u32 kFindId = sym::game::ListedObjectFindId.address;
constexpr u32 kRender = sym::game::RenderVisibleListedObjects.address;

// Upper case, with no prefix and no padding, so kWorld appears in the logged lines as "6200", as
// the expected strings spell it.
std::string Hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Fixture that plants a world root, an object table and a child-list owner in guest memory. A test
// calls the listed-object routines by their guest address and compares the log the fakes wrote, in
// order, with the owner's table and id array afterwards.
class ListedObjects : public GameFixture {
 protected:
  // The owner must exist before its next child id is set. The fakes come last because they read
  // `table` and `real_removal` from this fixture.
  void SetUp() override {
    GameFixture::SetUp();
    const WorldRoot root = env()[PlantRecord<WorldRoot>()];
    table = PlantRecord<ObjectTable>().address;
    root.object_table() = Guest<ObjectTable>{table};
    const u32 holder = Allocate(8);
    // The routines reach the world through the word at offset 4 of the holder, so the holder
    // itself needs only 8 bytes.
    env().Store<u32>(holder + 4, kWorld);
    root.world_holder() = Guest<WorldHolder>{holder};
    const u32 controller = Allocate(256);
    // The camera is the word at offset 192 of the controller. The drawing test checks that this
    // value reaches the sphere test.
    env().Store<u32>(controller + 192, kCamera);
    root.camera_holder() = Guest<CameraController>{controller};
    env().Store<u32>(kWorldRootPointer.address, root.Address());
    owner = env()[PlantRecord<ChildListOwner>()].Address();
    // PlantChild counts up from this id, so each child planted in a test has an id of its own.
    Owner().next_child_id() = kFirstChildId;
    InstallFakes();
  }
  void TearDown() override {
    // The id array is a guest heap block that the owner still holds when a test ends, so it is
    // freed here, a block of 0 bytes included. An address of 0 means that no array was made.
    if (Owner().listed_ids() != 0) CallCdecl<void>(kFree, u32{Owner().listed_ids()});
    fakes.reset();
    GameFixture::TearDown();
  }

  ChildListOwner Owner() { return env()[Guest<ChildListOwner>{owner}]; }
  // An object with a model of `parts` parts (each part the model address + 1 + i).
  u32 PlantObject(u32 parts = 1) {
    // The model is only a stub with its part count at offset 8, and no part record is planted. A
    // part is known by its number alone: a model at 0x100 with 2 parts has the parts 0x101 and
    // 0x102.
    const Object o = env()[PlantRecord<Object>()];
    const u32 model = Allocate(16);
    env().Store<u32>(model + 8, parts);
    o.model() = model;
    // The counter starts at 1 and the handles go up in steps of 2, so the first object gets
    // kFirstHandle + 2 and the second kFirstHandle + 4.
    o.handle() = kFirstHandle + 2 * next_handle_++;
    handles[o.handle()] = o.Address();
    return o.Address();
  }
  u32 ModelOf(u32 object) { return env()[Guest<Object>{object}].model(); }
  // A child naming the object by its handle, at the head of the child list.
  u32 PlantChild(u32 object) {
    // Only three words of the child are filled in: its id at offset 0, the object's handle at 52
    // and the next child at 240. As each child goes in at the head, the list runs from the newest
    // to the oldest.
    const u32 child = Allocate(248);
    const u32 id = Owner().next_child_id();
    env().Store<u32>(child, id);
    env().Store<u32>(child + 52, env()[Guest<Object>{object}].handle());
    env().Store<u32>(child + 240, Owner().first_child());
    Owner().first_child() = child;
    Owner().next_child_id() = id + 1;
    return id;
  }
  // Listed as the level reader lists: entries and a heap id array.
  void List(std::vector<u32> objects, std::vector<u32> ids) {
    // The array comes from the guest's own malloc because the routines under test replace it and
    // TearDown frees it. Call this at most once in a test, before anything else makes an array,
    // since the old address is overwritten without being freed.
    const u32 array = CallCdecl(kMalloc, 4 * static_cast<u32>(ids.size()));
    for (u32 i = 0; i < ids.size(); ++i) env().Store<u32>(array + 4 * i, ids[i]);
    Owner().listed_ids() = array;
    for (u32 i = 0; i < objects.size(); ++i) Owner().listed()[i] = objects[i];
    Owner().listed_count() = static_cast<u16>(objects.size());
  }
  // Takes its own length instead of the listed count, so that a test can also look at the vacated
  // entries behind the end.
  std::vector<u32> Entries(u32 n) {
    std::vector<u32> e;
    for (u32 i = 0; i < n; ++i) e.push_back(Owner().listed()[i]);
    return e;
  }
  // Reads one id per listed entry, so the array must hold at least that many. With a count of 0 it
  // reads nothing, even when there is no array.
  std::vector<u32> Ids() {
    std::vector<u32> ids;
    for (u32 i = 0; i < Owner().listed_count(); ++i)
      ids.push_back(env().Load<u32>(Owner().listed_ids() + 4 * i));
    return ids;
  }

  struct Fakes {
    using M1 = Fake<u32(u32, u32), Convention::kThiscall>;
    // With `real_removal` the object's own removal runs, over a fake of the engine's.
    explicit Fakes(ListedObjects* t, bool real_removal = false) : f(t) {
      // Just one of the two removal fakes is installed: the engine's, so that the object's own
      // removal really runs above it, or the object's, which replaces that removal.
      if (real_removal) {
        world_remove.emplace(sym::game::WorldRemoveModel.address, [this](u32 w, u32 m) {
          f->Log("world remove " + Hex(m) + " " + Hex(w));
          return 1u;
        });
      } else {
        remove.emplace(sym::game::ObjectRemoveFromWorld.address, [this](u32 o, u32 w) {
          f->Log("remove " + Hex(o) + " " + Hex(w));
          return 1u;
        });
      }
    }
    ListedObjects* f;
    // Knows only the handles PlantObject gave out and returns 0 for others. It logs nothing, so
    // lookups don't show up in the expected call strings.
    M1 lookup{sym::game::ObjectFromHandle.address, [this](u32 t, u32 h) {
                EXPECT_EQ(t, f->table);
                const auto it = f->handles.find(h);
                return it == f->handles.end() ? 0u : it->second;
              }};
    M1 add{sym::game::ObjectAddToWorld.address, [this](u32 o, u32 w) {
             f->Log("add " + Hex(o) + " " + Hex(w));
             return 1u;
           }};
    std::optional<M1> remove;
    std::optional<Fake<u32(u32, u32)>> world_remove;
    // This fake and the next log the two steps that register a model once it is out of the world,
    // so a test can check that they follow the removal.
    Fake<u32(u32)> parts_a{sym::game::ModelPartsCallbackA.address, [this](u32 m) {
                             f->Log("register " + Hex(m));
                             return m;
                           }};
    Fake<u32(u32, u32)> parts_b{sym::game::ModelPartsCallbackB.address, [this](u32 m, u32 b) {
                                  f->Log("listed " + Hex(m) + " " + Hex(b));
                                  return m;
                                }};
    Fake<void(u32)> forget{sym::game::TranslucentPartForget.address,
                           [this](u32 p) { f->Log("forget " + Hex(p)); }};
    // Calls the callback it is given at its guest address, so the real part callbacks run under
    // test. A result of 0 ends the walk, as the drawing test relies on.
    Fake<u32(u32, u32, u32)> walker{sym::game::ModelForAllParts.address,
                                    [this](Env& g, u32 model, u32 callback, u32 data) {
                                      const u32 n = g.Load<u32>(model + 8);
                                      for (u32 i = 0; i < n; ++i) {
                                        const GuestFn<u32(u32, u32)> visit{callback};
                                        if (g.Call(visit, model + 1 + i, data) == 0) break;
                                      }
                                      return model;
                                    }};
    Fake<u32(u32)> render{sym::game::ModelRender.address, [this](u32 m) {
                            f->Log("render " + Hex(m));
                            return 1u;
                          }};
  };
  void InstallFakes() {
    const FakeBatch batch(*this);
    fakes.emplace(this, real_removal);
  }
  void Log(std::string line) { calls.push_back(std::move(line)); }
  // Empties the log as it reads it, so each check sees only the calls made since the one before. A
  // bare Calls() throws away the calls of a preparing step.
  std::string Calls() {
    std::string all;
    for (const std::string& c : calls) all += (all.empty() ? "" : ", ") + c;
    calls.clear();
    return all;
  }

  // Read while SetUp installs the fakes, so a derived fixture has to set it in its constructor.
  bool real_removal = false;
  u32 table = 0;
  u32 owner = 0;
  // From handle to object address, filled by PlantObject and read by the lookup fake.
  std::map<u32, u32> handles;
  std::vector<std::string> calls;
  // Optional because the fakes can only be installed once the base fixture is set up, and must be
  // gone before it is torn down.
  std::optional<Fakes> fakes;

 private:
  u32 next_handle_ = 1;
};

// --- Taking out -----------------------------------------------------------------------------

TEST_F(ListedObjects, ObjectRemoveFromWorldWithPartsAppendsWithTheIdMinusOne) {
  const u32 a = PlantObject();
  const u32 b = PlantObject();
  const u32 child = PlantChild(a);
  List({a}, {child});
  // Kept to show that appending moves the ids to a new block instead of writing behind the end of
  // the old one.
  const u32 old_ids = Owner().listed_ids();
  CallThiscall<void>(kRemoveWithParts, owner, b);
  // The order matters here: the object leaves the world first, and only then are its model's parts
  // registered.
  EXPECT_EQ(Calls(), "remove " + Hex(b) + " 6200, register " + Hex(ModelOf(b)) + ", listed " +
                         Hex(ModelOf(b)) + " 1");
  EXPECT_EQ(Owner().listed_count(), 2u);
  EXPECT_EQ(Entries(2), (std::vector<u32>{a, b}));
  EXPECT_EQ(Ids(), (std::vector<u32>{child, kNoId})) << "-1 names no child";
  EXPECT_NE(Owner().listed_ids(), old_ids) << "the old array freed (no leak at the end)";
  // Two ids of 4 bytes each: the new block is exactly as long as the table needs.
  EXPECT_EQ(BlockSize(Owner().listed_ids()), 8u);
}

// Neither a count nor an id array exists beforehand, so the routine has to start from an array
// address of 0 and make the first block itself.
TEST_F(ListedObjects, ObjectRemoveFromWorldWithPartsOnAnEmptyTableWithoutIds) {
  const u32 a = PlantObject();
  CallThiscall<void>(kRemoveWithParts, owner, a);
  EXPECT_EQ(Owner().listed_count(), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kNoId}));
}

TEST_F(ListedObjects, ObjectRemoveFromWorldWithPartsRefusesAFullTableAndAFailedIdArray) {
  const app::testing::LogCapture log(1);
  const u32 a = PlantObject();
  Owner().listed_count() = ChildListOwner::kListedSlots;
  // A marker that would change if a refused append wrote over the child-list head.
  Owner().first_child() = 0x1234;
  CallThiscall<void>(kRemoveWithParts, owner, a);
  EXPECT_EQ(Owner().listed_count(), 100u);
  EXPECT_EQ(Owner().first_child(), 0x1234u) << "the child-list head stays";
  EXPECT_EQ(Calls(), "") << "the object stays in the world";
  char line[96];
  std::snprintf(line, sizeof line,
                "child list: listed-object table is full; object %08X stays in the world", a);
  EXPECT_TRUE(log.Has(line));
  // With the table empty again the full-table check passes, and the call gets as far as the
  // allocation that is made to fail. Count and array address must then both still be 0.
  Owner().listed_count() = 0;
  FailAllocation(1);
  CallThiscall<void>(kRemoveWithParts, owner, a);
  EXPECT_EQ(Owner().listed_count(), 0u);
  EXPECT_EQ(Owner().listed_ids(), 0u);
  EXPECT_EQ(Calls(), "");
}

// --- Putting back ---------------------------------------------------------------------------

TEST_F(ListedObjects, ObjectAddToWorldWithPartsMovesTheEntriesBehindDown) {
  // The dropped object stands in the middle, so one entry has to stay and one has to move. Its two
  // parts show that every part is taken off the part lists, not just the first.
  const u32 a = PlantObject(), b = PlantObject(2), c = PlantObject();
  List({a, b, c}, {1, 2, 3});
  CallThiscall<void>(kAddWithParts, owner, b);
  // The parts are forgotten in walk order, and before the model goes back into the world.
  EXPECT_EQ(Calls(), "forget " + Hex(ModelOf(b) + 1) + ", forget " + Hex(ModelOf(b) + 2) +
                         ", add " + Hex(b) + " 6200");
  EXPECT_EQ(Owner().listed_count(), 2u);
  EXPECT_EQ(Entries(3), (std::vector<u32>{a, c, c})) << "the vacated entry left as it was";
  EXPECT_EQ(Ids(), (std::vector<u32>{1, 2})) << "the id array is not changed";
}

TEST_F(ListedObjects, ObjectAddToWorldWithPartsEdgeCases) {
  const u32 a = PlantObject(), b = PlantObject();
  const u32 bare = PlantObject();
  env()[Guest<Object>{bare}].model() = 0;
  // One call on a table written directly. `count` and `entries` are the state afterwards, and
  // `entries` may run past the count to show what the vacated places hold. `adds` tells whether
  // the object goes back into the world.
  struct Case {
    const char* what;
    std::vector<u32> listed;
    u32 object;
    u32 count;
    std::vector<u32> entries;
    bool adds;
  };
  // With {a, b, a}, dropping the first entry moves the rest down to {b, a} and leaves the last a
  // behind it. Dropping the second a only lowers the count to 1, so the three places read b, a, a.
  const Case cases[] = {
      {"the only object", {a}, a, 0, {a}, true},
      {"listed twice", {a, b, a}, a, 1, {b, a, a}, true},
      {"not listed", {a}, b, 1, {a}, false},
      {"object 0", {a}, 0, 1, {a}, false},
      {"an empty table", {}, a, 0, {}, false},
      {"without a model", {bare, a}, bare, 1, {a, a}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (u32 i = 0; i < c.listed.size(); ++i) Owner().listed()[i] = c.listed[i];
    Owner().listed_count() = static_cast<u16>(c.listed.size());
    CallThiscall<void>(kAddWithParts, owner, c.object);
    EXPECT_EQ(Owner().listed_count(), c.count);
    EXPECT_EQ(Entries(static_cast<u32>(c.entries.size())), c.entries);
    // Only the world call is looked for, because an object that is put back also logs a forgotten
    // part.
    EXPECT_EQ(Calls().find("add ") != std::string::npos, c.adds);
  }
}

// Unlike the routine that takes an object, this one clears the vacated entry to 0 and gives the
// ids a shorter block: 3 ids in 12 bytes become 2 ids in 8.
TEST_F(ListedObjects, HandleAddChildToWorldDropsTheEntryAndItsId) {
  const u32 a = PlantObject(), b = PlantObject(), c = PlantObject();
  const u32 ia = PlantChild(a), ib = PlantChild(b), ic = PlantChild(c);
  List({a, b, c}, {ia, ib, ic});
  CallThiscall<void>(kHandleAdd, owner, u32{env()[Guest<Object>{b}].handle()});
  EXPECT_EQ(Owner().listed_count(), 2u);
  EXPECT_EQ(Entries(3), (std::vector<u32>{a, c, 0})) << "the vacated entry cleared";
  EXPECT_EQ(Ids(), (std::vector<u32>{ia, ic}));
  EXPECT_EQ(BlockSize(Owner().listed_ids()), 8u);
  EXPECT_EQ(Calls(), "forget " + Hex(ModelOf(b) + 1) + ", add " + Hex(b) + " 6200");
}

TEST_F(ListedObjects, HandleAddChildToWorldWithARefusedBlockDropsTheIdInPlace) {
  const u32 a = PlantObject(), b = PlantObject(), c = PlantObject();
  const u32 ia = PlantChild(a), ib = PlantChild(b), ic = PlantChild(c);
  List({a, b, c}, {ia, ib, ic});
  const u32 old_ids = Owner().listed_ids();
  // Refuses the shorter id block. The ids must then close up inside the old one, or the entries b
  // and c would stand beside the ids of a and b.
  FailAllocation(1);
  CallThiscall<void>(kHandleAdd, owner, u32{env()[Guest<Object>{a}].handle()});
  EXPECT_EQ(Owner().listed_ids(), old_ids) << "the old, longer block kept";
  EXPECT_EQ(Ids(), (std::vector<u32>{ib, ic}));
  EXPECT_EQ(Entries(2), (std::vector<u32>{b, c}));
}

// Dropping the last id still asks for a block, of 0 bytes. Its address is not 0, so the owner
// keeps an array that TearDown has to free.
TEST_F(ListedObjects, HandleAddChildToWorldOfTheOnlyObjectLeavesAnEmptyIdArray) {
  const u32 a = PlantObject();
  List({a}, {PlantChild(a)});
  CallThiscall<void>(kHandleAdd, owner, u32{env()[Guest<Object>{a}].handle()});
  EXPECT_EQ(Owner().listed_count(), 0u);
  EXPECT_EQ(Owner().listed()[0], 0u);
  ASSERT_NE(Owner().listed_ids(), 0u);
  EXPECT_EQ(BlockSize(Owner().listed_ids()), 0u) << "a block of 0 bytes";
}

TEST_F(ListedObjects, HandleAddChildToWorldOfAnObjectListedAtRunTimeDropsItsMinusOne) {
  const u32 a = PlantObject(), b = PlantObject(), c = PlantObject();
  // c has a child and b has none, yet both entries get -1 below, so appending does not look for a
  // child that names the object.
  const u32 ia = PlantChild(a), ic = PlantChild(c);
  List({a}, {ia});
  CallThiscall<void>(kRemoveWithParts, owner, b);
  CallThiscall<void>(kRemoveWithParts, owner, c);
  EXPECT_EQ(Ids(), (std::vector<u32>{ia, kNoId, kNoId}));
  // Discards what the two removals logged.
  Calls();
  CallThiscall<void>(kHandleAdd, owner, u32{env()[Guest<Object>{b}].handle()});
  EXPECT_EQ(Entries(2), (std::vector<u32>{a, c}));
  EXPECT_EQ(Ids(), (std::vector<u32>{ia, kNoId})) << "every id still in range of its entry";
  (void)ic;
}

// The way goes from the id to the child, from the handle in the child to the object, and from
// there to the entry. The second call finds no child and must leave the table as the first left
// it.
TEST_F(ListedObjects, ChildAddToWorldByIdResolvesTheChildsObjectAndDropsTheId) {
  const u32 a = PlantObject(), b = PlantObject();
  const u32 ia = PlantChild(a), ib = PlantChild(b);
  List({a, b}, {ia, ib});
  CallThiscall<void>(kChildAdd, owner, ia);
  EXPECT_EQ(Owner().listed_count(), 1u);
  EXPECT_EQ(Entries(2), (std::vector<u32>{b, 0}));
  EXPECT_EQ(Ids(), (std::vector<u32>{ib}));
  EXPECT_EQ(Calls(), "forget " + Hex(ModelOf(a) + 1) + ", add " + Hex(a) + " 6200");
  CallThiscall<void>(kChildAdd, owner, 0x4000077u);
  EXPECT_EQ(Owner().listed_count(), 1u) << "no such child: nothing";
  EXPECT_EQ(Ids(), (std::vector<u32>{ib}));
}

TEST_F(ListedObjects, ChildRemoveFromWorldIntoSlotWritesTheEntryAlone) {
  const u32 a = PlantObject(), b = PlantObject();
  const u32 ib = PlantChild(b);
  List({a}, {7});
  // The low 16 bits are 3, so the object goes to entry 3. Taken as a full 32-bit index the value
  // would lie far outside the table.
  CallThiscall<void>(kIntoSlot, owner, ib, 0xFFFF0003u);
  EXPECT_EQ(Owner().listed()[3], b) << "the slot taken as a signed 16-bit value";
  // Entry 3 lies behind the count of 1, and the count is not raised. The log below shows the
  // removal alone, with no registering of parts.
  EXPECT_EQ(Owner().listed_count(), 1u);
  EXPECT_EQ(Calls(), "remove " + Hex(b) + " 6200");
  CallThiscall<void>(kIntoSlot, owner, 0x4000077u, 0u);
  EXPECT_EQ(Owner().listed()[0], a) << "an id naming no child: nothing";
  EXPECT_EQ(Calls(), "");
}

TEST_F(ListedObjects, ListedObjectFindIdSkipsIdsOfChildrenThatAreGone) {
  const u32 a = PlantObject(), b = PlantObject();
  const u32 ia = PlantChild(a);
  // For a, the search passes entry 0, whose id names no child, and entry 1, which holds b, and
  // ends at entry 2 with the id ia.
  List({a, b, a}, {0x4000055, 0x4000066, ia});
  EXPECT_EQ(CallThiscall(kFindId, owner, a), ia) << "entry 0's child is gone; entry 2 holds a";
  EXPECT_EQ(CallThiscall(kFindId, owner, b), kNoId) << "b's child is gone";
  // With a count of 1 entry 2 is no longer part of the table, so its good id must not be found.
  Owner().listed_count() = 1;
  EXPECT_EQ(CallThiscall(kFindId, owner, a), kNoId);
}

// --- Drawing --------------------------------------------------------------------------------

// Taken out with the object's own removal, the engine's faked.
class ListedObjectsInTheWorld : public ListedObjects {
 protected:
  // Set in the constructor because SetUp, which runs after it, installs the fakes by this flag.
  ListedObjectsInTheWorld() { real_removal = true; }
};

TEST_F(ListedObjectsInTheWorld, RenderVisibleListedObjectsDrawsAnObjectOnlyWhilePartIsInView) {
  // The real part callback: the part's world sphere, its radius raised to 5.0, tested
  // against the controller's camera.
  const u32 sphere = PlantWords({0, 0, 0, 0});
  // Starts below 5.0, so the radius that the camera fake sees shows whether it was raised. Both
  // parts share this one sphere.
  env().Store<f32>(sphere + 12, 1.0f);
  Fake<u32(u32)> world_sphere(sym::game::ModelPartGetWorldSphere.address,
                              [&](u32) { return sphere; });
  std::vector<f32> radii;
  // Works as a switch: while it is not 0, each sphere tested counts as in view.
  u32 in_view_part = 0;
  Fake<u32(u32, u32)> test(sym::game::CameraTestSphere.address, [&](Env& g, u32 cam, u32 s) {
    EXPECT_EQ(cam, kCamera);
    radii.push_back(g.Load<f32>(s + 12));
    return in_view_part != 0 ? 1u : 0u;
  });
  const u32 a = PlantObject(2);
  const u32 bare = PlantObject();
  CallThiscall<void>(kRemoveWithParts, owner, a);
  CallThiscall<void>(kRemoveWithParts, owner, bare);
  const std::string taken_out = Calls();
  // Position 0 means that the engine's removal is the first call logged. The registering of the
  // parts follows it and is not compared here.
  EXPECT_EQ(taken_out.find("world remove " + Hex(ModelOf(a)) + " 6200"), 0u) << taken_out;
  // Cleared only now, so that the object is taken out with a model and drawn without one. Its
  // entry must then be passed over, with no part tested and nothing rendered.
  env()[Guest<Object>{bare}].model() = 0;
  CallThiscall<void>(kRender, owner);
  EXPECT_EQ(Calls(), "") << "out of view";
  EXPECT_EQ(radii, (std::vector<f32>{5.0f, 5.0f})) << "both parts tested with radius 5.0";
  in_view_part = 1;
  // Dropped so that the count below covers the second draw alone.
  radii.clear();
  CallThiscall<void>(kRender, owner);
  EXPECT_EQ(Calls(), "render " + Hex(ModelOf(a)));
  // The part callback answers 0 for a part in view, which ends the walk, so the second part of the
  // model is never tested.
  EXPECT_EQ(radii.size(), 1u) << "the visit stops at the part in view";
}

}  // namespace
}  // namespace qv::game::listed_objects_test
