/*
 * Declares two fixtures over the same faked scene. AssemblyFixture builds it, creates the
 * controller on request and exposes the call log, with public-style knobs that steer what the
 * fakes answer. AssemblySteps clears fake_steps in its constructor, lets the base SetUp run first,
 * then adds the tables, lamps, gates and slot nodes that the real steps read. Tests set fields,
 * call Create, run a routine by name and check the log or guest memory.
 */
#pragma once
// The assembly controller in a scene: its parts planted as children, the game's values
// planted, and every function it calls faked and recorded; and the fixture whose moves,
// cinematic, slots and launches run for real over planted tables.

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/assembly_controller.h"
#include "game/behaviour/assembly_records.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/testing/scene_fakes.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/engine/collision.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::assembly_testing {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// Indexed by part number, as are PartHandle and nodes, so entry 5 belongs to nodes[5].
constexpr u32 kPartIds[] = {0x400011F, 0x4000120, 0x4000121, 0x4000122, 0x4000123, 0x400013E,
                            0x4000148, 0x4000149, 0x4000124, 0x4000125, 0x4000132, 0x4000133};
// In order: turn, face, face late and hold. SetUp uses these positions to build the pose table.
constexpr u32 kPoseBlocks[] = {0x7FB4B, 0x7FB5C, 0x7FB6D, 0x7FB9E};

// Handles step by two: part 5 is 0x200030A and part 11 is 0x2000316.
inline u32 PartHandle(u32 part) {
  return 0x2000300 + 2 * part;
}

class AssemblyFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;

  // The routines the moves, slots and camera steps reach; clip ends by handle.
  void InstallStepFakes();

  // Deleting calls a guest routine, so it has to happen before the base takes the scene down.
  void TearDown() override {
    for (const u32 block : created) CallCdecl<void>(sym::game::CrtOperatorDelete.address, block);
    SceneFixture::TearDown();
  }

  // Takes the new controller's address from the global the create routine fills. The log is then
  // cleared, so tests see only calls made after construction. A second call replaces self, but
  // created keeps both addresses for TearDown.
  u32 Create() {
    CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
    self = env()[Guest<u32>{kTrackGatedObject}];
    created.push_back(self);
    ClearLog();
    return self;
  }
  AssemblyController C() { return env()[Guest<AssemblyController>{self}]; }
  void Method(const char* name) { CallThiscall<void>(testing::SymbolNamed(name), self); }
  // Names stay in call order, so a test can compare a whole sequence.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SceneCall& c : log) names.push_back(c.name);
    return names;
  }
  // The focus record at the point, and the home matrix's position row at another.
  void PlaceFocus(f32 x, f32 y, f32 z) {
    Actor().position()[0] = x;
    Actor().position()[1] = y;
    Actor().position()[2] = z;
  }

  u32 self = 0;
  // Must be settled before SetUp, which reads it once to decide whether the step routines are
  // replaced.
  bool fake_steps = true;
  // Handles for which HandleIsFlagSet answers 1; a clip not listed here counts as still running.
  std::set<u32> ended;
  // When false, HandleRefreshNode answers 0 and leaves the caller's box unwritten.
  bool node_box = true;
  // The child id for which ChildGetBox fails.
  u32 missing_child = 0;
  bool box_hit = false;
  u32 audio_answer = 0;
  // Makes the shot allocator return 0, to exercise the path without memory.
  bool shot_refused = false;
  // The shot records' words after the first: the point and the four view values.
  std::vector<std::vector<f32>> shots;
  u32 missing_part = 99;
  u32 nodes[12] = {};
  f64 clip_total = 1.0;
  std::vector<u32> created;
  // Keeps fakes alive whose addresses are stored in guest memory.
  std::vector<std::shared_ptr<void>> fakes;
};

using AssemblyLifetime = AssemblyFixture;
using AssemblyFrame = AssemblyFixture;
using AssemblyHits = AssemblyFixture;

// The moves, cinematic, slots and launches run for real over the planted tables.
constexpr u32 kEndedBlocks[] = {0x80C42, 0x80C94, 0x80D44, 0x80D64, 0x80DA7, 0x80DB3, 0x80DCE};
constexpr u32 kRunningBlocks[] = {0x80E1C, 0x80E9F, 0x80ECF, 0x80EFF, 0x80F2F, 0x80F85, 0x81390};
// The lamp, gate and node arrays run in parallel: index i in each belongs to slot i.
constexpr u32 kLamps[] = {0x2000258, 0x2000254, 0x200025C, 0x2000260};
constexpr u32 kGates[] = {0x20001BE, 0x20001C0, 0x20001C4, 0x20001C2};
constexpr u32 kSharedSlotObject = 0x2000266;
constexpr u32 kNodeAIds[] = {0x400014C, 0x400014A, 0x400014E, 0x4000150};
constexpr u32 kNodeBIds[] = {0x400014D, 0x400014B, 0x400014F, 0x4000151};

class AssemblySteps : public AssemblyFixture {
 protected:
  // Set in the constructor because the test framework calls SetUp only afterwards, and the base
  // reads the flag there.
  AssemblySteps() { fake_steps = false; }
  void SetUp() override {
    AssemblyFixture::SetUp();
    FakeBatch batch(*this);
    const std::pair<u32, f32> floats[] = {
        {0x2B9BD4, 1.0f},  {0x2B9B2C, 2.0f},   {0x2BB260, 2.0f},  {0x2BAC90, 30.0f},
        {0x2BAD68, 20.0f}, {0x2BAC88, 100.0f}, {0x2BB304, 50.0f}, {0x2B9D18, 5.0f},
        {0x2BB25C, 6.0f},  {0x2BB124, 7.0f},
    };
    for (const auto& [at, v] : floats) PlantF32At(at, v);
    const std::pair<u32, f64> doubles[] = {
        {0x2BB278, 0.5}, {0x2BB2A8, 10.0},  {0x2BB298, 0.0}, {0x2BB288, 0.0}, {0x2BB2B8, 3.0},
        {0x2BB2C8, 2.0}, {0x2BB2E8, 100.0}, {0x2BB2D8, 0.5}, {0x2BAEB0, 2.0},
    };
    for (const auto& [at, v] : doubles) PlantF64At(at, v);
    // Part s to E s and R s.
    PlantJumpTableAt(0x81399, {kEndedBlocks[0], kEndedBlocks[1], kEndedBlocks[2], kEndedBlocks[3],
                               kEndedBlocks[4], kEndedBlocks[5], kEndedBlocks[6]});
    // Both tables map part s to entry s, the first for ended and the second for running clips, so
    // a test picks the block by part and by the ended set.
    PlantJumpTableAt(0x813B5,
                     {kRunningBlocks[0], kRunningBlocks[1], kRunningBlocks[2], kRunningBlocks[3],
                      kRunningBlocks[4], kRunningBlocks[5], kRunningBlocks[6]});
    for (u32 i = 0; i < 4; ++i) {
      AddObject(kLamps[i]);
      AddObject(kGates[i]);
      // These objects back the B nodes: for i = 2, the object 0x2000402 belongs to slot_b[2],
      // while slot_a[2] refers to 0x2000412.
      AddObject(0x2000400 + i);
      slot_a[i] = AddChild(kNodeAIds[i], 0x2000410 + i);
      slot_b[i] = AddChild(kNodeBIds[i], 0x2000400 + i);
    }
    AddObject(kSharedSlotObject);
    AddObject(0x2000420);
    high_area = AddChild(0x4000061, 0x2000420);
    // Starts the clock well above zero, so a test can place stamps up to 100000 in the past
    // without wrapping.
    SetTime(100000);
  }
  using AssemblyFixture::Method;
  // Declaring this overload would hide the base's one-argument Method, hence the using-declaration
  // above.
  void Method(const char* name, u32 arg) {
    CallThiscall<void>(testing::SymbolNamed(name), self, arg);
  }
  u32 Ask(const char* name, u32 arg) { return CallThiscall(testing::SymbolNamed(name), self, arg); }
  void Method2(const char* name, u32 a, u32 b) {
    CallThiscall<void>(testing::SymbolNamed(name), self, a, b);
  }
  void SetStep(u8 step) { env()[kAssemblyCinematic] = step; }
  u8 StepNow() { return env()[kAssemblyCinematic]; }
  // Reads the word 1428 bytes into the controller, the same one SetShake writes.
  u32 Shake() { return env().Load<u32>(self + 1424 + 4); }
  void SetShake(u32 v) { env().Store<u32>(self + 1424 + 4, v); }
  bool Shown(u32 handle) { return ObjectOf(handle).in_world() != 0; }
  AssemblySlot Slot(u32 slots, u32 i) {
    Env g = env();
    return SlotOf(g, Guest<AssemblyController>{self}, slots, i);
  }
  // Collects the first argument of each PlaySoundCue call, in call order.
  std::vector<u32> Cues() const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf("PlaySoundCue")) out.push_back(c.words[0]);
    return out;
  }

  u32 high_area = 0;
  u32 slot_a[4] = {};
  u32 slot_b[4] = {};
};

}  // namespace qv::game::assembly_testing
