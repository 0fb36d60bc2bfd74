/*
 * Turns a forward direction into right, up and at rows inside a guest matrix, for one sampled
 * position or for the stored frames of a whole path. Both entry points write the at row first,
 * because right is derived from it and up from those two. Rows are written straight into memory,
 * so the matrix is marked as changed afterwards. The two functions are registered at the end under
 * their symbols.
 */
#include "game/camera/path_frames.h"

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/camera/point_paths.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kRightRow = 0;
constexpr u32 kUpRow = 1;
constexpr u32 kAtRow = 2;
constexpr u32 kPositionRow = 3;

Guest<Vec3> Row(u32 matrix, u32 row) {
  return MatrixRow(Guest<Matrix>{matrix}, row);
}

void SetVec(const Env& g, Guest<Vec3> v, f32 x, f32 y, f32 z) {
  const Vec3 r = g[v];
  r.x() = x;
  r.y() = y;
  r.z() = z;
}

void SetAxes(const Env& g, u32 matrix) {
  SetVec(g, Row(matrix, kRightRow), 1.0f, 0.0f, 0.0f);
  SetVec(g, Row(matrix, kUpRow), 0.0f, 1.0f, 0.0f);
  SetVec(g, Row(matrix, kAtRow), 0.0f, 0.0f, 1.0f);
}

void MarkChanged(Env& g, u32 matrix) {
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

// The vector is formed in a scratch local and normalised from there into the row.
void NormalizeInto(Env& g, Guest<Vec3> row, const Vec3Value& v) {
  GuestFrame locals(g, 0, Vec3::kSize);
  const Guest<Vec3> scratch{locals.Local(Vec3::kSize + 4, Vec3::kSize)};
  StoreVec3(g, scratch, v);
  g.Call(sym::game::Vec3Normalize, row.address, scratch.address);
}

// The comparison is exact, which suits an at row that was just normalised. A direction that is
// merely close to vertical still goes through the cross product.
bool Vertical(const Env& g, const Vec3& f) {
  const f32 z = g[kFloatZero];
  return f.x() == z && f.z() == z && (f.y() == g[kFloatOne] || f.y() == g[kNegatingFactor]);
}

// Up is at x right, in that order. For at (0, 1, 0) and right (1, 0, 0) it gives (0, 0, -1);
// swapping the operands would flip it.
void UpFromAtAndRight(Env& g, u32 matrix) {
  NormalizeInto(g, Row(matrix, kUpRow),
                Cross(LoadVec3(g, Row(matrix, kAtRow)), LoadVec3(g, Row(matrix, kRightRow))));
}

// Right and up from the forward direction already in the at row.
void FrameFromAt(Env& g, u32 matrix) {
  const Guest<Vec3> at = Row(matrix, kAtRow);
  // World up crossed with a vertical direction is the zero vector, which has no direction to
  // normalise, so the x axis stands in.
  if (Vertical(g, g[at])) {
    SetVec(g, Row(matrix, kRightRow), 1.0f, 0.0f, 0.0f);
  } else {
    const Vec3Value f = LoadVec3(g, at);
    const Real one = f.x.Constant(1.0);
    const Real zero = f.x.Constant(0.0);
    // This is (0, 1, 0) x f, which comes to (f.z, 0, -f.x); forward (1, 0, 0) gives right (0, 0,
    // -1). The products with zero are kept because they can affect the sign of a zero or carry a
    // NaN.
    NormalizeInto(g, Row(matrix, kRightRow),
                  {f.z * one - f.y * zero, zero * f.x - f.z * zero, zero * f.y - one * f.x});
  }
  UpFromAtAndRight(g, matrix);
}

Vec3Value Difference(const Env& g, Guest<Vec3> to, Guest<Vec3> from) {
  const Vec3Value a = LoadVec3(g, to);
  const Vec3Value b = LoadVec3(g, from);
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The factor is not clamped, so a t outside the segment extrapolates. From 10 to 40, a factor of
// 0.5 gives 25 and 2.2 gives 76.
Real Between(const Env& g, Real f, f32 from, f32 to) {
  return f * (Load(g, to) - Load(g, from)) + Load(g, from);
}

}  // namespace

void PathOrientFrame(Env& g, u32 point, u32 matrix, u32 target, f32 t, f32 tilt, f32 roll) {
  constexpr u32 kLocals = 3 * Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Vec3> p{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> right{p.address + Vec3::kSize};
  const Guest<Vec3> at{right.address + Vec3::kSize};
  const Guest<Vec3> position = Row(matrix, kPositionRow);
  f32 a = tilt;
  f32 b = roll;
  // The point may be 0 here; its fields are read just in the branches that have tested it.
  const PathPoint pt = g[Guest<PathPoint>{point}];
  if (point != 0 && target != 0) {
    GuestMemcpy(g, p.address, target, Vec3::kSize);
    NormalizeInto(g, Row(matrix, kAtRow), Difference(g, Guest<Vec3>{target}, pt.position()));
    FrameFromAt(g, matrix);
  } else if (point != 0 && (pt.previous() != 0 || pt.next() != 0)) {
    GuestMemcpy(g, p.address, position.address, Vec3::kSize);
    const PathPoint q = g[Guest<PathPoint>{pt.previous()}];
    const Real qt = Load(g, q.t());
    const Real f = (Load(g, t) - qt) / (Load(g, pt.t()) - qt);
    a = Between(g, f, q.tilt(), pt.tilt()).Single();
    b = Between(g, f, q.roll(), pt.roll()).Single();
    // This copies all four rows and so overwrites the sampled position, which is why it was saved
    // in p first.
    GuestMemcpy(g, matrix, q.frame().address, Matrix::kSize);
  } else if (point != 0) {
    GuestMemcpy(g, p.address, position.address, Vec3::kSize);
    SetAxes(g, matrix);
    MarkChanged(g, matrix);
    a = pt.tilt();
    b = pt.roll();
  } else {
    GuestMemcpy(g, p.address, target, Vec3::kSize);
    SetAxes(g, matrix);
  }
  GuestMemcpy(g, position.address, p.address, Vec3::kSize);
  MarkChanged(g, matrix);
  const Vec3 kept = g[p];
  SetVec(g, position, -kept.x(), -kept.y(), -kept.z());
  MarkChanged(g, matrix);
  // The axis is copied out because the rotation changes the row it comes from. The at axis below
  // is fetched after the tilt, so the roll turns about the tilted direction; the two rotations
  // cannot be swapped.
  GuestMemcpy(g, right.address, Row(matrix, kRightRow).address, Vec3::kSize);
  g.Call(sym::game::MatrixRotate, matrix, right.address, a, u32{kCombinePost});
  GuestMemcpy(g, at.address, Row(matrix, kAtRow).address, Vec3::kSize);
  g.Call(sym::game::MatrixRotate, matrix, at.address, b, u32{kCombinePost});
  // The rotations also turn the position row, so whatever they left there is replaced by the saved
  // position.
  GuestMemcpy(g, position.address, p.address, Vec3::kSize);
  MarkChanged(g, matrix);
}

void PointPathBuildFrames(Env& g, u32 path, u32 keep_right) {
  const PointPath p = g[Guest<PointPath>{path}];
  const s32 count = p.count();
  if (count == 0) return;
  // A single point has no neighbour to give a direction, so it gets the unit axes whatever
  // keep_right says.
  if (count == 1) {
    const PathPoint only = g[Guest<PathPoint>{p.first()}];
    const u32 m = only.frame().address;
    SetAxes(g, m);
    GuestMemcpy(g, Row(m, kPositionRow).address, only.position().address, Vec3::kSize);
    MarkChanged(g, m);
    return;
  }
  for (u32 v = p.first(); v != 0; v = g[Guest<PathPoint>{v}].next()) {
    const PathPoint pt = g[Guest<PathPoint>{v}];
    const u32 m = pt.frame().address;
    // The last point has no next one and takes the direction from its previous point, so the last
    // two points share their forward direction.
    const Vec3Value d =
        pt.next() != 0
            ? Difference(g, g[Guest<PathPoint>{pt.next()}].position(), pt.position())
            : Difference(g, pt.position(), g[Guest<PathPoint>{pt.previous()}].position());
    NormalizeInto(g, Row(m, kAtRow), d);
    if (keep_right != 0) {
      UpFromAtAndRight(g, m);
    } else {
      FrameFromAt(g, m);
    }
    GuestMemcpy(g, Row(m, kPositionRow).address, pt.position().address, Vec3::kSize);
    MarkChanged(g, m);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PathOrientFrame),
    QV_SYMBOL_ROW(Cdecl, game::PointPathBuildFrames),
};

}  // namespace
}  // namespace qv::game
