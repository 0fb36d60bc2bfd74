/*
 * Prepares a scene of flat quads for the actor's routines that look for places to stand and move
 * to. SetUp plants constants, the class table and the facing jump tables, and puts fakes over the
 * called routines. Each fake records its call in log and then gives a fixed answer or one from a
 * fixture member, read at the time of the call. AddWalkable and AddBare append their nodes to
 * order, which the faked child list walks, so the order in which a test adds children is the order
 * the code visits them.
 */
#include "game/machines/testing/actor_places_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/transforms/vectors.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/table.h"

namespace qv::game::places_testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Gives the name under which a call is logged. An address without a symbol becomes "?", and a
// leading "game::" of six characters is cut, so a routine from another namespace keeps its prefix.
std::string ShortName(u32 entry) {
  const Symbol* symbol = FindSymbol(entry);
  std::string_view name = symbol == nullptr ? "?" : symbol->name;
  if (name.starts_with("game::")) name.remove_prefix(6);
  return std::string(name);
}

// Left undefined on purpose of matching: only the specialisation for function types below has a
// body, so any other Sig fails to compile.
template <class Sig>
struct Logger;
template <class R, class... A>
struct Logger<R(A...)> {
  // The result is a shared_ptr<void> so that fakes of different signatures fit in one vector; each
  // still runs its own destructor. The log is held by reference and must outlive the fake.
  template <Convention C, class F>
  static std::shared_ptr<void> Make(std::vector<testing::SceneCall>& log, u32 entry, F body) {
    return std::make_shared<testing::Fake<R(A...), C>>(
        entry, [&log, name = ShortName(entry), body](Env& g, A... args) -> R {
          // The call is recorded before the body runs, so it stands in the log ahead of anything
          // the body might log.
          log.push_back({name, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        });
  }
};

}  // namespace

// Sig and C are written out by the caller and F is deduced from the body. The fake works only
// while fakes_ holds it, so the result must be stored. The definition is in this source file, so
// other files cannot instantiate it.
template <class Sig, Convention C, class F>
void ActorPlacesFixture::On(u32 entry, F body) {
  fakes_.push_back(Logger<Sig>::template Make<C>(log, entry, std::move(body)));
}

void ActorPlacesFixture::SetUp() {
  SceneFixture::SetUp();
  Env e = env();
  // Two globals refer to the same actor, one to its start and one to the part at kSnapshotFrom, so
  // they have to be set together.
  e.Store<u32>(kMotionActor, actor);
  e.Store<u32>(kMotionActorPlus32, actor + ActorRecord::kSnapshotFrom);
  // The constants take values chosen for the tests, so an answer can be traced to the branch that
  // returned it.
  PlantF32At(kStateFloatNoRecord.address, kNoRecordAnswer);
  PlantF32At(kStateFloatNotOne.address, kNotOneAnswer);
  PlantF32At(kStateFloatNoLink.address, kNoLinkAnswer);
  PlantF32At(kStateFloatLinkSet.address, kLinkSetAnswer);
  PlantF32At(kQuadTooFar.address, kTooFarAnswer);
  PlantF32At(kSequenceCutDelay.address, kNearLimit);
  PlantF32At(kStateFloatLinkClear.address, kBestLimit);
  PlantF64At(kQuadHeightThreshold.address, kHeightLimit);
  PlantF32At(kPastAllSlots.address, kRangeLow);
  PlantF32At(kCameraTurnDivisor.address, kRangeHigh);
  PlantF32At(kGridPitchMargin.address, kProbeOffset);
  PlantF32At(kPatchWeight10.address, kSampleLimit);
  PlantF32At(kClockDivisor.address, kCurveScale);
  PlantF64At(kEntryHighY.address, kQuadWindow);
  PlantF32At(kPvsPercentScale.address, kObstacleRadius);
  // Despite its name, this constant holds kLowered here; code under test that reads it gets that
  // value.
  PlantF32At(kFloatOne.address, kLowered);
  PlantF32At(kFloatZero.address, 0.0f);
  // Here the true factor is planted, about 0.0174533, so a conversion of 180 degrees gives pi.
  PlantF32At(kDegreesToRadians, static_cast<f32>(3.14159265358979323846 / 180.0));
  // The vector module's transforms are its built defaults.
  VectorSetTransformFunctions(e, 0, 0);
  // Actions 0 to 52 get classes 0 to 7 in turn: action 10 has class 2, and actions 8 and 16 have
  // class 0.
  for (u32 a = 0; a < 53; ++a) e.Store<u32>(kActionClassTable + 4 * a, a % 8);

  testing::GameFixture::FakeBatch batch(*this);
  // The child list in the order the test planted it.
  On<u32(u32), kThis>(sym::game::ChildListFirst.address,
                      [this](Env&, u32) { return order.empty() ? 0u : order.front(); });
  // The last node and a node that is not in the list both answer 0, which ends a walk. A node must
  // be listed only once: the search finds its first place, so with A, B, A, C the walk would go
  // from A to B and back without reaching C.
  On<u32(u32, u32), kThis>(sym::game::ChildListNext.address, [this](Env&, u32, u32 node) {
    const auto at = std::find(order.begin(), order.end(), node);
    return at == order.end() || at + 1 == order.end() ? 0u : *(at + 1);
  });
  // A handle without an entry in refresh_answer gets 1, so a test lists only the handles that
  // should answer differently.
  On<u32(u32, u32, u32), kThis>(sym::game::HandleRefreshInWorld.address,
                                [this](Env&, u32, u32 handle, u32) {
                                  const auto found = refresh_answer.find(handle);
                                  return found == refresh_answer.end() ? 1u : found->second;
                                });
  On<u32(u32, u32, f32, u32), kThis>(sym::game::ChildMoverLookAhead.address,
                                     [this](Env& g, u32, u32, f32, u32 out) {
                                       // The point is written only with a nonzero answer; after a
                                       // 0 the caller's buffer is as it was.
                                       if (look_ahead_answer != 0) {
                                         for (u32 k = 0; k < 3; ++k) {
                                           g.Store<f32>(out + 4 * k, look_ahead_point[k]);
                                         }
                                       }
                                       return look_ahead_answer;
                                     });
  On<f64(u32, u32), kThis>(sym::game::EntryGetFloats.address,
                           [this](Env&, u32, u32) { return curve_length; });
  // The curve is a straight line at height curve_y, and curve_step[1] is not used. With steps of 4
  // in x and 2 in z, t = 0.5 gives (2, curve_y, 1).
  On<u32(u32, u32, f32, u32), kThis>(sym::game::EntryOperationA.address,
                                     [this](Env& g, u32, u32, f32 t, u32 out) {
                                       g.Store<f32>(out, t * curve_step[0]);
                                       g.Store<f32>(out + 4, curve_y);
                                       g.Store<f32>(out + 8, t * curve_step[2]);
                                       return 1u;
                                     });
  On<void(u32, u32), kThis>(sym::game::EntryDraw.address, [](Env&, u32, u32) {});
  On<u32(u32, u32, u32), kPlain>(sym::game::DrawQuadOutline.address,
                                 [](Env&, u32, u32, u32) { return 1u; });
  On<u32(u32, u32, u32, u32), kPlain>(sym::game::DrawLine3D.address,
                                      [](Env&, u32, u32, u32, u32) { return 1u; });
  On<u32(u32, u32), kThis>(sym::game::HandleFindChildAction.address,
                           [this](Env&, u32, u32) { return boxes_answer; });
  // Reports success without writing a box. Whether a segment is blocked is therefore decided by
  // crosses_answer alone, not by any geometry.
  On<u32(u32, u32, u32, u32), kThis>(sym::game::ChildGetBox.address,
                                     [](Env&, u32, u32, u32, u32) { return 1u; });
  On<u32(u32, u32, u32, u32), kThis>(sym::game::SegmentCrossesBox.address,
                                     [this](Env&, u32, u32, u32, u32) { return crosses_answer; });
  // Only the low byte is returned, so an answer of 256 would read as 0.
  On<u8(u32, u32), kThis>(sym::game::ActorMotionTestMode.address,
                          [this](Env&, u32, u32) { return static_cast<u8>(test_mode_answer); });
  On<u32(u32, u32, u32), kThis>(sym::game::GetMoveDirection.address,
                                [this](Env& g, u32, u32 out, u32) {
                                  for (u32 k = 0; k < 3; ++k) {
                                    g.Store<f32>(out + 4 * k, move_direction[k]);
                                  }
                                  return out;
                                });
  On<u32(u32, u32, u32, u32), kThis>(sym::game::SelectVectorIndex.address,
                                     [this](Env&, u32, u32, u32, u32) { return select_answer; });
  On<void(u32, f32, f32, f32, f32, f32, f32), kThis>(
      sym::game::OrientActorMatrix.address, [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
  On<void(u32), kThis>(sym::game::ActorRemoveAllModels.address, [](Env&, u32) {});
  // The placement resets the counters as the actor's reset does, which a restart keeps
  // around it.
  On<u32(u32, u32), kThis>(sym::game::GameRecordSetUp.address, [](Env& g, u32 self, u32) {
    const ActorRecord a = g[Guest<ActorRecord>{self}];
    // These two stores change the counters in a visible way, so a restart that did not put them
    // back would leave 0 and 5.
    a.collected() = 0;
    a.word326() = 5;
    return 1u;
  });
  On<u32(u32), kThis>(sym::game::CameraRestoreSnapshot.address, [](Env&, u32) { return 1u; });
  On<void(u32), kThis>(sym::game::ComponentRefDetach.address, [](Env&, u32) {});
  On<void(u32, u32, u32, u32), kThis>(sym::game::HandleSetPartFlags.address,
                                      [](Env&, u32, u32, u32, u32) {});
  On<void(u32, u32, u32), kThis>(sym::game::HandleSetPartValue.address, [](Env&, u32, u32, u32) {});
  On<void(u32, u32, u32), kThis>(sym::game::ObjectForAllParts.address, [](Env&, u32, u32, u32) {});
  On<u32(u32, u32, u32, u32, u32), kThis>(sym::game::PostFrontEndRequest.address,
                                          [](Env&, u32, u32, u32, u32, u32) { return 1u; });
  On<void(s32, s32), kPlain>(sym::game::ScreenFadeStartMode2.address, [](Env&, s32, s32) {});
  On<void(u32, u32), kThis>(sym::game::LevelRingEffectStart.address, [](Env&, u32, u32) {});
  On<void(u32, u32), kThis>(sym::game::HandlePauseAnimation.address, [](Env&, u32, u32) {});

  // The facing switch: level 2 + i reaches the i-th handler, levels 28 to 30 a stray word;
  // byte i of an inner range selects the i-th label of its inner table.
  std::vector<u32> words(kFacingLabels.begin(), kFacingLabels.end());
  // 29 words cover levels 2 to 30, and the strays at indices 26 to 28 belong to levels 28 to 30.
  // The resize would also cut off labels beyond the 29th.
  words.resize(29, kStrayFacing);
  for (u32 i = 0; i < words.size(); ++i) e.Store<u32>(kFacingTable + 4 * i, words[i]);
  for (const InnerPlan& plan : kInnerPlans) {
    for (u32 i = 0; i < plan.labels.size(); ++i) {
      e.Store<u32>(plan.table + 4 * i, plan.labels[i]);
    }
  }
  // Level 0 lies below the facing table's first level, so a test of a facing handler has to choose
  // its own level.
  SetLevel(0);
}

// The fakes refer to the log and to this fixture, so they are dropped before the base takes the
// scene down.
void ActorPlacesFixture::TearDown() {
  fakes_.clear();
  SceneFixture::TearDown();
}

// Makes a child with one key per quad and returns its node. The kind goes into the node and the
// sub-kind into its motion record.
u32 ActorPlacesFixture::AddWalkable(u32 id, u32 handle, const std::vector<Quad>& quads, u32 kind,
                                    u32 sub_kind) {
  Env g = env();
  const u32 node = AddChild(id, handle, static_cast<u32>(quads.size()));
  const ChildListNode c = Node(node);
  c.motion_flag() = 1;
  c.motion_kind() = kind;
  const Matrix m = g[Guest<Matrix>{c.matrix()}];
  // Only the three diagonal ones are written; the other cells stay as AddChild left them.
  m.right()[0] = 1.0f;
  m.up()[1] = 1.0f;
  m.at()[2] = 1.0f;
  // Element finds key i at array + kSize * i, so the keys must be planted back to back with
  // nothing in between, which is why the header comes after the loop. One key is planted even for
  // an empty list.
  const u32 array = PlantRecord<ChildKey>().address;
  for (size_t i = 1; i < quads.size(); ++i) PlantRecord<ChildKey>();
  const u32 header = PlantRecord<ChildKeyBlock>().address;
  g[Guest<ChildKeyBlock>{header}].keys() = array;
  const ChildMotion attr = Attr(node);
  attr.type() = sub_kind;
  attr.data() = header;
  for (u32 i = 0; i < quads.size(); ++i) {
    const Quad& q = quads[i];
    const ChildKey e = Element(node, i);
    e.own_index() = i;
    // The corners go round the square from its low x, low z corner. A quad at x = 10, z = 0 with
    // half 5 has (5, -5), (15, -5), (15, 5) and (5, 5), all at height q.y.
    const f32 xs[4] = {q.x - q.half, q.x + q.half, q.x + q.half, q.x - q.half};
    const f32 zs[4] = {q.z - q.half, q.z - q.half, q.z + q.half, q.z + q.half};
    for (u32 k = 0; k < 4; ++k) {
      g.Store<f32>(e.corners() + 12 * k, xs[k]);
      g.Store<f32>(e.corners() + 12 * k + 4, q.y);
      g.Store<f32>(e.corners() + 12 * k + 8, zs[k]);
      // Quads that touch are not linked by this; a test that wants a path between them sets the
      // neighbours itself.
      e.neighbours()[k] = kNone;
    }
    g.Store<f32>(e.normal() + 4, 1.0f);
    g.Store<f32>(e.point(), q.x);
    g.Store<f32>(e.point() + 4, q.y);
    g.Store<f32>(e.point() + 8, q.z);
    // The directions run +x, +z, -x, -z. Their index does not follow the edges: edge 0, between
    // corners 0 and 1, lies on the low z side.
    const f32 directions[4][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    for (u32 k = 0; k < 4; ++k) {
      for (u32 j = 0; j < 3; ++j) g.Store<f32>(e.directions() + 12 * k + 4 * j, directions[k][j]);
    }
  }
  order.push_back(node);
  return node;
}

// A child that is in the list and flagged for motion but has no motion record and no keys. Element
// must not be used on it, since it reads through that record.
u32 ActorPlacesFixture::AddBare(u32 id, u32 kind) {
  const u32 node = AddChild(id, kNone, 0);
  Node(node).motion_flag() = 1;
  Node(node).motion_kind() = kind;
  Node(node).motion() = 0;
  order.push_back(node);
  return node;
}

// The index is not checked; it must be below the number of quads given to AddWalkable.
ChildKey ActorPlacesFixture::Element(u32 node, u32 i) {
  const u32 array = env()[Guest<ChildKeyBlock>{Attr(node).data()}].keys();
  return env()[Guest<ChildKey>{array + ChildKey::kSize * i}];
}

// Sets the position outright, so a second call replaces the first. The stored corners do not
// change: a quad at x = 10 in a child moved by 100 lies at 110 once the matrix is applied.
void ActorPlacesFixture::Translate(u32 node, f32 x, f32 y, f32 z) {
  const Matrix m = env()[Guest<Matrix>{Node(node).matrix()}];
  m.position()[0] = x;
  m.position()[1] = y;
  m.position()[2] = z;
}

// Each call allocates a new 12-byte vector, so addresses from earlier calls stay distinct.
u32 ActorPlacesFixture::Vector(f32 x, f32 y, f32 z) {
  const u32 v = Allocate(12);
  Env g = env();
  g.Store<f32>(v, x);
  g.Store<f32>(v + 4, y);
  g.Store<f32>(v + 8, z);
  return v;
}

void ActorPlacesFixture::SetLevel(u32 level) {
  env().Store<u32>(kCurrentLevelNumber, level);
}

// Leaves out the child list lookups, so an expected sequence does not depend on how often the code
// walks the list. They are still in log itself. The comparison relies on ShortName having cut the
// "game::" prefix.
std::vector<std::string> ActorPlacesFixture::CallNames() const {
  std::vector<std::string> names;
  for (const testing::SceneCall& c : log) {
    if (c.name != "ChildListFindById" && c.name != "ChildListFirst" && c.name != "ChildListNext") {
      names.push_back(c.name);
    }
  }
  return names;
}

// Changes only the record of where the actor stands. Its position is untouched, so a test that
// depends on distance has to set that as well.
void ActorPlacesFixture::StandOn(u32 id, u32 spot) {
  Actor().id() = id;
  Actor().spot() = spot;
}

}  // namespace qv::game::places_testing
