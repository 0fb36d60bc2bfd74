/*
 * Prepares guest memory and fake routines so that one frame of ActorMainStateMachine can run and
 * its outgoing calls can be read back. SetUp plants jump tables and constants, gives the actor a
 * pose and a home node, then puts logging fakes over the routines the frame calls. Some fakes
 * answer from finished, select and entry_length, which they read when called, so a test may change
 * these after SetUp. A test adds nodes with AddNode, sets the clock with SetFrameStep, calls Run
 * and reads the log through Calls.
 */
#include "game/machines/testing/actor_main_fixture.h"

#include <cmath>

#include "engine/core/image_data.h"
#include "game/machines/actor_main_update.h"
#include "game/machines/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// The stride between action name texts, so action 3 has its text at kActionObjectNames + 120.
constexpr u32 kNameSize = 40;

}  // namespace

void ActorMainFixture::SetUp() {
  ActorFixture::SetUp();
  LogActionSwitch();
  LogProbeAndEntryPoint();
  Env g = env();
  FakeBatch batch(*this);
  // Run calls this address, so the C++ ActorMainStateMachine has to be installed there first.
  InstallFakeOver(sym::game::ActorMainStateMachine.address, Thiscall<ActorMainStateMachine>);

  // Class 5 picks entry 4 of kPlacementModelTable, and that entry gets this word instead of a
  // label.
  const u32 stray = Stray();
  // Entries 0, 4 and 5 hold the same label, so classes 1, 5 and 6 share a branch here, while
  // classes 2, 3 and 4 each have their own.
  PlantJumpTableAt(kTumbleModelTable, {0x1013FC, 0x101408, 0x101414, 0x10141E, 0x1013FC, 0x1013FC});
  PlantJumpTableAt(kArrivalModelTable,
                   {0x10319A, 0x1031A9, 0x103224, 0x103230, 0x10323A, 0x10319A});
  // This table has only four entries, for classes 1 to 4.
  PlantJumpTableAt(kAnimationEndTable, {0x1038B4, 0x1038C0, 0x1038CC, 0x1038D8});
  PlantJumpTableAt(kInterpolationModelTable,
                   {0x103E53, 0x103E5F, 0x103E6B, 0x103E75, 0x103E53, 0x103E53});
  PlantJumpTableAt(kEntryModelTable, {0x104182, 0x10418E, 0x10419A, 0x1041A4, 0x104182, 0x104182});
  PlantJumpTableAt(kEntryEndTable, {0x104228, 0x104234, 0x104240, 0x10424C, 0x10425E, 0x104268});
  PlantJumpTableAt(kEntryInterpolationModelTable,
                   {0x1043D1, 0x1043DD, 0x1043E9, 0x1043F3, 0x1043D1, 0x1043D1});
  PlantJumpTableAt(kPlacementModelTable, {0x104A8A, 0x104A96, 0x104AA2, 0x104AAC, stray, 0x104A8A});

  // The constants' names come from other uses in the image; what each one means to this update is
  // given by the fixture value planted in it. kGridPitchMargin, for example, holds the box lift
  // here.
  PlantF32At(kGridPitchMargin.address, kLift);
  PlantF32At(kAboveLastSlot.address, kModelDistance);
  PlantF32At(kClockDivisor.address, kClockScale);
  PlantF32At(kPvsPercentScale.address, kStepScale);
  PlantF32At(kNegatingFactor.address, kLookAhead);
  PlantF32At(kFloatOne.address, 1.0f);
  PlantF32At(kCameraOffsetDivisor.address, kRise);
  PlantF32At(kTrackFreePullCap.address, kJumpHeight);
  PlantF32At(kJumpLiftPeak.address, kPeak);
  PlantF32At(kJumpLiftEnd.address, kEnd);
  PlantF32At(kLightRadiansPerHalfTurn.address, kArcScale);
  // This one, kJumpSpeedSplit and kRoamTimeScale are eight-byte doubles; planting a four-byte
  // float would fill only half of the value.
  PlantF64At(kStageLandHeight.address, kArcHeight);
  PlantF32At(kSplitBucketNumerator.address, kRideRate);
  PlantF32At(kRingEffectColumnRate.address, kOtherRate);
  PlantF64At(kJumpSpeedSplit.address, kWaitRate);
  PlantF64At(kRoamTimeScale.address, kWaitDivisor);
  PlantF32At(kAssemblyFrameExtent.address, kRibbonLift);
  PlantF32At(kPatchFactorThree.address, kRibbonLead);
  g.Store<u32>(kCurrentLevelNumber, 2);

  ribbon = PlantRecord<Ribbon>().address;
  World().ribbon() = Guest<Ribbon>{ribbon};
  World().path_list() = Guest<EntryList>{Allocate(16)};
  // The actor faces +z with up +y at (1, 2, 3); every action shows an object of its own.
  StoreVector(actor + 144, 1, 0, 0);
  // The matrix rows lie 16 bytes apart: x at 144, y at 160, z at 176 and the position at 192.
  StoreVector(actor + 160, 0, 1, 0);
  StoreVector(actor + 176, 0, 0, 1);
  StoreVector(actor + 192, 1, 2, 3);
  for (u32 n = 0; n < ActorRecord::kActions; ++n) GiveAction(n);
  Actor().next_child() = 0xFFFFFFFF;
  SetFrameStep(16);
  // The id and spot below put the actor on element 0 of this node, but its matrix keeps the
  // position (1, 2, 3). A test that needs the two to agree has to move one of them.
  home = AddNode(kHome, 1, 0, 3);
  Actor().id() = kHome;
  Actor().spot() = 0;
  // The standing action's class picks its own model in every switch of the model shape.
  SetClass(10, 1);

  Log<kThis, u32, u32, u32, u32>(sym::game::GetMoveDirection.address,
                                 [](Env& e, u32, u32 out, u32) {
                                   e.Store<f32>(out, 0.0f);
                                   e.Store<f32>(out + 4, 0.0f);
                                   e.Store<f32>(out + 8, 1.0f);
                                   return out;
                                 });
  // A handle counts as ended only once Finish has added it to finished, so by default every
  // animation is still running.
  Log<kThis, u32, u32, u32>(sym::game::HandleIsFlagSet.address,
                            [this](Env&, u32, u32 h) { return finished.count(h) != 0 ? 1u : 0u; });
  Log<kPlain, void, u32, u32, u32>(sym::game::StartRumble.address, [](Env&, u32, u32, u32) {});
  Log<kPlain, void>(sym::game::StopAllRumble.address, [](Env&) {});
  // Nothing is written to out, so the product keeps whatever the buffer held. Tests can check that
  // the call was made, not its result.
  Log<kPlain, u32, u32, u32, u32>(sym::game::MatrixMultiply.address,
                                  [](Env&, u32 out, u32, u32) { return out; });
  Log<kPlain, f32, u32, u32>(sym::game::Vec3Normalize.address, [](Env& e, u32 out, u32 in) {
    // All three components are read before the first store, so out and in may be the same vector.
    // For example (3, 0, 4) gives length 5 and (0.6, 0, 0.8), and a zero vector gives zeros
    // instead of a division by zero.
    const f32 v[3] = {e.Load<f32>(in), e.Load<f32>(in + 4), e.Load<f32>(in + 8)};
    const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (u32 k = 0; k < 3; ++k) e.Store<f32>(out + 4 * k, length == 0 ? 0.0f : v[k] / length);
    return length;
  });
  // A turn about the vertical axis only: each row r becomes r x R, R taking x to
  // (cos, 0, -sin) and z to (sin, 0, cos); the call's words are logged with its axis.
  Log<kPlain, u32, u32, u32, f32, u32>(
      sym::game::MatrixRotate.address, [this](Env& e, u32 m, u32 axis, f32 angle, u32) {
        // The last log entry is this very call, as long as nothing else is logged before this
        // point. The axis is copied now because its memory may hold something else by the time a
        // test looks.
        for (u32 k = 0; k < 3; ++k) log.back().words.push_back(e.Load<u32>(axis + 4 * k));
        // Quarter turns exactly, so that tests compare positions as they are.
        const double r = angle * M_PI / 180.0;
        // The angle is in degrees, and 0, 180 and -90 all count as quarter turns. Rounding turns a
        // cosine of about 6e-17 at 90 degrees into exactly 0.
        const bool quarter = std::fmod(angle, 90.0f) == 0.0f;
        const f32 c = static_cast<f32>(quarter ? std::round(std::cos(r)) : std::cos(r));
        const f32 s = static_cast<f32>(quarter ? std::round(std::sin(r)) : std::sin(r));
        for (u32 row = 0; row < 3; ++row) {
          // Both values are read first because the store to x would otherwise spoil the new z.
          // With 90 degrees, c is 0 and s is 1, so a row (0, 0, 1) becomes (1, 0, 0). The y column
          // and the position row stay as they are.
          const f32 x = e.Load<f32>(m + 16 * row);
          const f32 z = e.Load<f32>(m + 16 * row + 8);
          e.Store<f32>(m + 16 * row, x * c + z * s);
          e.Store<f32>(m + 16 * row + 8, -x * s + z * c);
        }
        return m;
      });
  Log<kThis, u32, u32, u32, u32, u32>(sym::game::SelectVectorIndex.address,
                                      [this](Env&, u32, u32, u32, u32) { return select; });
  Log<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
      sym::game::OrientActorMatrix.address, [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
  // This fake and the next one report success without moving the actor, so its position after a
  // frame does not show where it was sent; the logged words do.
  Log<kThis, u32, u32, f32, f32, f32, u32, u32>(
      sym::game::SetActorPositionAndAct.address,
      [](Env&, u32, f32, f32, f32, u32, u32) { return 1u; });
  Log<kThis, u32, u32, u32, u32>(sym::game::PlaceActorAtChildPoint.address,
                                 [](Env&, u32, u32, u32) { return 1u; });
  // The answer is (7, 8, 9) for every child and point, so a position with these numbers can be
  // traced back to this call.
  Log<kThis, u32, u32, u32, u32, u32, u32>(sym::game::GetChildPointPosition.address,
                                           [](Env& e, u32, u32 out, u32, u32, u32) {
                                             e.Store<f32>(out, 7.0f);
                                             e.Store<f32>(out + 4, 8.0f);
                                             e.Store<f32>(out + 8, 9.0f);
                                             return out;
                                           });
  Log<kThis, u32, u32, u32, f32, u32>(sym::game::EntryOperationB.address,
                                      [](Env&, u32, u32, f32, u32) { return 1u; });
  Log<kThis, f64, u32, u32>(sym::game::EntryGetFloats.address,
                            [this](Env&, u32, u32) { return entry_length; });
  Log<kThis, void, u32, u32>(sym::game::ActorOffPathStep.address, [](Env&, u32, u32) {});
  // These entries share one signature, with the object as the only argument and no result. Control
  // that reaches RideRail or ActorLevel30Step ends in the log, without running those steps.
  for (const u32 entry : {sym::game::ActorRestart.address, sym::game::StartActorFade.address,
                          sym::game::ActorRemoveAllModels.address, sym::game::RideRail.address,
                          sym::game::ActorLevel30Step.address}) {
    Log<kThis, void, u32>(entry, [](Env&, u32) {});
  }
  Log<kPlain, u32, u32>(sym::game::SetSelectionWord.address, [](Env&, u32) { return 0u; });
  Log<kThis, u32, u32, u32>(sym::game::SetMember4.address, [](Env&, u32, u32) { return 0u; });
  Log<kThis, void, u32, u32, u32>(sym::game::ComponentRefCreateAt.address,
                                  [](Env&, u32, u32, u32) {});
  Log<kThis, void, u32>(sym::game::ComponentRefDetach.address, [](Env&, u32) {});
  Log<kThis, void, u32, u32>(sym::game::ComponentRefBodyToPoint.address, [](Env&, u32, u32) {});
  Log<kThis, void, u32, u32, u32, u32>(sym::game::HandleSetPartFlags.address,
                                       [](Env&, u32, u32, u32, u32) {});
  for (const u32 entry : {sym::game::SetLoopSoundState.address, sym::game::SetAmbientLoop.address,
                          sym::game::AudioCommandScript.address}) {
    Log<kPlain, void, u32>(entry, [](Env&, u32) {});
  }
  Log<kThis, u32, u32, u32>(sym::game::RibbonCurvePoint.address, [](Env& e, u32, u32 out) {
    e.Store<f32>(out, 4.0f);
    e.Store<f32>(out + 4, 5.0f);
    e.Store<f32>(out + 8, 6.0f);
    return out;
  });
  Log<kThis, void, u32, u32, u32>(sym::game::LevelObjectMove.address,
                                  [this](Env& e, u32, u32, u32 v) {
                                    // The vector's three words are appended as raw float bits
                                    // after the call's own words, since the pointer alone would
                                    // not tell how far the object moved.
                                    for (u32 k = 0; k < 3; ++k)
                                      log.back().words.push_back(e.Load<u32>(v + 4 * k));
                                  });
  Log<kThis, void, u32, u32, u32>(sym::game::LevelObjectSetTransform.address,
                                  [](Env&, u32, u32, u32) {});
  Log<kPlain, u32, u32, u32>(sym::game::SimBodySetEmittingThunk.address,
                             [](Env&, u32, u32) { return 0u; });
  // Each removal answers 1 but removes nothing, so the node is still in the scene afterwards.
  for (const u32 entry :
       {sym::game::LevelObjectRemoveById.address, sym::game::ChildListRemoveById.address,
        sym::game::ObjectTableRemove.address}) {
    Log<kThis, u32, u32, u32>(entry, [](Env&, u32, u32) { return 1u; });
  }
}

// Only the log is cleared, so calls from SetUp or an earlier frame do not show up. The actor, the
// nodes and the world keep their state, and a second Run continues from where the first one left
// them.
u32 ActorMainFixture::Run() {
  log.clear();
  return CallThiscall<u32>(sym::game::ActorMainStateMachine.address, actor);
}

// Builds on AddMovedChild, then overwrites its points with the squares and returns the node's
// address.
u32 ActorMainFixture::AddNode(u32 id, u32 kind, u32 movement, u32 points) {
  const u32 node = AddMovedChild(id, points);
  const ChildMotion m = AttributeOf(node);
  m.type() = kind;
  m.word() = movement;
  // The old data's first word is the address of the point array. It has to be read into the new
  // block before data is pointed at that block, or the points would be lost.
  const ChildKeyBlock header = env()[PlantRecord<ChildKeyBlock>()];
  header.keys() = env().Load<u32>(m.data());
  m.data() = header.Address();
  for (u32 i = 0; i < points; ++i) {
    // The element's layout in bytes: index at 0, four corners of 12 bytes from 4, normal at 52,
    // centre at 64 and four directions from 76. Neighbour links are not written here.
    const u32 e = PointOf(node, i);
    const f32 z = 10.0f * static_cast<f32>(i);
    // Edge k runs from corner k to the next one, so edge 0 lies at z + 5 and edge 1 at x = 5,
    // matching the directions below. Point 1 has its centre at z = 10 and spans 5 to 15, touching
    // point 0 along z = 5.
    const f32 corners[4][2] = {{-5, z + 5}, {5, z + 5}, {5, z - 5}, {-5, z - 5}};
    for (u32 k = 0; k < 4; ++k) StoreVector(e + 4 + 12 * k, corners[k][0], 0, corners[k][1]);
    StoreVector(e + 52, 0, 1, 0);
    StoreVector(e + 64, 0, 0, z);
    const f32 directions[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    for (u32 k = 0; k < 4; ++k) {
      StoreVector(e + 76 + 12 * k, directions[k][0], directions[k][1], directions[k][2]);
    }
    env().Store<u32>(e, i);
  }
  return node;
}

ChildMotion ActorMainFixture::AttributeOf(u32 node) {
  return env()[Guest<ChildMotion>{env().Load<u32>(node + 236)}];
}

// Meant for nodes from AddNode, which gives data a whole ChildKeyBlock. The pointers are followed
// again on each call.
ChildKeyBlock ActorMainFixture::HeaderOf(u32 node) {
  return env()[Guest<ChildKeyBlock>{AttributeOf(node).data()}];
}

void ActorMainFixture::NameAction(u32 action) {
  PlantTextAt(kActionObjectNames + kNameSize * action, "model");
}

// The lines come in the order of the calls, not of the names given. Words are printed as unsigned
// integers, so float bits such as those of 1.0 read 1065353216. If no call matches, the list is
// empty.
std::vector<std::string> ActorMainFixture::Calls(std::initializer_list<const char*> names) const {
  std::vector<std::string> out;
  for (const SceneCall& c : log) {
    for (const char* name : names) {
      if (c.name != name) continue;
      std::string line = c.name;
      for (const u32 w : c.words) line += " " + std::to_string(w);
      out.push_back(line);
    }
  }
  return out;
}

// Both times are set outright, so repeated calls do not add up: 16 always gives 1000 and 1016, and
// 0 gives a frame in which no time passes.
void ActorMainFixture::SetFrameStep(u32 ms) {
  World().previous_time() = 1000;
  World().time() = 1000 + ms;
}

}  // namespace qv::game::testing
