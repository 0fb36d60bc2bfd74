/*
 * Carries out one of five actions on the controller's scene objects, picked by a selector; other
 * selectors do nothing. An action reads the current point of one or two parts of a main object,
 * takes it to world space and puts bouncers, a runner or carried pieces there. The two carry
 * actions also keep a small state machine in carried(): 0 for nothing held, 1 for picked up, and 2
 * for dropped in the A carry but placed in the C carry. The main object's extent moves it on, so
 * the carries progress over repeated calls. Zone targets come from the anchor that the
 * controller's constructor stored.
 */
#include <array>

#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/behaviour/image_data.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

using namespace group;

// Indexes into the controller's main objects. They don't follow the selectors: selector 3 runs the
// A carry on main 11 and selector 4 the C carry on main 10.
constexpr u32 kMainSingle = 8;
constexpr u32 kMainRunner = 9;
constexpr u32 kMainCarryC = 10;
constexpr u32 kMainCarryA = 11;
constexpr u32 kMainPair = 12;
constexpr u32 kPartPair = 42;
constexpr u32 kPartCarry = 46;
constexpr u32 kPartGrip = 47;
constexpr u32 kPartHold = 51;
constexpr u32 kPartSecond = 52;
constexpr u32 kPartBytes = 64;
constexpr u32 kPartPoint = 48;
// Offset of the part count in the object's record; Part compares against it before it forms an
// address.
constexpr u32 kRecordNodes = 4;
// Zone entries start 64 bytes into the anchor's record and lie 172 bytes apart, so spot 3 is at 64
// + 3 * 172 = 580.
constexpr u32 kZoneBase = 64;
constexpr u32 kZoneBytes = 172;
constexpr u32 kCarriedSlots = 5;
constexpr u32 kVector = 12;

// The throw's offsets (dx, dz) from the zone point by roll and slot: 'a' the short lift,
// 'b' the long one.
enum Offset : s32 { kZero = 0, kA = 1, kMinusA = -1, kB = 2, kMinusB = -2 };
// Indexed by roll, then slot, then x or z. The sign gives the direction and the magnitude indexes
// lift in Throw, so an entry must stay within -2 to 2. Slot 0 is {0, 0} in each row and lands on
// the zone point itself. Throw takes its roll modulo the table's size, so an added row is drawn
// without a change there.
constexpr std::array<std::array<std::array<s32, 2>, kCarriedSlots>, 6> kThrows = {{
    {{{0, 0}, {kA, 0}, {kMinusA, 0}, {0, kA}, {0, kMinusA}}},
    {{{0, 0}, {kA, kMinusA}, {kMinusA, kA}, {kA, kA}, {kMinusA, kMinusA}}},
    {{{0, 0}, {kB, 0}, {kMinusB, 0}, {kA, kA}, {kMinusA, kMinusA}}},
    {{{0, 0}, {kB, 0}, {kMinusB, 0}, {0, kB}, {0, kMinusB}}},
    {{{0, 0}, {kA, 0}, {kMinusA, 0}, {0, kB}, {0, kMinusB}}},
    {{{0, 0}, {kA, kMinusA}, {kMinusA, kA}, {kA, 0}, {0, kA}}},
}};
// The carry's slot positions around the aimed point.
constexpr std::array<std::array<s32, 2>, kCarriedSlots> kCarry = {{
    {0, 0},
    {1, 0},
    {-1, 0},
    {0, 1},
    {0, -1},
}};

s32 Sign(s32 o) {
  return o > 0 ? 1 : (o < 0 ? -1 : 0);
}

// State of one call. a, b and t are guest addresses of twelve-byte vectors in the caller's frame,
// so the object mustn't outlive that frame. Midpoint uses a as scratch; a point that has to
// survive it belongs in b or t.
struct Launch {
  Env& g;
  Guest<GroupController> self;
  GroupController c;
  u32 a;  // three locals
  u32 b;
  u32 t;

  u32 M(u32 k) const { return Main(g, self, k); }
  f64 ExtentOf(u32 k) const { return Extent(g, self, M(k)); }

  // The model-space point of part n of main object k and the object's world matrix; false
  // without the object's record, its part array, the part or the matrix.
  bool Part(u32 k, u32 n, u32& point, u32& world) const {
    // The checks run in this order because the later loads go through what the earlier calls
    // returned. Part 47 has its point at parts + 64 * 47 + 48 = parts + 3056, which needs a count
    // of at least 48. point is set on success alone, while world can already hold 0 on a false
    // return.
    const u32 record = g.Call(sym::game::HandleGetMember182, u32{c.table()}, M(k));
    if (record == 0) return false;
    const u32 parts = g.Call(sym::game::SkeletonGetMatrices, record);
    if (parts == 0 || n >= g.Load<u32>(record + kRecordNodes)) return false;
    world = g.Call(sym::game::HandleGetWorldMatrix, u32{c.table()}, M(k));
    if (world == 0) return false;
    point = parts + kPartBytes * n + kPartPoint;
    return true;
  }
  bool WorldPoint(u32 k, u32 n, u32 out) const {
    u32 point = 0, world = 0;
    if (!Part(k, n, point, world)) return false;
    g.Call(sym::game::Vec3TransformPoints, out, point, 1u, world);
    return true;
  }
  // The midpoint of two parts' points, in the world; false where a part is missing or the
  // parts stand too far apart.
  bool Midpoint(u32 k, u32 first, u32 second, u32 out) const {
    u32 pa = 0, pb = 0, world = 0;
    // Both calls ask for the same object, so the second matrix may replace the first.
    if (!Part(k, first, pa, world) || !Part(k, second, pb, world)) return false;
    // The difference is signed and in model space: the second part's height less the first's, so
    // the order of the arguments matters. Writing the test as a negated less-than also turns away
    // a NaN.
    const f64 rise = Precise(g, f64{At(g, pb, 1)} - f64{At(g, pa, 1)});
    if (!(rise < f64{F32(g, kPatchWeight4)})) return false;
    const f64 mid = F64(g, kCameraShakeAtFraction);
    // Averages in model space and transforms once at the end. Parts at (2, 10, 4) and (4, 15, 8)
    // give (3, 12.5, 6).
    for (u32 i = 0; i < 3; ++i) {
      const f64 sum = Precise(g, f64{At(g, pa, i)} + f64{At(g, pb, i)});
      g.Store<f32>(a + 4 * i, static_cast<f32>(Precise(g, sum * mid)));
    }
    g.Call(sym::game::Vec3TransformPoints, out, a, 1u, world);
    return true;
  }
  // The anchor's zone entry the focus record stands on; 0 without the anchor or past its
  // points.
  u32 ZoneEntry() const {
    if (c.anchor() == 0 || c.anchor_matrix() == 0) return 0;
    const u32 z = g[CurrentActor(g)].spot();
    // The spot is held unsigned, so one bound check is enough; with 8 points, spots 0 to 7 pass.
    if (z >= AnchorPoints(g, self)) return 0;
    return u32{c.anchor()} + kZoneBase + kZoneBytes * z;
  }
  // Needs a non-zero entry from ZoneEntry, which also shows that the anchor matrix is there.
  void ZonePoint(u32 entry, u32 out) const {
    g.Call(sym::game::Vec3TransformPoints, out, entry, 1u, u32{c.anchor_matrix()});
  }
  // A zero sign returns the coordinate as it was, without passing it through Sum.
  f32 Offset(f32 from, s32 sign, f64 by) const {
    return sign == 0 ? from : Sum(g, from, sign * by);
  }
  void PlaceBouncer(u32 n, u32 from) const {
    const GroupBouncer bouncer = GroupBouncerOf(g, self, n);
    Copy3(g, bouncer.position().Address(), from);
    SetModelPosition(g, self, bouncer.handle(), bouncer.position().Address());
  }

  void Single() const {
    if (WorldPoint(kMainSingle, kPartGrip, a)) PlaceBouncer(c.launch_first(), a);
  }
  void Pair() const {
    // Both points are resolved before either bouncer moves, so a model that lacks part 52 moves
    // neither.
    if (!WorldPoint(kMainPair, kPartGrip, a) || !WorldPoint(kMainPair, kPartSecond, b)) return;
    PlaceBouncer(c.launch_first(), a);
    PlaceBouncer(c.launch_second(), b);
  }

  void Runner() const {
    const GroupRunner r = GroupRunnerOf(g, self, c.marked_runner());
    // The midpoint goes straight into the runner's record. Midpoint writes it as its last step, so
    // on failure the old position stays.
    if (!Midpoint(kMainRunner, kPartGrip, kPartPair, r.position().Address())) return;
    SetModelPosition(g, self, r.handle(), r.position().Address());
    if (r.state() != 0) return;
    const u32 node =
        g.Call(sym::game::LevelObjectFindById, u32{c.level_manager()}, u32{c.level_ids()[0]});
    // A level without the runner's level object has nothing to place or clear.
    if (node != 0) {
      g.Call(sym::game::LevelObjectSetTransform, u32{c.level_manager()}, node,
             r.position().Address());
      g.Call(sym::game::SimBodyClearThunk, node);
      g.Call(sym::game::SimBodyClearIfRunningThunk, node, 0u);
    }
    SetInWorld(g, self, r.handle(), 1);
    // Set even when the level object was absent, so the lookup isn't repeated on later calls.
    r.state() = 1;
  }

  void PickUpA(u32 p) const {
    SetInWorld(g, self, c.carried_a(), 1);
    TakeIn(g, self, c.carried_a());
    StopAnimation(g, self, c.carried_a());
    c.carried() = 1;
    const f64 spread = F32(g, kRingEffectColumnRate);
    const f64 spread_y = F32(g, kTrackFreePullCap);
    // A piece takes three draws in the order x, y, z. current starts near the anchor position, not
    // near p: a draw of 10 with an anchor x of 0 and a spread of 70 gives 0 + 10 - 70 = -60.
    // target is the carried point, which CarryA refreshes on later calls.
    for (u32 j = 0; j < GroupController::kPiecesA; ++j) {
      const GroupPieceA piece = GroupPieceAOf(g, self, j);
      Copy3(g, piece.target().Address(), p);
      const f64 off[3] = {spread, spread_y, spread};
      for (u32 k = 0; k < 3; ++k) {
        const u32 r = NextRandom(g) % 140;
        const f64 near = Precise(g, f64{f32{c.anchor_position()[k]}} + static_cast<f64>(r));
        piece.current()[k] = static_cast<f32>(Precise(g, near - off[k]));
      }
      const u32 component = GroupPieceAAt(self, j) + GroupPieceA::kComponent;
      // The A pieces get their level id here, at pick-up; GroupControllerSetup gives ids to the B
      // and C components alone.
      g.Call(sym::game::SetMember4, component, u32{c.level_ids()[1]});
      g.Call(sym::game::ComponentRefCreateAt, component, piece.current().Address(), 1u);
    }
  }

  // The first idle B piece is sent from the carried object to the zone; without one every
  // landed piece ends.
  void LaunchB() const {
    // Remainders 0 to 3 go on, so about four calls in ten act.
    if (NextRandom(g) % 10 >= 4) return;
    for (u32 j = 0; j < GroupController::kPiecesB; ++j) {
      const GroupPieceB piece = GroupPieceBOf(g, self, j);
      if (piece.state() != 0) continue;
      const u32 entry = ZoneEntry();
      const u32 from = GetPosition(g, self, c.carried_a());
      // Leaving here keeps the piece at state 0, so a later call can still send it.
      if (entry == 0 || from == 0) return;
      Copy3(g, piece.position().Address(), from);
      SetModelPosition(g, self, piece.handle(), piece.position().Address());
      ZonePoint(entry, piece.target().Address());
      piece.state() = 2;
      return;
    }
    for (u32 j = 0; j < GroupController::kPiecesB; ++j) {
      const GroupPieceB piece = GroupPieceBOf(g, self, j);
      if (piece.state() == 4) piece.state() = 5;
    }
  }

  void CarryA() const {
    if (!WorldPoint(kMainCarryA, kPartHold, b)) return;
    const f64 e = ExtentOf(kMainCarryA);
    // The drop makes its first LaunchB roll in the same call. LaunchB reads the position of the
    // object just put away as the piece's starting point.
    if (e > f64{F32(g, kGroupDropA)} && c.carried() == 1) {
      PutAway(g, self, c.carried_a());
      for (u32 j = 0; j < GroupController::kPiecesA; ++j) {
        Detach(g, GroupPieceAAt(self, j) + GroupPieceA::kComponent);
      }
      c.carried() = 2;
      return LaunchB();
    }
    // While carried is 2, a call ends here with another roll, so the reset below isn't reached
    // from that state.
    if (c.carried() == 2) return LaunchB();
    if (!(ExtentOf(kMainCarryA) > f64{F32(g, kBodyRingShrink)})) {
      c.carried() = 0;
      return;
    }
    // PickUpA sets carried to 1, so the block below runs in the same call and the object is at the
    // part's point straight away.
    if (c.carried() == 0) PickUpA(b);
    if (c.carried() == 0 || c.carried() == 1) {
      SetModelPosition(g, self, c.carried_a(), b);
      for (u32 j = 0; j < GroupController::kPiecesA; ++j) {
        Copy3(g, GroupPieceAOf(g, self, j).target().Address(), b);
      }
    }
  }

  // Looks the index up afresh, so the result changes as soon as chosen() is rewritten.
  GroupPieceC Chosen(u32 k) const { return GroupPieceCOf(g, self, c.chosen()[k]); }

  void Throw() const {
    // Without the zone the throw waits and the carry goes on.
    const u32 entry = ZoneEntry();
    if (entry == 0) return;
    c.carried() = 0;
    PutAway(g, self, c.carried_b());
    ZonePoint(entry, t);
    const u32 roll = NextRandom(g) % kThrows.size();
    const f64 lift[3] = {0.0, F32(g, kPatchWeight10), F32(g, kCameraTurnDivisor)};
    for (u32 k = 0; k < kCarriedSlots; ++k) {
      const GroupPieceC piece = Chosen(k);
      const s32 dx = kThrows[roll][k][0], dz = kThrows[roll][k][1];
      // Roll 1, slot 1 is {1, -1}: x gains lift[1] and z loses lift[1], while y stays at the zone
      // point's height.
      piece.target()[0] = Offset(At(g, t, 0), Sign(dx), lift[dx < 0 ? -dx : dx]);
      piece.target()[1] = At(g, t, 1);
      piece.target()[2] = Offset(At(g, t, 2), Sign(dz), lift[dz < 0 ? -dz : dz]);
    }
    for (u32 k = 0; k < kCarriedSlots; ++k) {
      // The state has to be set before the slot is cleared, because Chosen reads the slot;
      // afterwards it would name piece 0.
      Chosen(k).state() = 2;
      c.chosen()[k] = 0;
    }
  }

  void PickUpC() const {
    u32 slot = 0;
    // Takes the first five idle pieces in index order. With fewer, the remaining slots keep the
    // index they already hold.
    for (u32 j = 0; j < GroupController::kPiecesC && slot < kCarriedSlots; ++j) {
      if (GroupPieceCOf(g, self, j).state() == 0) c.chosen()[slot++] = j;
    }
    SetInWorld(g, self, c.carried_b(), 1);
    TakeIn(g, self, c.carried_b());
    StopAnimation(g, self, c.carried_b());
    c.carried() = 1;
    const f64 lift = F32(g, kCameraTurnDivisor);
    // The model is set from the address of the anchor position, so that field is lifted for the
    // one call and then lowered again; PickUpA scatters its pieces around the same field.
    c.anchor_position()[1] = Sum(g, c.anchor_position()[1], lift);
    SetModelPosition(g, self, c.carried_b(), c.anchor_position().Address());
    c.anchor_position()[1] = Sum(g, c.anchor_position()[1], -lift);
  }

  void Carry() const {
    if (!Midpoint(kMainCarryC, kPartHold, kPartCarry, t)) return;
    g.Store<f32>(t + 4, Sum(g, At(g, t, 1), F32(g, kPatchFactorThree)));
    const f64 spread = F32(g, kPatchWeight5);
    for (u32 k = 0; k < kCarriedSlots; ++k) {
      const auto pos = Chosen(k).position();
      pos[0] = Offset(At(g, t, 0), kCarry[k][0], spread);
      pos[1] = At(g, t, 1);
      pos[2] = Offset(At(g, t, 2), kCarry[k][1], spread);
    }
    // Components are created on the first pass and moved on later ones, since carried becomes 2
    // after the loop. If Midpoint failed above, carried is still 1 and placing is tried again on a
    // later call.
    const bool place = c.carried() == 1;
    for (u32 k = 0; k < kCarriedSlots; ++k) {
      const GroupPieceC piece = Chosen(k);
      const u32 component = GroupPieceCAt(self, c.chosen()[k]) + GroupPieceC::kComponent;
      if (place) {
        g.Call(sym::game::ComponentRefCreateAt, component, piece.position().Address(), 1u);
        piece.state() = 1;
      } else {
        BodyToPoint(g, component, piece.position().Address());
      }
    }
    if (place) c.carried() = 2;
  }

  void CarryC() const {
    // This order lets one call throw and pick up: Throw leaves carried at 0, which rules out
    // carrying, and the last test may then start a new pick-up. If Throw found no zone, carried is
    // still 2 and Carry runs.
    if (ExtentOf(kMainCarryC) > f64{F32(g, kGroupExtentSingle)} && c.carried() == 2) Throw();
    const bool placing = ExtentOf(kMainCarryC) > f64{F32(g, kGroupPlaceC)} && c.carried() == 1;
    if (placing || c.carried() == 2) return Carry();
    if (ExtentOf(kMainCarryC) < f64{F32(g, kFloatHalf)} && c.carried() == 0) PickUpC();
  }
};

}  // namespace

void GroupControllerLaunch(Env& g, Guest<GroupController> self, u32 selector) {
  GuestFrame frame(g, self.address, 3 * kVector);
  const Launch l{g,
                 self,
                 g[self],
                 frame.Local(4 + kVector, kVector),
                 frame.Local(4 + 2 * kVector, kVector),
                 frame.Local(4 + 3 * kVector, kVector)};
  switch (selector) {
    case 1:
      return l.Single();
    case 2:
      return l.Runner();
    case 3:
      return l.CarryA();
    case 4:
      return l.CarryC();
    case 5:
      return l.Pair();
    default:
      return;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerLaunch),
};

}  // namespace
}  // namespace qv::game
