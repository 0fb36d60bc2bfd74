/*
 * Checks pipeline records, the pipeline list with its warm-up, and the utility passes. The record
 * tests need no device: they plant state, make a record and compare it or the description built
 * from it. The list tests write files into the fixture's folder, start a backend on them and then
 * read the log, the counters and the bytes on disk. Two of them use the warm-up hooks to hold its
 * thread at a chosen point, so the races they test come out the same each time. The utility tests
 * draw into a small target and read a pixel back.
 */
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/core/testing/fixed_pipeline_planting.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/pipeline_record.h"
#include "gpu/d3d12/shader_cache.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/state/backend_factory.h"

namespace qv::gpu::pipelines_test {
namespace {

namespace fs = std::filesystem;

using testing::SetRegister;

// A triangle draw of one float4 attribute into colour and depth, depth test, stencil, blend
// and polygon offset on, culling clockwise faces.
struct DrawSetUp {
  DeviceState state;
  AssembledVertices draw;
  PipelineTargets targets;

  DrawSetUp() {
    // Bit 0 only, so just inputs[0] reaches the record.
    draw.attribute_mask = 1;
    draw.inputs[0] = {2, 0, 0};  // R32G32B32A32_FLOAT
    draw.topology = kTopologyTriangles;
    // motion stays false, so the record has one colour output until a case turns it on.
    targets.colour = targets.depth = true;
    targets.colour_format = kFormatBgra8;
    // The drawn width is twice the guest width, so the scaled draw is what the slope bias is
    // checked on.
    targets.depth_scaled_width = 1280;
    targets.depth_guest_width = 640;
    testing::PlantFixedPipelineState(state);
  }
  // The shader keys are fixed numbers, so two records differ only through the state, the draw or
  // the targets.
  PipelineRecord Record() const { return MakePipelineRecord(state, draw, targets, 0x11, 0x22); }
};

// Compares each field with the planted state, so a field that is dropped or swapped with its
// neighbour shows up by name.
TEST(D3D12PipelineRecord, FieldsComeFromTheStateTheAssemblyAndTheTargets) {
  const DrawSetUp set_up;
  const PipelineRecord r = set_up.Record();
  EXPECT_EQ(r.vertex_shader, 0x11u);
  EXPECT_EQ(r.pixel_shader, 0x22u);
  EXPECT_EQ(r.attribute_mask, 1u);
  // Format 2 in buffer 0 at offset 0 leaves only the low byte set.
  EXPECT_EQ(r.attributes[0], 2u);
  EXPECT_EQ(r.primitive_class, 2u);
  EXPECT_EQ(r.colour_outputs, 1u);
  EXPECT_EQ(r.depth_target, 1u);
  EXPECT_EQ(r.blend_enable, 1u);
  EXPECT_EQ(r.source_factor, 0x300u);
  EXPECT_EQ(r.destination_factor, 0x307u);
  EXPECT_EQ(r.blend_equation, 0x8006u);
  EXPECT_EQ(r.write_mask, 0xFu);
  EXPECT_EQ(r.depth_test, 1u);
  EXPECT_EQ(r.depth_write, 1u);
  EXPECT_EQ(r.depth_function, 0x203u);
  EXPECT_EQ(r.stencil_enable, 1u);
  EXPECT_EQ(r.stencil_function, 0x205u);
  EXPECT_EQ(r.stencil_read_mask, 0xFFu);
  EXPECT_EQ(r.stencil_write_mask, 0x0Fu);
  EXPECT_EQ(r.stencil_fail, 0x1E01u);
  EXPECT_EQ(r.stencil_depth_fail, 0x1E02u);
  EXPECT_EQ(r.stencil_pass, 0x8507u);
  EXPECT_EQ(r.cull, 1u);
  EXPECT_EQ(r.front_counter_clockwise, 1u);
  EXPECT_EQ(r.fill_mode, 0x1B02u);
  EXPECT_EQ(r.depth_bias, 2);  // 2 x 16,777,215 / the 24-bit scale
  EXPECT_FLOAT_EQ(r.slope_scaled_depth_bias, 3.0f);
  EXPECT_EQ(r.colour_format, kFormatBgra8);
  EXPECT_EQ(r.sample_count, 1u);
  // MakePipelineRecord doesn't assign this one; it must keep its default.
  EXPECT_EQ(r.alpha_to_coverage, 0u);
}

// Each case changes one thing in the common set-up and checks what it does to the record.
TEST(D3D12PipelineRecord, ATableOfStateChanges) {
  // The check gets both records: the fog case compares their keys, the others look only at the
  // changed one.
  struct Case {
    const char* name;
    std::function<void(DrawSetUp&)> change;
    std::function<void(const PipelineRecord& before, const PipelineRecord& after)> check;
  };
  const Case cases[] = {
      {"a fog colour alone keeps the key",
       [](DrawSetUp& s) { s.state.render_states[138] = 0x00FF00FF; },
       [](const PipelineRecord& a, const PipelineRecord& b) {
         // State that the pipeline doesn't depend on must stay out of the record, or each fog
         // colour would make a pipeline of its own.
         EXPECT_EQ(PipelineKey(a), PipelineKey(b));
       }},
      {"no depth target zeroes depth, stencil and bias",
       [](DrawSetUp& s) { s.targets.depth = false; },
       [](const PipelineRecord&, const PipelineRecord& b) {
         // The set-up has all of these on, so the zeros come from the unbound depth target alone.
         EXPECT_EQ(b.depth_target, 0u);
         // The fields are unsigned, so one sum stands for all of them being 0.
         EXPECT_EQ(b.depth_test + b.depth_write + b.depth_function, 0u);
         EXPECT_EQ(b.stencil_enable + b.stencil_function + b.stencil_read_mask +
                       b.stencil_write_mask + b.stencil_fail + b.stencil_depth_fail +
                       b.stencil_pass,
                   0u);
         EXPECT_EQ(b.depth_bias, 0);
         EXPECT_EQ(b.slope_scaled_depth_bias, 0.0f);
       }},
      {"culling a line draw gives 0", [](DrawSetUp& s) { s.draw.topology = kTopologyLines; },
       [](const PipelineRecord&, const PipelineRecord& b) {
         // The set-up culls; the line topology alone turns it off, and the polygon bias with it.
         EXPECT_EQ(b.cull, 0u);
         EXPECT_EQ(b.depth_bias, 0);
       }},
      {"cull mode 0x901 gives cull 1 and front clockwise",
       [](DrawSetUp& s) { s.state.render_states[147] = 0x901; },
       [](const PipelineRecord&, const PipelineRecord& b) {
         // Culling stays on and only the winding flips: that is how a record says which faces go.
         EXPECT_EQ(b.cull, 1u);
         EXPECT_EQ(b.front_counter_clockwise, 0u);
       }},
      {"write mask 0x01000000 is alpha only",
       [](DrawSetUp& s) { SetRegister(s.state, 0x358, 0x01000000); },
       [](const PipelineRecord&, const PipelineRecord& b) { EXPECT_EQ(b.write_mask, 8u); }},
      {"blending off leaves the factors 0", [](DrawSetUp& s) { SetRegister(s.state, 0x304, 0); },
       [](const PipelineRecord&, const PipelineRecord& b) {
         // The factors planted in the set-up must not reach the key while blending is off.
         EXPECT_EQ(b.source_factor + b.destination_factor + b.blend_equation, 0u);
       }},
      {"motion targets give three outputs", [](DrawSetUp& s) { s.targets.motion = true; },
       [](const PipelineRecord&, const PipelineRecord& b) { EXPECT_EQ(b.colour_outputs, 2u); }},
      {"no colour target gives no outputs and no format",
       [](DrawSetUp& s) { s.targets.colour = false; },
       [](const PipelineRecord&, const PipelineRecord& b) {
         EXPECT_EQ(b.colour_outputs, 0u);
         // The set-up still names a format, so this shows that it is dropped when no colour target
         // is bound.
         EXPECT_EQ(b.colour_format, 0u);
       }},
      {"a 16-bit depth scale", [](DrawSetUp& s) { s.state.depth_scale = kDepthScale16; },
       [](const PipelineRecord&, const PipelineRecord& b) { EXPECT_EQ(b.depth_bias, 512); }},
  };
  const PipelineRecord before = DrawSetUp().Record();
  for (const Case& c : cases) {
    // Adds the case's name to a failure, since the checks share their lines.
    SCOPED_TRACE(c.name);
    // A fresh set-up for each case, so that changes don't add up.
    DrawSetUp changed;
    c.change(changed);
    c.check(before, changed.Record());
  }
}

// Builds descriptions and compares them with the Direct3D values expected. Nothing goes to a
// device, so the root signature and the shaders may be null.
TEST(D3D12PipelineRecord, TheDescriptionFollowsTheCodeTables) {
  DrawSetUp set_up;
  PipelineRecord r = set_up.Record();
  D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
  BuildPipelineDesc(nullptr, r, nullptr, nullptr, &desc);
  const D3D12_RENDER_TARGET_BLEND_DESC& t0 = desc.BlendState.RenderTarget[0];
  EXPECT_TRUE(t0.BlendEnable);
  // Source 0x300 becomes a colour factor here and an alpha factor in the alpha slot below; 0x307
  // splits in the same way.
  EXPECT_EQ(t0.SrcBlend, D3D12_BLEND_SRC_COLOR);
  EXPECT_EQ(t0.DestBlend, D3D12_BLEND_INV_DEST_COLOR);
  EXPECT_EQ(t0.SrcBlendAlpha, D3D12_BLEND_SRC_ALPHA);
  EXPECT_EQ(t0.DestBlendAlpha, D3D12_BLEND_INV_DEST_ALPHA);
  EXPECT_EQ(t0.BlendOp, D3D12_BLEND_OP_ADD);
  EXPECT_EQ(t0.RenderTargetWriteMask, 0xF);
  EXPECT_EQ(desc.SampleMask, 0xFFFFFFFFu);
  EXPECT_EQ(desc.RasterizerState.FillMode, D3D12_FILL_MODE_SOLID);
  EXPECT_EQ(desc.RasterizerState.CullMode, D3D12_CULL_MODE_BACK);
  EXPECT_TRUE(desc.RasterizerState.FrontCounterClockwise);
  EXPECT_EQ(desc.RasterizerState.DepthBias, 2);
  EXPECT_TRUE(desc.RasterizerState.DepthClipEnable);
  // 0x203 is three past the first code, and NEVER + 3 is LESS_EQUAL.
  EXPECT_EQ(desc.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
  EXPECT_EQ(desc.DepthStencilState.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ALL);
  EXPECT_EQ(desc.DepthStencilState.StencilReadMask, 0xFF);
  EXPECT_EQ(desc.DepthStencilState.StencilWriteMask, 0x0F);
  for (const D3D12_DEPTH_STENCILOP_DESC* face :
       {&desc.DepthStencilState.FrontFace, &desc.DepthStencilState.BackFace}) {
    // 0x205 gives NEVER + 5, NOT_EQUAL, and the one set of state must reach both faces.
    EXPECT_EQ(face->StencilFunc, D3D12_COMPARISON_FUNC_NOT_EQUAL);
    EXPECT_EQ(face->StencilFailOp, D3D12_STENCIL_OP_REPLACE);
    EXPECT_EQ(face->StencilDepthFailOp, D3D12_STENCIL_OP_INCR_SAT);
    EXPECT_EQ(face->StencilPassOp, D3D12_STENCIL_OP_INCR);
  }
  EXPECT_EQ(desc.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
  EXPECT_EQ(desc.NumRenderTargets, 1u);
  EXPECT_EQ(desc.RTVFormats[0], DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(desc.SampleDesc.Count, 1u);

  // Motion targets: target 1 blends as a draw that blends over does, target 2 takes the
  // maximum.
  SetRegister(set_up.state, 0x344, 0x302);
  // With the source factor set just above, this makes the pair 0x302 and 0x303, the one case in
  // which target 1 blends.
  SetRegister(set_up.state, 0x348, 0x303);
  set_up.targets.motion = true;
  r = set_up.Record();
  // Cleared before each build, because BuildPipelineDesc leaves the fields of untaken paths alone
  // and values from the last build would stay.
  desc = {};
  BuildPipelineDesc(nullptr, r, nullptr, nullptr, &desc);
  EXPECT_EQ(desc.NumRenderTargets, 3u);
  // Without this flag the separate states of targets 1 and 2 checked below would have no effect.
  EXPECT_TRUE(desc.BlendState.IndependentBlendEnable);
  EXPECT_EQ(desc.RTVFormats[1], DXGI_FORMAT_R16G16B16A16_FLOAT);
  EXPECT_EQ(desc.RTVFormats[2], DXGI_FORMAT_R8_UNORM);
  const D3D12_RENDER_TARGET_BLEND_DESC& t1 = desc.BlendState.RenderTarget[1];
  EXPECT_TRUE(t1.BlendEnable);
  EXPECT_EQ(t1.SrcBlend, D3D12_BLEND_SRC_ALPHA);
  EXPECT_EQ(t1.DestBlendAlpha, D3D12_BLEND_INV_SRC_ALPHA);
  EXPECT_EQ(t1.RenderTargetWriteMask,
            D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_GREEN);
  const D3D12_RENDER_TARGET_BLEND_DESC& t2 = desc.BlendState.RenderTarget[2];
  EXPECT_TRUE(t2.BlendEnable);
  EXPECT_EQ(t2.BlendOp, D3D12_BLEND_OP_MAX);
  EXPECT_EQ(t2.BlendOpAlpha, D3D12_BLEND_OP_MAX);
  EXPECT_EQ(t2.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_RED);

  // Source one: target 1 writes nothing; no blending at all: it writes red and green.
  SetRegister(set_up.state, 0x344, 1);
  desc = {};
  BuildPipelineDesc(nullptr, set_up.Record(), nullptr, nullptr, &desc);
  EXPECT_FALSE(desc.BlendState.RenderTarget[1].BlendEnable);
  // The draw still blends but no longer over, so it must leave the motion values as they are.
  EXPECT_EQ(desc.BlendState.RenderTarget[1].RenderTargetWriteMask, 0);
  SetRegister(set_up.state, 0x304, 0);
  desc = {};
  BuildPipelineDesc(nullptr, set_up.Record(), nullptr, nullptr, &desc);
  // Red 1 plus green 2: an opaque draw replaces the motion values.
  EXPECT_EQ(desc.BlendState.RenderTarget[1].RenderTargetWriteMask, 3);

  // Wireframe, lines, a sample count of 0.
  r = DrawSetUp().Record();
  // Set on the record itself, as these values needn't come from a state to be built.
  r.fill_mode = 0x1B01;
  r.primitive_class = 1;
  r.sample_count = 0;
  desc = {};
  BuildPipelineDesc(nullptr, r, nullptr, nullptr, &desc);
  EXPECT_EQ(desc.RasterizerState.FillMode, D3D12_FILL_MODE_WIREFRAME);
  EXPECT_EQ(desc.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
  // Direct3D 12 has no count of 0, so the build raises it to 1.
  EXPECT_EQ(desc.SampleDesc.Count, 1u);
}

// Goes through the tables with known codes and with codes that reach the defaults.
TEST(D3D12PipelineRecord, CodeTables) {
  const std::pair<uint32_t, D3D12_BLEND> factors[] = {
      {0, D3D12_BLEND_ZERO},
      {1, D3D12_BLEND_ONE},
      {0x300, D3D12_BLEND_SRC_COLOR},
      {0x301, D3D12_BLEND_INV_SRC_COLOR},
      {0x304, D3D12_BLEND_DEST_ALPHA},
      {0x305, D3D12_BLEND_INV_DEST_ALPHA},
      {0x306, D3D12_BLEND_DEST_COLOR},
      {0x307, D3D12_BLEND_INV_DEST_COLOR},
      {0x308, D3D12_BLEND_SRC_ALPHA_SAT},
      {0x8001, D3D12_BLEND_BLEND_FACTOR},
      {0x8003, D3D12_BLEND_BLEND_FACTOR},
      {0x8002, D3D12_BLEND_INV_BLEND_FACTOR},
      {0x8004, D3D12_BLEND_INV_BLEND_FACTOR},
      {0x1234, D3D12_BLEND_ONE},
  };
  // Prints the code on failure, in decimal, as the loop's line alone wouldn't tell which row
  // failed.
  for (const auto& [code, factor] : factors) EXPECT_EQ(BlendFactor(code), factor) << code;
  // The first four rows differ from BlendFactor; the last two show that other codes pass through
  // to it.
  const std::pair<uint32_t, D3D12_BLEND> alpha[] = {
      {0x300, D3D12_BLEND_SRC_ALPHA},     {0x301, D3D12_BLEND_INV_SRC_ALPHA},
      {0x306, D3D12_BLEND_DEST_ALPHA},    {0x307, D3D12_BLEND_INV_DEST_ALPHA},
      {0x8001, D3D12_BLEND_BLEND_FACTOR}, {0, D3D12_BLEND_ZERO},
  };
  for (const auto& [code, factor] : alpha) EXPECT_EQ(AlphaBlendFactor(code), factor) << code;
  EXPECT_EQ(BlendOperation(0x8007), D3D12_BLEND_OP_MIN);
  EXPECT_EQ(BlendOperation(0x8008), D3D12_BLEND_OP_MAX);
  EXPECT_EQ(BlendOperation(0x800A), D3D12_BLEND_OP_SUBTRACT);
  EXPECT_EQ(BlendOperation(0x800B), D3D12_BLEND_OP_REV_SUBTRACT);
  // A code between the known ones, which must fall back to ADD.
  EXPECT_EQ(BlendOperation(0x8009), D3D12_BLEND_OP_ADD);
  const D3D12_COMPARISON_FUNC functions[] = {
      D3D12_COMPARISON_FUNC_NEVER,         D3D12_COMPARISON_FUNC_LESS,
      D3D12_COMPARISON_FUNC_EQUAL,         D3D12_COMPARISON_FUNC_LESS_EQUAL,
      D3D12_COMPARISON_FUNC_GREATER,       D3D12_COMPARISON_FUNC_NOT_EQUAL,
      D3D12_COMPARISON_FUNC_GREATER_EQUAL, D3D12_COMPARISON_FUNC_ALWAYS};
  // Walks all eight codes, since the function computes its result and relies on the two orders
  // matching.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ComparisonFunction(0x200 + i), functions[i]);
  // One past the last code, and below 0 for the first: both sides of the range check give ALWAYS.
  EXPECT_EQ(ComparisonFunction(0x208), D3D12_COMPARISON_FUNC_ALWAYS);
  EXPECT_EQ(ComparisonFunction(0), D3D12_COMPARISON_FUNC_ALWAYS);
  const std::pair<uint32_t, D3D12_STENCIL_OP> operations[] = {
      {0, D3D12_STENCIL_OP_ZERO},          {0x150A, D3D12_STENCIL_OP_INVERT},
      {0x1E01, D3D12_STENCIL_OP_REPLACE},  {0x1E02, D3D12_STENCIL_OP_INCR_SAT},
      {0x1E03, D3D12_STENCIL_OP_DECR_SAT}, {0x8507, D3D12_STENCIL_OP_INCR},
      {0x8508, D3D12_STENCIL_OP_DECR},     {0x1E00, D3D12_STENCIL_OP_KEEP},
  };
  // The last row, 0x1E00, has no case of its own and gets KEEP from the default.
  for (const auto& [code, op] : operations) EXPECT_EQ(StencilOperation(code), op) << code;
}

TEST(D3D12PipelineRecord, TheInputLayoutNamesEachAttributeAndSquaresArePerInstance) {
  PipelineRecord r;
  // Bits 0 and 3, with a gap, to show that the semantic index follows the bit and not the position
  // in the layout.
  r.attribute_mask = 0b1001;
  // Packs to 0x00100102: format 2, slot 1, offset 16.
  r.attributes[0] = 2 | 1 << 8 | 16 << 16;
  // Packs to 0x0004021C: format 28, slot 2, offset 4.
  r.attributes[3] = 28 | 2 << 8 | 4 << 16;
  std::vector<D3D12_INPUT_ELEMENT_DESC> layout = PipelineInputLayout(r);
  ASSERT_EQ(layout.size(), 2u);
  EXPECT_STREQ(layout[0].SemanticName, "ATTR");
  EXPECT_EQ(layout[0].SemanticIndex, 0u);
  EXPECT_EQ(layout[0].Format, DXGI_FORMAT_R32G32B32A32_FLOAT);
  EXPECT_EQ(layout[0].InputSlot, 1u);
  EXPECT_EQ(layout[0].AlignedByteOffset, 16u);
  EXPECT_EQ(layout[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
  EXPECT_EQ(layout[1].SemanticIndex, 3u);
  EXPECT_EQ(layout[1].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(layout[1].InputSlot, 2u);
  EXPECT_EQ(layout[1].AlignedByteOffset, 4u);
  // The value of the squares topology; the attributes are unchanged, so only the stepping may
  // differ.
  r.primitive_class = 3;
  layout = PipelineInputLayout(r);
  EXPECT_EQ(layout[1].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
  EXPECT_EQ(layout[1].InstanceDataStepRate, 1u);
}

// A file that can't be opened gives an empty string, which no list equals, since a list has at
// least its 8-byte header.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the bytes of a list file independently of the code under test. Another magic gives a file
// that the loader must refuse.
std::string ListBytes(const std::vector<PipelineRecord>& records, const char* magic = "KPL2") {
  std::string bytes(magic, 4);
  // 0xC0 is 192, the record size, as a little-endian u32. The length is given because the zeros
  // would otherwise end the string.
  bytes += std::string("\xC0\0\0\0", 4);
  for (const PipelineRecord& record : records) {
    // Raw bytes can be compared because the record has no padding.
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return bytes;
}

// Replaces the file's content. The stream is a temporary that closes at the end of its statement,
// so the file is complete before a backend reads it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Adds records and shaders that really compile, so that the device accepts the pipelines made from
// them.
class D3D12Pipelines : public testing::D3D12Fixture {
 protected:
  fs::path List() const { return files_ / "shadercache" / "pipelines.bin"; }
  // A record of the test shaders into one B8G8R8A8 target; `variant` tells records apart.
  PipelineRecord TestRecord(uint32_t variant = 0) {
    PipelineRecord r;
    // The same key that CacheTestShaders stores under, which is how the warm-up finds the code for
    // this record.
    r.vertex_shader = MakeShaderKey(testing::kTestVertexShader, "main", "vs_5_0");
    r.pixel_shader = MakeShaderKey(testing::kTestPixelShader, "main", "ps_5_0");
    r.attribute_mask = 1;
    // Format 2, four floats, in slot 0 at offset 0.
    r.attributes[0] = 2;
    r.primitive_class = 2;
    r.colour_outputs = 1;
    r.colour_format = kFormatBgra8;
    r.write_mask = 0xF;
    r.sample_count = 1;
    // Only 0x1B01 means wireframe, so each variant up from 0x1B02 is still a solid fill: the keys
    // differ while the pipelines stay valid.
    r.fill_mode = 0x1B02 + variant;
    return r;
  }
  // The test shaders compiled into the cache.
  void CacheTestShaders() {
    // Writes straight to the cache without a backend, so that it can be done before the start
    // whose warm-up needs the files.
    for (const auto& [text, profile] :
         {std::pair<const char*, const char*>{testing::kTestVertexShader, "vs_5_0"},
          std::pair<const char*, const char*>{testing::kTestPixelShader, "ps_5_0"}}) {
      Com<ID3DBlob> code, errors;
      ASSERT_TRUE(SUCCEEDED(CompileText(text, "main", profile, code.Put(), errors.Put())));
      StoreDxbc(MakeShaderKey(text, "main", profile), code->GetBufferPointer(),
                code->GetBufferSize());
    }
  }
  // Goes the way of a draw: both shaders from the backend, then the lookup.
  ID3D12PipelineState* Make(const PipelineRecord& record) {
    ID3DBlob* vs = Backend().CompileShader(testing::kTestVertexShader, "main", "vs_5_0");
    ID3DBlob* ps = Backend().CompileShader(testing::kTestPixelShader, "main", "ps_5_0");
    return Backend().DrawPipeline(record, vs, ps);
  }
};

// Follows one record through two runs: made and appended in the first, warmed and taken over in
// the second.
TEST_F(D3D12Pipelines, AMadePipelineIsAppendedOnceAndASecondStartWarmsItUp) {
  ASSERT_TRUE(StartBackend());
  // No list and no seeds, so there is nothing to start a thread for.
  EXPECT_FALSE(Backend().WarmUpStarted());
  // The header is on disk as soon as the backend has started, before any draw.
  EXPECT_EQ(FileBytes(List()), ListBytes({}));
  const PipelineRecord record = TestRecord();
  ID3D12PipelineState* pipeline = Make(record);
  ASSERT_NE(pipeline, nullptr);
  // The second request is answered from the draw path's map with the same pointer, and appends
  // nothing.
  EXPECT_EQ(Make(record), pipeline);
  EXPECT_EQ(FileBytes(List()), ListBytes({record}));

  // A new backend on the same folder stands for the next run; the shaders compiled by the first
  // are in the cache by now.
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has(
      "d3d12: warming up 1 pipelines from earlier runs and 0 from the seed, 0 seed shaders"));
  // Waits for the warm-up thread, as the counts below are final only once it has ended.
  Backend().JoinWarmUpForTest();
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 1 pipelines in "));
  EXPECT_FALSE(log_->Has("(some cached shaders were missing)"));
  EXPECT_EQ(Backend().WarmPipelineCount(), 1u);
  // The draw takes it over, makes nothing, and the list stays as it was.
  const uint64_t made = perfCounters.pipelines_made;
  EXPECT_NE(Make(record), nullptr);
  EXPECT_EQ(perfCounters.pipelines_made, made);
  // The pipeline moves out of the warm map when the draw takes it, so it is never in both.
  EXPECT_EQ(Backend().WarmPipelineCount(), 0u);
  EXPECT_EQ(FileBytes(List()), ListBytes({record}));
}

// A failure is remembered as a null pipeline: the second call returns it without going to the
// device.
TEST_F(D3D12Pipelines, AFailedKeyIsNeitherRetriedNorAppended) {
  ASSERT_TRUE(StartBackend());
  const PipelineRecord record = TestRecord();
  // Bytes that are no shader's code.
  Com<ID3DBlob> garbage = MakeBlob(64);
  // Checked before its buffer is written to.
  ASSERT_TRUE(garbage);
  std::memset(garbage->GetBufferPointer(), 0x5A, 64);
  const uint64_t made = perfCounters.pipelines_made;
  EXPECT_EQ(Backend().DrawPipeline(record, garbage.Get(), garbage.Get()), nullptr);
  EXPECT_EQ(Backend().DrawPipeline(record, garbage.Get(), garbage.Get()), nullptr);
  // The counter goes up per attempt, failed ones included, so two calls with one attempt add 1.
  EXPECT_EQ(perfCounters.pipelines_made, made + 1);
  EXPECT_EQ(log_->Count("d3d12: pipeline creation failed"), 1u);
  // Only the header: a record that can't be made would otherwise fail again in every later
  // warm-up.
  EXPECT_EQ(FileBytes(List()), ListBytes({}));
}

// The list holds a, b and a again; the seeds hold b, which is known already, and c. That leaves
// two pipelines from the file and one from the seed.
TEST_F(D3D12Pipelines, LoadingReadsTheListAndTheSeedsInOrder) {
  CacheTestShaders();
  const PipelineRecord a = TestRecord(0), b = TestRecord(1), c = TestRecord(2);
  WriteFile(List(), ListBytes({a, b, a}));
  WriteFile(files_ / "pipelines.seed", ListBytes({b, c}));
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has(
      "d3d12: warming up 2 pipelines from earlier runs and 1 from the seed, 0 seed shaders"));
  Backend().JoinWarmUpForTest();
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 3 pipelines in "));
  EXPECT_EQ(Backend().WarmPipelineCount(), 3u);
  // Seed keys are not in the file's set: a seed pipeline the warm-up made is never listed.
  EXPECT_EQ(Backend().ListedPipelineCount(), 2u);
  // Repeats are dropped in memory only; the file keeps its three records.
  EXPECT_EQ(FileBytes(List()), ListBytes({a, b, a}));
}

// A list with another magic counts as no list, even though its records are whole and their shaders
// are cached.
TEST_F(D3D12Pipelines, AWrongHeaderIsReplacedAndItsRecordsAreNotWarmed) {
  CacheTestShaders();
  WriteFile(List(), ListBytes({TestRecord()}, "KPL1"));
  ASSERT_TRUE(StartBackend());
  EXPECT_FALSE(Backend().WarmUpStarted());
  EXPECT_FALSE(log_->Has("d3d12: warming up"));
  // The old content is gone and a fresh header stands in its place.
  EXPECT_EQ(FileBytes(List()), ListBytes({}));
}

// Stands for a run that ended in the middle of a write. The next record must start at a multiple
// of 192 after the header.
TEST_F(D3D12Pipelines, APartialTailIsCutBeforeAppending) {
  CacheTestShaders();
  const PipelineRecord a = TestRecord(0);
  std::string bytes = ListBytes({a});
  // The file has 8 + 192 + 100 = 300 bytes and must be cut back to 200 before b goes in, which
  // makes 392.
  bytes += std::string(100, 'x');
  WriteFile(List(), bytes);
  ASSERT_TRUE(StartBackend());
  Backend().JoinWarmUpForTest();
  const PipelineRecord b = TestRecord(1);
  ASSERT_NE(Make(b), nullptr);
  EXPECT_EQ(FileBytes(List()), ListBytes({a, b}));
}

// The cache is left empty on purpose, so both of the record's shaders are misses.
TEST_F(D3D12Pipelines, RecordsWithoutTheirShadersAreSkippedAndSaidSo) {
  WriteFile(List(), ListBytes({TestRecord()}));
  ASSERT_TRUE(StartBackend());
  Backend().JoinWarmUpForTest();
  // The closing line is logged all the same, with the note added to it.
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 0 pipelines in "));
  EXPECT_TRUE(log_->Has(" s (some cached shaders were missing)"));
}

// Runs three starts on one folder: nothing cached, all but the refused shader cached, and nothing
// left to compile.
TEST_F(D3D12Pipelines, SeedShadersAreCompiledIntoTheCacheBeforeThePipelines) {
  using Seed = std::pair<const char*, const char*>;
  // Writes the seed format: a magic, then entry, profile and source for each shader, each text
  // with its length before it.
  auto seed_file = [](std::initializer_list<Seed> seeds) {
    std::string bytes = "KSS1";
    auto add = [&bytes](const std::string& text) {
      const uint32_t n = static_cast<uint32_t>(text.size());
      bytes.append(reinterpret_cast<const char*>(&n), 4);
      bytes += text;
    };
    for (const auto& [text, profile] : seeds) {
      add("main");
      add(profile);
      add(text);
    }
    return bytes;
  };
  const Seed vs{testing::kTestVertexShader, "vs_5_0"};
  const Seed ps{testing::kTestPixelShader, "ps_5_0"};
  // The third text can't be compiled, to show that one bad seed doesn't stop the others.
  WriteFile(files_ / "shaders.seed", seed_file({vs, ps, Seed{"refused(", "ps_5_0"}}));
  WriteFile(files_ / "pipelines.seed", ListBytes({TestRecord()}));
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has(
      "d3d12: warming up 0 pipelines from earlier runs and 1 from the seed, 3 seed shaders"));
  Backend().JoinWarmUpForTest();
  EXPECT_TRUE(log_->Has("d3d12: compiled 2 seed shaders in "));
  EXPECT_TRUE(log_->Has(" s (0 were cached already)"));
  // This pipeline's shaders exist only as seeds, so it can be made only if compiling came first.
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 1 pipelines in "));
  // A refused seed is skipped silently; only the count of 2 out of 3 shows it.
  EXPECT_FALSE(log_->Has("compile failed"));

  // The refused one is tried again; the others are cached.
  log_.emplace(1);
  ASSERT_TRUE(StartBackend());
  Backend().JoinWarmUpForTest();
  EXPECT_TRUE(log_->Has("d3d12: compiled 0 seed shaders in "));
  // Three seeds less the one not in the cache.
  EXPECT_TRUE(log_->Has(" s (2 were cached already)"));

  // Nothing missing: no compile line.
  WriteFile(files_ / "shaders.seed", seed_file({vs, ps}));
  // A new log, so that the checks for absent lines don't see those of the earlier starts.
  log_.emplace(1);
  ASSERT_TRUE(StartBackend());
  Backend().JoinWarmUpForTest();
  // With every seed in the cache no worker starts and the line is left out altogether.
  EXPECT_FALSE(log_->Has("seed shaders in"));
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 1 pipelines in "));
}

TEST_F(D3D12Pipelines, SeedCompileWorkersAreHalfTheThreadsFromOneToFour) {
  // 9 / 2 rounds down to 4; 1 and 0 both halve to 0 and are raised to 1; 16 gives 8 and is cut to
  // 4.
  const std::pair<uint32_t, uint32_t> cases[] = {{16, 4}, {6, 3}, {1, 1}, {0, 1}, {9, 4}};
  for (const auto& [threads, workers] : cases) EXPECT_EQ(SeedCompileWorkers(threads), workers);
}

TEST_F(D3D12Pipelines, TheListStopsGrowingAtFiftyThousandKeys) {
  ASSERT_TRUE(StartBackend());
  // One short of the limit, so the next new pipeline is the last one to be listed.
  Backend().FillListedKeysForTest(49999);
  ASSERT_NE(Make(TestRecord(0)), nullptr);
  EXPECT_EQ(Backend().ListedPipelineCount(), 50000u);
  // Past the limit pipelines are still made for drawing; they just aren't appended.
  ASSERT_NE(Make(TestRecord(1)), nullptr);
  EXPECT_EQ(Backend().ListedPipelineCount(), 50000u);
  EXPECT_EQ(FileBytes(List()), ListBytes({TestRecord(0)}));
}

// The destructor must not wait for the whole list. The hook holds the thread inside the first
// record until the stop flag is up.
TEST_F(D3D12Pipelines, DestroyingTheBackendStopsTheWarmUpAtTheNextRecord) {
  CacheTestShaders();
  WriteFile(List(), ListBytes({TestRecord(0), TestRecord(1), TestRecord(2)}));
  struct Shared {
    std::atomic<bool> in_record{false};
  } shared;
  // Made by hand instead of with StartBackend, because the hooks must be in place before Start
  // sets off the warm-up.
  backend_ = MakeD3D12Backend();
  D3D12Backend::WarmUpHooks hooks;
  // The lambda captures nothing, so its shared data has to come through the user pointer.
  hooks.before_record = [](D3D12Backend& backend, size_t, void* user) {
    static_cast<Shared*>(user)->in_record = true;
    while (!backend.WarmUpStopping()) std::this_thread::yield();
  };
  hooks.user = &shared;
  Backend().SetWarmUpHooksForTest(hooks);
  Backend().SetPassTextsForTest(pass_texts_);
  ASSERT_TRUE(backend_->Start(640, 480));
  while (!shared.in_record) std::this_thread::yield();
  // By now the thread is known to be in the first record, so the stop always meets it there.
  backend_.reset();
  // The flag is checked right after the hook, so not even the first of the three pipelines is
  // made.
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 0 pipelines in "));
}

// Forces the worst order: the warm-up has looked at the key, found it free and built its pipeline
// before the draw asks for the same one.
TEST_F(D3D12Pipelines, ADrawAndTheWarmUpRacingForOneKeyEndWithOnePipeline) {
  CacheTestShaders();
  const PipelineRecord record = TestRecord();
  WriteFile(List(), ListBytes({record}));
  struct Shared {
    std::atomic<bool> made{false};
    std::atomic<bool> drawn{false};
  } shared;
  backend_ = MakeD3D12Backend();
  D3D12Backend::WarmUpHooks hooks;
  // The warm-up has made its pipeline and waits while the draw makes its own.
  hooks.before_hand_over = [](D3D12Backend&, uint64_t, void* user) {
    auto* s = static_cast<Shared*>(user);
    // The two flags make a handshake: made lets the draw begin, drawn lets the warm-up go on to
    // its hand-over.
    s->made = true;
    while (!s->drawn) std::this_thread::yield();
  };
  hooks.user = &shared;
  Backend().SetWarmUpHooksForTest(hooks);
  Backend().SetPassTextsForTest(pass_texts_);
  ASSERT_TRUE(backend_->Start(640, 480));
  while (!shared.made) std::this_thread::yield();
  // The key isn't in the warm map yet, so the draw claims it and makes its own pipeline.
  ID3D12PipelineState* drawn = Make(record);
  ASSERT_NE(drawn, nullptr);
  shared.drawn = true;
  Backend().JoinWarmUpForTest();
  // The warm-up finds the key claimed, drops its pipeline and doesn't count it.
  EXPECT_TRUE(log_->Has("d3d12: warm-up made 0 pipelines in "));
  EXPECT_EQ(Backend().WarmPipelineCount(), 0u);
  // The draw's pipeline is still the one in use, so pointers already handed out stay valid.
  EXPECT_EQ(Make(record), drawn);
  EXPECT_EQ(Backend().DrawPipelineCount(), 1u);
}

TEST_F(D3D12Pipelines, NoListFileCanBeWrittenGivesTheWarningAndNoAppends) {
  // A folder where the file would be.
  fs::create_directories(List());
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has("d3d12: the pipeline list "));
  EXPECT_TRUE(log_->Has(" can't be written; no warm-up next time"));
  EXPECT_FALSE(Backend().PipelineListOpen());
  // Losing the list costs only the next warm-up; drawing goes on.
  EXPECT_NE(Make(TestRecord()), nullptr);
}

class D3D12UtilityPass : public testing::D3D12Fixture {
 protected:
  // One pass of the constant colour over the target's old colour; its pixel.
  std::vector<uint8_t> Pass(float blend_factor, bool* drawn) {
    D3D12Backend& backend = Backend();
    Com<ID3D12Resource> target =
        testing::MakeTarget(backend.Device(), 4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Blue in RGBA order, unlike the red that the pass draws, so a pixel shows which one won.
    const float old_colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    testing::ClearTarget(backend, target.Get(), old_colour);
    Com<ID3D12DescriptorHeap> heap;
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    desc.NumDescriptors = 1;
    backend.Device()->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap), heap.PutVoid());
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = heap->GetCPUDescriptorHandleForHeapStart();
    backend.Device()->CreateRenderTargetView(target.Get(), nullptr, rtv);
    // All three inputs are null, so the pass also shows that null views are accepted.
    ID3D12Resource* const textures[3] = {nullptr, nullptr, nullptr};
    const uint32_t formats[3] = {kFormatBgra8, kFormatBgra8, kFormatBgra8};
    // Eight floats make the 32 bytes that UtilityPass copies.
    float constants[8] = {1.0f, 0.0f, 0.0f, 1.0f};
    *drawn =
        backend.UtilityPass(testing::kTestConstantPass, "psmain", kFormatBgra8, rtv, 4, 4, textures,
                            formats, reinterpret_cast<const uint8_t*>(constants), blend_factor);
    uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
    std::vector<uint8_t> pixels = testing::ReadPixels(backend, target.Get(), &state);
    // Hands the heap with the target's view to the backend, so that it outlives this function.
    backend.KeepAlive(Com<IUnknown>(std::move(heap)));
    // The colour is the same all over, so the first pixel's four bytes are enough.
    return std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4);
  }
};

// The factor's sign chooses between replacing and blending, and 0 belongs to blending.
TEST_F(D3D12UtilityPass, NullTexturesDrawAndTheBlendFactorOnlyFromZero) {
  ASSERT_TRUE(StartBackend());
  bool drawn = false;
  // No blending: the constant red (B8G8R8A8 bytes).
  EXPECT_EQ(Pass(-1.0f, &drawn), (std::vector<uint8_t>{0, 0, 255, 255}));
  // The pass counts as recorded although its inputs were null.
  EXPECT_TRUE(drawn);
  // Factor 0 blends: the old blue stays.
  EXPECT_EQ(Pass(0.0f, &drawn), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_TRUE(drawn);
  // One pipeline each.
  EXPECT_EQ(Backend().UtilityPipelineCount(), 2u);
  // The pass has bound a target of its own, so the backend must no longer count an earlier one as
  // bound.
  EXPECT_EQ(Backend().CurrentColourTarget(), nullptr);
  // -1 marks the factor as unknown, so a later draw sets its own.
  EXPECT_EQ(Backend().DrawState().blend_factor[0], -1.0f);
}

// A pass that can't get its pipeline must return before it takes anything from the frame's
// resources.
TEST_F(D3D12UtilityPass, ATextThatDoesNotCompileRecordsNothing) {
  ASSERT_TRUE(StartBackend());
  ID3D12Resource* const textures[3] = {};
  const uint32_t formats[3] = {};
  const uint8_t constants[32] = {};
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = Backend().RtvHandle(0);
  // Read before the call, to show afterwards that no descriptor was taken.
  const uint32_t cursor = Backend().Slot(Backend().CurrentSlot()).descriptor_cursor;
  // The unclosed bracket makes the text fail whatever the entry name.
  EXPECT_FALSE(Backend().UtilityPass("psmain(", "psmain", kFormatBgra8, rtv, 4, 4, textures,
                                     formats, constants, -1.0f));
  EXPECT_EQ(Backend().Slot(Backend().CurrentSlot()).descriptor_cursor, cursor);
  EXPECT_TRUE(log_->Has("d3d12: vs_5_0 compile failed: "));
}

}  // namespace
}  // namespace qv::gpu::pipelines_test
