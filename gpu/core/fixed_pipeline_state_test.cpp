/*
 * Checks the fixed-pipeline derivation with a table of small departures from one fully switched-on
 * state. A default Draw holds the planted registers and targets, and Planted() holds the result
 * expected from them. Each case edits a fresh copy of both, then ExpectState compares what
 * MakeFixedPipelineState returns with the edited expectation. A case names only the fields it
 * moves, so a change that leaks into another field fails as well.
 */
#include "gpu/core/fixed_pipeline_state.h"

#include <bit>
#include <functional>

#include <gtest/gtest.h>

#include "gpu/core/testing/fixed_pipeline_planting.h"
#include "gpu/core/vertex_assembly.h"

namespace qv::gpu::fixed_pipeline_state_test {
namespace {

using testing::SetRegister;

// The planted state for a triangle draw into a depth target drawn at twice the guest's width.
struct Draw {
  DeviceState state;
  // The drawn width is twice the guest's, so the planted slope of 1.5 must come out as 1.5 x 1280
  // / 640 = 3.0. With equal widths a missing scale would go unnoticed.
  FixedPipelineTargets targets{kTopologyTriangles, true, 1280, 640};

  Draw() { testing::PlantFixedPipelineState(state); }
};

// What the unedited Draw must give. It has to stay in step with PlantFixedPipelineState: a value
// changed there without its partner here fails nearly the whole table. Nothing is left at 0, so a
// field that a switch should clear can be seen to change.
FixedPipelineState Planted() {
  FixedPipelineState f;
  f.blend_enable = 1;
  f.source_factor = 0x300;
  f.destination_factor = 0x307;
  f.blend_equation = 0x8006;
  f.write_mask = 0xF;
  f.depth_test = 1;
  f.depth_write = 1;
  f.depth_function = 0x203;
  f.stencil_enable = 1;
  f.stencil_function = 0x205;
  f.stencil_read_mask = 0xFF;
  f.stencil_write_mask = 0x0F;
  f.stencil_fail = 0x1E01;
  f.stencil_depth_fail = 0x1E02;
  f.stencil_pass = 0x8507;
  f.cull = 1;
  f.front_counter_clockwise = 1;
  f.fill_mode = 0x1B02;
  f.depth_bias = 2;  // 2 x 16,777,215 / the 24-bit scale
  f.slope_scaled_depth_bias = 3.0f;
  return f;
}

// Compares field by field, so that a failure names the field and, through the caller's trace, the
// case. A field added to FixedPipelineState goes unchecked until it has a line here. The slope is
// a product of floats and is compared with a tolerance of a few units in the last place.
void ExpectState(const FixedPipelineState& have, const FixedPipelineState& want) {
  EXPECT_EQ(have.blend_enable, want.blend_enable);
  EXPECT_EQ(have.source_factor, want.source_factor);
  EXPECT_EQ(have.destination_factor, want.destination_factor);
  EXPECT_EQ(have.blend_equation, want.blend_equation);
  EXPECT_EQ(have.write_mask, want.write_mask);
  EXPECT_EQ(have.depth_test, want.depth_test);
  EXPECT_EQ(have.depth_write, want.depth_write);
  EXPECT_EQ(have.depth_function, want.depth_function);
  EXPECT_EQ(have.stencil_enable, want.stencil_enable);
  EXPECT_EQ(have.stencil_function, want.stencil_function);
  EXPECT_EQ(have.stencil_read_mask, want.stencil_read_mask);
  EXPECT_EQ(have.stencil_write_mask, want.stencil_write_mask);
  EXPECT_EQ(have.stencil_fail, want.stencil_fail);
  EXPECT_EQ(have.stencil_depth_fail, want.stencil_depth_fail);
  EXPECT_EQ(have.stencil_pass, want.stencil_pass);
  EXPECT_EQ(have.cull, want.cull);
  EXPECT_EQ(have.front_counter_clockwise, want.front_counter_clockwise);
  EXPECT_EQ(have.fill_mode, want.fill_mode);
  EXPECT_EQ(have.depth_bias, want.depth_bias);
  EXPECT_FLOAT_EQ(have.slope_scaled_depth_bias, want.slope_scaled_depth_bias);
}

// Clears the three depth and seven stencil fields together, as expected when no depth target is
// bound, even though the registers still switch both tests on.
void NoDepthOrStencil(FixedPipelineState& f) {
  f.depth_test = f.depth_write = f.depth_function = 0;
  f.stencil_enable = f.stencil_function = f.stencil_read_mask = f.stencil_write_mask = 0;
  f.stencil_fail = f.stencil_depth_fail = f.stencil_pass = 0;
}

// The polygon offset needs both triangles and a depth target, so the cases that take away either
// one share this.
void NoPolygonOffset(FixedPipelineState& f) {
  f.depth_bias = 0;
  f.slope_scaled_depth_bias = 0.0f;
}

TEST(FixedPipelineState, ATableOfStates) {
  // One row: change edits the draw before the derivation, expect edits the planted result to
  // match. An empty expect, as in the first row, demands the planted result itself.
  struct Case {
    const char* name;
    std::function<void(Draw&)> change;
    std::function<void(FixedPipelineState&)> expect;
  };
  const Case cases[] = {
      {"everything on", [](Draw&) {}, [](FixedPipelineState&) {}},
      // The mask holds a byte a channel, blue lowest; the state holds a bit a channel, red
      // lowest.
      {"red alone written", [](Draw& d) { SetRegister(d.state, 0x358, 0x00010000); },
       [](FixedPipelineState& f) { f.write_mask = 1; }},
      {"green alone written", [](Draw& d) { SetRegister(d.state, 0x358, 0x00000100); },
       [](FixedPipelineState& f) { f.write_mask = 2; }},
      {"blue alone written", [](Draw& d) { SetRegister(d.state, 0x358, 0x00000001); },
       [](FixedPipelineState& f) { f.write_mask = 4; }},
      {"alpha alone written", [](Draw& d) { SetRegister(d.state, 0x358, 0x01000000); },
       [](FixedPipelineState& f) { f.write_mask = 8; }},
      {"only the low bit of each byte counts",
       [](Draw& d) { SetRegister(d.state, 0x358, 0xFEFEFEFE); },
       [](FixedPipelineState& f) { f.write_mask = 0; }},
      {"blending off leaves the factors 0", [](Draw& d) { SetRegister(d.state, 0x304, 0); },
       [](FixedPipelineState& f) {
         // The write mask is not part of this: it stays 0xF, since channels are masked whether or
         // not blending is on.
         f.blend_enable = f.source_factor = f.destination_factor = f.blend_equation = 0;
       }},
      {"stencil masks keep their low byte",
       [](Draw& d) {
         // 0x12345A5 has bits above the low byte, which must be dropped to leave 0xA5.
         SetRegister(d.state, 0x36C, 0x12345A5);
         // Here everything but the low byte is set, so the mask must come out 0 rather than the
         // register's nonzero value.
         SetRegister(d.state, 0x360, 0xFFFFFF00);
       },
       [](FixedPipelineState& f) {
         f.stencil_read_mask = 0xA5;
         f.stencil_write_mask = 0;
       }},
      {"stencil off leaves its masks and operations 0",
       [](Draw& d) { d.state.render_states[144] = 0; },
       [](FixedPipelineState& f) {
         // The depth fields keep their planted values, so the stencil switch must not take the
         // depth test with it.
         f.stencil_enable = f.stencil_function = f.stencil_read_mask = f.stencil_write_mask = 0;
         f.stencil_fail = f.stencil_depth_fail = f.stencil_pass = 0;
       }},
      {"depth test off leaves the write and function 0",
       [](Draw& d) { d.state.render_states[143] = 0; },
       [](FixedPipelineState& f) { f.depth_test = f.depth_write = f.depth_function = 0; }},
      {"no depth target: no depth, stencil or polygon offset",
       [](Draw& d) { d.targets.depth = false; },
       [](FixedPipelineState& f) {
         // Culling, winding and fill mode stay as planted, because they depend on the topology and
         // not on the depth target.
         NoDepthOrStencil(f);
         NoPolygonOffset(f);
       }},
      {"lines are not culled and take no offset",
       [](Draw& d) { d.targets.topology = kTopologyLines; },
       [](FixedPipelineState& f) {
         // Only the cull flag drops. The winding stays 1, and depth and stencil still apply to
         // lines since the target is bound.
         f.cull = 0;
         NoPolygonOffset(f);
       }},
      {"points are not culled and take no offset",
       [](Draw& d) { d.targets.topology = kTopologyPoints; },
       [](FixedPipelineState& f) {
         f.cull = 0;
         NoPolygonOffset(f);
       }},
      {"points drawn as squares are not culled and take no offset",
       [](Draw& d) { d.targets.topology = kTopologySquares; },
       [](FixedPipelineState& f) {
         f.cull = 0;
         NoPolygonOffset(f);
       }},
      {"culling counter-clockwise faces puts clockwise in front",
       [](Draw& d) { d.state.render_states[147] = 0x901; },
       [](FixedPipelineState& f) { f.front_counter_clockwise = 0; }},
      {"culling off", [](Draw& d) { d.state.render_states[147] = 0; },
       [](FixedPipelineState& f) { f.cull = f.front_counter_clockwise = 0; }},
      {"wireframe", [](Draw& d) { d.state.render_states[139] = 0x1B01; },
       [](FixedPipelineState& f) { f.fill_mode = 0x1B01; }},
      {"polygon offset off", [](Draw& d) { SetRegister(d.state, 0x338, 0); }, NoPolygonOffset},
      {"a 16-bit depth scale", [](Draw& d) { d.state.depth_scale = kDepthScale16; },
       [](FixedPipelineState& f) { f.depth_bias = 512; }},  // 512.0078
      {"a negative half rounds away from zero",
       [](Draw& d) { SetRegister(d.state, 0x388, std::bit_cast<uint32_t>(-2.5f)); },
       [](FixedPipelineState& f) { f.depth_bias = -3; }},
      {"NaN units give the indefinite integer",
       [](Draw& d) { SetRegister(d.state, 0x388, 0x7FC00000); },
       [](FixedPipelineState& f) { f.depth_bias = static_cast<int32_t>(0x80000000u); }},
      {"no guest width keeps the slope", [](Draw& d) { d.targets.depth_guest_width = 0; },
       [](FixedPipelineState& f) { f.slope_scaled_depth_bias = 1.5f; }},
  };
  // Draw and the expectation are built anew for every row, so no edit carries over to the next and
  // the rows can stand in any order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw draw;
    // The edit must come before the derivation, which reads both the state and the targets.
    c.change(draw);
    FixedPipelineState want = Planted();
    c.expect(want);
    ExpectState(MakeFixedPipelineState(draw.state, draw.targets), want);
  }
}

}  // namespace
}  // namespace qv::gpu::fixed_pipeline_state_test
