/*
 * Builds a guest-memory scene in which the angle-slot routines can run with their callees faked,
 * and gives tests the means to steer and inspect it. SetUp plants the constants and fakes, fills a
 * record with handles and ids, then creates the objects those name, so the record must be filled
 * before the scene is planted. During a run the fakes log their calls and take their answers from
 * the fixture's fields and chain map, which a test may change at any time before the call.
 * Positions and chains live in guest memory, where the routines and the helpers see the same data.
 */
#pragma once
// The scene the angle-slot level's tests run in: the levels fixture with a record planted at
// the level's global, every object its tables name (positions in their frames, moved by the
// model-position command), their child nodes and level objects, the chains of the slots'
// objects, the calls the routines make logged, the box test's answers scripted, and the
// image's values and jump tables planted (selector i reaching the routine's i-th label).

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/image_data.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/angle_slot.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/machines/image_data.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game::testing {

// A derived fixture runs this SetUp first and then changes what it needs. The group challenge's
// fixture does so, putting the real frame step and member helper back over the fakes installed
// here.
class AngleSlotFixture : public LevelsFixture {
 protected:
  static constexpr Convention kThis = Convention::kThiscall;
  static constexpr Convention kPlain = Convention::kCdecl;

  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    PlantValues();
    InstallAngleSlotFakes();
    self = Allocate(AngleSlotRecord::kSize);
    // The record's address goes into the global, so code that starts from the global and code that
    // is handed the record work on the same memory.
    env().Store<u32>(kTrackStateObjectC, self);
    const AngleSlotRecord r = R();
    r.table() = table;
    r.child_owner() = child_owner;
    r.level_objects() = level_objects;
    r.count() = AngleSlotRecord::kSlots;
    r.stages() = 3;
    // Both heights equal the rest values planted in PlantValues, -8 for the level and -40 for the
    // stations, so the scene starts at rest.
    r.level_height() = -8.0f;
    r.station_height() = -40.0f;
    // Slot 0 has the same handle in both rows, while slots 1 to 8 get separate ones: slot 1 has
    // 0x2000202 and 0x2000302.
    for (u32 i = 0; i < 9; ++i) {
      r.handles_a()[i] = i == 0 ? 0x20000CA : 0x2000200 + 2 * i;
      r.handles_b()[i] = i == 0 ? 0x20000CA : 0x2000300 + 2 * i;
      r.slot_ids()[i] = 0x4000200 + i;
    }
    // Handles go up in twos and ids in ones. With the model fake answering handle plus one, a
    // model number is odd and can't be mistaken for one of these even handles.
    for (u32 s = 0; s < 8; ++s) {
      r.base_handles()[s] = 0x2000400 + 2 * s;
      r.base_ids()[s] = 0x4000400 + s;
      r.plate_handles()[s] = 0x2000500 + 2 * s;
      r.plate_ids()[s] = 0x4000500 + s;
      r.marker_handles()[s] = 0x2000600 + 2 * s;
      r.marker_ids()[s] = 0x4000600 + s;
    }
    for (u32 s = 0; s < 4; ++s) r.stage_parts()[s] = 0x1000004 + s;
    r.floor_handle() = 0x200002C;
    r.floor_id() = 0x4000017;
    // These two ids match level objects added in PlantScene. The entry between them is not set
    // here; the group challenge's fixture fills it itself.
    r.template_ids()[0] = 0x7100005;
    r.template_ids()[2] = 0x7100007;
    // Reads the handles and ids back from the record, so it has to follow the assignments above.
    // It also creates the body object, whose address the next line stores.
    PlantScene();
    r.body() = body;
    PlantCases(kAngleSlotStateTable, kStateLabels);
    PlantCases(kStationStateTable, kStationLabels);
    PlantCases(kStationPhaseTable, kPhaseLabels);
    PlantCases(kPlateStateTable, kPlateLabels);
    // Drops whatever the set-up logged, so a test starts with an empty log.
    ClearLog();
  }

  // The routines' case labels in their order.
  static constexpr std::array<u32, 6> kStateLabels = {0xC1036, 0xC10C9, 0xC10FB,
                                                      0xC11A2, 0xC11E3, 0xC11ED};
  static constexpr std::array<u32, 4> kStationLabels = {0xBFE17, 0xBFE44, 0xC018A, 0xC02E8};
  static constexpr std::array<u32, 5> kPhaseLabels = {0xC0587, 0xC063B, 0xC06D5, 0xC07BD, 0xC07FA};
  static constexpr std::array<u32, 4> kPlateLabels = {0xC0873, 0xC08DB, 0xC0975, 0xC0A0C};

  // The calls of the named routines only, in order.
  std::vector<std::string> Only(std::initializer_list<std::string_view> keep) const {
    // Keeps repeated calls, one name for each. A name listed twice in `keep` would be added twice
    // for each matching call.
    std::vector<std::string> names;
    for (const SceneCall& c : log) {
      for (const std::string_view k : keep) {
        if (c.name == k) names.push_back(c.name);
      }
    }
    return names;
  }

  // Makes a fresh view of the record on each use, so writes through one view are seen through the
  // next.
  AngleSlotRecord R() { return env()[Guest<AngleSlotRecord>{self}]; }
  Guest<AngleSlotRecord> Self() const { return Guest<AngleSlotRecord>{self}; }

  // Objects, nodes and level objects for every handle and id the record holds.
  void PlantScene() {
    const AngleSlotRecord r = R();
    // The check is needed because slot 0 names one object from both rows; without it the second
    // row would add that object again.
    const auto add = [this](u32 handle) {
      if (!HasObject(handle)) AddObject(handle);
    };
    for (u32 i = 0; i < 9; ++i) {
      add(r.handles_a()[i]);
      add(r.handles_b()[i]);
      AddChild(r.slot_ids()[i], 0);
    }
    for (u32 s = 0; s < 8; ++s) {
      // The braces read each record field into a plain u32, which gives the list a single element
      // type.
      for (const u32 h :
           {u32{r.base_handles()[s]}, u32{r.plate_handles()[s]}, u32{r.marker_handles()[s]}}) {
        add(h);
      }
      for (const u32 id : {u32{r.base_ids()[s]}, u32{r.plate_ids()[s]}, u32{r.marker_ids()[s]}}) {
        AddChild(id, 0);
      }
    }
    add(r.floor_handle());
    AddChild(r.floor_id(), 0);
    // The body comes first because its address is kept; the other two stand for the template ids
    // set in SetUp.
    body = AddLevelObject(0x7100001);
    AddLevelObject(0x7100005);
    AddLevelObject(0x7100007);
  }
  // Knows only handles that went through this class's AddObject, which is the one place that
  // writes the map.
  bool HasObject(u32 handle) const { return handles_.count(handle) != 0; }
  // Notes the handle before handing over to the scene fixture. An object added past this method
  // would count as missing here, and the position command would leave it where it is.
  u32 AddObject(u32 handle) {
    handles_[handle] = 1;
    return SceneFixture::AddObject(handle);
  }

  // Gives the address of x; y and z follow at 4 and 8 bytes. The object must already have a frame.
  u32 PositionOf(u32 handle) { return FrameOf(handle) + Frame::kModelling + Matrix::kPosition; }
  // Writes straight to guest memory, so placing an object leaves no line in the log, unlike the
  // position command.
  void SetPosition(u32 handle, f32 x, f32 y, f32 z) {
    Env g = env();
    g.Store<f32>(PositionOf(handle), x);
    g.Store<f32>(PositionOf(handle) + 4, y);
    g.Store<f32>(PositionOf(handle) + 8, z);
  }
  std::array<f32, 3> Position(u32 handle) {
    Env g = env();
    return {g.Load<f32>(PositionOf(handle)), g.Load<f32>(PositionOf(handle) + 4),
            g.Load<f32>(PositionOf(handle) + 8)};
  }
  // The offset is in bytes from the start of the child's node, and the log is the same after the
  // read as before it.
  u32 NodeWord(u32 id, u32 offset) { return env().Load<u32>(ChildNodeOf(id) + offset); }
  u32 ChildNodeOf(u32 id) {
    // The child-list fake answers with the node; its log line is dropped.
    const u32 node = CallThiscall(sym::game::ChildListFindById.address, child_owner, id);
    // Takes off exactly one line, the one the find has just added, so calls logged earlier stay
    // available to the test.
    log.pop_back();
    return node;
  }

  // The chain of the slot object: its nodes' translations; without `with_record` the
  // object has no frame record.
  void SetChain(u32 handle, const std::vector<std::array<f32, 3>>& points,
                bool with_record = true) {
    // With the entry gone, the frame-record lookup answers 0 for this handle; `points` is ignored.
    if (!with_record) {
      chains_.erase(handle);
      return;
    }
    Env g = env();
    const u32 n = static_cast<u32>(points.size());
    // Only two words of the record are filled: the node count at byte 4 and the address of the
    // matrices at byte 40, where the matrix-getter fake reads it.
    const u32 record = Allocate(48);
    // An empty chain still gets room for one matrix, so its record holds a real address together
    // with a count of 0.
    const u32 matrices = Allocate(64 * (n == 0 ? 1 : n));
    g.Store<u32>(record + 4, n);
    g.Store<u32>(record + 40, matrices);
    for (u32 k = 0; k < n; ++k) {
      // Each matrix takes 64 bytes with its translation at byte 48. The y of node 2 is therefore
      // at 64 * 2 + 48 + 4 = 180. The other words of the matrix are not written.
      for (u32 c = 0; c < 3; ++c) g.Store<f32>(matrices + 64 * k + 48 + 4 * c, points[k][c]);
    }
    // A second chain for the same handle replaces the first; the lookup reads the map at call
    // time, so this works after the fakes are installed.
    chains_[handle] = record;
  }
  // A straight chain of n nodes along x at height y.
  void SetLine(u32 handle, u32 n, f32 y) {
    // Three nodes at height 5 give (0, 5, 0), (1, 5, 0) and (2, 5, 0). Zero nodes give a record
    // with count 0, which is not the same as having no record.
    std::vector<std::array<f32, 3>> points;
    for (u32 k = 0; k < n; ++k) points.push_back({static_cast<f32>(k), y, 0.0f});
    SetChain(handle, points);
  }
  // Object modes as the three channel words.
  void SetModes(u32 handle, u32 packed) {
    // Each mode takes two bits, lowest first, and bits above the sixth are dropped: 0x1B is 01 10
    // 11 in binary and gives 3, 2, 1.
    const Object o = ObjectOf(handle);
    o.slot_modes()[0] = packed & 3;
    o.slot_modes()[1] = packed >> 2 & 3;
    o.slot_modes()[2] = packed >> 4 & 3;
  }

  // The calls by name, in order, without the handle lookups and child finds.
  std::vector<std::string> Names(std::initializer_list<std::string_view> skip = {}) const {
    // Drops only the names given in `skip`; with the default empty list every logged call is
    // returned, lookups and finds included.
    std::vector<std::string> names;
    for (const SceneCall& c : log) {
      bool skipped = false;
      for (const std::string_view s : skip) skipped = skipped || c.name == s;
      if (!skipped) names.push_back(c.name);
    }
    return names;
  }

  // Guest address of the record, 0 until SetUp has allocated it.
  u32 self = 0;
  u32 body = 0;
  // The box test answers nonzero at its call number `triangle_hit` (1-based, 0 never), or as
  // `triangle_rule` (call number, the segment's first point) says when one is set.
  u32 triangle_hit = 0;
  // While a rule is set it decides alone and `triangle_hit` is not looked at.
  std::function<bool(Env&, u32, u32)> triangle_rule;
  // Counts box-test calls over the whole test. The fixture does not set it back, so a test that
  // runs a routine twice must zero it to count from one again.
  u32 triangle_calls = 0;
  // Holds the addresses of the first points, not their coordinates; the memory behind them may
  // have changed by the time the routine returns.
  std::vector<u32> triangle_points;
  u32 camera_mode = 0;
  // Nine floats copied out by the camera-frame fake, in this order; the last three differ so that
  // a mixed-up component shows.
  f32 camera_frame[9] = {0, 0, 0, 0, 0, 0, 1.0f, 2.0f, 3.0f};
  u32 flag_answer = 0;
  // Starts as 1, unlike the zero answers above, and is returned as it stands by the immediate-mode
  // transform fake.
  u32 transform_answer = 1;

 private:
  void PlantValues() {
    // The third field tells the role a value plays in these tests. Some values serve two roles, so
    // changing one can move results in more than one routine.
    const GameDatum data[] = {
        DatumF32(kAngleSlotDrop.address, 2.0f, "the slots' start lowering"),
        DatumWords(kAngleSlotFloorColour.address, {0xFF123456}, "the floor box colour"),
        DatumF32(kAngleSlotDropHeight.address, -100.0f, "the actor's drop height"),
        DatumF32(kGridPitchMargin.address, 0.5f, "the box's horizontal widening"),
        DatumF32(kPatchWeight5.address, 0.25f, "the box's vertical widening"),
        DatumF32(kCameraFrameDeltaCap.address, 60.0f, "distance threshold; frame factor"),
        DatumF32(kPatchWeight90.address, 90.0f, "camera target x"),
        DatumF32(kPatchWeight25.address, 25.0f, "camera target y"),
        DatumF32(kStageStretchPitch.address, 30.0f, "camera target y back"),
        DatumF32(kPatchFactorThree.address, 3.0f, "upper half-width of the band"),
        DatumF32(kPatchWeight9, 9.0f, "latch threshold low"),
        DatumF32(kGroupSpot.address, 12.0f, "latch threshold high"),
        DatumF32(kFinaleTargetLowering.address, 20.0f, "second band's top"),
        DatumF32(kPatchWeight4.address, 4.0f, "second band's bottom; plate square"),
        DatumF32(kAngleSlotSpawnTurn.address, 90.0f, "spawn turn"),
        DatumF32(kFloatOne.address, 1.0f, "lowering step; plate height"),
        DatumF32(kFloatHalf.address, 0.5f, "phase step"),
        DatumF32(kBodyRingAEndRadius.address, -40.0f, "station rest height"),
        DatumF32(kAngleSlotFallHeight.address, -50.0f, "fall height"),
        DatumF32(kAngleSlotBodyRise.address, 1.5f, "body rise"),
        DatumF32(kCameraTurnDivisor.address, 2.0f, "marker depth"),
        DatumF32(kAngleSlotLevelRest.address, -8.0f, "level height rest"),
        DatumF32(kClockDivisor.address, 1000.0f, "frame factor divisor"),
        DatumF32(kPatchFactorSix.address, 6.0f, "armed marker depth"),
        DatumF32(kYawFullTurn.address, 360.0f, "full turn"),
        DatumF32(kFloatZero.address, 0.0f, "angle range's low end"),
        DatumF32(kPatchWeight45, 45.0f, "reference 1"),
        DatumF32(kAngleSlotReference2.address, 90.0f, "reference 2"),
        DatumF32(kStageStretchDistance.address, 135.0f, "reference 3"),
        DatumF32(kAngleSlotReference4.address, 180.0f, "reference 4"),
    };
    PlantGameData(data);
    // These constants are planted as doubles. The width has to fit the load: a reader of eight
    // bytes would not get the right number from a float.
    PlantF64At(kCameraShakeAtFraction.address, 0.5);
    PlantF64At(kCameraNearJump.address, 0.1);
    PlantF64At(kAngleSlotPlateTravel.address, 0.25);
    PlantF64At(kRetreatNear.address, 0.01);
    PlantF64At(kAngleSlotBandLow.address, -0.01);
    PlantF64At(kAngleSlotStageScale.address, 2.0);
    PlantF64At(kCameraOrbitRootBias.address, 1.0);
    PlantF64At(kGroupPadStep.address, 0.5);
    // The reference angles carry on from the four floats above in steps of 45, except the last,
    // which is 359 and not 360.
    PlantF64At(kAngleSlotReference5.address, 225.0);
    PlantF64At(kAngleSlotReference6.address, 270.0);
    PlantF64At(kAngleSlotReference7.address, 315.0);
    PlantF64At(kAngleSlotReference8.address, 359.0);
  }

  void InstallAngleSlotFakes() {
    // Answers 0 for a handle that was not planted, so the fakes need not ask for a missing
    // object's frame. The fakes hold copies of it, as this local is gone once the installer
    // returns.
    const auto frame_of = [this](u32 h) { return HasObject(h) ? FrameOf(h) : 0u; };
    Logged<kThis, void, u32, u32, f32>(sym::game::HandleRotateAboutUp.address,
                                       [](Env&, u32, u32, f32) {});
    Logged<kThis, void, u32, u32, u32>(
        sym::game::HandleSetModelPosition.address, [frame_of](Env& g, u32, u32 h, u32 p) {
          // The command on a missing object is still logged, but nothing is written.
          const u32 f = frame_of(h);
          if (f == 0) return;
          for (u32 i = 0; i < 3; ++i) {
            // The three coordinates are copied as raw words, so their bits reach the frame
            // unchanged and Position reads back exactly what was passed.
            g.Store<u32>(f + Frame::kModelling + Matrix::kPosition + 4 * i, g.Load<u32>(p + 4 * i));
          }
        });
    // The world matrix is taken at byte 80 of the frame. For a handle that was not planted the
    // answer is 0 + 80, which is not zero, so it can't be used to tell that an object is missing.
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetWorldMatrix.address,
                                 [frame_of](Env&, u32, u32 h) { return frame_of(h) + 80; });
    Logged<kThis, u32, u32, u32, u32, u32, u32>(sym::game::HandleSetTimedMode.address,
                                                [](Env&, u32, u32, u32, u32, u32) { return 1u; });
    Logged<kThis, void, u32, u32, u32, f32>(sym::game::HandleSetLinkedValue.address,
                                            [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32>(sym::game::HandleIsFlagSet.address,
                                 [this](Env&, u32, u32) { return flag_answer; });
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetModel.address,
                                 [](Env&, u32, u32 h) { return h + 1; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::ModelTreeForAllParts.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    // The challenge's step and member helper are only logged here, which keeps its work out of
    // tests that look at the angle-slot routines alone.
    Heard<kThis, u32>(sym::game::StepGroupChallenge.address);
    Heard<kThis, u32, u32>(sym::game::GroupChallengeSetAllMembers.address);
    Heard<kThis, u32, u32>(sym::game::EmptyMethodWithArg.address);
    // Constructor and destructor both answer with the address they were given, so a caller that
    // keeps the result still has the component's own address.
    Logged<kThis, u32, u32>(sym::game::ComponentShakeCtor.address, [](Env&, u32 s) { return s; });
    Logged<kThis, u32, u32>(sym::game::ComponentShakeDtor.address, [](Env&, u32 s) { return s; });
    Heard<kThis, u32>(sym::game::ComponentShakeClear.address);
    Heard<kThis, u32>(sym::game::ComponentShakeUpdate.address);
    Logged<kThis, u32, u32, u32>(sym::game::SetMember3.address, [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetMember182.address, [this](Env&, u32, u32 h) {
      // Looks the chain up on each call; 0 stands for an object without a frame record, as
      // SetChain leaves it when `with_record` is false.
      const auto found = chains_.find(h);
      return found == chains_.end() ? 0u : found->second;
    });
    Logged<kPlain, u32, u32>(sym::game::SkeletonGetMatrices.address,
                             [](Env& g, u32 x) { return g.Load<u32>(x + 40); });
    // The placement is the identity.
    Logged<kPlain, u32, u32, u32, u32, u32>(sym::game::Vec3TransformPoints.address,
                                            [](Env& g, u32 out, u32 in, u32 n, u32) {
                                              // Copies three words for each point, so two points
                                              // move 24 bytes, packed without gaps. World and
                                              // local coordinates are therefore equal in these
                                              // tests.
                                              for (u32 k = 0; k < 3 * n; ++k)
                                                g.Store<u32>(out + 4 * k, g.Load<u32>(in + 4 * k));
                                              return out;
                                            });
    // Installed directly and not through Logged, so box tests leave no log lines; the counter and
    // the point list record them instead.
    fakes.push_back(std::make_shared<Fake<u32(u32, u32, u32, u32, u32, u32), kPlain>>(
        sym::game::SegmentTriangleTest.address, [this](Env& g, u32 p, u32, u32, u32, u32, u32) {
          // Counting before the comparison makes the first call number 1, so a `triangle_hit` of 3
          // answers on the third call and 0 never matches.
          ++triangle_calls;
          triangle_points.push_back(p);
          if (triangle_rule) return triangle_rule(g, triangle_calls, p) ? 1u : 0u;
          return triangle_calls == triangle_hit ? 1u : 0u;
        }));
    Logged<kPlain, f32, u32>(sym::game::Vec3Length.address, [](Env& g, u32 v) {
      // Squares and sums in double and rounds to float once at the end; (3, 4, 0) gives 5.
      const f64 x = g.Load<f32>(v), y = g.Load<f32>(v + 4), z = g.Load<f32>(v + 8);
      return static_cast<f32>(std::sqrt(x * x + y * y + z * z));
    });
    Logged<kThis, u32, u32, f32, f32, f32, u32, u32>(
        sym::game::SetActorPositionAndAct.address,
        [](Env&, u32, f32, f32, f32, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>(sym::game::CameraGetFrame.address, [this](Env& g, u32, u32 out) {
      // Writes all nine floats, 36 bytes, to the caller's buffer and answers with that buffer's
      // address.
      for (u32 k = 0; k < 9; ++k) g.Store<f32>(out + 4 * k, camera_frame[k]);
      return out;
    });
    Logged<kThis, u32, u32, u32>(sym::game::SetSelectionWordThunk.address,
                                 [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, f32, f32, f32, f32>(sym::game::ApplyFlagGroupA.address,
                                                [](Env&, u32, f32, f32, f32, f32) { return 0u; });
    Logged<kThis, s32, u32>(sym::game::CameraGetMode.address,
                            [this](Env&, u32) { return static_cast<s32>(camera_mode); });
    Logged<kThis, void, u32>(sym::game::CameraControllerUpdate.address, [](Env&, u32) {});
    Logged<kThis, u32, u32, u32>(sym::game::CopyTransformState.address,
                                 [](Env&, u32, u32) { return 0u; });
    Logged<kPlain, void, u32>(sym::game::UpdateAudioState.address, [](Env&, u32) {});
    Heard<kThis, u32, u32, u32, u32>(sym::game::LevelObjectFloatUpdate.address);
    Heard<kThis, u32, u32, u32>(sym::game::LevelObjectSetTransform.address);
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::SetFlagGroup.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kPlain, u32, u32, u32, u32, u32>(
        sym::game::Immediate3DTransform.address,
        [this](Env&, u32, u32, u32, u32) { return transform_answer; });
    Logged<kPlain, u32, u32, u32, u32>(sym::game::Immediate3DDrawIndexed.address,
                                       [](Env&, u32, u32, u32) { return 0u; });
    Logged<kPlain, u32>(sym::game::Immediate3DEnd.address, [](Env&) { return 0u; });
    Logged<kPlain, u32, u32, u32>(sym::game::EngineSetRenderState.address,
                                  [](Env&, u32, u32) { return 0u; });
    // Answers 1 without writing through its arguments, so whatever the caller's box memory held
    // before the call is what it goes on with.
    Logged<kThis, u32, u32, u32, u32, u32>(sym::game::ChildGetBox.address,
                                           [](Env&, u32, u32, u32, u32) { return 1u; });
    Logged<kPlain, u32, u32, u32, u32>(sym::game::DrawBoxOutline.address,
                                       [](Env&, u32, u32, u32) { return 0u; });
  }

  // Used as a set: the value is 1 for each planted handle and only its presence is tested.
  std::map<u32, u32> handles_;
  // Maps a slot object's handle to the guest address of its frame record.
  std::map<u32, u32> chains_;
};

}  // namespace qv::game::testing
