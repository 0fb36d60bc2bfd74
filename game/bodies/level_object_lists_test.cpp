// The two level-object lists by id range and the manager's methods over them, called at
// their entries with the table's shapes. The billboard routines are fakes; the body
// routines are the body list's own over the fixture's template copies.

#include "game/bodies/level_object_lists.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/body_list_fixture.h"

namespace qv::game::level_object_lists_test {
namespace {

using testing::BodyListFixture;
using testing::kBody;
using testing::kFixedFirst;
using testing::kFixedLast;
using testing::kListWorld;
using testing::kSerialFirst;
using testing::kTemplate;

constexpr u32 kManager = 0xDEAD0000;  // never read
// PlantList spaces its lists 0x100 apart and its nodes 0x10 apart, so a planted list can hold
// sixteen nodes before it runs into the next. The stray node of the last test sits at kNodes +
// 0x800, still below kOut.
constexpr u32 kNodes = kBody + 0x30000;
constexpr u32 kOut = kBody + 0x31000;
constexpr u32 kVector = kBody + 0x31100;
constexpr u32 kMask = kBody + 0x31200;
constexpr u32 kBillboardRecord = kBody + 0x31300;
constexpr u32 kBillboardModel = kBody + 0x31400;
constexpr u32 kBillboardFrame = kBody + 0x31500;
constexpr u32 kNewBillboard = kBody + 0x31600;

// Runs the manager's methods against a real body list and logged billboard fakes. A test therefore
// checks billboard work by the arguments in the log, and body work by the nodes and ids that are
// left in guest memory.
class LevelObjects : public BodyListFixture {
 protected:
  void SetUp() override {
    BodyListFixture::SetUp();
    // Creation and cloning hand back the same address, so the returned value does not tell which
    // of the two ran; the log entry does.
    Add<u32(u32, u32)>("game::BillboardCreate", [this](u32 world, u32 source) {
      Log("BillboardCreate", {world, source});
      return kNewBillboard;
    });
    Add<u32(u32)>("game::BillboardClone", [this](u32 node) {
      Log("BillboardClone", {node});
      return kNewBillboard;
    });
    Add<void(u32, u32)>("game::BillboardDestroyById", [this](u32 world, u32 id) {
      Log("BillboardDestroyById", {world, id});
    });
    // The node's id is the word at +4. Rewriting it here, in the middle of a manager call, shows
    // whether the caller reads the id again after this routine returns.
    Add<u32(u32, u32)>("game::BillboardSetPosition", [this](Env& e, u32 node, u32 v) {
      Log("BillboardSetPosition", {node, v});
      if (retag != 0) e.Store<u32>(node + 4, retag);
      return 0u;
    });
  }

  // A list of nodes at kNodes + 0x100 x list + 0x10 x i with the ids given, its head stored.
  std::vector<u32> PlantList(u32 list, u32 head_word, std::vector<u32> ids) {
    // Links the nodes by plain address arithmetic: with three ids for list 1 they lie at kNodes +
    // 0x100, + 0x110 and + 0x120, with 0 before the first and after the last. Planting the same
    // list again reuses the same addresses, so node values taken earlier stay usable.
    std::vector<u32> nodes;
    for (u32 i = 0; i < ids.size(); ++i) {
      const u32 node = kNodes + 0x100 * list + 0x10 * i;
      const LevelObjectNode n = Node(node);
      // Body nodes planted here also point at the billboard record, so tests that need a real body
      // behind the node use Spawn instead.
      n.object() = kBillboardRecord;
      n.id() = ids[i];
      n.next() = i + 1 < ids.size() ? node + 0x10 : 0;
      n.previous() = i > 0 ? node - 0x10 : 0;
      nodes.push_back(node);
    }
    env().Store<u32>(head_word, nodes.empty() ? 0 : nodes[0]);
    return nodes;
  }

  // Passes kManager as `this`. Methods without arguments or with three of them are called through
  // CallThiscall directly.
  u32 Method(std::string_view name, u32 a) {
    return CallThiscall<u32>(testing::SymbolNamed(name), kManager, a);
  }
  u32 Method(std::string_view name, u32 a, u32 b) {
    return CallThiscall<u32>(testing::SymbolNamed(name), kManager, a, b);
  }

  // The id BillboardSetPosition gives its node, 0 for none.
  u32 retag = 0;
};

// The id's range picks one list, and only that list is searched. A node whose id does not belong
// to its list's range is planted in each list to prove it.
TEST_F(LevelObjects, FindByIdSearchesOnlyTheListOfTheIdsRange) {
  // 0x7100005 is a body id placed in the billboard list: a lookup goes to the body list, misses,
  // and gives 0. 0x6FFFFFF is in the list too, but lies in neither range, so it is not searched
  // for at all.
  const std::vector<u32> a =
      PlantList(0, kBillboardListHead, {0x6FFFFFF, 0x7000000, 0x7100005, 0x70FFFFF});
  const std::vector<u32> b = PlantList(1, kBodyListHead, {0x7F00100, 0x7100000, 0x7F000FF});
  struct Case {
    u32 id;
    u32 node;
  };
  const Case cases[] = {
      {0x70FFFFF, a[3]}, {0x7000000, a[1]}, {0x7100000, b[1]}, {0x7F000FF, b[2]},
      {0x6FFFFFF, 0},    {0x7F00100, 0},    {0x7100005, 0},    {0x7000001, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Method("game::LevelObjectFindById", c.id), c.node) << std::hex << c.id;
  }
  // The inner search takes a head and an id and has no range test, so it finds the same 0x7F00100
  // that the lookup by id refuses. A head of 0 is an empty list.
  EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed("game::LevelObjectFindInList"), b[0], 0x7F00100u),
            b[0]);
  EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed("game::LevelObjectFindInList"), 0u, 0x7F00100u),
            0u);
}

// The step after the last billboard is the head of the body list, chosen by the id in the node
// rather than by the list the node hangs in.
TEST_F(LevelObjects, TheWalkGoesThroughAllOfListAThenAllOfListB) {
  const std::vector<u32> a = PlantList(0, kBillboardListHead, {0x7000000, 0x7000001});
  const std::vector<u32> b = PlantList(1, kBodyListHead, {0x7100000, 0x7F000FF});
  EXPECT_EQ(CallThiscall<u32>(testing::SymbolNamed("game::LevelObjectFirst"), kManager), a[0]);
  std::vector<u32> walked;
  for (u32 n = a[0]; n != 0; n = Method("game::LevelObjectNext", n)) walked.push_back(n);
  EXPECT_EQ(walked, (std::vector<u32>{a[0], a[1], b[0], b[1]}));
  // Ids of neither range end the walk.
  for (const u32 id : {0x6FFFFFFu, 0x7F00100u}) {
    // The node still links to a[1], so a result of 0 can come only from its id.
    Node(a[0]).id() = id;
    EXPECT_EQ(Method("game::LevelObjectNext", a[0]), 0u) << std::hex << id;
  }
  env().Store<u32>(kBodyListHead, 0);
  // With no bodies, the last billboard ends the walk.
  EXPECT_EQ(Method("game::LevelObjectNext", a[1]), 0u) << "list B empty";
  PlantList(1, kBodyListHead, {0x7100000});
  // With no billboards, the walk has to begin at the first body.
  env().Store<u32>(kBillboardListHead, 0);
  EXPECT_EQ(CallThiscall<u32>(testing::SymbolNamed("game::LevelObjectFirst"), kManager), b[0]);
  EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed("game::LevelObjectListA")), 0u);
  EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed("game::LevelObjectListB")), b[0]);
  // List A was emptied above. Planting it again makes both heads nonzero, so the zeros expected
  // for kinds 0 and 3 come from the kind and not from an empty list.
  PlantList(0, kBillboardListHead, {0x7000000});
  // The kind numbers run against the walk's order: kind 1 is the body list, walked second, and
  // kind 2 the billboard list, walked first.
  const u32 heads[][2] = {{1, b[0]}, {2, a[0]}, {0, 0}, {3, 0}};
  for (const auto& [kind, head] : heads) {
    EXPECT_EQ(Method("game::LevelObjectListHeadByKind", kind), head) << kind;
  }
}

// Fills the words with a nonzero pattern before the three resets, so a word that was missed and a
// word that was wrongly cleared both show.
TEST_F(LevelObjects, TheResetsZeroTheirWordsAndNothingBeside) {
  for (u32 w = 0x33291C; w < 0x332948; w += 4) env().Store<u32>(w, 0xABCDEF);
  for (u32 w = 0x333484; w < 0x33349C; w += 4) env().Store<u32>(w, 0xABCDEF);
  CallCdecl<void>(testing::SymbolNamed("game::BillboardListReset"));
  CallCdecl<void>(testing::SymbolNamed("game::LevelListCReset"));
  CallCdecl<void>(testing::SymbolNamed("game::SimBodyListReset"));
  EXPECT_TRUE(KeepsEax());
  for (u32 w = 0x33291C; w < 0x332948; w += 4) {
    // Three words from 0x332920 and five from 0x332930 are cleared. 0x33291C, 0x33292C and
    // 0x332944 lie beside them and must keep the pattern.
    const bool zeroed = (w >= 0x332920 && w <= 0x332928) || (w >= 0x332930 && w <= 0x332940);
    EXPECT_EQ(Word(w), zeroed ? 0u : 0xABCDEFu) << std::hex << w;
  }
  for (u32 w = 0x333484; w < 0x33349C; w += 4) {
    EXPECT_EQ(Word(w), w >= 0x333488 && w <= 0x333494 ? 0u : 0xABCDEFu) << std::hex << w;
  }
}

// Kind 2 goes to the billboard routine, and kind 1 to the body list's own creation, where the last
// argument decides how the id is given.
TEST_F(LevelObjects, CreationByKind) {
  PlantTemplate(1);
  const u32 create = testing::SymbolNamed("game::LevelObjectCreate");
  EXPECT_EQ(CallThiscall<u32>(create, kManager, 2u, kTemplate, 0u), kNewBillboard);
  EXPECT_EQ(CallsOf("BillboardCreate"), (std::vector<std::vector<u32>>{{kListWorld, kTemplate}}));
  const u32 serial = CallThiscall<u32>(create, kManager, 1u, kTemplate, 0u);
  // A nonzero last argument asks for an id of the fixed range, while 0 takes the next serial id.
  // The 7 is not expected as the id itself; only the range is checked.
  const u32 fixed = CallThiscall<u32>(create, kManager, 1u, kTemplate, 7u);
  ASSERT_NE(serial, 0u);
  ASSERT_NE(fixed, 0u);
  EXPECT_EQ(u32{Node(serial).id()}, kSerialFirst);
  EXPECT_GE(u32{Node(fixed).id()}, kFixedFirst);
  EXPECT_LE(u32{Node(fixed).id()}, kFixedLast);
  EXPECT_EQ(CallsOf("Create"),
            (std::vector<std::vector<u32>>{{kListWorld, kTemplate}, {kListWorld, kTemplate}}));
  log.clear();
  // Unknown kinds give 0 and must not reach either creation routine.
  for (const u32 kind : {0u, 3u}) {
    EXPECT_EQ(CallThiscall<u32>(create, kManager, kind, kTemplate, 0u), 0u) << kind;
  }
  EXPECT_TRUE(log.empty());
  DestroyAll();
}

// The id is first resolved to a node. A billboard is then copied from its node, but a body from
// the object its node holds, and the new body takes the next serial id.
TEST_F(LevelObjects, ACopyByIdTakesTheNodeOfItsListAndAMissingNodeGivesZero) {
  PlantTemplate(2);
  const std::vector<u32> a = PlantList(0, kBillboardListHead, {0x7000010});
  const u32 body = Spawn();
  EXPECT_EQ(Method("game::LevelObjectCloneById", 0x7000010), kNewBillboard);
  EXPECT_EQ(CallsOf("BillboardClone"), (std::vector<std::vector<u32>>{{a[0]}}));
  const u32 copy = Method("game::LevelObjectCloneById", kSerialFirst);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(CallsOf("CreateOneShot"),
            (std::vector<std::vector<u32>>{{kListWorld, u32{Node(body).object()}}}));
  EXPECT_EQ(u32{Node(copy).id()}, kSerialFirst + 1);
  log.clear();
  // The first two ids lie inside a range but are in no list, and the last two lie outside both
  // ranges. None of them may reach a copy routine with a node of 0.
  for (const u32 id : {0x7000011u, kSerialFirst + 9, 0x6FFFFFFu, 0x7F00100u}) {
    EXPECT_EQ(Method("game::LevelObjectCloneById", id), 0u) << std::hex << id;
  }
  EXPECT_TRUE(CallsOf("BillboardClone").empty());
  EXPECT_TRUE(CallsOf("CreateOneShot").empty());
  DestroyAll();
}

// The result is 0 whether or not something was removed, so a caller can't learn the outcome from
// it.
TEST_F(LevelObjects, RemovalByIdPicksTheListByRangeAndGivesZero) {
  PlantTemplate(1);
  const u32 body = Spawn();
  const u32 second = Spawn();
  // No billboard with this id was planted, yet the routine is still called: the manager passes the
  // id on without looking it up first.
  EXPECT_EQ(Method("game::LevelObjectRemoveById", 0x7000003), 0u);
  EXPECT_EQ(CallsOf("BillboardDestroyById"),
            (std::vector<std::vector<u32>>{{kListWorld, 0x7000003}}));
  EXPECT_EQ(Method("game::LevelObjectRemoveById", kSerialFirst + 5), 0u) << "not in the list";
  EXPECT_EQ(ListNodes(), (std::vector<u32>{body, second}));
  EXPECT_EQ(Method("game::LevelObjectRemoveById", kSerialFirst), 0u);
  EXPECT_EQ(ListNodes(), (std::vector<u32>{second}));
  log.clear();
  for (const u32 id : {0x6FFFFFFu, 0x7F00100u}) Method("game::LevelObjectRemoveById", id);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ListNodes(), (std::vector<u32>{second}));
  DestroyAll();
}

// The two range tests are independent, not an either-or, and the second one uses the id as it
// stands after the billboard routine has run.
TEST_F(LevelObjects, PlacingAndMovingTestTheTwoRangesOneAfterTheOther) {
  std::vector<std::vector<u32>> transforms, motions, float_updates;
  Add<u32(u32, u32)>("game::TransformThunk", [&](u32 node, u32 v) {
    transforms.push_back({node, v});
    return 0u;
  });
  Add<u32(u32, u32)>("game::SimBodyApplyMotionThunk", [&](u32 node, u32 v) {
    motions.push_back({node, v});
    return 0u;
  });
  Add<u32(u32, u32, u32)>("game::SimBodyFloatUpdateThunk", [&](u32 node, u32 m, u32 value) {
    float_updates.push_back({node, m, value});
    return 0u;
  });
  struct Case {
    u32 id;
    u32 retag;  // the id the billboard routine leaves in the node
    bool billboard;
    bool body;
  };
  // In the last case the node enters with the last billboard id and leaves the billboard routine
  // as 0x7100000, the first body id, so both routines must run. An id kept from before the first
  // call would miss the second.
  const Case cases[] = {
      {0x7000000, 0, true, false},        {0x7F000FF, 0, false, true},
      {0x6FFFFFF, 0, false, false},       {0x7F00100, 0, false, false},
      {0x70FFFFF, 0x7100000, true, true},
  };
  const u32 node = kNodes;
  // The two methods differ only for bodies: placing calls TransformThunk and moving calls
  // SimBodyApplyMotionThunk. For billboards both end in BillboardSetPosition with the same vector.
  for (const std::string method : {"game::LevelObjectSetTransform", "game::LevelObjectMove"}) {
    for (const Case& c : cases) {
      log.clear();
      transforms.clear();
      motions.clear();
      Node(node).id() = c.id;
      retag = c.retag;
      CallThiscall<void>(testing::SymbolNamed(method), kManager, node, kVector);
      if (!c.billboard && !c.body) {
        EXPECT_TRUE(KeepsEax());
      }
      EXPECT_EQ(CallsOf("BillboardSetPosition").size(), c.billboard ? 1u : 0u)
          << method << std::hex << c.id;
      const auto& body_calls = method == "game::LevelObjectMove" ? motions : transforms;
      const auto& other = method == "game::LevelObjectMove" ? transforms : motions;
      const std::vector<std::vector<u32>> expected =
          c.body ? std::vector<std::vector<u32>>{{node, kVector}} : std::vector<std::vector<u32>>{};
      EXPECT_EQ(body_calls, expected) << method << std::hex << c.id;
      EXPECT_TRUE(other.empty());
    }
  }
  retag = 0;
  // Of a billboard id, a body id and one outside both ranges, only the body may reach the update,
  // so a single entry is expected.
  for (const u32 id : {0x7000000u, 0x7100000u, 0x7F00100u}) {
    Node(node).id() = id;
    CallThiscall<void>(testing::SymbolNamed("game::LevelObjectFloatUpdate"), kManager, node, kMask,
                       0x3F800000u);
  }
  EXPECT_EQ(float_updates, (std::vector<std::vector<u32>>{{node, kMask, 0x3F800000u}}));
}

// Angles and position take a node, while bounds take an id and must find the node first. Each has
// an answer for objects that lack the value: zeros in the output, or an address of 0.
TEST_F(LevelObjects, AnglesPositionAndBoundsOfEachKind) {
  PlantTemplate(1);
  const u32 body = Spawn();
  const SimBody b = BodyOf(body);
  b.angle_x() = 1.0f;
  b.angle_y() = 2.0f;
  b.angle_z() = 3.0f;
  const std::vector<u32> a = PlantList(0, kBillboardListHead, {0x7000020});
  // A billboard's position is reached through three pointers: the node's object, the word at +40
  // of that, and the word at +4 of that. The position lies 64 bytes into the last one.
  env().Store<u32>(kBillboardRecord + 40, kBillboardModel);
  env().Store<u32>(kBillboardModel + 4, kBillboardFrame);
  Add<u32(u32)>("game::SimBodyPositionThunk", [](u32 node) { return node + 1; });
  Add<u32(u32, u32)>("game::SimBodyGetWorldBoundsThunk", [this](Env& e, u32 out, u32 node) {
    Log("Bounds", {node});
    for (u32 i = 0; i < 6; ++i) e.Store<f32>(out + 4 * i, 1.0f + i);
    return out;
  });
  const auto angles = [&](u32 node) {
    // The nonzero fill makes sure that zero angles were really written, not left over from earlier
    // memory.
    std::memset(mem + kOut, 0x5A, 12);
    EXPECT_EQ(Method("game::LevelObjectGetAngles", kOut, node), kOut);
    return std::vector<f32>{env().Load<f32>(kOut), env().Load<f32>(kOut + 4),
                            env().Load<f32>(kOut + 8)};
  };
  EXPECT_EQ(angles(body), (std::vector<f32>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(angles(a[0]), (std::vector<f32>{0.0f, 0.0f, 0.0f}));
  // This node is in no list and its id fits neither range, which is enough for methods that take
  // the node directly.
  Node(kNodes + 0x800).id() = 0x7F00100;
  EXPECT_EQ(angles(kNodes + 0x800), (std::vector<f32>{0.0f, 0.0f, 0.0f}));

  EXPECT_EQ(Method("game::LevelObjectGetPosition", a[0]), kBillboardFrame + 64);
  EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed("game::BillboardNodePosition"), a[0]),
            kBillboardFrame + 64);
  EXPECT_EQ(Method("game::LevelObjectGetPosition", body), body + 1);
  EXPECT_EQ(Method("game::LevelObjectGetPosition", kNodes + 0x800), 0u);

  const auto bounds = [&](u32 id) {
    std::memset(mem + kOut, 0x5A, 24);
    EXPECT_EQ(Method("game::LevelObjectGetBounds", kOut, id), kOut);
    std::vector<f32> v;
    for (u32 i = 0; i < 6; ++i) v.push_back(env().Load<f32>(kOut + 4 * i));
    return v;
  };
  EXPECT_EQ(bounds(kSerialFirst), (std::vector<f32>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(CallsOf("Bounds"), (std::vector<std::vector<u32>>{{body}}));
  // A billboard that exists, a body id that is not in the list and an id outside both ranges all
  // give six written zeros.
  for (const u32 id : {0x7000020u, kSerialFirst + 1, 0x7F00100u}) {
    EXPECT_EQ(bounds(id), (std::vector<f32>(6, 0.0f))) << std::hex << id;
  }
  EXPECT_EQ(CallsOf("Bounds").size(), 1u) << "a billboard has no body bounds";
  DestroyAll();
}

}  // namespace
}  // namespace qv::game::level_object_lists_test
