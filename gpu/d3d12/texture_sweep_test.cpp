/*
 * Plants texture headers in guest pages, sweeps them and checks what is counted, remembered and
 * saved. The fixture gives the pages and texels, and its Sweep helper plays the caller's part,
 * carrying the sightings from one TextureSweep to the next through the backend. The cases cover
 * the header filters, the save on a second sighting, and textures already in the dumped set.
 */
#include "gpu/d3d12/texture_sweep.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gpu/core/surface.h"
#include "gpu/core/texture_dump.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/texture_pack.h"
#include "runtime/memory.h"

namespace qv::gpu::texture_sweep_test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPages = 0x00300000;   // one page per case
constexpr uint32_t kTexels = 0x01000000;  // physical: the contiguous memory
constexpr uint32_t kArgb8 = 0x06, kDxt1 = 0x0C;

class D3D12TextureSweep : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kPages, 0x10000));
    // Zeroed pages hold no word with the texture type bits, so the planted headers alone can be
    // found.
    std::memset(memory::Base() + kPages, 0, 0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i) {
      memory::Base()[memory::PhysicalToVirtual(kTexels) + i] = static_cast<uint8_t>(i * 7);
    }
  }

  // A swizzled 2D texture header at the address.
  static void PlantTexture(uint32_t at, uint32_t format, uint32_t log_width, uint32_t log_height,
                           uint32_t levels, uint32_t data = kTexels) {
    // For a 16 x 16 kArgb8 texture with one level the fourth word is 0x04410621: format 6 from bit
    // 8, levels 1 from bit 16, and both side logarithms, 4, from bits 20 and 24.
    const uint32_t words[5] = {
        0x40001, data, 0, 0x21 | format << 8 | levels << 16 | log_width << 20 | log_height << 24,
        0};
    std::memcpy(memory::Base() + at, words, sizeof words);
  }

  uint64_t HashAt(uint32_t header) {
    SurfaceDesc desc;
    EXPECT_TRUE(DecodeResourceHeader(memory::Base(), header, desc));
    return desc.Hash(memory::Base() + desc.address, nullptr);
  }

  struct Counts {
    uint64_t seen = 0, saved = 0;
  };
  Counts Sweep(uint32_t first, uint32_t end, bool keep_sightings) {
    Counts counts;
    TextureSweep sweep(Backend(), &counts.seen, &counts.saved);
    sweep.ScanRange(first, end);
    // The old map is replaced, not merged, so a texture missed by one sweep starts again at 1.
    if (keep_sightings) Backend().PreviousSightings() = sweep.TakeSightings();
    return counts;
  }
};

TEST_F(D3D12TextureSweep, OnlyHeadersThatPassEveryRuleAreSeen) {
  ASSERT_TRUE(StartBackend());
  struct Case {
    const char* what;
    uint32_t offset, format, log_width, log_height, levels, data;
    uint64_t seen;
  };
  // The seen count rises before the hash is looked up, so the cases can share the same texels. The
  // largest case uses DXT1 because at half a byte a pixel its first level takes 8 MiB; four bytes
  // a pixel would fill the 64 MiB limit with that level alone.
  const Case cases[] = {
      {"at 4072", 4072, kArgb8, 4, 4, 1, kTexels, 1},
      {"at 4076", 4076, kArgb8, 4, 4, 1, kTexels, 0},
      {"4096 x 4096, 13 levels", 0, kDxt1, 12, 12, 13, kTexels, 1},
      {"4 x 4, 4 levels", 0, kArgb8, 2, 2, 4, kTexels, 0},
      {"2 x 8", 0, kArgb8, 1, 3, 1, kTexels, 0},
      {"data below 0x80000000", 0, kArgb8, 4, 4, 1, 0x10000000, 0},
      {"depth", 0, 0x2A, 4, 4, 1, kTexels, 0},
  };
  uint32_t page = kPages;
  for (const Case& c : cases) {
    PlantTexture(page + c.offset, c.format, c.log_width, c.log_height, c.levels, c.data);
    EXPECT_EQ(Sweep(page, page + 0x1000, false).seen, c.seen) << c.what;
    page += 0x1000;
  }
  // Pages that are not committed are passed over.
  EXPECT_EQ(Sweep(0x20000000, 0x20004000, false).seen, 0u);
}

TEST_F(D3D12TextureSweep, ATextureIsSavedWhenTwoSweepsInARowSeeIt) {
  ASSERT_TRUE(StartBackend());
  PlantTexture(kPages + 64, kArgb8, 4, 4, 1);
  const uint64_t hash = HashAt(kPages + 64);
  Counts first = Sweep(kPages, kPages + 0x1000, true);
  EXPECT_EQ(first.seen, 1u);
  EXPECT_EQ(first.saved, 0u);
  EXPECT_EQ(Backend().PreviousSightings().at(hash), 1);
  Counts second = Sweep(kPages, kPages + 0x1000, true);
  EXPECT_EQ(second.saved, 1u);
  EXPECT_EQ(Backend().PreviousSightings().at(hash), 2);
  // The saved count says nothing of the file being on disk, so the image writes are waited for
  // before the folder is checked.
  ASSERT_TRUE(FinishImageWrites(std::chrono::seconds(20)));
  EXPECT_TRUE(fs::exists(app::TexturesFolder() / "dump" / PackFileName(16, 16, hash)));
  // Once per run; and the upload's dump of the same texture writes nothing again.
  EXPECT_EQ(Sweep(kPages, kPages + 0x1000, true).saved, 0u);
  SurfaceDesc desc;
  ASSERT_TRUE(DecodeResourceHeader(memory::Base(), kPages + 64, desc));
  const std::vector<uint8_t> picture(16 * 16 * 4, 1);
  EXPECT_FALSE(DumpTexture(kFormatBgra8, desc, hash, picture, Backend().DumpedSet()));
}

TEST_F(D3D12TextureSweep, ATextureDumpedAtUploadIsNotSavedAgain) {
  ASSERT_TRUE(StartBackend());
  PlantTexture(kPages, kArgb8, 4, 4, 1);
  Backend().DumpedSet().insert(HashAt(kPages));
  EXPECT_EQ(Sweep(kPages, kPages + 0x1000, true).saved, 0u);
  EXPECT_EQ(Sweep(kPages, kPages + 0x1000, true).saved, 0u);
  // The dumped set is consulted before a sighting is recorded, so even the second sweep leaves no
  // mark for this texture.
  EXPECT_TRUE(Backend().PreviousSightings().empty());
}

}  // namespace
}  // namespace qv::gpu::texture_sweep_test
