/*
 * Steps the six marker slots and tests the focus record's box against four segments that reach out
 * from the fourth turner. The contact test builds its points in a guest frame and passes each hit
 * to StageControllerSnapFocus, whose contact_fired flag turns repeated hits into no-ops. The
 * drawing routine shows the same segments as lines, together with the box at margin 0 and square
 * C. StageControllerRotate's blocks are what call the contact test as the group turns.
 */
#include <array>
#include <span>

#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/common/box_corners.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace stage;

constexpr u32 kModeBlocksContact = 2;
constexpr u32 kSequenceHolds = 8;
constexpr u32 kContactAction = 21;
constexpr u32 kPoint = 12;
constexpr u32 kVertexBytes = 36;
constexpr u32 kVertexColour = 24;
constexpr u32 kOpaqueRed = 0xFFFF0000;
constexpr u32 kLineList = 1;
constexpr u32 kLineStrip = 2;
constexpr u16 kSegmentLines[8] = {0, 1, 0, 2, 0, 3, 0, 4};
// The fifth index returns to corner 0 and closes the outline.
constexpr u16 kQuadStrip[5] = {0, 1, 2, 3, 0};

// The eight corners of the focus record's box into `out`: the maximum plus `margin` where the
// corner's axis bit is set, the minimum minus it where clear.
void BoxCorners(Env& g, u32 out, f32 margin) {
  // Bit 0 of k picks x, bit 1 y and bit 2 z, so k = 5 (binary 101) gives maximum x, minimum y and
  // maximum z. The box keeps its maximum in words 0 to 2 and its minimum in 3 to 5.
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 8; ++k) {
    for (u32 axis = 0; axis < 3; ++axis) {
      const bool set = ((k >> axis) & 1) != 0;
      const f64 v =
          set ? f64{f32{focus.box()[axis]}} + margin : f64{f32{focus.box()[3 + axis]}} - margin;
      g.Store<f32>(out + kPoint * k + 4 * axis, static_cast<f32>(Precise(g, v)));
    }
  }
}

void Draw(Env& g, u32 vertices, u32 count, u32 type, u32 indices, std::span<const u16> list) {
  for (u32 i = 0; i < count; ++i)
    g.Store<u32>(vertices + kVertexBytes * i + kVertexColour, kOpaqueRed);
  for (u32 i = 0; i < list.size(); ++i) g.Store<u16>(indices + 2 * i, list[i]);
  // A zero answer ends the routine before both the draw and its closing call.
  if (g.Call(sym::game::Immediate3DTransform, vertices, count, 0u, 0u) == 0) return;
  g.Call(sym::game::Immediate3DDrawIndexed, type, indices, static_cast<u32>(list.size()));
  g.Call(sym::game::Immediate3DEnd);
}

void PointsToVertices(Env& g, u32 points, u32 vertices, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    for (u32 k = 0; k < 3; ++k) {
      g.Store<u32>(vertices + kVertexBytes * i + 4 * k, g.Load<u32>(points + kPoint * i + 4 * k));
    }
  }
}

}  // namespace

// State 1 spins and waits for the focus record, 2 shrinks, and 4 restores full scale, hides the
// object and returns the slot to 0.
void StageControllerUpdateMarkers(Env& g, Guest<StageController> self) {
  const f32 half = g[kFloatHalf];
  for (u32 i = 0; i < StageController::kMarkers; ++i) {
    const StageMarker m = MarkerOf(g, self, i);
    const u32 scale = self.address + StageController::kMarkerBase + StageMarker::kSize * i + 24;
    switch (m.state()) {
      case 4:
        m.state() = 0;
        for (u32 k = 0; k < 3; ++k) m.scale()[k] = 1.0f;
        SetScale(g, self, m.handle(), scale);
        SetInWorld(g, self, m.handle(), 0);
        break;
      case 1: {
        const ActorRecord focus = g[CurrentActor(g)];
        if (m.spot() == focus.spot()) {
          f32 d[3];
          for (u32 k = 0; k < 3; ++k) {
            d[k] = m.position()[k] - (focus.box()[k] + focus.box()[3 + k]) * half;
          }
          // The sum leaves out y, so height plays no part, and the limit is compared with a
          // squared distance.
          const f64 distance =
              Precise(g, Precise(g, f64{d[0]} * d[0]) + Precise(g, f64{d[2]} * d[2]));
          if (distance < f64{f32{g[kPatchWeight10]}}) {
            m.state() = 2;
            Cue(g, kCueMarker);
          }
        }
        RotateAboutUp(g, self, m.handle(), -0.5f);
        break;
      }
      case 2:
        // Once the y scale reaches the limit the object leaves the world, but the state stays 2,
        // so the removal repeats on later calls while the slot is in that state.
        if (f64{f32{m.scale()[1]}} > f64{g[kTargetWindowHalfWidth]}) {
          const f64 xz = g[kStageShrinkXz];
          m.scale()[0] = static_cast<f32>(Precise(g, f64{f32{m.scale()[0]}} - xz));
          m.scale()[1] =
              static_cast<f32>(Precise(g, f64{f32{m.scale()[1]}} - f64{g[kTrackSnapDistance]}));
          m.scale()[2] = static_cast<f32>(Precise(g, f64{f32{m.scale()[2]}} - xz));
          RotateAboutUp(g, self, m.handle(), 1.0f);
          SetScale(g, self, m.handle(), scale);
        } else {
          SetInWorld(g, self, m.handle(), 0);
        }
        break;
      default:
        break;
    }
  }
}

void StageControllerContactTest(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const u32 handle = c.turners()[3];
  const u32 world = g.Call(sym::game::HandleGetWorldMatrix, u32{c.table()}, handle);
  const u32 p = GetPosition(g, self, handle);
  if (world == 0 || p == 0) return;
  // The frame holds, from the top down, 48 bytes of points, 96 of corners, 12 of segment vector
  // and 4 of result: 160 in all. The addresses below are found by subtraction, so a changed size
  // must change in both places.
  GuestFrame locals(g, self.address, 4 * kPoint + 8 * kPoint + kPoint + 4);
  const u32 q = locals.Local(4 + 4 * kPoint, 4 * kPoint);
  const u32 corners = q - 8 * kPoint;
  const u32 d = corners - kPoint;
  const u32 result = d - 4;
  g.Call(sym::game::Vec3TransformPoints, q, self.address + StageController::kSquareA, 4u, world);
  BoxCorners(g, corners, g[kPatchFactorThree]);
  for (u32 t = 0; t < 4; ++t) {
    const u32 qt = q + kPoint * t;
    for (u32 k = 0; k < 3; ++k) {
      g.Store<f32>(d + 4 * k, static_cast<f32>(Precise(
                                  g, f64{g.Load<f32>(qt + 4 * k)} - f64{g.Load<f32>(p + 4 * k)})));
    }
    const u32 sound = kStageSoundsA + kStageSoundBytes * t;
    g.Store<u32>(sound, g.Call(sym::game::UpdateSoundSource, sound, qt));
    for (const auto& tri : kBoxTriangles) {
      const u32 hit = g.Call(sym::game::SegmentTriangleTest, p, d, corners + kPoint * tri[0],
                             corners + kPoint * tri[1], corners + kPoint * tri[2], result);
      // There is no break after a hit, because the remaining corners still have sound sources to
      // move.
      if (hit != 0) StageControllerSnapFocus(g, self);
    }
  }
}

// Mode 2 and sequence 8 hold the reaction back without setting the flag, so a later contact can
// still fire.
void StageControllerSnapFocus(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  if (g[CurrentShell(g)].mode() == kModeBlocksContact || c.sequence() == kSequenceHolds ||
      c.contact_fired() != 0) {
    return;
  }
  SnapActor(g, CurrentActor(g), kContactAction);
  c.contact_fired() = 1;
}

void StageControllerDrawVolumes(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  constexpr u32 kVertices = 8;
  GuestFrame locals(g, self.address, kVertices * kVertexBytes + 8 * kPoint + 2 * 24);
  const u32 vertices = locals.Local(4 + kVertices * kVertexBytes, kVertices * kVertexBytes);
  const u32 points = vertices - 8 * kPoint;
  const u32 indices = points - 2 * 24;
  // Later steps write just position and colour, so the clear is what gives the rest of each
  // 36-byte vertex a known value.
  GuestMemset(g, vertices, 0, kVertices * kVertexBytes);
  BoxCorners(g, points, 0.0f);
  PointsToVertices(g, points, vertices, 8);
  Draw(g, vertices, 8, kLineList, indices, kBoxEdges);

  const u32 handle = c.turners()[3];
  const u32 world = g.Call(sym::game::HandleGetWorldMatrix, u32{c.table()}, handle);
  const u32 p = GetPosition(g, self, handle);
  if (world == 0 || p == 0) return;
  g.Call(sym::game::Vec3TransformPoints, points + kPoint, self.address + StageController::kSquareA,
         4u, world);
  // Point 0 becomes the shared start and points 1 to 4 are the transformed corners, which is the
  // order the index pairs 0-1 to 0-4 expect.
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(points + 4 * k, g.Load<u32>(p + 4 * k));
  PointsToVertices(g, points, vertices, 5);
  Draw(g, vertices, 5, kLineList, indices, kSegmentLines);

  g.Call(sym::game::Vec3TransformPoints, points, self.address + StageController::kSquareC, 4u,
         world);
  PointsToVertices(g, points, vertices, 4);
  Draw(g, vertices, 4, kLineStrip, indices, kQuadStrip);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageControllerUpdateMarkers),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerContactTest),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerSnapFocus),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerDrawVolumes),
};

}  // namespace
}  // namespace qv::game
