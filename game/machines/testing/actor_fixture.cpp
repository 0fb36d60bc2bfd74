/*
 * Sets up an actor whose surroundings are planted records, planted tables and logging fakes, so
 * that a test can run actor code and then read what it called. SetUp runs the base scene first,
 * puts the built action and rumble routines at their entries, links the records, fills the tables
 * and finally installs the fakes. Many fakes answer with a constant, while others read a fixture
 * field at call time, which lets a test steer them after setup. The remaining helpers give the
 * actor actions, controls and child nodes, swap in further fakes, or read results back from guest
 * memory and the log.
 */
#include "game/machines/testing/actor_fixture.h"

#include <algorithm>
#include <utility>

#include "engine/transforms/matrix.h"
#include "game/bodies/level_ring_effect.h"
#include "game/machines/actor_rumble.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "game/shell/world_holder.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr Convention kStd = Convention::kStdcall;
constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kNameSize = 40;

// The row of a 64-byte matrix as floats.
f32 Cell(const Env& g, u32 matrix, u32 row, u32 k) {
  return g.Load<f32>(matrix + 16 * row + 4 * k);
}

// Multiplies row vectors by the matrix, with row 3 added only when translating. Under an identity
// moved by (10, 20, 30), the triple (1, 2, 3) becomes (11, 22, 33) as a point and stays (1, 2, 3)
// as a vector. Each triple is read whole before its result is written, so out may be the same
// array as in.
void Transform(const Env& g, u32 out, u32 in, u32 count, u32 matrix, bool translate) {
  for (u32 i = 0; i < count; ++i) {
    const f32 v[3] = {g.Load<f32>(in + 12 * i), g.Load<f32>(in + 12 * i + 4),
                      g.Load<f32>(in + 12 * i + 8)};
    for (u32 k = 0; k < 3; ++k) {
      f32 r = v[0] * Cell(g, matrix, 0, k) + v[1] * Cell(g, matrix, 1, k) +
              v[2] * Cell(g, matrix, 2, k);
      if (translate) r += Cell(g, matrix, 3, k);
      g.Store<f32>(out + 12 * i + 4 * k, r);
    }
  }
}

}  // namespace

void ActorFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  Env g = env();
  // These four go over the scene's own fakes of the same entries, so the base SetUp has to come
  // before them.
  InstallFakeOver(sym::game::ApplyObjectAction.address, Thiscall<ApplyObjectAction>);
  InstallFakeOver(sym::game::GetTableEntryWithFallback.address,
                  Thiscall<GetTableEntryWithFallback>);
  InstallFakeOver(sym::game::StartRumble.address, Cdecl<StartRumble>);
  InstallFakeOver(sym::game::StopAllRumble.address, Cdecl<StopAllRumble>);

  pads = PlantRecord<PadManager>().address;
  // Planting a record only allocates it. The shell, the level objects and the world must each be
  // given the address, since that is where the code under test looks it up.
  g[CurrentShell(g)].pad_manager() = Guest<PadManager>{pads};
  follower = PlantRecord<LevelRingEffect>().address;
  g.Store<u32>(level_objects + 8, follower);
  holder = PlantRecord<WorldHolder>().address;
  World().world_holder() = Guest<WorldHolder>{holder};
  World().model_trees() = Guest<TextureEffectTable>{Allocate(16)};
  direction = Allocate(12);
  const ActorRecord a = Actor();
  // Actions start with neither key nor object, so a test has to supply the ones it needs through
  // GiveAction.
  for (u32 i = 0; i < ActorRecord::kActions; ++i) {
    a.keys()[i] = kNoHandle;
    a.handles()[i] = kNoHandle;
  }
  // The current and the previous action start out different, so a switch that records the old
  // action leaves a visible change.
  a.index() = 10;
  a.previous_action() = 0;

  // Reaching this fake leaves two traces, a higher stray_calls and 0x5757 as the result, so a test
  // can tell that a selector took the stray word and not a label.
  stray_ = std::make_unique<Fake<u32()>>([this] {
    ++stray_calls;
    return kStrayResult;
  });
  const u32 stray = stray_->address();
  // Selectors 0 to 4 take the five labels, 5 takes the stray word and 6 shares the label of 0. The
  // two fallback tables below have the same shape.
  PlantJumpTableAt(kShownFallbackTable,
                   {0x10BB11, 0x10BB1A, 0x10BB23, 0x10BB2C, 0x10BB35, stray, 0x10BB11});
  PlantJumpTableAt(kCurrentFallbackTable,
                   {0xFAD2E, 0xFAD37, 0xFAD40, 0xFAD49, 0xFAD52, stray, 0xFAD2E});
  PlantJumpTableAt(kRequestedFallbackTable,
                   {0xFADBB, 0xFADC4, 0xFADCD, 0xFADD6, 0xFADDF, stray, 0xFADBB});
  // The byte tables follow their jump tables: a stray word takes a label's place.
  PlantJumpTableAt(kActionRumbleTable, {0xFACC7, 0xFACD5});
  // Action 39 rumbles, the others do not.
  PlantByteTableAt(kActionRumbleBytes, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  PlantJumpTableAt(kStartModeTable, {0xF92DA, 0xF92FE, 0xF9322, 0xF9346});
  // Levels 5 to 8 take the labels in turn, the others the first.
  std::vector<u8> modes(26, 0);
  // Byte 0 belongs to level 5, so level 7 reads byte 2, whose value 2 picks the third label,
  // 0xF9322. The other 22 bytes stay 0.
  for (u32 i = 0; i < 4; ++i) modes[i] = static_cast<u8>(i);
  for (u32 i = 0; i < modes.size(); ++i) g.Store<u8>(kStartModeBytes + i, modes[i]);
  for (u32 n = 0; n < ActorRecord::kActions; ++n) {
    // A different nonzero value for each action shows which entry was read: action 0 gets 0.25 and
    // action 3 gets 1.0.
    g.Store<f32>(kActionFloats + 4 * n, 0.25f * static_cast<f32>(n + 1));
    // Class 0 is the starting point for all actions; SetClass changes single entries afterwards.
    g.Store<u32>(kActionClassTable + 4 * n, 0);
  }

  Log<kPlain, void, u32>(sym::game::PlayActionCue.address, [](Env&, u32) {});
  // The field is read when the call happens, so a test can change float_value between two steps
  // without installing the fake again.
  Log<kThis, f64, u32, u32, u32>(sym::game::HandleGetFloatValue.address,
                                 [this](Env&, u32, u32, u32) { return float_value; });
  Log<kThis, u32, u32, u32, s32, f32, u32>(sym::game::HandleAnimate.address,
                                           [](Env&, u32, u32, s32, f32, u32) { return 1u; });
  Log<kThis, u32, u32, u32, u32, u32, u32>(sym::game::HandleSetTimedMode.address,
                                           [](Env&, u32, u32, u32, u32, u32) { return 1u; });
  Log<kThis, void, u32, u32, u32, f32>(sym::game::HandleSetLinkedValue.address,
                                       [](Env&, u32, u32, u32, f32) {});
  Log<kThis, void, u32, u32, u32>(sym::game::HandleSetPartValue.address,
                                  [](Env&, u32, u32, u32) {});
  // The part visit logs the byte its pointer holds after its words.
  Log<kThis, void, u32, u32, u32>(
      sym::game::ObjectForAllParts.address,
      [this](Env& g2, u32, u32, u32 pointer) { log.back().words.push_back(g2.Load<u8>(pointer)); });
  // The entry of a key: the table's clip of that handle.
  Log<kThis, u32, u32, u32>(sym::game::ObjectTableClipFromHandle.address, [](Env&, u32, u32 key) {
    // The offset keeps a clip apart from the key it came from: key 0x305 gives 0x10305, and a
    // missing key gives 0.
    return key == kNoHandle ? 0u : key + 0x10000;
  });
  Log<kThis, u32, u32, s32, u32, u32>(sym::game::ObjectSetClipResource.address,
                                      [](Env&, u32, s32, u32, u32) { return 1u; });
  // This query and the port query after it both answer 0, so the code under test is told of no
  // connected device.
  Log<kStd, u32, u32>(sym::game::SdkXGetDevices.address, [](Env&, u32) { return 0u; });
  Log<kThis, u32, u32, u32>(sym::game::InputPortConnected.address,
                            [](Env&, u32, u32) { return 0u; });

  for (const u32 entry :
       {sym::game::ComponentRefBaseCtor.address, sym::game::ComponentRefBaseDtor.address}) {
    Log<kThis, u32, u32>(entry, [](Env&, u32 self) { return self; });
  }
  for (const u32 entry : {sym::game::ActorMotionInit.address, sym::game::ActorMotionDtor.address}) {
    Log<kThis, void, u32>(entry, [](Env&, u32) {});
  }
  // The actor's frame does not read what these two give.
  for (const u32 entry :
       {sym::game::ActorControlStep.address, sym::game::ProcessActorContacts.address}) {
    Log<kThis, u32, u32>(entry, [](Env&, u32) { return 1u; });
  }
  Log<kThis, u32, u32>(sym::game::ActorMainStateMachine.address, [](Env&, u32) { return 1u; });
  Log<kThis, u32, u32, u32, u32, u32>(
      sym::game::ObjectTableCreateObject.address, [this](Env&, u32, u32 name, u32, u32) {
        // The name's address tells which action is being created, because names lie 40 bytes
        // apart: one at kActionObjectNames + 120 belongs to action 3.
        const u32 action = (name - kActionObjectNames) / kNameSize;
        // A listed action gets no object and the caller receives the missing handle, but the
        // attempt is still in the log.
        if (std::count(failing_objects.begin(), failing_objects.end(), action) != 0) {
          return kNoHandle;
        }
        // Action 3 gets 0x2000806 with the default base, while GiveAction would use 0x2000106, so
        // a handle shows whether the object was created by the code or planted by the test. The
        // object is added before returning so that later lookups of the handle find it.
        const u32 handle = created_handle_base + 2 * action;
        AddObject(handle);
        return handle;
      });
  Log<kThis, void, u32, u32, u32, u32>(sym::game::HandleSetFlag16.address,
                                       [](Env&, u32, u32, u32, u32) {});
  Log<kThis, u32, u32, u32>(sym::game::ObjectTableLoadEntryByName.address, [](Env&, u32, u32 name) {
    // Entries count up from 0x400, apart from the planted keys: action 5 loads as 0x405, whereas
    // KeyFor gives it 0x305.
    return 0x400 + (name - kActionEntryNames) / kNameSize;
  });
  // This one looks the object up instead of answering a constant, so the model is the one stored
  // in the test's object, or 0 when the handle leads to no object.
  Log<kThis, u32, u32, u32>(sym::game::HandleGetModel.address, [](Env& g2, u32 t, u32 h) {
    const u32 object = g2.Call(sym::game::ObjectFromHandle, t, h);
    return object == 0 ? 0u : u32{g2[Guest<Object>{object}].model()};
  });
  Log<kThis, u32, u32, u32, u32>(sym::game::ModelSetTextureWalk.address,
                                 [](Env&, u32, u32, u32) { return 0u; });
  Log<kPlain, u32, u32, u32>(sym::game::TextureRead.address,
                             [](Env&, u32, u32) { return 0x7700u; });
  Log<kPlain, u32, u32>(sym::game::TextureRelease.address, [](Env&, u32) { return 1u; });
  // The matrix routines log the vector they are given after their words.
  const auto vector_words = [this](Env& g2, u32 v) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g2.Load<u32>(v + 4 * k));
  };
  // Scale, translate and rotate hand back the matrix address but leave its contents alone, so
  // tests must check the logged arguments and not the matrix.
  Log<kPlain, u32, u32, u32, u32>(sym::game::MatrixScale.address,
                                  [vector_words](Env& g2, u32 m, u32 v, u32) {
                                    vector_words(g2, v);
                                    return m;
                                  });
  Log<kPlain, u32, u32, u32, u32>(sym::game::MatrixTranslate.address,
                                  [vector_words](Env& g2, u32 m, u32 v, u32) {
                                    vector_words(g2, v);
                                    return m;
                                  });
  Log<kPlain, u32, u32, u32, f32, u32>(sym::game::MatrixRotate.address,
                                       [vector_words](Env& g2, u32 m, u32 v, f32, u32) {
                                         vector_words(g2, v);
                                         return m;
                                       });
  Log<kPlain, u32, u32, u32>(sym::game::MatrixUpdateTypeFlags.address,
                             [](Env&, u32 m, u32) { return m; });
  Log<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env& g2, u32 m) {
    // Only the type bits in the fourth word of the first row are cleared; the other bits of that
    // word are kept.
    g2.Store<u32>(m + 12, g2.Load<u32>(m + 12) & ~kMatrixTypeBits);
    return m;
  });
  Log<kPlain, u32, u32, u32, u32, u32>(sym::game::Vec3TransformPoints.address,
                                       [](Env& g2, u32 out, u32 in, u32 count, u32 m) {
                                         Transform(g2, out, in, count, m, true);
                                         return out;
                                       });
  Log<kPlain, u32, u32, u32, u32, u32>(sym::game::Vec3TransformVectors.address,
                                       [](Env& g2, u32 out, u32 in, u32 count, u32 m) {
                                         Transform(g2, out, in, count, m, false);
                                         return out;
                                       });
  Log<kThis, u32, u32>(sym::game::InputStartPlayback.address, [](Env&, u32) { return 1u; });
  // The result is an address, not a vector. A test writes its three floats to `direction`
  // beforehand, for instance with StoreVector.
  Log<kThis, u32, u32, u32, u32>(sym::game::GetMoveDirection.address,
                                 [this](Env&, u32, u32, u32) { return direction; });
  Log<kThis, void, u32, u32, u32, u32>(sym::game::OrientActorMatrixFromVectors.address,
                                       [](Env&, u32, u32, u32, u32) {});
  Log<kThis, void, u32>(sym::game::CameraControllerUpdate.address, [](Env&, u32) {});
  Log<kThis, u32, u32, u32>(sym::game::CopyTransformState.address,
                            [](Env&, u32, u32) { return 0u; });
  Log<kThis, void, u32, u32>(
      sym::game::LevelRingEffectStart.address,
      [vector_words](Env& g2, u32, u32 position) { vector_words(g2, position); });
  Log<kThis, u32, u32, u32, u32, u32, u32>(sym::game::PostFrontEndRequest.address,
                                           [](Env&, u32, u32, u32, u32, u32) { return 1u; });
}

// Undoes SetUp in reverse: this class's fakes are released before the base scene they were
// installed in is torn down.
void ActorFixture::TearDown() {
  fakes_.clear();
  stray_.reset();
  SceneFixture::TearDown();
}

// Action 4 gets key 0x304 in both cases, and handle 0x2000108 only when it has an object. Passing
// false also overwrites a handle given earlier, though an object already added is not removed.
void ActorFixture::GiveAction(u32 action, bool with_object) {
  const ActorRecord a = Actor();
  if (with_object) {
    AddObject(HandleFor(action));
    a.handles()[action] = HandleFor(action);
  } else {
    a.handles()[action] = kNoHandle;
  }
  a.keys()[action] = KeyFor(action);
}

void ActorFixture::SetClass(u32 action, u32 word) {
  env().Store<u32>(kActionClassTable + 4 * action, word);
}

// Each mask is a different single bit, so held controls can be combined without overlap: 0x41
// means right together with the launch.
void ActorFixture::PlantControlMasks() {
  Env g = env();
  const std::pair<u32, u32> masks[] = {
      {kStepRightMask, 1u}, {kStepLeftMask, 2u},     {kStepDownMask, 4u},
      {kStepUpMask, 8u},    {kAction16Mask, 0x10u},  {kAction2Mask, 0x20u},
      {kLaunchMask, 0x40u}, {kAction33Mask, 0x100u}, {kAction34Mask, 0x200u}};
  for (const auto& [mask, bits] : masks) g.Store<u32>(mask, bits);
}

// The fakes read `order` at each call, so it can be filled or changed after this. An empty list
// gives 0 as its first child.
void ActorFixture::WalkChildOrder() {
  FakeBatch batch(*this);
  Log<kThis, u32, u32>(sym::game::ChildListFirst.address,
                       [this](Env&, u32) { return order.empty() ? 0u : order.front(); });
  Log<kThis, u32, u32, u32>(sym::game::ChildListNext.address, [this](Env&, u32, u32 node) {
    // The search stops at the first match, so a node may appear only once: with a, b, a, c the
    // walk would circle between a and b and never reach c. The last node and an unlisted one both
    // give 0, which ends the walk.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      if (order[i] == node) return order[i + 1];
    }
    return 0u;
  });
}

// Only the action index changes here; the previous action, keys and handles stay as the test set
// them.
void ActorFixture::LogActionSwitch() {
  FakeBatch batch(*this);
  Log<kThis, u32, u32, u32>(sym::game::ApplyObjectAction.address, [](Env& e, u32 self, u32 n) {
    e[Guest<ActorRecord>{self}].index() = static_cast<s32>(n);
    return 1u;
  });
}

void ActorFixture::LogProbeAndEntryPoint() {
  FakeBatch batch(*this);
  Log<kThis, u32, u32, f32, f32, f32, f32, u32, u32, u32, u32>(
      sym::game::ProbePathNodes.address,
      [this](Env& e, u32, f32, f32, f32, f32, u32 index, u32 parameter, u32, u32) {
        // Both outs are written on every call, whatever probe_found says, so a caller that ignores
        // the answer sees these values too.
        e.Store<u32>(index, probe_index);
        e.Store<f32>(parameter, probe_parameter);
        return probe_found;
      });
  Log<kThis, u32, u32, u32, f32, u32>(sym::game::EntryOperationA.address,
                                      [](Env& e, u32, u32, f32 t, u32 out) {
                                        // The three components differ for any nonzero t, so
                                        // mixed-up axes show: t = 0.5 gives (0.5, 1, 1.5).
                                        e.Store<f32>(out, t);
                                        e.Store<f32>(out + 4, 2 * t);
                                        e.Store<f32>(out + 8, 3 * t);
                                        return 1u;
                                      });
}

// With `turned`, the child's point (1, 2, 3) lies at (13, 22, 29); without it, at (11, 22, 33).
u32 ActorFixture::AddMovedChild(u32 id, u32 points, bool turned) {
  // The matrix's rows: right, up, at and position.
  constexpr f32 kMoved[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30}};
  constexpr f32 kTurned[4][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {10, 20, 30}};
  const u32 node = AddChild(id, 0x2000077, points);
  for (u32 row = 0; row < 4; ++row) {
    for (u32 k = 0; k < 3; ++k) {
      // The matrix starts 80 bytes into the node with 16 bytes to a row, which puts the position
      // at node + 128. The fourth word of each row is left as AddChild made it.
      env().Store<f32>(node + 80 + 16 * row + 4 * k, (turned ? kTurned : kMoved)[row][k]);
    }
  }
  return node;
}

// The node leads to a list, the list to a pointer, and that pointer to the array of records. The
// index is not checked, so it must be below the number of points the child was added with.
u32 ActorFixture::PointOf(u32 node, u32 i) {
  const u32 list = env().Load<u32>(node + 236);
  return env().Load<u32>(env().Load<u32>(list + 12)) + kScenePointSize * i;
}

void ActorFixture::StoreVector(u32 at, f32 x, f32 y, f32 z) {
  env().Store<f32>(at, x);
  env().Store<f32>(at + 4, y);
  env().Store<f32>(at + 8, z);
}

std::vector<f32> ActorFixture::Floats(u32 at, u32 count) {
  std::vector<f32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(env().Load<f32>(at + 4 * i));
  return v;
}

// Names logged through Log have lost their game:: prefix, and an entry without a symbol appears as
// a question mark.
std::vector<std::string> ActorFixture::Names() const {
  std::vector<std::string> names;
  for (const SceneCall& call : log) names.push_back(call.name);
  return names;
}

}  // namespace qv::game::testing
