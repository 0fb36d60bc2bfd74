#pragma once
// The simulated body, the game's particle emitter: its record, its element records and
// the impact records of its elements, and the per-element routines run for every element
// each frame (start, motion, kill test, bounds, alpha and colour fades). The growth and the
// three integer fades ask the patch slots first, so that bodies run alike at either frame
// rate; those three routines read their arguments from a guest frame and are called at
// their entries.

#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

struct SimBodyElement : GuestRecord<60> {
  auto speed_h() const { return Field<f32, 0>(); }
  auto speed_v() const { return Field<f32, 4>(); }
  auto accel_h() const { return Field<f32, 8>(); }
  auto accel_v() const { return Field<f32, 12>(); }
  auto elevation() const { return Field<f32, 16>(); }
  auto azimuth() const { return Field<f32, 20>(); }
  auto scale_x() const { return Field<f32, 24>(); }
  auto scale_y() const { return Field<f32, 28>(); }
  auto spin() const { return Field<f32, 32>(); }
  auto position_x() const { return Field<f32, 36>(); }
  auto position_y() const { return Field<f32, 40>(); }
  auto position_z() const { return Field<f32, 44>(); }
  auto fade_step() const { return Field<s8, 48>(); }
  auto red() const { return Field<u8, 49>(); }
  auto green() const { return Field<u8, 50>(); }
  auto blue() const { return Field<u8, 51>(); }
  auto base_alpha() const { return Field<u8, 52>(); }
  auto alpha() const { return Field<s16, 54>(); }
  auto alive() const { return Field<u32, 56>(); }
  static constexpr u32 kPosition = 36;
  static constexpr u32 kColour = 49;  // red, green, blue, base alpha
};

struct SimBodyImpact : GuestRecord<24> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto one() const { return Field<u32, 12>(); }
  auto index() const { return Field<u32, 16>(); }
  auto next() const { return Field<Guest<SimBodyImpact>, 20>(); }
};

struct SimBody : GuestRecord<432> {
  auto start_width() const { return Field<f32, 0>(); }
  auto start_height() const { return Field<f32, 4>(); }
  auto box_width() const { return Field<f32, 8>(); }
  auto box_height() const { return Field<f32, 12>(); }
  auto box_depth() const { return Field<f32, 16>(); }
  auto width_growth() const { return Field<f32, 20>(); }
  auto setting24() const { return Field<f32, 24>(); }
  auto height_growth() const { return Field<f32, 28>(); }
  auto element_count() const { return Field<u32, 32>(); }
  auto colour_count() const { return Field<u8, 36>(); }
  auto colour_table() const { return Field<u32, 40>(); }
  auto emit_count() const { return Field<u32, 44>(); }
  auto setting48() const { return Field<u32, 48>(); }
  auto emit_per_frame() const { return Field<u32, 52>(); }
  auto gravity() const { return Field<f32, 56>(); }
  auto start_speed() const { return Field<f32, 60>(); }
  auto acceleration() const { return Field<f32, 64>(); }
  auto origin_x() const { return Field<f32, 68>(); }
  auto origin_y() const { return Field<f32, 72>(); }
  auto origin_z() const { return Field<f32, 76>(); }
  auto fade_rate() const { return Field<u8, 80>(); }
  auto emit_cursor() const { return Field<u32, 84>(); }
  auto bounce() const { return Field<f32, 88>(); }
  auto cone_angle() const { return Field<f32, 92>(); }
  auto shear() const { return Field<f32, 96>(); }
  auto looping() const { return Field<u32, 100>(); }
  auto fade_out() const { return Field<u32, 104>(); }
  auto random_elevation() const { return Field<u32, 108>(); }
  auto wander() const { return Field<u32, 112>(); }
  auto volume() const { return Field<u32, 116>(); }
  auto emitting() const { return Field<u8, 120>(); }
  auto burst_time() const { return Field<f32, 124>(); }
  auto pause_time() const { return Field<f32, 128>(); }
  auto angle_x() const { return Field<f32, 132>(); }
  auto angle_y() const { return Field<f32, 136>(); }
  auto angle_z() const { return Field<f32, 140>(); }
  auto colour_fade() const { return Field<u32, 144>(); }
  auto elements() const { return Field<Guest<SimBodyElement>, 148>(); }
  auto instance_mode() const { return Field<u32, 152>(); }
  auto pattern() const { return Field<u8, 156>(); }
  auto billboard_mode() const { return Field<u32, 160>(); }
  auto setting164() const { return Field<u32, 164>(); }
  auto src_blend() const { return Field<u32, 168>(); }
  auto dest_blend() const { return Field<u32, 172>(); }
  auto camera_position() const { return Field<Vec3, 176>(); }
  auto camera_at() const { return Field<Vec3, 188>(); }
  auto frame_time() const { return Field<f32, 200>(); }
  auto bound_radius() const { return Field<f32, 204>(); }
  auto model() const { return Field<u32, 208>(); }
  auto part() const { return Field<u32, 212>(); }
  Guest<Matrix> world_matrix() const { return {Address() + 224}; }
  auto element_matrices() const { return Field<u32, 288>(); }
  Guest<Matrix> spawn_matrix() const { return {Address() + 304}; }
  auto timer() const { return Field<f32, 368>(); }
  auto part_cursor() const { return Field<u32, 372>(); }
  auto one_shot() const { return Field<u32, 376>(); }
  auto alpha_sum() const { return Field<s32, 380>(); }
  static constexpr u32 kBounds = 384;  // max x, y, z; min x, y, z
  auto bounds() const { return Field<f32[6], 384>(); }
  auto first_material() const { return Field<u32, 408>(); }
  auto texture() const { return Field<u32, 412>(); }
  auto record_impacts() const { return Field<u32, 416>(); }
  auto impacts() const { return Field<Guest<SimBodyImpact>, 420>(); }
  auto never_cull() const { return Field<u32, 424>(); }
  // The blend pair (source, destination) of a body whose data are older than the pair, which
  // the chunk's reader gives it and the model build puts on its part.
  static constexpr u32 kUnstatedSourceBlend = 5;
  static constexpr u32 kUnstatedDestBlend = 6;

  SimBodyElement Element(const Env& g, u32 index) const { return g[elements().Get().At(index)]; }
  Guest<Matrix> ElementMatrix(u32 index) const { return {element_matrices() + 64 * index}; }
};

// SimBodyStep, SimBodyStepA and SimBodyStepB, which the patch slots read, are always called
// at their table entries.
void SimBodyStepElement(Env& g, Guest<SimBody> body, u32 index);
void SimBodyStep(Env& g, Guest<SimBody> body, u32 index);
u32 SimBodyKillTest(Env& g, u32 index, Guest<SimBody> body);
void SimBodyGrowBounds(Env& g, u32 index, Guest<SimBody> body);
s32 SimBodyFindImpact(Env& g, Guest<SimBody> body, u32 index);
void SimBodyStepA(Env& g, Guest<SimBody> body, u32 index);
void SimBodyStepB(Env& g, Guest<SimBody> body, u32 index);

// The update and emission, and the element loops that write the elements into the
// body's model part.
void SimBodyUpdate(Env& g, Guest<SimBody> body);
void SimBodyTimer(Env& g, Guest<SimBody> body);
void SimBodyPlaceFrame(Env& g, Guest<SimBody> body);
u32 SimBodyFramePosition(Env& g, Guest<SimBody> body);
void SimBodyUpdateFlat(Env& g, Guest<SimBody> body);
void SimBodyUpdateBillboards(Env& g, Guest<SimBody> body);
void SimBodyUpdateVertices(Env& g, Guest<SimBody> body);
void SimBodySpawnElement(Env& g, Guest<SimBody> body, u32 index);
void SimBodyPickDirection(Env& g, Guest<SimBody> body, Guest<SimBodyElement> element, u32 index);

}  // namespace qv::game
