/*
 * Extends the places fixture with the constants, class tables and fakes that the actor's level
 * actions depend on. SetUp plants known numbers where the code reads its constants, so expected
 * results can be worked out from the fixture's own values. It then points the tables at their
 * labels and installs the logging fakes. The helpers build rails and step children, set the frame
 * length and held buttons, and pull action numbers or handles out of the log.
 */
#include "game/machines/testing/actor_levels_fixture.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"

namespace qv::game::places_testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

struct TablePlan {
  u32 table;
  std::vector<u32> labels;
};

}  // namespace

void ActorLevelsFixture::SetUp() {
  ActorPlacesFixture::SetUp();
  Env g = env();
  g[kRailStride] = kStride;
  // From here on, the symbol says where a value is stored and the constant beside it says what the
  // tests use it for. Several symbols are named after other uses of the same address.
  PlantF32At(kPvsPercentScale.address, kFrameDivisor);
  PlantF32At(kAboveLastSlot.address, kPlacedDistance);
  PlantF32At(kGridPitchMargin.address, kWideBy);
  PlantF32At(kPatchFactorThree.address, kWideByOther);
  PlantF32At(kPatchWeight5.address, kRaise);
  PlantF32At(kCameraOffsetDivisor.address, kLift);
  PlantF64At(kTargetWindowHalfWidth.address, kFirstWindowEnd);
  PlantF64At(kJumpSecondLiftEnd.address, kSecondWindowEnd);
  PlantF32At(kSplitBucketNumerator.address, kCurveNumerator18);
  PlantF32At(kRingEffectColumnRate.address, kCurveNumerator);
  PlantF64At(kJumpSpeedSplit.address, kJumpCurveNumerator);
  PlantF64At(kRoamTimeScale.address, kJumpCurveDivisor);
  PlantF32At(kSwingLungeFrom.address, kFe);
  PlantF32At(kSwingLungeTo.address, kFf);
  PlantF32At(kSwingReturnAbove.address, kFb);
  PlantF32At(kSwingReturnBelow.address, kFa);
  PlantF32At(kSwingRewind.address, kFc);
  PlantF32At(kSwingHoldLimit.address, kFd);
  PlantF32At(kSpotEaseDivisor.address, kLunge);
  g.Store<u32>(kStepDownMask, kButtonA);
  g.Store<u32>(kStepUpMask, kButtonB);
  for (u32 a = 0; a < ActorRecord::kActions; ++a) {
    g.Store<u32>(kActionClassTable + 4 * a, 0);
    // Here every action starts with an object handle, so a test that needs a missing one has to
    // clear it.
    Actor().handles()[a] = HandleOf(a);
  }
  Actor().id() = kNone;
  Actor().next_child() = kNone;
  ridden = AddLevelObject(kRidden);
  // The frame has zero length until a test asks for another, so nothing that depends on elapsed
  // time moves by accident.
  SetFrame(0);

  testing::GameFixture::FakeBatch batch(*this);
  // The result is the running count, so the first stray call answers 1 and the second 2.
  stray_ = std::make_unique<testing::Fake<u32()>>([this] { return ++stray_calls; });
  // The class tables: class c reaches label c - 1; past the labels, the stray word.
  const std::array<TablePlan, 6> plans = {{
      {kRailHandleTable, {0x10C64B, 0x10C657, 0x10C663, 0x10C66F, 0x10C679}},
      {kJumpEndIndexTable, {0x10CDAB, 0x10CDB4, 0x10CDC7, 0x10CDCE}},
      {kJumpEndActionTable, {0x10CE4C, 0x10CE55, 0x10CE5E, 0x10CE67, 0x10CE74, 0x10CE7B}},
      {kJumpAnimationTable, {0x10CFF2, 0x10CFFB, 0x10D004, 0x10D00B}},
      {kAction38AnimationTable, {0x10D452, 0x10D45B, 0x10D464, 0x10D46B}},
      {kStepPlacedTable, {0x10DEA8, 0x10DEB4, 0x10DEC0, 0x10DECA}},
  }};
  for (const TablePlan& plan : plans) {
    // Seven words are written to each table whatever its number of labels. The jump end index
    // table has four, so class 4 reaches its last label and class 5 reads word 4, which is stray.
    for (u32 i = 0; i < 7; ++i) {
      g.Store<u32>(plan.table + 4 * i, i < plan.labels.size() ? plan.labels[i] : Stray());
    }
  }

  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return flagged.count(h) ? 1u : 0u; });
  Logged<kThis, void, u32>("ActorRestart", [](Env&, u32) {});
  Logged<kPlain, u32, u32>("SetSelectionWord", [](Env&, u32) { return 0u; });
  // The point it is given joins its words.
  Logged<kThis, void, u32, u32, u32>("LevelObjectSetTransform", [this](Env& e, u32, u32, u32 v) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(e.Load<u32>(v + 4 * k));
  });
  Logged<kPlain, u32, u32, u32>("SimBodySetEmittingThunk", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, void, u32>("StartActorFade", [](Env&, u32) {});
  Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                    [this](Env&, u32, u32, u32) { return float_value; });
  Logged<kThis, u32, u32, u32, s32, f32, u32>("HandleAnimate",
                                              [](Env&, u32, u32, s32, f32, u32) { return 1u; });
  Logged<kPlain, void, u32>("AudioCommandScript", [](Env&, u32) {});
  Logged<kThis, u32, u32, u32, f32, u32>("EntryOperationB",
                                         [](Env&, u32, u32, f32, u32) { return 1u; });
  Logged<kThis, void, u32, u32>("ActorOffPathStep", [](Env&, u32, u32) {});
  Logged<kThis, u32, u32, u32>("ApplyObjectAction", [this](Env& e, u32 self, u32 action) {
    // With apply_sets_action off, the request is logged but the actor keeps its action, which
    // shows what the caller does when a switch has no effect.
    if (apply_sets_action) e[Guest<ActorRecord>{self}].index() = static_cast<s32>(action);
    return 1u;
  });
}

void ActorLevelsFixture::TearDown() {
  stray_.reset();
  ActorPlacesFixture::TearDown();
}

// Lays the points out in rows of kStride, the same stride SetUp plants for the code under test.
// `first` is the number of the first row, so a second rail can continue where another ends.
u32 ActorLevelsFixture::AddRail(u32 id, u32 points, u32 first) {
  const u32 node = AddChild(id, kNone, points);
  const ChildMotion attr = Attr(node);
  attr.word() = 3;
  const u32 array = env().Load<u32>(attr.data());
  for (u32 i = 0; i < points; ++i) {
    // Integer division gives the row and the remainder the place within it: point kStride opens
    // the second row, at x = (first + 1) * kSpacing and z = 0.
    const ChildKey e = env()[Guest<ChildKey>{array + ChildKey::kSize * i}];
    StoreVector(e.point(), static_cast<f32>(first + i / kStride) * kSpacing, 0.0f,
                static_cast<f32>(i % kStride));
    StoreVector(e.normal(), 0.0f, 1.0f, 0.0f);
  }
  return node;
}

// Puts the actor on a new walkable child, at the origin and unrotated, with no next child and its
// flags cleared, so that a step starts from a known state.
u32 ActorLevelsFixture::StandOnStepChild(u32 id, u32 sub_kind) {
  const u32 node = AddWalkable(id, kNone, {{0, 0, 0, 1}}, 1, sub_kind);
  // For this child the count field carries the curve's id, not a number of points.
  Attr(node).count() = kCurveId;
  const ActorRecord a = Actor();
  a.id() = id;
  a.next_child() = kNone;
  a.flags() = 0;
  for (u32 k = 0; k < 6; ++k) a.box()[k] = kBox[k];
  const Matrix m = env()[Guest<Matrix>{actor + 144}];
  for (u32 k = 0; k < 3; ++k) {
    m.right()[k] = k == 0 ? 1.0f : 0.0f;
    m.up()[k] = k == 1 ? 1.0f : 0.0f;
    m.at()[k] = k == 2 ? 1.0f : 0.0f;
    m.position()[k] = 0.0f;
  }
  env().Store<f32>(actor + 72, 1.0f);
  return node;
}

void ActorLevelsFixture::SetClass(u32 action, u32 klass) {
  env().Store<u32>(kActionClassTable + 4 * action, klass);
}

void ActorLevelsFixture::NameAction(u32 action) {
  PlantTextAt(kActionObjectNames + 40 * action, "named");
}

// The length is the difference between the two times: 16 gives 5000 and 5016. Each call starts
// again from 5000, so lengths do not add up.
void ActorLevelsFixture::SetFrame(u32 ms) {
  World().previous_time() = 5000;
  World().time() = 5000 + ms;
}

// Replaces the whole word, so buttons not passed are released. kButtonA acts as step down and
// kButtonB as step up, through the masks planted in SetUp.
void ActorLevelsFixture::Hold(u32 buttons) {
  env()[CurrentShell(env())].held_buttons() = buttons;
}

std::vector<f32> ActorLevelsFixture::Floats(u32 at, u32 count) {
  std::vector<f32> out;
  for (u32 k = 0; k < count; ++k) out.push_back(env().Load<f32>(at + 4 * k));
  return out;
}

void ActorLevelsFixture::StoreVector(u32 at, f32 x, f32 y, f32 z) {
  env().Store<f32>(at, x);
  env().Store<f32>(at + 4, y);
  env().Store<f32>(at + 8, z);
}

// Word 0 is the object the method was called on, so the action number is word 1.
std::vector<u32> ActorLevelsFixture::Applied() const {
  std::vector<u32> actions;
  for (const testing::SceneCall& c : CallsOf("ApplyObjectAction")) actions.push_back(c.words[1]);
  return actions;
}

std::vector<u32> ActorLevelsFixture::Placed() const {
  std::vector<u32> handles;
  for (const testing::SceneCall& c : CallsOf("HandleSetMatrix")) handles.push_back(c.words[1]);
  return handles;
}

}  // namespace qv::game::places_testing
