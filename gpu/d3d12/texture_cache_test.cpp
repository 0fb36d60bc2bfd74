/*
 * Drives StageTexture with resource headers written by hand into guest memory, one call standing
 * for one draw. The results are read from the returned resource, the binding set, the upload and
 * check counters, the log and the dump folder. Frames pass only when a test sets the frame number,
 * so two calls in a row are two draws of one frame. Settings, shell services and pack files are
 * put in place before the backend is started.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/surface.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/texture_pack.h"
#include "runtime/memory.h"

namespace qv::gpu::texture_cache_test {
namespace {

namespace fs = std::filesystem;

// One page is committed here. The planting helpers use 32-byte slots from its start, and the
// target test puts its surfaces at 0x100 and 0x200, clear of the slots in use.
constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kTexels = 0x00200000;  // physical: always committed
constexpr uint32_t kA8R8G8B8 = 0x06;

// A swizzled 2D texture header of 2^log_w x 2^log_h texels.
uint32_t PlantTexture(uint32_t slot, uint32_t texels, uint32_t format, uint32_t log_w,
                      uint32_t log_h, uint32_t levels = 1) {
  const uint32_t header = kHeaders + slot * 32;
  // The fourth word packs the format from bit 8, the level count from bit 16 and the two size
  // logarithms from bits 20 and 24: a 4 x 4 A8R8G8B8 texture gives 0x02210629. The last word, the
  // linear size, stays 0.
  const uint32_t words[5] = {0x40001, texels, 0,
                             levels << 16 | format << 8 | 0x29 | log_w << 20 | log_h << 24, 0};
  std::memcpy(memory::Base() + header, words, sizeof words);
  return header;
}

// A linear texture header with a size word.
uint32_t PlantLinear(uint32_t slot, uint32_t texels, uint32_t format, uint32_t width,
                     uint32_t height, uint32_t pitch) {
  const uint32_t header = kHeaders + slot * 32;
  // Width, height and pitch are stored less one, the pitch in units of 64 bytes, so it must be a
  // multiple of 64 and not 0. For 6 x 6 with a pitch of 64 the word is 0x5005.
  const uint32_t size = (width - 1) | (height - 1) << 12 | (pitch / 64 - 1) << 24;
  const uint32_t words[5] = {0x40001, texels, 0, format << 8 | 0x29, size};
  std::memcpy(memory::Base() + header, words, sizeof words);
  return header;
}

// A palette header whose first word's top bits give 256 >> n entries.
uint32_t PlantPalette(uint32_t slot, uint32_t colours, uint32_t n = 0) {
  const uint32_t header = kHeaders + slot * 32;
  // With n = 2 the word is 0x80030001 and the palette has 64 entries.
  const uint32_t words[2] = {n << 30 | 0x30001, colours};
  std::memcpy(memory::Base() + header, words, sizeof words);
  return header;
}

class D3D12Textures : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    // The settings are global and some tests turn dumping on, so each test starts again from the
    // defaults.
    settings::Get() = settings::Settings{};
    ASSERT_TRUE(memory::Commit(kHeaders, 0x1000));
  }
  // state_ and set_ outlive the call: what a test puts in the state, such as a shader handle,
  // holds for its later draws, and the set shows the latest draw only.
  ID3D12Resource* Stage(uint32_t header, uint32_t palette = 0) {
    state_.textures[0] = header;
    state_.palettes[0] = palette;
    return Backend().StageTexture(state_, 0, set_);
  }
  DeviceState state_;
  TextureBindingSet set_;
};

TEST_F(D3D12Textures, NoHeaderGivesNullWithZeroFlagsAndTheDefaultView) {
  ASSERT_TRUE(StartBackend());
  // Filled with leftovers first, so the checks below prove that the call itself resets the slot.
  set_.flags[0] = {1, 1, 1, 0x80};
  set_.target_sampled[0] = 1;
  EXPECT_EQ(Stage(0), nullptr);
  EXPECT_EQ(set_.flags[0], (std::array<uint8_t, 4>{}));
  const D3D12_SHADER_RESOURCE_VIEW_DESC view = DefaultStageView();
  EXPECT_EQ(std::memcmp(&set_.views[0], &view, sizeof view), 0);
  EXPECT_EQ(set_.target_sampled[0], 0);
  EXPECT_EQ(set_.scale[0], 1.0f);
}

TEST_F(D3D12Textures, ADxt1OfSixBySixIsMadeEightByEightWithOneLevel) {
  ASSERT_TRUE(StartBackend());
  // A linear header is used because a swizzled one holds only powers of two and could not say 6.
  ID3D12Resource* texture = Stage(PlantLinear(0, kTexels, 0x0C, 6, 6, 64));
  ASSERT_NE(texture, nullptr);
  const D3D12_RESOURCE_DESC desc = texture->GetDesc();
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(desc.Height, 8u);
  EXPECT_EQ(desc.MipLevels, 1u);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_BC1_UNORM);
  EXPECT_EQ(set_.views[0].Format, DXGI_FORMAT_BC1_UNORM);
  EXPECT_EQ(set_.flags[0][1], 1);  // linear
  Backend().Flush();
}

TEST_F(D3D12Textures, AP8DrawnWithTwoPalettesHasTwoRecords) {
  ASSERT_TRUE(StartBackend());
  const uint32_t header = PlantTexture(0, kTexels, 0x0B, 2, 2);
  ID3D12Resource* first = Stage(header, PlantPalette(1, kTexels + 0x1000));
  // The texels are the same and only the palette differs, so a second record can come from nothing
  // but the palette's address in the key.
  ID3D12Resource* second = Stage(header, PlantPalette(2, kTexels + 0x2000, 2));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(Backend().TextureCount(), 2u);
  const uint32_t virtual_texels = memory::PhysicalToVirtual(kTexels);
  // The palette's virtual address goes in the upper 32 bits and the texels' in the lower, as
  // StageTexture builds the key.
  EXPECT_NE(Backend().FindTextureRecord(
                uint64_t{memory::PhysicalToVirtual(kTexels + 0x2000)} << 32 | virtual_texels),
            nullptr);
  Backend().Flush();
}

TEST_F(D3D12Textures, TheCurrentDepthTargetIsNullAndTheCurrentColourTargetACopy) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  const SurfaceRef colour = testing::PlantSurface(kHeaders + 0x100, kTexels, 640, 480);
  const SurfaceRef depth = testing::PlantSurface(kHeaders + 0x200, 0x00400000, 640, 480, 0x2E);
  D3D12Target* colour_target = backend.GetTarget(colour, false);
  D3D12Target* depth_target = backend.GetTarget(depth, true);
  ASSERT_NE(colour_target, nullptr);
  ASSERT_NE(depth_target, nullptr);
  backend.SetCurrentTargetsForTest(colour_target, depth_target, false);
  // The depth target is refused although its header is valid, because it is bound for depth in
  // this draw.
  EXPECT_EQ(Stage(depth.surface), nullptr);
  ID3D12Resource* sampled = Stage(colour.surface);
  ASSERT_NE(sampled, nullptr);
  EXPECT_NE(sampled, colour_target->resource.Get());
  EXPECT_EQ(sampled, colour_target->sampling_copy.Get());
  EXPECT_EQ(set_.target_sampled[0], 1);
  // A target that is not current is sampled itself, depth read as red.
  backend.SetCurrentTargetsForTest(nullptr, nullptr, false);
  EXPECT_EQ(Stage(depth.surface), depth_target->resource.Get());
  EXPECT_EQ(set_.views[0].Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
  EXPECT_EQ(set_.flags[0][2], 1);
  // Targets are sampled without a record, so none of these draws may have left one.
  EXPECT_EQ(backend.TextureCount(), 0u);
  backend.Flush();
}

TEST_F(D3D12Textures, AChangedWriteStampUploadsAgainAndASecondDrawOfAFrameIsOneLookUp) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  // 256 x 256 x 4 bytes: the sampled hash reads 64 pieces.
  const uint32_t header = PlantTexture(0, kTexels, kA8R8G8B8, 8, 8);
  // The counters are global and run on from test to test, so only differences from a noted value
  // are compared.
  const uint64_t uploads = perfCounters.texture_uploads;
  ASSERT_NE(Stage(header), nullptr);
  EXPECT_EQ(perfCounters.texture_uploads, uploads + 1);
  const uint64_t checks = perfCounters.memory_checks;
  Stage(header);
  // The same frame, palette and write count: the second draw does not hash at all.
  EXPECT_EQ(perfCounters.memory_checks, checks);
  // A byte between the samples changes: the next frame's sampled hash misses it...
  memory::Base()[memory::PhysicalToVirtual(kTexels) + 100] ^= 0xFF;
  // A new frame is needed for the texture to be checked at all. At 256 KiB, four times the 64 KiB
  // limit, the hash only samples it, so the changed byte goes unseen.
  backend.SetFrameNumberForTest(1);
  Stage(header);
  EXPECT_EQ(perfCounters.texture_uploads, uploads + 1);
  // ...but an announced write is part of the hash.
  NoteResourceWrite(memory::Base(), header);
  backend.SetFrameNumberForTest(2);
  Stage(header);
  // The hash takes in the write count, so the upload follows although the sampled bytes are still
  // the same.
  EXPECT_EQ(perfCounters.texture_uploads, uploads + 2);
  backend.Flush();
}

TEST_F(D3D12Textures, ATextureRewrittenTwiceInAFrameIsLoggedOnceThenCheckedEveryDraw) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  const uint32_t header = PlantTexture(0, kTexels, kA8R8G8B8, 2, 2);
  uint8_t* texels = memory::Base() + memory::PhysicalToVirtual(kTexels);
  Stage(header);
  // The first pass marks the texture and logs; the second finds the mark set and must not log
  // again.
  for (int i = 0; i < 2; ++i) {
    texels[0] += 1;
    NoteResourceWrite(memory::Base(), header);
    Stage(header);
  }
  EXPECT_EQ(log_->Count("rewritten within a frame: checked on every draw from now on"), 1u);
  EXPECT_TRUE(log_->Has("d3d12: texture " + HexName(memory::PhysicalToVirtual(kTexels)).substr(8) +
                        " rewritten"));
  // From now on a plain store in the same frame is seen at the next draw.
  backend.EveryDrawMark() = false;
  const uint64_t uploads = perfCounters.texture_uploads;
  // No write is announced here. Without the every-draw mark the draw would stop at the look-up and
  // the store would be missed until the next frame.
  texels[0] += 1;
  Stage(header);
  EXPECT_TRUE(backend.EveryDrawMark());
  EXPECT_EQ(perfCounters.texture_uploads, uploads + 1);
  backend.Flush();
}

TEST_F(D3D12Textures, TrimmingDropsRecordsUncheckedForSixHundredFrames) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  // 2,047 fresh records and the two below make 2,049, one more than the 2,048 at which trimming
  // starts.
  for (uint64_t i = 0; i < 2047; ++i) backend.AddTextureRecordForTest(i, 1200);
  backend.AddTextureRecordForTest(5000, 600);  // stamp + 600 = the frame: stays
  backend.AddTextureRecordForTest(5001, 599);
  backend.SetFrameNumberForTest(1199);
  backend.TrimTextures();
  EXPECT_EQ(backend.TextureCount(), 2049u);  // not a multiple of 60
  backend.SetFrameNumberForTest(1200);
  backend.TrimTextures();
  // Only the record stamped 599 goes: 599 + 600 = 1199 is below 1200, while 600 + 600 is not.
  EXPECT_EQ(backend.TextureCount(), 2048u);
  EXPECT_EQ(backend.FindTextureRecord(5001), nullptr);
  EXPECT_NE(backend.FindTextureRecord(5000), nullptr);
  // 2,048 records: nothing goes.
  backend.FindTextureRecord(5000)->check_stamp = 0;
  // The record is now long out of date, but the count is no longer above 2,048, so age alone
  // removes nothing.
  backend.TrimTextures();
  EXPECT_EQ(backend.TextureCount(), 2048u);
}

TEST_F(D3D12Textures, UncommittedTexelsOrPaletteAreNotSampled) {
  ASSERT_TRUE(StartBackend());
  const uint32_t outside = 0x30000000;
  EXPECT_EQ(Stage(PlantTexture(0, outside, kA8R8G8B8, 4, 4)), nullptr);
  EXPECT_EQ(set_.flags[0], (std::array<uint8_t, 4>{}));
  EXPECT_TRUE(
      log_->Has("d3d12: texture 30000000 lies outside committed guest memory; not sampled"));
  // The texels are there, the palette is not.
  EXPECT_EQ(Stage(PlantTexture(1, kTexels, 0x0B, 2, 2), PlantPalette(2, outside)), nullptr);
  EXPECT_EQ(log_->Count("lies outside committed guest memory"), 2u);
  // The memory is checked before the map is touched, so refused textures leave no empty records
  // behind.
  EXPECT_EQ(Backend().TextureCount(), 0u);
}

// A 4 x 4 PNG for the pack, of one colour.
void WritePackPicture(const fs::path& path) {
  std::vector<uint8_t> rgba(4 * 4 * 4, 0x80);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(WritePngFile(path, 4, 4, rgba));
}

TEST_F(D3D12Textures, PackPicturesReplaceTheTextureUnlessF8HidesThemAndDumpsAreWrittenOnce) {
  std::atomic<bool> packs_off{false};
  D3D12ShellServices services;
  services.texture_packs_off = &packs_off;
  InstallD3D12Backend(services);
  settings::Get().textures_dump = true;
  const uint32_t header = PlantTexture(0, kTexels, kA8R8G8B8, 2, 2);
  const uint32_t other = PlantTexture(1, kTexels + 0x1000, kA8R8G8B8, 2, 2);
  // The 64 bytes of a 4 x 4 texture. Different texels give the second texture another hash, and so
  // a pack file of its own; with equal ones both would share one entry.
  std::memset(memory::Base() + memory::PhysicalToVirtual(kTexels + 0x1000), 0x11, 64);
  SurfaceDesc desc;
  ASSERT_TRUE(DecodeResourceHeader(memory::Base(), header, desc));
  // File names in a pack carry this hash, so it is worked out from the guest bytes before the
  // pictures can be written.
  const uint64_t hash = desc.Hash(memory::Base() + desc.address, nullptr);
  SurfaceDesc other_desc;
  ASSERT_TRUE(DecodeResourceHeader(memory::Base(), other, other_desc));
  const uint64_t other_hash = other_desc.Hash(memory::Base() + other_desc.address, nullptr);
  // Any case of ".png" is a PNG; a PNG under another name is read as DDS and refused.
  WritePackPicture(app::TexturesFolder() / "pack" / ("4x4_" + HexName(hash) + ".Png"));
  WritePackPicture(app::TexturesFolder() / "pack" / ("4x4_" + HexName(other_hash) + ".dds"));
  ASSERT_TRUE(StartBackend());

  ID3D12Resource* replaced = Stage(header);
  ASSERT_NE(replaced, nullptr);
  // The picture's own format, not the B8G8R8A8 of the guest texture, shows that the view follows
  // the replacement.
  EXPECT_EQ(set_.views[0].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  // There is no palette, so the key is the virtual address alone.
  const TextureRecord* record = Backend().FindTextureRecord(memory::PhysicalToVirtual(kTexels));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pack_hash, hash);
  EXPECT_EQ(replaced, record->replacement.Get());
  EXPECT_TRUE(log_->Has("texture pack: 4x4_"));
  // Switched between two draws of one frame: the second must return the texture itself although
  // nothing is uploaded.
  packs_off = true;
  EXPECT_EQ(Stage(header), record->texture.Get());
  EXPECT_EQ(set_.views[0].Format, DXGI_FORMAT_B8G8R8A8_UNORM);

  // The refused file leaves the texture with its own texels, and the warning comes once.
  EXPECT_NE(Stage(other), nullptr);
  EXPECT_EQ(log_->Count(" is not a PNG or DDS file the renderer takes"), 1u);
  // Drawn again after its memory changed and back: one dump per hash.
  ASSERT_TRUE(FinishImageWrites(std::chrono::milliseconds(5000)));
  const fs::path dumps = app::TexturesFolder() / "dump";
  EXPECT_TRUE(fs::exists(dumps / PackFileName(4, 4, hash)));
  EXPECT_TRUE(fs::exists(dumps / PackFileName(4, 4, other_hash)));
  // Deleted so that a second write of the same hash would show as a file that came back.
  fs::remove(dumps / PackFileName(4, 4, hash));
  uint8_t* texels = memory::Base() + memory::PhysicalToVirtual(kTexels);
  // One changed bit gives another hash in frame 1, and changing it back gives the first hash again
  // in frame 2. That is the record's third upload, which still makes a picture, so it is the
  // memory of dumped hashes and not the upload limit that stops the second file.
  texels[0] ^= 1;
  Backend().SetFrameNumberForTest(1);
  Stage(header);
  texels[0] ^= 1;
  Backend().SetFrameNumberForTest(2);
  Stage(header);
  ASSERT_TRUE(FinishImageWrites(std::chrono::milliseconds(5000)));
  EXPECT_FALSE(fs::exists(dumps / PackFileName(4, 4, hash)));
  Backend().Flush();
}

TEST_F(D3D12Textures, TexturesOf2dDrawsAreToldToPackAuthorsOnce) {
  settings::Get().textures_dump = true;
  ASSERT_TRUE(StartBackend());
  // Linear textures get no pack hash, so this one takes the message by address, and the swizzled
  // one below the message by file name.
  const uint32_t linear = PlantLinear(0, kTexels, kA8R8G8B8, 4, 4, 64);
  const uint32_t swizzled = PlantTexture(1, kTexels + 0x1000, kA8R8G8B8, 2, 2);
  // A 3D draw says nothing.
  state_.vertex_shader_handle = 0;
  Stage(linear);
  EXPECT_FALSE(log_->Has("drawn in 2D"));
  // Pre-transformed positions, then an orthographic projection.
  state_.vertex_shader_handle = 4;
  // An even handle is fixed function, and 4 under the mask 0xE means transformed positions, so the
  // projection is not looked at. The repeated draw reaches the report again but must add no line.
  Stage(linear);
  Stage(linear);
  // Back to 0, so only the projection can make the next draws 2D: element 11 is 0 and element 15
  // becomes 1.
  state_.vertex_shader_handle = 0;
  state_.transforms[kProjectionTransform][15] = 1.0f;
  Stage(swizzled);
  Stage(swizzled);
  const uint32_t address = memory::PhysicalToVirtual(kTexels);
  EXPECT_EQ(log_->Count("texture pack: drawn in 2D but not in packs: " +
                        HexName(address).substr(8) + " format 0x6 4x4 linear"),
            1u);
  const TextureRecord* record =
      Backend().FindTextureRecord(memory::PhysicalToVirtual(kTexels + 0x1000));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(log_->Count("texture pack: drawn in 2D (HUD, menu, text): " +
                        PackFileName(4, 4, record->pack_hash)),
            1u);
  Backend().Flush();
}

// Run with XBE_PERF set.
TEST_F(D3D12Textures, TexturesUploadedEveryFramePerfLinesWithXbePerf) {
  ASSERT_TRUE(StartBackend());
  const uint32_t header = PlantTexture(0, kTexels, kA8R8G8B8, 2, 2);
  uint8_t* texels = memory::Base() + memory::PhysicalToVirtual(kTexels);
  for (uint64_t frame = 0; frame < 130; ++frame) {
    // A new value each frame changes the hash, so each frame uploads.
    texels[0] = static_cast<uint8_t>(frame);
    Backend().SetFrameNumberForTest(frame);
    ASSERT_NE(Stage(header), nullptr);
    if (frame % 32 == 31) Backend().Flush();
  }
  // Frame 119 is the 120th upload in a row and writes the line; the ten frames after it extend the
  // streak and must stay silent.
  EXPECT_EQ(log_->Count("perf: texture uploaded every frame: "), 1u);
  EXPECT_TRUE(log_->Has(" format 0x6 4x4 levels 1 swizzled, 64 bytes, "));
  Backend().Flush();
}

// Samples a texture: Wine's Direct3D 12 binds no shader-visible view table, so this runs only
// on a Windows machine.
TEST_F(D3D12Textures, ASwizzledTextureDrawnByThePicturePassReadsBackAsItsTexels) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  const uint32_t header = PlantTexture(0, kTexels, kA8R8G8B8, 2, 2);
  uint8_t* texels = memory::Base() + memory::PhysicalToVirtual(kTexels);
  // The bytes run 3, 7 and so on up to 63 * 4 + 3 = 255, all different, so a texel that lands in
  // the wrong place shows up.
  for (uint32_t i = 0; i < 64; ++i) texels[i] = static_cast<uint8_t>(i * 4 + 3);
  SurfaceDesc desc;
  ASSERT_TRUE(DecodeResourceHeader(memory::Base(), header, desc));
  std::vector<uint8_t> expected;
  uint32_t pitch = 0;
  // The expected rows come from the same converter the upload uses, so the test covers the upload,
  // the view and the draw, not the unswizzling itself.
  desc.ConvertTexels(memory::Base(), 0, 0, texels, nullptr, expected, pitch);
  // Four texels of four bytes with no padding, so the rows can be compared with the read-back as
  // one block.
  ASSERT_EQ(pitch, 16u);
  ID3D12Resource* texture = Stage(header);
  ASSERT_NE(texture, nullptr);
  // The state UploadTexture leaves a texture in; the copy needs the true one to make its barriers.
  uint32_t state = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
  Com<ID3D12Resource> picture =
      backend.CopyToPicture(texture, &state, kFormatBgra8, 4, 4, PictureSource{});
  ASSERT_TRUE(picture);
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(backend.ReadPicture(picture.Get(), 4, 4, &pixels));
  EXPECT_EQ(pixels, expected);
}

}  // namespace
}  // namespace qv::gpu::texture_cache_test
