/*
 * Turns a ViewRequest into a shot record and a view description, and passes the description to the
 * camera. The shot is allocated first, so a failure leaves the camera's existing views alone. The
 * description refers to the shot by address, while its box is worked out from two corner points in
 * the same guest frame.
 */
#include "game/behaviour/view_request.h"

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kPointBytes = 12;

void StoreF32(Env& g, u32 at, f32 v) {
  g.Store<f32>(at, v);
}

}  // namespace

bool RequestView(Env& g, u32 camera, const ViewRequest& request) {
  const u32 shot = g.Call(EngineMemory(g).allocate(), u32{ViewShot::kSize});
  if (shot == 0) return false;
  const ViewShot s = g[Guest<ViewShot>{shot}];
  s.one() = 1;
  for (u32 k = 0; k < 3; ++k) s.point()[k] = request.point[k];
  for (u32 k = 0; k < 4; ++k) s.words()[k] = request.shot_words[k];
  s.zeros()[0] = 0.0f;
  s.zeros()[1] = 0.0f;

  GuestFrame frame(g, camera, ViewRecordDesc::kSize + 2 * kPointBytes);
  // The second local starts at depth 208 and is 24 bytes long, so it ends at 184, where the
  // description begins.
  const u32 desc = frame.Local(4 + ViewRecordDesc::kSize, ViewRecordDesc::kSize);
  const u32 points = frame.Local(4 + ViewRecordDesc::kSize + 2 * kPointBytes, 2 * kPointBytes);
  // Must come before the field writes: fields not set below, `last` among them, rely on this zero.
  GuestMemset(g, desc, 0, ViewRecordDesc::kSize);
  const ViewRecordDesc d = g[Guest<ViewRecordDesc>{desc}];
  d.id() = request.id;
  d.kind() = request.kind;
  d.reach() = request.reach;
  d.duration() = request.duration;
  d.mode() = request.mode;
  d.step_count() = request.step_count;
  d.shot() = shot;
  const f32 half[3] = {request.half_xz, request.half_y, request.half_xz};
  for (u32 k = 0; k < 3; ++k) {
    const f64 c = request.centre[k];
    // Subtracts in double, then applies the guest's precision before narrowing. Centre 10 with
    // half 2.5 gives corners 7.5 and 12.5.
    StoreF32(g, points + 4 * k, static_cast<f32>(cpu::ApplyPrecision(g.ctx, c - half[k])));
    StoreF32(g, points + kPointBytes + 4 * k,
             static_cast<f32>(cpu::ApplyPrecision(g.ctx, c + half[k])));
  }
  g.Call(sym::game::BoxFromPoints, desc + ViewRecordDesc::kBox, points, 2u);
  // A step of 20 bytes follows the diagonal of 16-byte rows: offsets 112, 132 and 152. With the
  // zeros already there this makes an identity rotation.
  for (u32 row = 0; row < 3; ++row) StoreF32(g, desc + ViewRecordDesc::kMatrix + 20 * row, 1.0f);
  d.matrix_flags() = kMatrixTypeBits;
  if (request.clear_first) g.Call(sym::game::ViewRecordB, camera);
  g.Call(sym::game::AddCameraZone, camera, desc);
  return true;
}

}  // namespace qv::game
