// The group controller: its life (construction and set-up, a refused block, destruction
// order, a guest exception in a piece's construction), the stage update through a planted
// table, the scene methods, the state machine's timers and rolls, the release roll, the
// closing sequence, the level's missing children and objects, and a run from construction
// to the closing sequence's end.

#include "game/behaviour/group_controller.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/group_records.h"
#include "game/behaviour/stage_records.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/testing/scene_fakes.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/common.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// One block address per stage, 0 to 7, in stage order. PlantJumpTableAt writes them where the
// update looks up its jump, so a test can redirect a stage by planting another list. The seventh
// entry, 0x8CB41, is the block that puts the stage back to 0.
constexpr std::initializer_list<u32> kStageBlocks = {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A,
                                                     0x8CAED, 0x8CB37, 0x8CB41, 0x8CB50};
constexpr u32 kAnchorChild = 0x40001C2;
constexpr u32 kClip = 0x20001BE;
constexpr f32 kRise = 0.1f;
constexpr f32 kAimFloor = 100.0f;
// The stride from one anchor point to the next. The reset test finds point 95 at 95 * 172 bytes
// from the first and writes its position 64 bytes into it.
constexpr u32 kPointBytes = 172;

// The 13 main handles follow no single step. The first six are listed, 6 to 11 go up by 2 from
// 0x200022A (k = 7 gives 0x200022C), and 12 stands alone. A k above 12 gives the same handle as
// 12.
u32 MainHandle(u32 k) {
  constexpr u32 kFirst[] = {0x2000218, 0x200021A, 0x200021E, 0x2000220, 0x2000224, 0x2000226};
  if (k < 6) return kFirst[k];
  if (k < 12) return 0x200022A + 2 * (k - 6);
  return 0x20003A0;
}
// Interleaved with LiftHandle: spinner 0 is 0x20001E4, lift 0 is 0x20001E6, and spinner 1 is
// 0x20001E8.
u32 SpinnerB(u32 i) {
  return 0x20001E4 + 4 * i;
}
u32 SpinnerC(u32 i) {
  return 0x2000332 + 2 * i;
}
u32 LiftHandle(u32 i) {
  return 0x20001E6 + 4 * i;
}
u32 SlotHandle(u32 i) {
  return 0x2000378 + 2 * i;
}
// For the 21 bouncers this runs from 0x2000236 to 0x200025E, right up to the first runner handle
// at 0x2000260.
u32 BouncerHandle(u32 i) {
  return 0x2000236 + 2 * i;
}
u32 RunnerHandle(u32 i) {
  return 0x2000260 + 2 * i;
}
// The log stores arguments as words, so an expected float is compared by its exact bits and not
// within a tolerance.
u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

// A small fake level around the real controller code. SetUp plants the constants and jump table,
// makes an object for each handle, the anchor, the gate children and the level objects, then
// installs logging fakes. Tests call the routines through their guest entries and check the log
// and guest memory. SetUp reads `missing` and `anchor_points`, so a fixture that changes them must
// do so in its constructor.
class GroupFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    FakeBatch batch(*this);
    // The routines load these constants from guest memory, so planted round numbers let a result
    // be worked out by hand: a pitch target of 10 less the fake camera's 7 is 3.
    PlantF32At(kTrackFreePullCap.address, kRise);
    PlantF32At(kGroupAimFloor.address, kAimFloor);
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF64At(kGroupFacingLimit.address, 0.5);
    PlantF32At(kCameraFrameDeltaCap.address, 30.0f);
    PlantF32At(kClockDivisor.address, 1000.0f);
    PlantF32At(kGroupLaunchSpeed.address, 2.0f);
    PlantF64At(kStagePieceNear.address, 5.0);
    PlantF32At(kGroupExtentSingle.address, 0.5f);
    PlantF32At(kGroupExtentPair.address, 0.5f);
    PlantF32At(kPatchWeight25.address, 20.0f);
    PlantF32At(kGroupRampTime.address, 1000.0f);
    PlantF64At(kAssemblyFlightGrowth.address, 0.25);
    PlantF64At(kGroupGrowLimit.address, 1.0);
    PlantF32At(kAssemblyFollowPitch.address, 10.0f);
    PlantF32At(kGroupClosingZoom.address, 20.0f);
    PlantF32At(kSplitBucketNumerator.address, 40.0f);
    PlantJumpTableAt(kGroupStageTable, kStageBlocks);
    // Room for the camera's list of view records at +200.
    camera = Allocate(256);
    World().camera_holder() = camera;
    std::vector<u32> handles = {kClip, 0x200028A, 0x2000308};
    for (u32 k = 0; k < 13; ++k) handles.push_back(MainHandle(k));
    for (u32 i = 0; i < 8; ++i) {
      for (const u32 h : {SpinnerB(i), SpinnerC(i), LiftHandle(i), SlotHandle(i)}) {
        handles.push_back(h);
      }
    }
    for (u32 i = 0; i < 21; ++i) {
      handles.push_back(BouncerHandle(i));
      handles.push_back(RunnerHandle(i));
    }
    for (const u32 h : handles) {
      // A handle in `missing` gets no object at all, which is how the tests model a level that
      // lacks it.
      if (missing.count(h) != 0) continue;
      AddObject(h);
      Identity(h);
    }
    // A count of 0 leaves out the child itself, not just its points.
    if (anchor_points != 0) anchor = AddChild(kAnchorChild, 0, anchor_points);
    // Eleven children, although the stage 0 test expects lookups for nine of them; the other two,
    // 0x4000076 and 0x400007A, are there to show what is skipped.
    for (u32 id = 0x4000075; id <= 0x400007F; ++id) gates[id] = AddChild(id, 0);
    // The order matters: level_nodes[j] is compared with the controller's level_objects()[j].
    for (const u32 id : {0x7100007u, 0x710000Fu, 0x710000Du})
      level_nodes.push_back(AddLevelObject(id));
    InstallFakes();
  }

  void TearDown() override {
    // Frees the blocks that Create recorded. A test that destroys its controller must empty
    // `created` first, or the same block would be freed again here.
    for (const u32 block : created) {
      CallCdecl<void>(sym::game::CrtOperatorDelete.address, block);
    }
    SceneFixture::TearDown();
  }

  // A call logged with the three floats at the pointer it was given last.
  void AppendPoint(Env& g, u32 at) {
    // The floats join the newest log entry behind the call's own arguments. For a call with three
    // arguments, words 3, 4 and 5 are x, y and z.
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes() {
    Logged<kThis, u32, u32>("ComponentRefBaseCtor", [](Env&, u32 s) { return s; });
    Logged<kThis, u32, u32>("ComponentRefBaseDtor", [](Env&, u32 s) { return s; });
    Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
    Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
    // Putting a handle into `ended` is how a test says that its flag is set; the stage and state
    // tests use this to let a wait finish.
    Logged<kThis, u32, u32, u32>(
        "HandleIsFlagSet", [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
    Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [this](Env& g, u32, u32 h, u32 p) {
      AppendPoint(g, p);
      // The call is logged even for a missing object, but nothing is moved.
      if (missing.count(h) != 0 || FrameOf(h) == 0) return;
      // The matrix lies 16 bytes into the frame and its position row 48 bytes into the matrix, the
      // same place PositionOf reads, so a later check sees the move.
      const u32 to = FrameOf(h) + 16 + 48;
      for (u32 k = 0; k < 3; ++k) g.Store<u32>(to + 4 * k, g.Load<u32>(p + 4 * k));
    });
    Logged<kThis, void, u32, u32, u32>("HandleSetScale",
                                       [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
    Logged<kThis, void, u32, u32, f32>("HandleRotateAboutUp", [](Env&, u32, u32, f32) {});
    Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2",
                                            [](Env&, u32, u32, u32, u32) {});
    Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue",
                                            [](Env&, u32, u32, u32, f32) {});
    // The model is given as the handle itself, so no model record is needed for the calls that
    // pass it on.
    Logged<kThis, u32, u32, u32>("HandleGetModel", [this](Env&, u32, u32 h) { return h; });
    Logged<kThis, u32, u32, u32, u32>("ModelTreeForAllParts",
                                      [](Env&, u32, u32, u32) { return 1u; });
    Logged<kThis, void, u32, u32>("ObjectAddToWorldWithParts", [](Env&, u32, u32) {});
    Logged<kThis, void, u32, u32, u32>("LevelObjectSetTransform",
                                       [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
    Logged<kPlain, void, u32, u32>("AudioLoadRequest", [](Env&, u32, u32) {});
    Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return 0xFFFFFFFFu; });
    Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
    Logged<kPlain, void, u32, u32, u32>("PostSoundPosition", [](Env&, u32, u32, u32) {});
    Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return audio_answer; });
    Logged<kThis, u32, u32, f32, f32, f32, f32>("ApplyFlagGroupA",
                                                [](Env&, u32, f32, f32, f32, f32) { return 0u; });
    Logged<kThis, u32, u32, u32>("CameraGetFrame", [](Env& g, u32, u32 out) {
      // Slot i holds the number i, so a value names the field it came from: yaw reads as 6, pitch
      // as 7 and distance as 8.
      for (u32 i = 0; i < 9; ++i) g.Store<f32>(out + 4 * i, static_cast<f32>(i));
      return out;
    });
    Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32>("CameraProcess", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
    // Keeps a copy of the request, because the guest memory behind it may be reused: 45 words of
    // the descriptor, then ten of the shot record that its word at +76 points to. Word k of the
    // shot is therefore views[v][45 + k].
    Logged<kThis, u32, u32, u32>("ViewRecordA", [this](Env& g, u32, u32 desc) {
      std::vector<u32> words;
      for (u32 i = 0; i < 45; ++i) words.push_back(g.Load<u32>(desc + 4 * i));
      const u32 shot = g.Load<u32>(desc + 76);
      for (u32 i = 0; i < 10; ++i) words.push_back(g.Load<u32>(shot + 4 * i));
      views.push_back(words);
      return 1u;
    });
    Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
    Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 m) { return m; });
    Logged<kPlain, u32, u32, u32, u32, u32>(
        "Vec3TransformPoints", [](Env& g, u32 out, u32 in, u32, u32 m) {
          // A row vector times the matrix plus its position row, for one point. With the identity
          // and position (5, 0, 0), the point (1, 2, 3) gives (6, 2, 3).
          for (u32 k = 0; k < 3; ++k) {
            f32 v = g.Load<f32>(m + 48 + 4 * k);
            for (u32 r = 0; r < 3; ++r)
              v += g.Load<f32>(in + 4 * r) * g.Load<f32>(m + 16 * r + 4 * k);
            g.Store<f32>(out + 4 * k, v);
          }
          return out;
        });
    Logged<kPlain, u32, u32, u32, u32, u32>("Immediate3DTransform",
                                            [this](Env& g, u32 v, u32, u32, u32) {
                                              // Eight vertices of nine words each; word 6 of a
                                              // vertex is the colour that the drawing test checks.
                                              for (u32 i = 0; i < 8 * 9; ++i)
                                                vertex_words.push_back(g.Load<u32>(v + 4 * i));
                                              return 1u;
                                            });
    Logged<kPlain, u32, u32, u32, u32>("Immediate3DDrawIndexed", [this](Env& g, u32, u32 at, u32) {
      // 24 indices are 12 lines, one for each edge of a box.
      for (u32 k = 0; k < 24; ++k) lines.push_back(g.Load<u16>(at + 2 * k));
      return 1u;
    });
    Logged<kPlain, u32>("Immediate3DEnd", [](Env&) { return 1u; });
    // The per-frame steps are replaced as well, so the update tests check which steps run and in
    // what order, not what they do. State, cycle and bouncer changes that would come from them
    // have to be set by hand.
    for (const char* name :
         {"GroupControllerStepLifts", "GroupControllerStepSpinners", "GroupControllerStepCycle",
          "GroupControllerStepPads", "GroupControllerStepBouncers", "GroupControllerStepRunners",
          "GroupControllerStepPiecesAB", "GroupControllerStepPiecesC"}) {
      Logged<kThis, void, u32>(name, [](Env&, u32) {});
    }
    Logged<kThis, void, u32, u32>("GroupControllerLaunch", [](Env&, u32, u32) {});
    // The shot record's allocator is reached through a pointer in guest memory, so the fake's
    // address is stored there. It writes its own log entry, and shot_refused makes it answer 0.
    // `fakes` keeps it alive after this method returns.
    auto allocator = std::make_shared<Fake<u32(u32)>>([this](u32 size) {
      log.push_back({"ShotAllocate", {size}});
      return shot_refused ? 0u : Allocate(size);
    });
    env().Store<u32>(0x352B70, allocator->address());
    fakes.push_back(allocator);
  }

  void Identity(u32 h) {
    const u32 m = FrameOf(h) + 16;
    // Elements 0, 5, 10 and 15 are the diagonal.
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  }
  u32 PositionOf(u32 h) { return FrameOf(h) + 16 + 48; }
  void Place(u32 h, f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(PositionOf(h) + 4 * k, p[k]);
  }

  // Runs the real creation routine and takes the instance from the global word it leaves behind.
  // The log and views are cleared last, so a test sees only the calls it makes itself.
  u32 Create() {
    CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
    self = env()[Guest<u32>{kTrackStateObjectA}];
    created.push_back(self);
    ClearLog();
    views.clear();
    return self;
  }
  GroupController C() { return env()[Guest<GroupController>{self}]; }
  // Looks the routine up by symbol name and enters it at its guest address, so the registration is
  // exercised along with the body.
  void Method(const char* name) { CallThiscall<void>(testing::SymbolNamed(name), self); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SceneCall& c : log) names.push_back(c.name);
    return names;
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  // The handles given to a command in order (its second word).
  std::vector<u32> HandlesOf(std::string_view name) const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[1]);
    return out;
  }
  bool InWorld(u32 h) { return ObjectOf(h).in_world() != 0; }
  // The state machine run once in `state` at `elapsed` ms of state time.
  void RunState(u32 state, u32 elapsed) {
    // The clock stands at 100000 and the state began `elapsed` before it. A state time of 100000
    // after the run therefore means that the machine stamped it anew, provided `elapsed` was not
    // 0.
    C().state() = state;
    SetTime(100000);
    C().state_time() = 100000 - elapsed;
    ClearLog();
    Method("game::GroupControllerRunStates");
  }

  u32 self = 0;
  u32 anchor = 0;
  // 96 is the smallest count that contains point 95, the one the scene reset aims the main objects
  // by.
  u32 anchor_points = 96;
  std::set<u32> missing;
  std::map<u32, u32> gates;
  std::vector<u32> level_nodes;
  std::set<u32> ended;
  // Closing step 2 waits while the sound layer's answer is not 0, so the default lets it pass.
  u32 audio_answer = 0;
  bool shot_refused = false;
  std::vector<std::vector<u32>> views;
  std::vector<u32> vertex_words;
  std::vector<u16> lines;
  std::vector<u32> created;
  std::vector<std::shared_ptr<void>> fakes;
};

using GroupLifetime = GroupFixture;
using GroupUpdate = GroupFixture;
using GroupScene = GroupFixture;
using GroupStates = GroupFixture;
using GroupRelease = GroupFixture;
using GroupClosing = GroupFixture;

// Checks creation by its calls and by the words it leaves in the block. It does not use Create(),
// because that would clear the log under test.
TEST_F(GroupLifetime, GroupControllerCreateBuildsThePiecesAndTheStartState) {
  Env g = env();
  // Taken from the scene before the controller exists, so the anchor pointer is compared with a
  // value the constructor had no part in.
  const u32 first_point = g.Load<u32>(
      g[Guest<testing::ScenePointList>{g[Guest<testing::SceneChild>{anchor}].points()}].first());
  CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
  self = g[Guest<u32>{kTrackStateObjectA}];
  ASSERT_NE(self, 0u);
  created.push_back(self);
  EXPECT_EQ(BlockSize(self), GroupController::kSize);
  std::vector<u32> built;
  for (const SceneCall& c : CallsOf("ComponentRefBaseCtor")) built.push_back(c.words[0]);
  std::vector<u32> expected;
  // Components are built array by array: 30 A pieces of 144 bytes, 21 B pieces of 160 whose
  // component starts 16 bytes in, then 42 C pieces of 144. Destruction must go through the same
  // list backwards.
  for (u32 i = 0; i < 30; ++i) expected.push_back(self + 1472 + 144 * i);
  for (u32 i = 0; i < 21; ++i) expected.push_back(self + 6736 + 160 * i + 16);
  for (u32 i = 0; i < 42; ++i) expected.push_back(self + 10112 + 144 * i);
  EXPECT_EQ(built, expected);
  const GroupController c = C();
  EXPECT_EQ(c.stage(), 0u);
  EXPECT_EQ(c.state(), 0u);
  EXPECT_EQ(c.cycle(), 0u);
  EXPECT_EQ(c.armed(), 1u);
  EXPECT_EQ(c.anchor_id(), kAnchorChild);
  EXPECT_EQ(c.clip_handle(), kClip);
  EXPECT_EQ(c.child_owner(), child_owner);
  EXPECT_EQ(c.table(), table);
  EXPECT_EQ(c.level_manager(), level_objects);
  EXPECT_EQ(c.anchor(), first_point);
  EXPECT_EQ(c.anchor_matrix(), anchor + 80);
  EXPECT_EQ(c.anchor_position()[0], -428.0f);
  EXPECT_EQ(c.anchor_position()[2], -1175.0f);
  for (u32 j = 0; j < 3; ++j) EXPECT_EQ(c.level_objects()[j], level_nodes[j]);
  EXPECT_EQ(g[kGroupClosingStep], 0);
  std::vector<SceneCall> loads;
  // One request for each of 21 sound records, spaced 36 bytes apart.
  for (u32 i = 0; i < 21; ++i) loads.push_back({"AudioLoadRequest", {0x2BB3A0, 0x334440 + 36 * i}});
  EXPECT_EQ(CallsOf("AudioLoadRequest"), loads);
  EXPECT_EQ(log.back(), (SceneCall{"UpdateAudioState", {31}}));
  // The B pieces' handles and the components' level-object ids.
  EXPECT_EQ(g.Load<u32>(self + 6736), 0x20002B4u);
  EXPECT_EQ(g.Load<u32>(self + 6736 + 160 * 20 + 4), 0x20002DE + 40u);
  const std::vector<SceneCall> members = CallsOf("SetMember4");
  // 21 B and 42 C components make 63 calls. The first three show the pattern: C piece 0, C piece
  // 21, then B piece 0, where the two C pieces share an id.
  ASSERT_EQ(members.size(), 63u);
  EXPECT_EQ(members[0], (SceneCall{"SetMember4", {self + 10112, 0x710000B}}));
  EXPECT_EQ(members[1], (SceneCall{"SetMember4", {self + 10112 + 144 * 21, 0x710000B}}));
  EXPECT_EQ(members[2], (SceneCall{"SetMember4", {self + 6736 + 16, 0x710000C}}));
}

class GroupSetupPrecision : public GroupFixture, public ::testing::WithParamInterface<u16> {};

TEST_P(GroupSetupPrecision, GroupControllerSetupStoresEachLiftHeightAsASingle) {
  Env e = env();
  Create();
  // Changed after Create, so just the second set-up runs under the setting being tested.
  ctx.fpu_control = GetParam();
  Method("game::GroupControllerSetup");
  // Each sum is narrowed to a single before it is used again. 255 + 0.1 is stored as about
  // 255.100006; taking 0.1 off leaves about 255.000006, which rounds to 255. Both precision
  // settings have to agree on this.
  const f32 raised = static_cast<f32>(255.0 + f64{kRise});
  const f32 back = static_cast<f32>(f64{raised} - f64{kRise});
  for (u32 i = 0; i < 8; ++i) {
    const GroupLift lift = GroupLiftOf(e, Guest<GroupController>{self}, i);
    EXPECT_EQ(lift.position()[1], back) << i;
    EXPECT_EQ(lift.state(), 0u);
    EXPECT_EQ(env().Load<f32>(PositionOf(SpinnerC(i)) + 4), raised) << "K above the lift";
    EXPECT_EQ(env().Load<f32>(PositionOf(SpinnerB(i)) + 4), 255.0f);
    EXPECT_EQ(env().Load<f32>(PositionOf(LiftHandle(i)) + 4), 255.0f);
  }
  std::vector<SceneCall> bits;
  for (u32 i = 0; i < 8; ++i) bits.push_back({"HandleSetChannelBit2", {table, SpinnerC(i), 1, 0}});
  EXPECT_EQ(CallsOf("HandleSetChannelBit2"), bits);
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 13u);
  for (u32 k = 0; k < 13; ++k) {
    EXPECT_EQ(turns[k], (SceneCall{"HandleRotateAboutUp", {table, MainHandle(k), Bits(45.0f)}}));
  }
  EXPECT_EQ(GroupPadOf(e, Guest<GroupController>{self}, 1).handle(), 0x20003B0u);
  EXPECT_EQ(GroupPadOf(e, Guest<GroupController>{self}, 7).parameter(), 160);
}

// Single precision, then the 53-bit setting.
INSTANTIATE_TEST_SUITE_P(Precision, GroupSetupPrecision, ::testing::Values(0x07F, 0x27F));

TEST_F(GroupLifetime, GroupControllerCreateWithARefusedBlockLeavesTheFrameIdle) {
  FailAllocation(1);
  // A stale value goes in first, so the 0 found afterwards must have been written by the failed
  // creation. The frame routine relies on that 0 to do nothing.
  env()[Guest<u32>{kTrackStateObjectA}] = 0x1234;
  CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
  EXPECT_EQ(env()[Guest<u32>{kTrackStateObjectA}], 0u);
  EXPECT_TRUE(log.empty());
  CallCdecl<void>(sym::game::GroupControllerFrame.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(GroupLifetime, GroupControllerDestroyStopsTheSoundsThenTheArraysLastFirst) {
  Create();
  Env g = env();
  const u32 live = LiveBlocks();
  // Stops the 21 sounds first, then destroys the C, B and A components, each array from its last
  // element, and frees one block.
  CallCdecl<void>(sym::game::GroupControllerDestroy.address);
  // The block is already gone, so TearDown must not free it.
  created.clear();
  EXPECT_EQ(g[Guest<u32>{kTrackStateObjectA}], 0u);
  EXPECT_EQ(LiveBlocks(), live - 1);
  // The answer of StopSoundHandle, 0xFFFFFFFF in the fake, is stored back into each sound record.
  for (u32 i = 0; i < 21; ++i) EXPECT_EQ(g.Load<u32>(0x334440 + 36 * i), 0xFFFFFFFFu);
  std::vector<SceneCall> order;
  for (u32 i = 0; i < 21; ++i) order.push_back({"StopSoundHandle", {0x334440 + 36 * i, 0}});
  for (u32 i = 42; i-- > 0;) order.push_back({"ComponentRefBaseDtor", {self + 10112 + 144 * i}});
  for (u32 i = 21; i-- > 0;)
    order.push_back({"ComponentRefBaseDtor", {self + 6736 + 160 * i + 16}});
  for (u32 i = 30; i-- > 0;) order.push_back({"ComponentRefBaseDtor", {self + 1472 + 144 * i}});
  EXPECT_EQ(log, order);
  ClearLog();
  // The global word is 0 by now, so a second call finds no instance and makes no calls.
  CallCdecl<void>(sym::game::GroupControllerDestroy.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(GroupLifetime, GroupControllerDeletingDtorWithoutBit0KeepsTheBlock) {
  Create();
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::GroupControllerDeletingDtor.address, self, 0u), self);
  EXPECT_EQ(LiveBlocks(), live);
  // 30 + 21 + 42 = 93: the pieces are destroyed even though flag 0 keeps the block. TearDown frees
  // it afterwards.
  EXPECT_EQ(Count("ComponentRefBaseDtor"), 93u);
}

// Shared through a global, because the guest handler below is a plain function and cannot capture
// the test's locals.
u32 g_outer = 0;
// The outermost guest handler. In the search pass it unwinds the frames below its own, which runs
// the controller's cleanup, and then leaves guest code by a C++ throw. In the unwinding pass it
// declines. 0x12345 is a marker that the test looks for, not an address to run.
u32 CatchAll(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32, u32) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{0x12345, g_outer};
}

// A guest exception raised by the k-th B piece's component constructor.
class GroupRaising : public GroupFixture, public ::testing::WithParamInterface<u32> {};

// The k-th B component raises while the controller is half built. What was finished before it has
// to be destroyed in reverse, the block freed and the handler chain put back.
TEST_P(GroupRaising, GroupControllerCtorDestroysTheBuiltPiecesLastFirstAndFreesTheBlock) {
  const u32 k = GetParam();
  Env g = env();
  const u32 live = LiveBlocks();
  u32 block = 0;
  Fake<u32(u32), kThis> ctor(sym::game::ComponentRefBaseCtor.address, [&](Env& inner, u32 at) {
    // Creation never returns here, so the block's address is worked out from the first constructor
    // call, which is for A piece 0 at offset 1472.
    if (block == 0) block = at - 1472;
    if (at == block + 6736 + 160 * k + 16) {
      // Placed below the guest stack pointer, clear of the frames that are still live.
      const u32 record = inner.ctx.esp - 0x200;
      const kernel::ExceptionRecord r = inner[Guest<kernel::ExceptionRecord>{record}];
      r.code() = kernel::kCppExceptionCode;
      r.flags() = 1;
      r.parameter_count() = 0;
      kernel::RaiseGuestException(inner, {record});
    }
    return at;
  });
  g_outer = Allocate(8);
  // A registration record is two words, the link to the previous record and the handler. It goes
  // in front of the chain before creation adds its own records.
  g.Store<u32>(g_outer, g.Load<u32>(ctx.fs_base));
  g.Store<u32>(g_outer + 4, InstallFake(Cdecl<CatchAll>));
  g.Store<u32>(ctx.fs_base, g_outer);
  try {
    CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
    ADD_FAILURE() << "the exception did not go on";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, 0x12345u);
  }
  std::vector<u32> destroyed;
  for (const SceneCall& c : CallsOf("ComponentRefBaseDtor")) destroyed.push_back(c.words[0]);
  std::vector<u32> expected;
  // The raising piece is not in the list, because its constructor did not finish. With k = 7, B
  // pieces 6 to 0 go first and then A pieces 29 to 0; no C piece had been started.
  for (u32 i = k; i-- > 0;) expected.push_back(block + 6736 + 160 * i + 16);
  for (u32 i = 30; i-- > 0;) expected.push_back(block + 1472 + 144 * i);
  EXPECT_EQ(destroyed, expected);
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  // Back at the test's own record, which shows that the records added during creation were
  // unlinked.
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), g_outer);
  EXPECT_EQ(g[Guest<u32>{kTrackStateObjectA}], 0u);
  g.Store<u32>(ctx.fs_base, kernel::kChainEnd);
}

// 0 raises before any B piece is complete, 7 with some of them built.
INSTANTIATE_TEST_SUITE_P(Pieces, GroupRaising, ::testing::Values(0u, 7u));

class GroupWithoutAnchor : public GroupFixture {
 protected:
  GroupWithoutAnchor() { anchor_points = 0; }
};

TEST_F(GroupWithoutAnchor, GroupControllerCtorWithoutTheAnchorChildLeavesTheAnchorWordsZero) {
  Create();
  EXPECT_EQ(C().anchor(), 0u);
  EXPECT_EQ(C().anchor_matrix(), 0u);
  // The reset still places and hides the main objects, unturned.
  Method("game::GroupControllerResetScene");
  EXPECT_EQ(Count("HandleSetModelPosition"), 13u);
  EXPECT_FALSE(InWorld(MainHandle(4)));
  // The identity's z of 1 in the at row is still there, so the missing anchor point meant no turn
  // rather than a turn towards zero.
  EXPECT_EQ(env().Load<f32>(FrameOf(MainHandle(4)) + 16 + 40), 1.0f) << "at row kept";
}

// With 95 points the last index is 94, one short of the point the reset wants.
class GroupShortAnchor : public GroupFixture {
 protected:
  GroupShortAnchor() { anchor_points = 95; }
};

TEST_F(GroupShortAnchor, GroupControllerResetSceneDoesNotReadPastTheAnchorsPoints) {
  Create();
  ClearLog();
  Method("game::GroupControllerResetScene");
  EXPECT_EQ(Count("HandleSetModelPosition"), 13u);
  // The matrices are still asked for, so it is the point count that stops the turn, not a missing
  // matrix.
  EXPECT_EQ(Count("HandleGetMatrix"), 13u);
  for (u32 k = 0; k < 13; ++k) {
    EXPECT_EQ(env().Load<f32>(FrameOf(MainHandle(k)) + 16 + 40), 1.0f) << "not turned";
  }
}

class GroupMissingMain : public GroupFixture {
 protected:
  GroupMissingMain() { missing = {MainHandle(0)}; }
};

TEST_F(GroupMissingMain, GroupControllerRunStatesSkipsAMissingMainObjectAndItsChime) {
  Create();
  // Main object 2's flag ends state 2. Object 0 is missing, so its chime has no position to be
  // posted at, yet the machine still returns to state 1 and shows object 7.
  ended.insert(MainHandle(2));
  RunState(2, 0);
  EXPECT_EQ(C().state(), 1u) << "back to rest";
  EXPECT_EQ(Count("PostSoundPosition"), 0u);
  EXPECT_TRUE(InWorld(MainHandle(7)));
}

class GroupMissingSlotObjects : public GroupFixture {
 protected:
  // A different kind of object is missing at each of three indices, so each skip can be told apart
  // from the others.
  GroupMissingSlotObjects() { missing = {SpinnerB(0), SpinnerC(1), LiftHandle(2)}; }
};

TEST_F(GroupMissingSlotObjects, GroupControllerAimSlotsAndIsFacingSkipWhatTheLevelLacks) {
  Create();
  Env e = env();
  const f32 raised = static_cast<f32>(255.0 + f64{kRise});
  // The height is kept in the lift's own record, so it is right even though lift 2 has no object
  // to place.
  EXPECT_EQ(GroupLiftOf(e, Guest<GroupController>{self}, 2).position()[1],
            static_cast<f32>(f64{raised} - f64{kRise}));
  Method("game::GroupControllerAimSlots");
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"),
            (std::vector<u32>{SlotHandle(0), SlotHandle(2), SlotHandle(3), SlotHandle(4),
                              SlotHandle(5), SlotHandle(6), SlotHandle(7)}))
      << "slot 1 has no spinner object to aim from";
  // Spinner 0 has no object to test, and the answer is 0, the same as for not facing.
  EXPECT_EQ(CallThiscall(sym::game::GroupControllerIsFacing.address, self, 0u), 0u);
}

// The update's stage table: the blocks by stage, permuted and foreign.
TEST_F(GroupUpdate, GroupControllerUpdateFollowsThePlantedStageTable) {
  Create();
  // Stage 5 sent to the block that resets the stage.
  PlantJumpTableAt(kGroupStageTable,
                   {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED, 0x8CB41, 0x8CB41, 0x8CB50});
  C().stage() = 5;
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(C().stage(), 0u);
  // The closing sequence asks for the camera's frame whenever there is a camera, so this call is
  // the sign that it ran.
  EXPECT_EQ(Count("CameraGetFrame"), 1u) << "the closing sequence still runs";
  // A foreign word is jumped to, and the routine ends there.
  u32 jumped = 0;
  // The new table is read on the next update, so a planted address outside the routine is really
  // entered. Control does not come back to the closing sequence after it.
  Fake<void()> foreign([&] { ++jumped; });
  PlantJumpTableAt(kGroupStageTable, {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED,
                                      foreign.address(), 0x8CB41, 0x8CB50});
  C().stage() = 5;
  ClearLog();
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(jumped, 1u);
  EXPECT_EQ(Count("CameraGetFrame"), 0u);
  // Past the table: no case, the closing sequence only.
  C().stage() = 8;
  ClearLog();
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(Names(), (std::vector<std::string>{"CameraGetFrame"}));
}

TEST_F(GroupUpdate, GroupControllerUpdateStage4WithAZeroFocusWordSkipsEvenTheClosingStep) {
  Create();
  C().stage() = 4;
  // With this word at 0, stage 4 leaves the whole update early, before the steps and before the
  // closing sequence.
  Actor().word326() = 0;
  Method("game::GroupControllerUpdate");
  EXPECT_TRUE(log.empty());
  Actor().word326() = 1;
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(Names().front(), "GroupControllerStepLifts");
  EXPECT_EQ(Names().back(), "CameraGetFrame");
}

TEST_F(GroupUpdate, GroupControllerUpdateStage4RestartsOnTheTableHandlesClip) {
  Create();
  C().stage() = 4;
  Actor().word326() = 1;
  Actor().index() = 20;
  // The focus index selects a word from the actor's handle table, and the flag of that handle
  // decides the restart. Index 20 is made to point at a handle that exists only for this test.
  env().Store<u32>(actor + ActorRecord::kHandles + 4 * 20, 0x2000999);
  ended.insert(0x2000999);
  SetTime(7000);
  Method("game::GroupControllerUpdate");
  // Stage 6 ran in the same frame and reset the stage.
  EXPECT_EQ(C().stage(), 0u);
  EXPECT_EQ(C().stage_time(), 7000u);
  EXPECT_EQ(C().state(), 1u);
  // The byte was 0 after creation, so this path has set it to 3, beyond the fade and the sound
  // wait.
  EXPECT_EQ(env()[kGroupClosingStep], 3);
}

TEST_F(GroupUpdate, GroupControllerUpdateStage7WaitsMoreThan1500Ms) {
  Create();
  // The wait is strict: at 1500 ms the stage and its time stay as they were, at 1501 the stage
  // becomes 4 and the time is stamped.
  for (const auto& [elapsed, stage] : {std::pair{1500u, 7u}, std::pair{1501u, 4u}}) {
    C().stage() = 7;
    C().stage_time() = 10000;
    SetTime(10000 + elapsed);
    Method("game::GroupControllerUpdate");
    EXPECT_EQ(C().stage(), stage) << elapsed;
    EXPECT_EQ(C().stage_time(), stage == 4 ? 10000 + elapsed : 10000u);
  }
}

TEST_F(GroupUpdate, GroupControllerUpdateStage0GatesTheChildrenByTheFocusIndex) {
  Create();
  Env g = env();
  // A gate child holds the address of its entry record at +212; the flag word is at +4 of that
  // record.
  const auto entry = [&](u32 id) { return g.Load<u32>(gates[id] + 212); };
  const u32 nine[] = {0x4000075, 0x4000077, 0x4000078, 0x4000079, 0x400007B,
                      0x400007C, 0x400007D, 0x400007E, 0x400007F};
  struct Case {
    s32 index;
    u32 flags;
    u32 after;  // the flag word +4 of 0x400007F after the frame
    u32 lookups;
  };
  for (const Case& c :
       {Case{19, 1, 0x800, 9}, Case{32, 1, 0x800, 9}, Case{18, 1, 0x801, 1}, Case{33, 0, 0, 1}}) {
    for (u32 id = 0x4000075; id <= 0x400007F; ++id) {
      g.Store<u32>(entry(id) + 4, c.flags);
      g.Store<u32>(entry(id) + 28, 5);
    }
    Actor().index() = c.index;
    env().Store<u32>(actor + ActorRecord::kHandles + 4 * static_cast<u32>(c.index), 0x2000999);
    ended.insert(0x2000999);
    C().stage() = 0;
    ClearLog();
    Method("game::GroupControllerUpdate");
    std::vector<u32> asked;
    for (const SceneCall& call : CallsOf("ChildListFindById")) asked.push_back(call.words[1]);
    EXPECT_EQ(asked.size(), c.lookups) << c.index;
    EXPECT_EQ(g.Load<u32>(entry(0x400007F) + 4), c.after) << c.index;
    if (c.lookups == 9) {
      EXPECT_EQ(asked, std::vector<u32>(std::begin(nine), std::end(nine)));
      EXPECT_EQ(g.Load<u32>(entry(0x4000075) + 28), 0u);
      EXPECT_EQ(g.Load<u32>(entry(0x4000076) + 4), 1u) << "skipped";
    }
  }
  // A child without its entry record is passed over.
  g.Store<u32>(gates[0x4000078] + 212, 0);
  Actor().index() = 19;
  g.Store<u32>(entry(0x400007F) + 4, 1);
  C().stage() = 0;
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(g.Load<u32>(entry(0x400007F) + 4), 0x800u);
}

TEST_F(GroupUpdate, GroupControllerUpdateStage1RunsTheStatesLiftsAndSpinnersAsItMovesTo3) {
  Create();
  C().stage() = 1;
  // The clip's flag ends stage 1. The frame that makes the change still runs the state machine and
  // the lift and spinner steps.
  ended.insert(kClip);
  SetTime(4000);
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(C().stage(), 3u);
  EXPECT_EQ(C().state(), 18u);
  EXPECT_EQ(C().stage_time(), 4000u);
  const std::vector<std::string> names = Names();
  const auto at = [&](std::string_view n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  // State 18 asks for matrices and little else, so HandleGetMatrix marks the place of the state
  // machine in the log.
  EXPECT_LT(at("HandleGetMatrix"), at("GroupControllerStepLifts")) << "the states ran first";
  EXPECT_LT(at("GroupControllerStepLifts"), at("GroupControllerStepSpinners"));
  EXPECT_EQ(Count("GroupControllerStepCycle"), 0u);
}

TEST_F(GroupScene, GroupControllerResetSceneLeavesFlatUnitAtRowsAndClearsThePieces) {
  Create();
  Env g = env();
  // The anchor's point 95 at a point off the anchor, in the identity matrix.
  const u32 point = C().anchor() + 95 * kPointBytes + 64;
  // 3 and 4 off the anchor in x and z give a flat length of 5, so the at row must be (0.6, 0,
  // 0.8). The height of 500 would tilt it if it were not dropped.
  const f32 p[3] = {-428.0f + 3.0f, 500.0f, -1175.0f + 4.0f};
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(point + 4 * k, p[k]);
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(anchor + 80 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  // A mix of piece states: those in 1 and 5 must have their component detached, those in 0, 6 and
  // 9 must not, and all of them end at 0.
  const u32 states[] = {0, 1, 5, 6, 9};
  for (u32 i = 0; i < 5; ++i) {
    g.Store<u32>(self + 6736 + 160 * i + 112, states[i]);
    g.Store<u32>(self + 10112 + 144 * i + 96, states[i]);
  }
  C().state() = 7;
  ClearLog();
  Method("game::GroupControllerResetScene");
  for (u32 k = 0; k < 13; ++k) {
    const u32 m = FrameOf(MainHandle(k)) + 16;
    const f32 ax = g.Load<f32>(m + 32), ay = g.Load<f32>(m + 36), az = g.Load<f32>(m + 40);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_NEAR(ax * ax + az * az, 1.0, 1e-6);
    EXPECT_NEAR(ax, 0.6, 1e-6);
    EXPECT_FALSE(InWorld(MainHandle(k)));
    EXPECT_EQ(g.Load<f32>(PositionOf(MainHandle(k))), -428.0f);
  }
  std::vector<u32> detached;
  // The order is by index, the B piece before the C piece of the same index.
  for (const SceneCall& c : CallsOf("ComponentRefDetach")) detached.push_back(c.words[0]);
  EXPECT_EQ(detached, (std::vector<u32>{self + 6736 + 160 + 16, self + 10112 + 144,
                                        self + 6736 + 320 + 16, self + 10112 + 288}));
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(g.Load<u32>(self + 6736 + 160 * i + 112), 0u);
    EXPECT_EQ(g.Load<u32>(self + 10112 + 144 * i + 96), 0u);
  }
  EXPECT_EQ(C().state(), 0u);
  // Parts visited for every main object but 1 and 3.
  EXPECT_EQ(Count("ModelTreeForAllParts"), 11u);
  EXPECT_EQ(Count("StopSoundHandle"), 21u);
}

TEST_F(GroupScene, GroupControllerAimSlotsRaisesALowSpinnerTo295) {
  Create();
  Env g = env();
  // One unit under the floor against exactly on it: the first is raised to 295, the second keeps
  // its height because the test is strict.
  Place(SpinnerC(0), 10.0f, kAimFloor - 1.0f, 20.0f);
  Place(SpinnerC(1), 10.0f, kAimFloor, 20.0f);
  Identity(SlotHandle(0));
  ClearLog();
  Method("game::GroupControllerAimSlots");
  EXPECT_EQ(g.Load<f32>(PositionOf(SlotHandle(0)) + 4), 295.0f);
  EXPECT_EQ(g.Load<f32>(PositionOf(SlotHandle(1)) + 4), kAimFloor) << "not less: unchanged";
  const GroupSlot slot = GroupSlotOf(g, Guest<GroupController>{self}, 0);
  // -438 and -1195 across with a height gap of 1 give a length of about 1272.74, which is both the
  // slot's base scale and the divisor that makes the at row a unit.
  const f64 dx = -428.0 - 10.0, dz = -1175.0 - 20.0;
  EXPECT_NEAR(slot.scale_base(), std::sqrt(dx * dx + 1.0 + dz * dz), 1e-3);
  EXPECT_EQ(slot.growth(), 0.1f);
  // The unit at row rescaled one component at a time.
  const u32 m = FrameOf(SlotHandle(0)) + 16;
  EXPECT_NEAR(g.Load<f32>(m + 32), dx / slot.scale_base(), 1e-5);
  EXPECT_FALSE(InWorld(SlotHandle(0)));
  EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 8u);
}

TEST_F(GroupScene, GroupControllerRestartKeepsTwoCarriedInState5) {
  Create();
  struct Case {
    u32 state;
    s32 carried;
    s32 after;
    u32 detaches;
  };
  // Carried objects survive when the state is 5 and the count 2. State 5 with a count of 1 drops
  // them and detaches the 30 A components; state 6 clears the count without detaching.
  for (const Case& c : {Case{5, 2, 2, 0}, Case{5, 1, 0, 30}, Case{6, 2, 0, 0}}) {
    C().state() = c.state;
    C().carried() = c.carried;
    C().escalation() = 3;
    ClearLog();
    Method("game::GroupControllerRestart");
    EXPECT_EQ(C().carried(), c.after) << c.state << " " << c.carried;
    EXPECT_EQ(Count("ComponentRefDetach"), c.detaches);
    EXPECT_EQ(C().escalation(), 0);
    EXPECT_EQ(C().state(), 1u);
    EXPECT_EQ(C().cycle(), 4u);
  }
}

TEST_F(GroupScene, GroupControllerRestartTurnsTheSpinnersAtRandom) {
  Env e = env();
  Create();
  // 519 comes out as 259, the remainder after 260, and 7 stays 7, so a turn is a whole number
  // below 260.
  ScriptRandom({259 + 260, 7});
  // A spinner that still holds a node has it restarted once and then forgotten.
  GroupSpinnerOf(e, Guest<GroupController>{self}, 2).node() = 0x4444;
  ClearLog();
  Method("game::GroupControllerRestart");
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 8u);
  EXPECT_EQ(turns[0].words[2], Bits(259.0f));
  EXPECT_EQ(turns[1].words[2], Bits(7.0f));
  EXPECT_EQ(GroupSpinnerOf(e, Guest<GroupController>{self}, 2).node(), 0u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {0x4444}}}));
}

TEST_F(GroupScene, GroupControllerIsFacingIsStrictAndNotANumberGivesZero) {
  Create();
  const auto facing = [&] {
    return CallThiscall(sym::game::GroupControllerIsFacing.address, self, 0u);
  };
  // The spinner has the identity matrix and so faces along z. A target at z = 10 gives a cosine of
  // 1, above the planted limit of 0.5; one at x = 10 gives 0.
  Place(MainHandle(7), 0.0f, 0.0f, 10.0f);
  Place(SpinnerB(0), 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(facing(), 1u) << "straight ahead";
  // A cosine of exactly the limit is not above it.
  PlantF64At(kGroupFacingLimit.address, 1.0);
  EXPECT_EQ(facing(), 0u);
  PlantF64At(kGroupFacingLimit.address, 0.5);
  Place(MainHandle(7), 10.0f, 0.0f, 0.0f);
  EXPECT_EQ(facing(), 0u) << "to the side";
  // There is no direction between equal positions, so the comparison fails and the answer is 0.
  Place(MainHandle(7), 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(facing(), 0u) << "same position";
}

TEST_F(GroupScene, GroupControllerHitFocusDoesNothingInMode2OrCycle2) {
  Create();
  Env g = env();
  for (const auto& [mode, cycle, hits] :
       {std::tuple{2u, 0u, 0u}, std::tuple{0u, 2u, 0u}, std::tuple{0u, 1u, 1u}}) {
    g[kGameModeWord] = mode;
    C().cycle() = cycle;
    // Starts at 4 to show that a hit replaces the flag word with 1 instead of adding a bit to it.
    Actor().flags() = 4;
    Actor().position()[1] = 9.0f;
    ClearLog();
    Method("game::GroupControllerHitFocus");
    EXPECT_EQ(Count("ApplyObjectAction"), hits);
    EXPECT_EQ(Actor().flags(), hits == 1 ? 1u : 4u);
    if (hits == 1) {
      // The height at the moment of the hit is copied to +260 of the actor.
      EXPECT_EQ(g.Load<f32>(actor + 260), 9.0f);
    }
  }
}

TEST_F(GroupStates, GroupControllerRunStatesRestRollsByEscalation) {
  Create();
  struct Case {
    u32 r;
    s32 escalation;
    u32 state;  // 2: the state-2 branch; 1: nothing; else the release ran
    bool released;
  };
  // A roll of 2 goes to state 2. From 3 up the escalation decides: 0 and 17 release, 16 stays at
  // rest whether the roll is 3 or 99.
  for (const Case& c : {Case{2, 0, 2, false}, Case{3, 0, 0, true}, Case{3, 16, 1, false},
                        Case{99, 16, 1, false}, Case{3, 17, 0, true}, Case{99, 17, 0, true}}) {
    ended.insert(MainHandle(7));
    C().escalation() = c.escalation;
    // The release's own roll: 50 (branch Z whatever the count).
    ScriptRandom({c.r, 50, 0});
    RunState(1, 0);
    // The sound cue belongs to the release, so its presence tells whether the release ran.
    EXPECT_EQ(Count("PlaySoundCue") != 0, c.released) << c.r << " " << c.escalation;
    if (!c.released) {
      EXPECT_EQ(C().state(), c.state) << c.r;
    }
    EXPECT_EQ(C().state_time(), 100000u);
  }
}

TEST_F(GroupStates, GroupControllerRunStatesBlinksAndRampsAtTheirLimits) {
  Create();
  // State 9: 200 shows 5 and hides 1, 201 the reverse, 301 only stamps.
  RunState(9, 200);
  EXPECT_TRUE(InWorld(MainHandle(5)));
  EXPECT_FALSE(InWorld(MainHandle(1)));
  RunState(9, 201);
  EXPECT_FALSE(InWorld(MainHandle(5)));
  EXPECT_TRUE(InWorld(MainHandle(1)));
  RunState(9, 301);
  EXPECT_EQ(Count("HandleSetInWorld"), 0u);
  EXPECT_EQ(C().state_time(), 100000u);
  // State 11: 5000 still scales, 5001 goes to state 10.
  RunState(11, 5000);
  ASSERT_EQ(Count("HandleSetScale"), 1u);
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(0.01f)) << "below the floor";
  RunState(11, 5001);
  EXPECT_EQ(C().state(), 10u);
  EXPECT_EQ(Count("HandleSetScale"), 0u);
  // The scale shrinks with time, 0.5 at 500 ms, and does not go under 0.01 however long the state
  // lasts.
  RunState(11, 500);
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(0.5f));
  // State 13 exactly at the limit does not switch and scales by it.
  RunState(13, 1000);
  EXPECT_EQ(C().state(), 13u);
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(1.0f));
  RunState(13, 1001);
  EXPECT_EQ(C().state(), 14u);
  // One ms past the limit the scale is held at 1, and main object 0 comes into the world as state
  // 14 begins.
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(1.0f));
  EXPECT_TRUE(InWorld(MainHandle(0)));
}

TEST_F(GroupStates, GroupControllerRunStatesState8PlacesTheFirstLevelObjectAboveTheAnchor) {
  Create();
  RunState(8, 0);
  EXPECT_EQ(C().state(), 9u);
  const std::vector<SceneCall> placed = CallsOf("LevelObjectSetTransform");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].words[1], level_nodes[0]);
  // The first object is placed 20 above the anchor's 270, by the planted kPatchWeight25. The
  // second is placed at 270, and the anchor's own height is left at 270.
  EXPECT_EQ(placed[0].words[4], Bits(270.0f + 20.0f));
  EXPECT_EQ(placed[1].words[1], level_nodes[1]);
  EXPECT_EQ(placed[1].words[4], Bits(270.0f));
  EXPECT_EQ(C().anchor_position()[1], 270.0f);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words[1], 1u);
  for (u32 k = 0; k < 13; ++k) EXPECT_FALSE(InWorld(MainHandle(k)));
}

TEST_F(GroupStates, GroupControllerRunStatesState18ChangesNothing) {
  Create();
  RunState(18, 50);
  EXPECT_EQ(C().state(), 18u);
  // 99950 is the time RunState set, so the state was not stamped again.
  EXPECT_EQ(C().state_time(), 100000u - 50);
  for (const SceneCall& c : log) EXPECT_EQ(c.name, "HandleGetMatrix");
}

TEST_F(GroupStates, GroupControllerRunStatesState7SpreadsTheSecondBouncer) {
  Create();
  Env g = env();
  C().launch_first() = 3;
  C().launch_second() = 4;
  for (const u32 n : {3u, 4u}) {
    GroupBouncerOf(g, Guest<GroupController>{self}, n).state() = 1;
    for (u32 k = 0; k < 3; ++k)
      GroupBouncerOf(g, Guest<GroupController>{self}, n).position()[k] = 0.0f;
  }
  // Past the 0.5 planted for both extents, so the launch happens in this one run.
  animation_time = 1.0;
  for (u32 k = 0; k < 3; ++k) Actor().position()[k] = 0.0f;
  Actor().position()[2] = 100.0f;
  // The turns, then dx = dz = 0, then the second's turn.
  ScriptRandom({0, 3, 3, 0});
  RunState(7, 0);
  const GroupBouncer first = GroupBouncerOf(g, Guest<GroupController>{self}, 3);
  const GroupBouncer second = GroupBouncerOf(g, Guest<GroupController>{self}, 4);
  EXPECT_EQ(first.state(), 2u);
  EXPECT_EQ(second.state(), 2u);
  EXPECT_EQ(first.turn(), 3u);
  EXPECT_EQ(first.acceleration(), 0.0f);
  // Along +x by 10 from the first's target.
  const f64 len = std::sqrt(100.0 + 25.0 + 10000.0);
  EXPECT_NEAR(second.velocity()[0] / C().frame_scale() / 2.0, 10.0 / len, 1e-5);
  EXPECT_NEAR(first.velocity()[0], 0.0, 1e-7);
  EXPECT_EQ(CallsOf("GroupControllerLaunch"),
            (std::vector<SceneCall>{{"GroupControllerLaunch", {self, 5}}}));
}

TEST_F(GroupRelease, GroupControllerReleasePicksTheBranchByCountAndRoll) {
  Env e = env();
  Create();
  struct Case {
    s32 escalation;
    u32 r;
    u32 marked;
    u32 state;
  };
  // Cases sit on either side of a limit. With a count of 0, 63 gives state 3 and 64 gives 7; with
  // 1, 70 gives 7 and 71 gives 3. With a count of 2 and a roll of 90 the marked runner decides, 24
  // for state 4 and 25 for 7.
  for (const Case& c : {Case{0, 63, 0, 3}, Case{0, 64, 0, 7}, Case{1, 70, 0, 7}, Case{1, 71, 0, 3},
                        Case{1, 85, 0, 7}, Case{1, 29, 0, 5}, Case{1, 31, 0, 6}, Case{2, 90, 24, 4},
                        Case{2, 90, 25, 7}, Case{-1, 10, 0, 7}}) {
    // All bouncers are freed before each case, so a launch left over from the last one cannot
    // change the result.
    for (u32 i = 0; i < 21; ++i) GroupBouncerOf(e, Guest<GroupController>{self}, i).state() = 0;
    C().escalation() = c.escalation;
    C().marked_runner() = c.marked;
    ScriptRandom({c.r});
    SetTime(555);
    ClearLog();
    Method("game::GroupControllerRelease");
    EXPECT_EQ(C().state(), c.state) << c.escalation << " " << c.r;
    EXPECT_EQ(C().state_time(), 555u);
  }
}

TEST_F(GroupRelease, GroupControllerReleaseWithAllBouncersBusy) {
  Create();
  Env g = env();
  // With no bouncer free, the release has to make room itself, and these checks show how many it
  // takes back.
  const auto busy = [&] {
    for (u32 i = 0; i < 21; ++i) GroupBouncerOf(g, Guest<GroupController>{self}, i).state() = 2;
  };
  // A: bouncers 0..4 freed, 0 used.
  busy();
  ScriptRandom({10});
  Method("game::GroupControllerRelease");
  EXPECT_EQ(C().launch_first(), 0u);
  EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, 0).state(), 1u);
  for (u32 i = 1; i < 5; ++i)
    EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, i).state(), 0u);
  // Bouncer 5 still has state 2, which marks the end of the freed run.
  EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, 5).state(), 2u);
  // Z: the first launch uses 0, the second 1; the cue twice.
  busy();
  ScriptRandom({80});
  ClearLog();
  Method("game::GroupControllerRelease");
  EXPECT_EQ(C().launch_first(), 0u);
  EXPECT_EQ(C().launch_second(), 1u);
  EXPECT_EQ(C().state(), 7u);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000014, 0}},
                                                             {"PlaySoundCue", {0x2000014, 0}}}));
}

TEST_F(GroupRelease, GroupControllerDrawBallBoxesDrawsRedLinesAndSkipsAMissingBox) {
  Create();
  // One of 21 bouncers loses its model and so its box, which leaves 20 draws.
  ObjectOf(BouncerHandle(1)).model() = 0;
  Method("game::GroupControllerDrawBallBoxes");
  EXPECT_EQ(Count("Immediate3DTransform"), 20u);
  EXPECT_EQ(vertex_words[6], 0xFFFF0000u);
  const std::vector<u16> first(lines.begin(), lines.begin() + 24);
  // The two corners of each pair differ in one bit of their number, for example 5 and 7, so each
  // pair is an edge and not a diagonal.
  EXPECT_EQ(first, (std::vector<u16>{0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                     7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7}));
}

TEST_F(GroupRelease, CameraFindViewRecordWalksOnlyForTheViewIdRange) {
  Env g = env();
  const u32 a = Allocate(188), b = Allocate(188);
  g.Store<u32>(camera + 200, a);
  // This record is on the list under an id just below the view range. Searching for it still gives
  // 0, because the range is checked and not just the list.
  g.Store<u32>(a, 0x8FFFFFF);
  g.Store<u32>(a + 184, b);
  g.Store<u32>(b, 0x900000D);
  const auto find = [&](u32 id) {
    return CallThiscall(sym::game::CameraFindViewRecord.address, camera, id);
  };
  EXPECT_EQ(find(0x8FFFFFF), 0u);
  EXPECT_EQ(find(0x900000D), b);
  // In range but on no record, so the walk runs to the end of the list and gives 0.
  EXPECT_EQ(find(0x9000006), 0u);
  EXPECT_EQ(CallThiscall(sym::game::CameraViewRecordList.address, camera), a);
}

TEST_F(GroupClosing, GroupControllerClosingSequenceStep0WaitsWhileAllThreeViewsArePresent) {
  Create();
  Env g = env();
  u32 next = 0;
  for (const u32 id : {0x900000Eu, 0x900000Du, 0x9000006u}) {
    const u32 r = Allocate(188);
    g.Store<u32>(r, id);
    g.Store<u32>(r + 184, next);
    next = r;
  }
  g.Store<u32>(camera + 200, next);
  C().stage() = 3;
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 0);
  // The head now carries an id that step 0 does not look for, so one of the three views counts as
  // absent and the step goes on.
  g.Store<u32>(next, 0x9000007);
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 1);
}

TEST_F(GroupClosing, GroupControllerClosingSequenceFadesAndAsksTheSoundLayerInOneFrame) {
  Create();
  Env g = env();
  g[kGroupClosingStep] = 1;
  audio_answer = 0;
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 1) << "state not 22";
  C().state() = 22;
  // Cycle 0 stops the call at step 3; with cycle 1 it would go straight on to the first overview.
  C().cycle() = 0;
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 3);
  EXPECT_EQ(Count("ScreenFadeStartMode1"), 1u);
  EXPECT_EQ(Count("AudioFrameAndClock"), 1u);
  EXPECT_EQ(C().stage(), 2u);
  EXPECT_EQ(CallsOf("CameraApplyValueA")[0].words[1], Bits(10.0f - 7.0f));
  EXPECT_EQ(CallsOf("CameraControllerZoom")[0].words[1], Bits(20.0f - 8.0f));
  EXPECT_EQ(CallsOf("CopyTransformState")[0].words[1], 96u);
}

TEST_F(GroupClosing, GroupControllerClosingSequenceStep6WaitsFor6301Ms) {
  Create();
  Env g = env();
  C().state() = 16;
  C().state_time() = 1000;
  for (const auto& [now, step] : {std::pair{7300u, 6}, std::pair{7301u, 8}}) {
    // The byte is put back to 6 for each clock value, so the two cases do not depend on each
    // other.
    g[kGroupClosingStep] = 6;
    SetTime(now);
    Method("game::GroupControllerClosingSequence");
    EXPECT_EQ(g[kGroupClosingStep], step) << now;
  }
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(C().state(), 17u);
}

TEST_F(GroupClosing, GroupControllerClosingSequenceWithoutACameraCallsNothing) {
  Create();
  RemoveCamera();
  // With a camera, stage 3 would move step 0 on, so the untouched byte shows the early return.
  C().stage() = 3;
  Method("game::GroupControllerClosingSequence");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(env()[kGroupClosingStep], 0);
}

TEST_F(GroupClosing, GroupControllerClosingSequenceSkipsAViewWithoutAShotRecord) {
  Create();
  env()[kGroupClosingStep] = 3;
  C().cycle() = 1;
  shot_refused = true;
  Method("game::GroupControllerClosingSequence");
  EXPECT_TRUE(views.empty());
  // The step goes up by one, just as it does after an accepted view.
  EXPECT_EQ(env()[kGroupClosingStep], 4);
}

// Construction to stage 4, then from state 22 through the closing steps to state 17.
TEST_F(GroupUpdate, GroupControllerFrameRunsFromConstructionToTheClosingSequencesEnd) {
  Create();
  Env g = env();
  const auto frame = [&](u32 now) {
    SetTime(now);
    CallCdecl<void>(sym::game::GroupControllerFrame.address);
  };
  Actor().word326() = 1;
  frame(100);
  EXPECT_EQ(C().stage(), 0u);
  const u32 active = sym::game::GroupControllerActivePosition.address;
  EXPECT_EQ(CallThiscall(active, self), 0u) << "stage 0";
  // The focus record now carries the anchor child's id, which takes the controller from stage 0 to
  // 1 in the next frame.
  Actor().id() = kAnchorChild;
  frame(200);
  EXPECT_EQ(C().stage(), 1u);
  EXPECT_EQ(CallThiscall(active, self), PositionOf(MainHandle(7)));
  EXPECT_EQ(C().armed(), 0u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  frame(300);
  EXPECT_EQ(C().stage(), 1u);
  ended.insert(kClip);
  frame(400);
  EXPECT_EQ(C().stage(), 3u);
  EXPECT_EQ(g[kGroupClosingStep], 1) << "step 0 fired at the end of that frame";
  ended.clear();
  frame(500);
  EXPECT_EQ(C().stage(), 4u);
  EXPECT_EQ(C().state(), 1u);
  EXPECT_EQ(C().cycle(), 4u);
  EXPECT_TRUE(InWorld(MainHandle(7)));
  // The machine finishes; the closing sequence takes the camera.
  C().state() = 22;
  // The cycle step is a fake here, so the value that the overviews wait for is set by hand.
  C().cycle() = 1;
  frame(600);
  // One frame covers steps 1 to 3: the fade, the sound answer and the first overview. The two
  // frames after it add one overview each and reach 6.
  EXPECT_EQ(g[kGroupClosingStep], 4);
  EXPECT_EQ(C().stage(), 2u);
  frame(700);
  frame(800);
  EXPECT_EQ(g[kGroupClosingStep], 6);
  C().state() = 16;
  C().state_time() = 800;
  // 7101 - 800 = 6301, the first time that passes the wait.
  frame(7101);
  EXPECT_EQ(g[kGroupClosingStep], 8);
  EXPECT_EQ(C().state(), 17u);
  ASSERT_EQ(views.size(), 4u);
  for (u32 v = 0; v < 4; ++v) {
    // The requests carry an id just below the range that CameraFindViewRecord accepts.
    EXPECT_EQ(views[v][0], 0x8FFFFFFu);
    EXPECT_EQ(views[v][6], Bits(100.0f));
    EXPECT_EQ(views[v][13], 10000u);
    EXPECT_EQ(views[v][45 + 4], Bits(6.0f)) << "F6";
  }
  EXPECT_EQ(views[0][45 + 1], Bits(-427.0f));
  EXPECT_EQ(views[0][45 + 5], Bits(40.0f));
  EXPECT_EQ(views[3][45 + 5], Bits(65.0f));
  EXPECT_EQ(views[3][45 + 6], Bits(80.0f));
  EXPECT_EQ(CallsOf("ApplyObjectAction").back().words[1], 17u);
}

}  // namespace
}  // namespace qv::game
