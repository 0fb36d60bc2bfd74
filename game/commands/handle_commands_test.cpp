// The handle commands over live, -1 and destroyed handles, the object methods beside them
// with the real object methods behind, and the child-list reset.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/commands/child_list_owner.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::handle_commands_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// The one handle that resolves in these tests: the faked lookup answers it with the planted
// object, and RealHandleCommands derives its cache slot from it.
constexpr u32 kLive = 0x2000004;
// Given no table entry in these tests, so it takes the same path as kNoHandleWord: the lookup
// gives 0 and the command must stop there.
constexpr u32 kDestroyed = 0x2000010;
constexpr u32 kNoHandleWord = 0xFFFFFFFF;
constexpr u32 kWorld = 0x6200;
// Left in eax by the fakes of methods without a result, so a command that clears or overwrites eax
// after its call shows up in the comparison.
constexpr u32 kMethodEax = 0x7777;

// The table entry of a name the test holds at run time.
constexpr u32 kMalloc = sym::game::CrtMalloc.address;
constexpr u32 kFree = sym::game::CrtFree.address;

struct MethodFakes;

class HandleCommands : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // HandleGetAnimationTime loads this word from the image when the handle does not resolve, so
    // it has to be in guest memory before the call.
    PlantGameData(std::vector<testing::GameDatum>{
        testing::DatumF32(0x2B9B30, 0.0f, "the animation time of no object")});
    table = PlantRecord<ObjectTable>().address;
    object = PlantRecord<Object>().address;
    // The object needs a model from the start, because the matrix and position commands give 0
    // without one and would not reach their method.
    const u32 model = PlantRecord<Model>().address;
    env()[Guest<Model>{model}].frame() = Guest<Frame>{PlantRecord<Frame>().address};
    O().model() = model;
  }
  // A view on guest memory made afresh at each use: assigning through it writes the planted
  // record, and reading it shows what a command has just written.
  Object O() { return env()[Guest<Object>{object}]; }
  u32 Matrix() {
    return env()[Guest<Model>{O().model()}].frame().Get().address + Frame::kModelling;
  }

  friend struct MethodFakes;
  u32 table = 0;
  u32 object = 0;
};

// --- The sixteen commands over fakes of the lookup and the methods --------------------------

// The lookup and every method the commands call, each logging "name(object,args...)".
struct MethodFakes {
  explicit MethodFakes(HandleCommands* t) : fixture(t) {}
  HandleCommands* fixture;
  std::vector<std::string> calls;

  // Words are upper-case hex without padding, parted by commas: an object at 1000 set in world
  // 6200 with 1 and 0 logs "SetInWorld(1000,6200,1,0)". The 16 bytes of text hold the longest
  // piece, a comma, eight digits and the terminator.
  void Log(const char* name, std::initializer_list<u32> words) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (const u32 w : words) {
      char text[16];
      std::snprintf(text, sizeof text, "%s%X", first ? "" : ",", w);
      line += text;
      first = false;
    }
    calls.push_back(line + ")");
  }
  using M0 = Fake<u32(u32), Convention::kThiscall>;
  using M1 = Fake<u32(u32, u32), Convention::kThiscall>;
  using V0 = Fake<void(u32), Convention::kThiscall>;
  using V1 = Fake<void(u32, u32), Convention::kThiscall>;

  // Compares the table as well as the handle, so a command that passes on the wrong `this` gets 0
  // and fails its live case. It does not log, which lets the unresolved cases expect an empty call
  // list.
  M1 lookup{sym::game::ObjectFromHandle.address, [this](u32 t, u32 h) {
              return t == fixture->table && h == kLive ? fixture->object : 0;
            }};
  // Not logged either; its value is seen as the second word of the SetInWorld entry, which the
  // command adds between the object and its own arguments.
  Fake<u32()> world{sym::game::GetEngineWorld.address, [] { return kWorld; }};
  // The result-giving fakes return different values, 0x5001 here, 0x5002 for the next, so eax
  // shows which method's result the command passed on.
  Fake<u32(u32, u32, u32, u32), Convention::kThiscall> set_in_world{
      sym::game::ObjectSetInWorld.address, [this](u32 o, u32 w, u32 a, u32 k) {
        Log("SetInWorld", {o, w, a, k});
        return 0x5001u;
      }};
  M1 set_matrix{sym::game::ObjectSetMatrix.address, [this](u32 o, u32 m) {
                  Log("SetMatrix", {o, m});
                  return 0x5002u;
                }};
  // The position commands add 0x30 to this address, three rows of 16 bytes, and so give 0x5030.
  M0 get_matrix{sym::game::ObjectGetMatrix.address, [this](u32 o) {
                  Log("GetMatrix", {o});
                  return 0x5000u;
                }};
  Fake<f64(u32), Convention::kThiscall> time{sym::game::ObjectCurrentTime.address, [this](u32 o) {
                                               Log("CurrentTime", {o});
                                               return 0.1;  // not a 32-bit float
                                             }};
  M1 set_animation{sym::game::ObjectSetAnimation.address, [this](u32 o, u32 c) {
                     Log("SetAnimation", {o, c});
                     return 0x5003u;
                   }};
  M1 set_modes{sym::game::ObjectSetAnimationModes.address, [this](u32 o, u32 b) {
                 Log("SetAnimationModes", {o, b});
                 return 0x5004u;
               }};
  // The logged word follows the command that gets here, not the symbol: HandleResumeAnimation
  // reaches ObjectHaltAnimation, and HandlePauseAnimation reaches ObjectPlayAnimation below. The
  // expected strings in the case table use the logged words.
  V1 resume{sym::game::ObjectHaltAnimation.address, [this](Env& g, u32 o, u32 r) {
              Log("Resume", {o, r});
              g.ctx.eax = kMethodEax;
            }};
  V0 pause{sym::game::ObjectPlayAnimation.address, [this](Env& g, u32 o) {
             Log("Pause", {o});
             g.ctx.eax = kMethodEax;
           }};
  // Answers 1 so that stopping goes on to the restart; the case table expects the two calls in
  // this order.
  M0 valid{sym::game::ObjectAnimationValid.address, [this](u32 o) {
             Log("Valid", {o});
             return 1u;
           }};
  // Stopping has no result of its own, so the value returned here is what is still in eax when
  // HandleStopAnimation returns.
  M0 restart{sym::game::ObjectRestartAnimation.address, [this](u32 o) {
               Log("Restart", {o});
               return kMethodEax;
             }};
  M0 slot{sym::game::ObjectCurrentSlot.address, [this](u32 o) {
            Log("CurrentSlot", {o});
            return 2u;
          }};
  Fake<u32(u32, u32, u32, u32), Convention::kThiscall> update{
      sym::game::ObjectUpdateWorldBox.address, [this](u32 o, u32 a, u32 f, u32 c) {
        Log("UpdateWorldBox", {o, a, f, c});
        return 0x5005u;
      }};
  Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> node{
      sym::game::ObjectPartBoxByKey.address, [this](u32 o, u32 k, u32 b, u32 c, u32 d) {
        Log("PartBoxByKey", {o, k, b, c, d});
        return 0x5006u;
      }};
  M0 member{sym::game::ObjectPartBoxCount.address, [this](u32 o) {
              Log("PartBoxCount", {o});
              return 0x5007u;
            }};
};

// One row per command. In live_calls a capital O stands for the object's address, which is known
// only at run time.
struct CommandCase {
  const char* name;
  std::vector<u32> args;  // after the handle
  // Zero means eax is not compared for the live handle, as for the float result and for
  // HandleSetAnimationLoop.
  u32 live_eax;           // kPoison-free value the live call leaves in eax
  const char* live_calls;
  u32 unresolved_eax;
  bool float_result = false;
};

// Entries are parted by one space, as in "Valid(O) Restart(O)"; no calls give the empty string,
// which is what the rows without a method expect.
std::string Joined(const std::vector<std::string>& calls) {
  std::string all;
  for (const std::string& c : calls) all += (all.empty() ? "" : " ") + c;
  return all;
}

// Runs 16 rows with three handles each, 48 calls in all. A live handle must give exactly the
// listed calls; the other two must give none, the row's fallback value and an unchanged object.
TEST_F(HandleCommands, EveryHandleCommandForALiveAMinusOneAndADestroyedHandle) {
  // Formatted with the same %X as MethodFakes::Log, since the two texts are compared as strings.
  const std::string o = [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%X", object);
    return std::string(text);
  }();
  MethodFakes fakes(this);
  const CommandCase cases[] = {
      {"game::HandleSetInWorld", {1, 0}, 0x5001, "SetInWorld(O,6200,1,0)", 0},
      {"game::HandleSetMatrix", {0x8800}, 0x5002, "SetMatrix(O,8800)", 0},
      {"game::HandleGetMatrix", {}, 0x5000, "GetMatrix(O)", 0},
      {"game::HandleGetPosition", {}, 0x5030, "GetMatrix(O)", 0},
      {"game::HandleGetAnimationTime", {}, 0, "CurrentTime(O)", 0, true},
      {"game::HandleSetAnimation", {0xFFFFFFFF}, 0x5003, "SetAnimation(O,FFFFFFFF)", 0},
      {"game::HandleSetAnimationModes", {0x15}, 0x5004, "SetAnimationModes(O,15)", 0},
      {"game::HandleResumeAnimation", {1}, kMethodEax, "Resume(O,1)", 0},
      {"game::HandlePauseAnimation", {}, kMethodEax, "Pause(O)", 0},
      {"game::HandleStopAnimation", {}, kMethodEax, "Valid(O) Restart(O)", 0},
      {"game::HandleSetAnimationLoop", {5}, 0, "", 0},
      {"game::HandleGetAnimation", {}, 2, "CurrentSlot(O)", 0xFFFFFFFF},
      {"game::HandleUpdateTransform", {1, 2, 3}, 0x5005, "UpdateWorldBox(O,1,2,3)", 0},
      {"game::HandleRefreshNode", {9, 1, 2, 3}, 0x5006, "PartBoxByKey(O,9,1,2,3)", 0},
      {"game::HandleGetMember1", {}, 0x5007, "PartBoxCount(O)", 0},
      {"game::HandleExists", {}, 1, "", 0},
  };
  for (const CommandCase& c : cases) {
    for (const u32 handle : {kLive, kNoHandleWord, kDestroyed}) {
      SCOPED_TRACE(::testing::Message() << c.name << " handle " << std::hex << handle);
      fakes.calls.clear();
      // Set again before each call, because a live command may have changed them. Stopping needs a
      // non-zero play state to reach its methods, and 0x6 has bit 0 clear, so a stray loop write
      // would turn it into 0x7 and be seen.
      O().play_state() = 1;
      O().play_flags() = 0x6;
      // Taken after the state is seeded and before the call, so a difference found later comes
      // from the command alone.
      std::vector<u8> before(Object::kSize);
      std::memcpy(before.data(), mem + object, before.size());
      std::vector<u32> words{handle};
      words.insert(words.end(), c.args.begin(), c.args.end());
      // A thiscall method takes its object in ecx; the handle and the row's arguments go in words.
      ctx.ecx = table;
      const qv::testing::CallResult r =
          CallAtTableShape(Convention::kThiscall, testing::SymbolNamed(c.name), words);
      if (handle == kLive) {
        std::string expected = c.live_calls;
        // Searching from the start each time still ends: the address put in holds only hex digits,
        // never a capital O, and no logged method name has one.
        for (size_t at = expected.find('O'); at != std::string::npos; at = expected.find('O'))
          expected.replace(at, 1, o);
        EXPECT_EQ(Joined(fakes.calls), expected);
        if (c.float_result) {
          // An exact comparison: had the value passed through a 32-bit float, it would be about
          // 0.1000000015 and differ.
          EXPECT_EQ(r.st0, 0.1) << "the method's float, not rounded";
        } else if (c.live_eax != 0) {
          EXPECT_EQ(r.eax, c.live_eax);
        }
      } else {
        EXPECT_TRUE(fakes.calls.empty()) << Joined(fakes.calls);
        // Zero for all rows but HandleGetAnimation, which gives -1 because 0 could be taken for a
        // slot number.
        EXPECT_EQ(r.eax, c.unresolved_eax);
        if (c.float_result) {
          EXPECT_EQ(r.st0, 0.0) << "the image's constant";
        }
        EXPECT_EQ(std::memcmp(before.data(), mem + object, before.size()), 0) << "nothing written";
      }
    }
  }
}

// The handle still resolves here, so the 0 must come from the commands' own model check; a call
// that got through would log GetMatrix and give 0x5000 or 0x5030.
TEST_F(HandleCommands, HandleGetMatrixAndHandleGetPositionGiveZeroForAnObjectWithoutModel) {
  MethodFakes fakes(this);
  O().model() = 0;
  for (const char* name : {"game::HandleGetMatrix", "game::HandleGetPosition"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), table, kLive), 0u);
  }
  EXPECT_TRUE(fakes.calls.empty()) << "the method's assertion is not reached";
}

// The result is an address inside the matrix, not a copy of the row. The command on the table and
// the method on the object must agree on it.
TEST_F(HandleCommands, HandleGetPositionGivesTheMatrixPositionRowItself) {
  MethodFakes fakes(this);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::HandleGetPosition"), table, kLive), 0x5030u);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ObjectGetPosition"), object), 0x5030u);
}

// From 0xC, with bit 0 clear, the value 5 gives 0xD and the value 0 gives 0xC again, so bits 2 and
// 3 survive both writes.
TEST_F(HandleCommands, HandleSetAnimationLoopSetsBitZeroAlone) {
  MethodFakes fakes(this);
  O().play_flags() = 0xC;
  CallThiscall<void>(testing::SymbolNamed("game::HandleSetAnimationLoop"), table, kLive, 5u);
  EXPECT_EQ(O().play_flags(), 0xDu) << "any non-zero value is on";
  CallThiscall<void>(testing::SymbolNamed("game::HandleSetAnimationLoop"), table, kLive, 0u);
  EXPECT_EQ(O().play_flags(), 0xCu);
}

// With play state 0 the method returns before it even asks whether the animation is valid, hence
// the empty log. With 1 it ends in state 2, which the method writes itself, as the restart behind
// it is a fake that only logs.
TEST_F(HandleCommands, ObjectStopAnimationNeedsAPlayStateAndAValidAnimation) {
  MethodFakes fakes(this);
  O().play_state() = 0;
  CallThiscall<void>(testing::SymbolNamed("game::ObjectStopAnimation"), object);
  EXPECT_EQ(O().play_state(), 0u);
  EXPECT_TRUE(fakes.calls.empty());
  O().play_state() = 1;
  CallThiscall<void>(testing::SymbolNamed("game::ObjectStopAnimation"), object);
  EXPECT_EQ(O().play_state(), 2u);
}

// --- With the real lookup and object methods ------------------------------------------------

class RealHandleCommands : public HandleCommands {
 protected:
  // Leaves the lookup and the object methods real and fakes only what lies beneath them: the cache
  // read, the engine's world and the model's place in it. The base set-up must run first, since it
  // plants the table and object used here.
  void SetUp() override {
    HandleCommands::SetUp();
    // Handles map to cache slots by their distance from kFirstHandle, halved. The object's own
    // handle word is set to the same handle, so table and object agree.
    env()[Guest<ObjectTable>{table}].cache()[(kLive - kFirstHandle) >> 1] = object;
    O().handle() = kLive;
    cache_get.emplace(sym::game::ObjectTableCacheGet.address, [](Env& g, u32 cache, u32 slot) {
      return slot < ObjectTable::kCacheSlots ? g.Load<u32>(cache + 4 * slot) : 0u;
    });
    // Reads current_world at each call, so a test can take the world away after set-up.
    world.emplace(sym::game::GetEngineWorld.address, [this] { return current_world; });
    // The add and remove fakes change model_in and this one reports it, so the object code sees
    // the model's world follow its own calls.
    get.emplace(sym::game::ModelGetWorld.address, [this](u32) { return model_in ? kWorld : 0u; });
    add.emplace(sym::game::WorldAddModel.address, [this](u32 w, u32) {
      calls.push_back("add");
      model_in = true;
      return w;
    });
    remove.emplace(sym::game::WorldRemoveModel.address, [this](u32 w, u32) {
      calls.push_back("remove");
      model_in = false;
      return w;
    });
  }
  // Fakes go in the reverse order of their making, and before the base fixture is torn down.
  void TearDown() override {
    remove.reset();
    add.reset();
    get.reset();
    world.reset();
    cache_get.reset();
    HandleCommands::TearDown();
  }
  u32 SetInWorld(u32 attach, u32 keep) {
    return CallThiscall(testing::SymbolNamed("game::HandleSetInWorld"), table, kLive, attach, keep);
  }

  u32 current_world = kWorld;
  bool model_in = false;
  std::vector<std::string> calls;
  // Optional, because a plain member would be built with the fixture object, before SetUp has run.
  std::optional<Fake<u32(u32, u32), Convention::kThiscall>> cache_get;
  std::optional<Fake<u32()>> world;
  std::optional<Fake<u32(u32)>> get;
  std::optional<Fake<u32(u32, u32)>> add;
  std::optional<Fake<u32(u32, u32)>> remove;
};

// Shows, hides with keep_flag 1, then shows again. Hiding sets kObjectPending and the next show
// clears it, with one add or remove call for each step.
TEST_F(RealHandleCommands, HandleSetInWorldShowsHidesWithTheKeptMarkAndShowsAgain) {
  EXPECT_EQ(SetInWorld(1, 0), 1u);
  EXPECT_TRUE(model_in);
  EXPECT_EQ(O().in_world(), 1u);
  // A successful hide also gives 0, so this result alone does not tell it from an unresolved
  // handle.
  EXPECT_EQ(SetInWorld(0, 1), 0u) << "hidden, the mark set";
  EXPECT_FALSE(model_in);
  EXPECT_EQ(O().flags() & kObjectPending, kObjectPending);
  EXPECT_EQ(O().in_world(), 0u);
  EXPECT_EQ(SetInWorld(1, 0), 1u) << "shown again";
  EXPECT_TRUE(model_in);
  EXPECT_EQ(O().flags() & kObjectPending, 0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"add", "remove", "add"}));
}

// The object is already out of the world and carries the mark. Hiding it with keep_flag 0 takes
// off the mark and gives 1, without a remove call.
TEST_F(RealHandleCommands, HandleSetInWorldOnAKeptMarkOnlyClearsIt) {
  O().flags() = kObjectPending;
  EXPECT_EQ(SetInWorld(0, 0), 1u);
  EXPECT_EQ(O().flags(), 0u);
  EXPECT_TRUE(calls.empty()) << "the world is not touched";
}

TEST_F(RealHandleCommands, HandleSetInWorldWithoutAWorldAssertsAndChangesNothing) {
  current_world = 0;
  std::vector<u32> asserted;
  // This fake returns to its caller, so the code after the assertion runs on and must itself give
  // 0 without touching the object. Only the number of assertions is checked, not the line passed.
  Fake<void(u32, u32, u32)> assertion(sym::game::CrtAssert.address,
                                      [&](u32, u32, u32 line) { asserted.push_back(line); });
  model_in = true;
  O().in_world() = 1;
  // Asks for a hide with the mark kept, on an object that is in the world: both in_world and flags
  // would change if the command went on.
  EXPECT_EQ(SetInWorld(0, 1), 0u);
  EXPECT_EQ(asserted.size(), 1u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(O().in_world(), 1u);
  EXPECT_EQ(O().flags(), 0u);
}

TEST_F(RealHandleCommands, HandleStopAnimationRewindsAndHandleResumeAnimationGoesOn) {
  // Gives the model back without visiting a part, so only the object's own play state and clip are
  // under test.
  Fake<u32(u32, u32, u32)> parts(sym::game::ModelForAllParts.address,
                                 [](u32 model, u32, u32) { return model; });
  O().kind() = kObjectSingleClip;
  O().in_world() = 1;
  O().builtin_clip().passes() = 3;
  const u32 stop = testing::SymbolNamed("game::HandleStopAnimation");
  const u32 resume = testing::SymbolNamed("game::HandleResumeAnimation");
  // State 0 comes first: stopping must then leave the pass count at 3, which shows that the rewind
  // depends on the play state.
  O().play_state() = 0;
  CallThiscall<void>(stop, table, kLive);
  EXPECT_EQ(O().play_state(), 0u) << "nothing started";
  EXPECT_EQ(O().builtin_clip().passes(), 3);
  O().play_state() = 1;
  CallThiscall<void>(stop, table, kLive);
  EXPECT_EQ(O().play_state(), 2u);
  EXPECT_EQ(O().builtin_clip().passes(), 0) << "rewound";
  // The stop has just set the count to 0, where a rewind could not be noticed. Putting 3 back
  // makes a resume with restart 0 prove that it leaves the count alone.
  O().builtin_clip().passes() = 3;
  CallThiscall<void>(resume, table, kLive, 0u);
  EXPECT_EQ(O().play_state(), 1u);
  EXPECT_EQ(O().builtin_clip().passes(), 3) << "goes on from where the stop left it";
}

// --- The child-list reset -------------------------------------------------------------------

TEST_F(HandleCommands, ClearChildListAfterThreeChildrenForgetsThemAndFreesNothing) {
  const ChildListOwner owner = env()[PlantRecord<ChildListOwner>()];
  // Builds the list from its tail: each child has its id at +0 and the link to the one made before
  // it at +240, so the last child made becomes the head.
  u32 previous = 0;
  for (u32 i = 0; i < 3; ++i) {
    const u32 child = CallCdecl(kMalloc, 248u);
    env().Store<u32>(child, kFirstChildId + i);
    env().Store<u32>(child + 240, previous);
    previous = child;
  }
  owner.first_child() = previous;
  owner.child_count() = 3;
  owner.next_child_id() = kFirstChildId + 3;
  // Two ids of four bytes, to go with the listed count of 2.
  const u32 ids = CallCdecl(kMalloc, 8u);
  owner.listed_ids() = ids;
  owner.listed_count() = 2;
  owner.register_parts() = 1;
  // Counted after the three children and the id array are allocated, so freeing any of them would
  // lower the number.
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ClearChildList"), owner.Address()), 1u);
  EXPECT_EQ(owner.first_child(), 0u);
  EXPECT_EQ(owner.child_count(), 0u);
  // Numbering starts over, so the next child would get the same id as the first forgotten one.
  EXPECT_EQ(owner.next_child_id(), kFirstChildId);
  EXPECT_EQ(owner.listed_ids(), 0u);
  EXPECT_EQ(owner.listed_count(), 0u);
  EXPECT_EQ(owner.register_parts(), 0u);
  EXPECT_EQ(LiveBlocks(), live) << "nothing freed";
  // Runs on an owner that is already empty and still gives 1.
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ChildListReset"), owner.Address()), 1u);
  // The forgotten blocks are the test's to free.
  CallCdecl<void>(kFree, ids);
  // The owner no longer points at the children, so the walk starts from the head kept in previous.
  // The link is read before the free, because it lies inside the block.
  for (u32 child = previous; child != 0;) {
    const u32 next = env().Load<u32>(child + 240);
    CallCdecl<void>(kFree, child);
    child = next;
  }
}

}  // namespace
}  // namespace qv::game::handle_commands_test
