/*
 * Checks the passes from the outside: the values of the constant block, the keys in the pipeline
 * map, the pixels read back and the lines in the log. Services and replacement shader texts are
 * put in place before the backend starts. The drawing tests then make small targets, move them to
 * the state a pass expects and run the pass more than once where reuse or repeated failure is the
 * point.
 */
#include <atomic>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/golden_picture.h"
#include "gpu/shadergen/pass_texts.h"

namespace qv::gpu::passes_test {
namespace {

class D3D12Passes : public testing::D3D12Fixture {};

// Nearly all options get a value other than their default, and the numbers differ from one
// another, so most swapped places would show up as a mismatch.
TEST_F(D3D12Passes, MakePictureBlockPutsEachOptionInItsPlace) {
  std::atomic<int32_t> look{2};
  D3D12ShellServices services;
  services.colour_look = &look;
  InstallD3D12Backend(services);
  // Both are outside their range on purpose: 600 is clamped to 500 and 300 to 400. That gives the
  // expected 500 / 80 = 6.25, and 1 for the peak, because 400 lies below the paper white.
  settings::Get().graphics_hdr_paper_white = 600;
  settings::Get().graphics_hdr_peak = 300;
  settings::Get().graphics_look_strength = 40;

  PictureOptions options;
  options.gamma_lut = true;
  options.keep_alpha = true;
  options.taps = 3;
  options.brightness = 0.5f;
  options.sharpening = 0.25f;
  options.texel_step_x = 0.125f;
  options.texel_step_y = 0.0625f;
  options.hdr = true;
  options.colour_look = true;
  options.menu_layer = true;
  const float uv[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  PictureBlock block = MakePictureBlock(options, uv);
  // 32 floats of 4 bytes, the count the loop below walks.
  static_assert(sizeof(PictureBlock) == 128);
  const ColourLookRow& vivid = ColourLookTable[2];
  const float expected[32] = {0.1f,     0.2f,     0.3f,      0.4f,      // uvrect
                              1.0f,     1.0f,     3.0f,      0.5f,      // opts
                              0.25f,    0.125f,   0.0625f,   0.0f,      // sharp
                              1.0f,     6.25f,    1.0f,      1.0f,      // hdr
                              vivid[0], vivid[1], vivid[2],  vivid[3],  // look
                              vivid[4], 0.4f,     0.0f,      0.0f,      // look2
                              vivid[5], vivid[6], vivid[7],  0.0f,      // shade
                              vivid[8], vivid[9], vivid[10], 0.0f};     // light
  for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(block[i], expected[i]) << i;

  // Off is 0 everywhere the options say so; with live look 0 there is no strength.
  look.store(0);
  // Both in range this time: 160 / 80 = 2 and 1000 / 160 = 6.25.
  settings::Get().graphics_hdr_paper_white = 160;
  settings::Get().graphics_hdr_peak = 1000;
  // Default options still give 1 for taps and brightness, and row 0 of the look table is filled in
  // although the strength is 0.
  block = MakePictureBlock(PictureOptions{}, uv);
  EXPECT_EQ(block[4], 0.0f);
  EXPECT_EQ(block[5], 0.0f);
  EXPECT_EQ(block[6], 1.0f);
  EXPECT_EQ(block[7], 1.0f);
  EXPECT_EQ(block[12], 0.0f);
  EXPECT_FLOAT_EQ(block[13], 2.0f);
  EXPECT_FLOAT_EQ(block[14], 6.25f);
  EXPECT_EQ(block[15], 0.0f);
  EXPECT_EQ(block[16], ColourLookTable[0][0]);
  EXPECT_EQ(block[21], 0.0f);
  // Now the options ask for a look but the live one is still 0, and either of the two is enough to
  // keep the strength at 0.
  options.colour_look = true;
  block = MakePictureBlock(options, uv);
  EXPECT_EQ(block[21], 0.0f);
}

TEST_F(D3D12Passes, PipelinesAreKeyedByBlendAndFormatAndTheSamplersStayAtSlotZero) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  Com<ID3D12Resource> source =
      testing::MakeTarget(backend.Device(), 8, 8, DXGI_FORMAT_B8G8R8A8_UNORM);
  uint32_t source_state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  // PicturePass makes no transition itself, so the source has to be in the shader state before the
  // first call.
  backend.Transition(source.Get(), &source_state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  const size_t before = backend.UtilityPipelineCount();
  const float uv[4] = {0, 0, 1, 1};
  // Two formats with blend off and on make four keys. Each pass runs twice, so a count that rises
  // by exactly four shows that the second run found the stored pipeline.
  for (uint32_t format : {kFormatBgra8, kFormatRgba16f}) {
    for (bool blend : {false, true}) {
      Com<ID3D12Resource> into =
          testing::MakeTarget(backend.Device(), 8, 8, static_cast<DXGI_FORMAT>(format));
      PictureOptions options;
      options.output_format = format;
      options.blend = blend;
      backend.PicturePass(source.Get(), kFormatBgra8, uv, options);
      backend.PicturePass(source.Get(), kFormatBgra8, uv, options);
      EXPECT_TRUE(backend.HasUtilityPipeline(uint64_t{blend ? 1u : 0u} << 32 | format))
          << format << " " << blend;
      EXPECT_EQ(backend.PassSamplers(), 0u);
    }
  }
  EXPECT_EQ(backend.UtilityPipelineCount(), before + 4);
  backend.Flush();
  // Both failure lines begin with these words, so one count covers a text that did not compile and
  // a pipeline that was not made.
  EXPECT_EQ(log_->Count("d3d12: the picture pass"), 0u);
}

TEST_F(D3D12Passes, APictureTextThatDoesNotCompileLogsOnceAndDrawsNothing) {
  // The parameter list is broken, so compiling fails. A text set here is used in place of the
  // built-in one.
  pass_texts_.screen_pass = "float4 psmain( : SV_Target {";
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  Com<ID3D12Resource> source =
      testing::MakeTarget(backend.Device(), 4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
  uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  const float red[4] = {1, 0, 0, 1};
  testing::ClearTarget(backend, source.Get(), red);
  // A target's memory means nothing until something writes it: the pass draws into a
  // picture cleared here, which must keep its colour.
  Com<ID3D12Resource> existing =
      testing::MakeTarget(backend.Device(), 4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
  const float green[4] = {0, 1, 0, 1};
  testing::ClearTarget(backend, existing.Get(), green);
  PictureSource from;
  from.picture = existing.Get();
  from.picture_state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  std::vector<uint8_t> kept;
  // Opaque green for each of the 16 pixels, four bytes a pixel.
  for (int i = 0; i < 4 * 4; ++i) kept.insert(kept.end(), {0, 255, 0, 255});
  // Two rounds, because a failed pipeline is tried again on each call: the second failure must
  // leave the picture alone and must not log again.
  for (int i = 0; i < 2; ++i) {
    Com<ID3D12Resource> picture =
        backend.CopyToPicture(source.Get(), &state, kFormatBgra8, 4, 4, from);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture.Get(), existing.Get());
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(backend.ReadPicture(picture.Get(), 4, 4, &pixels));
    EXPECT_EQ(pixels, kept) << "nothing was drawn";
    // The first call left the picture in the copy source state. Without this the next call would
    // record a barrier from a state the picture is no longer in.
    from.picture_state = D3D12_RESOURCE_STATE_COPY_SOURCE;
  }
  EXPECT_EQ(log_->Count("d3d12: the picture pass did not compile"), 1u);
  // Without blend the key is the format alone.
  EXPECT_FALSE(backend.HasUtilityPipeline(kFormatBgra8));
}

TEST_F(D3D12Passes, TheTestPatternThroughCopyToPictureAtTwoTapsEqualsItsGolden) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  constexpr uint32_t kSide = 64;
  Com<ID3D12Resource> pattern;
  uint32_t state = 0;
  ASSERT_TRUE(testing::UploadTestPattern(backend, kSide, kSide, &pattern, &state));
  // No picture is given, so CopyToPicture makes its own target, here at half the pattern's side:
  // 64 to 32.
  PictureSource from;
  from.taps = 2;
  Com<ID3D12Resource> picture =
      backend.CopyToPicture(pattern.Get(), &state, kFormatBgra8, kSide / 2, kSide / 2, from);
  ASSERT_TRUE(picture);
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(backend.ReadPicture(picture.Get(), kSide / 2, kSide / 2, &pixels));
  EXPECT_TRUE(testing::MatchesGolden("test_pattern_half", kSide / 2, kSide / 2, pixels, 2));
  EXPECT_EQ(backend.PicturesMade(), 1u);
}

TEST_F(D3D12Passes, TheCarryPassesAreMadeOnceInTheUtilityMap) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  struct Case {
    uint32_t kind, format, samples;
  };
  // Kind 0 needs a colour format; kinds 1 and 2 write depth and pass 0. The depth resolve reads a
  // multisampled texture but writes a plain target, hence its 1 sample.
  for (const Case& c : {Case{0, kFormatBgra8, 4}, Case{1, 0, 4}, Case{2, 0, 1}}) {
    ID3D12PipelineState* pass = backend.GetAntiAliasPass(c.kind, c.format, c.samples);
    EXPECT_NE(pass, nullptr) << c.kind;
    // The same pointer means the second call was served from the map.
    EXPECT_EQ(backend.GetAntiAliasPass(c.kind, c.format, c.samples), pass);
    EXPECT_TRUE(backend.HasUtilityPipeline(0xA5A5ull << 48 | uint64_t{c.kind} << 40 |
                                           uint64_t{c.samples} << 32 | c.format));
  }
  // One past the last kind: null comes back before a key or a shader text is looked up.
  EXPECT_EQ(backend.GetAntiAliasPass(3, 0, 1), nullptr);
  EXPECT_EQ(log_->Count("could not be made"), 0u);
}

}  // namespace
}  // namespace qv::gpu::passes_test
