// SMAA in the Direct3D 12 present under Wine: small tables and a text without sampling (Wine
// draws nothing that samples) show the tables, the three targets and their passes; gpu/smaa's
// tables read back byte for byte; its text on a stair edge needs a Windows machine.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/golden_picture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/present_fixture.h"
#include "gpu/d3d12/testing/test_window.h"
#include "gpu/smaa/smaa_tables.h"

namespace qv::gpu::smaa_test {
namespace {

using testing::kOtherHeader;
using testing::kOtherPixels;

// Rows shorter than the 256-byte pitch of an upload.
constexpr uint8_t kArea[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Three one-byte texels in each of two rows.
constexpr uint8_t kSearch[] = {21, 22, 23, 24, 25, 26};

// Turns SMAA on and plants the small tables and the test text before the backend starts. A test
// that wants other texts changes pass_texts_ between SetUp and its own start call.
class D3D12Smaa : public testing::D3D12PresentFixture {
 protected:
  void SetUp() override {
    D3D12PresentFixture::SetUp();
    settings::Get().graphics_smaa = true;
    pass_texts_.smaa = testing::kTestSmaa;
    // Four texels of two bytes make a row of 8 bytes, and two rows use up the 16 bytes of kArea. A
    // copy that ignored the pitch would get the second row wrong.
    pass_texts_.smaa_area = {kArea, 4, 2, 8};
    pass_texts_.smaa_search = {kSearch, 3, 2, 3};
  }

  // The backend tracks no state for the tables, so this starts from the one MakeTableTexture
  // leaves them in and puts it back after the read, ready for the next frame's passes.
  std::vector<uint8_t> Read(ID3D12Resource* texture, uint32_t texel_bytes) {
    uint32_t state = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    std::vector<uint8_t> bytes = testing::ReadPixels(Backend(), texture, &state, texel_bytes);
    Backend().Transition(texture, &state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    return bytes;
  }
  // The free view slots and those the frame slots hold until their fences pass.
  size_t RtvSlotsKept() {
    size_t kept = Backend().FreeRtvSlots().size();
    // A slot that a frame has used moves from one list to the other, so the sum stays the same
    // over a Present; a lost slot would lower it.
    for (uint32_t i = 0; i < kFrameSlots; ++i) kept += Backend().Slot(i).released_rtv_slots.size();
    return kept;
  }
  // Hands over the backend's own state entry, so a state changed by the read is known to the next
  // frame's transitions.
  std::vector<uint8_t> ReadTarget(uint32_t index, uint32_t texel_bytes) {
    return testing::ReadPixels(Backend(), Backend().SmaaTarget(index),
                               Backend().SmaaTargetState(index), texel_bytes);
  }

  // Every texel of the target equals the bytes.
  void ExpectFilled(uint32_t index, const std::vector<uint8_t>& texel, uint32_t width,
                    uint32_t height) {
    // A failed ASSERT leaves only this helper, not the test that called it; the lines after the
    // call still run.
    ID3D12Resource* target = Backend().SmaaTarget(index);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetDesc().Width, width);
    EXPECT_EQ(target->GetDesc().Height, height);
    const auto size = static_cast<uint32_t>(texel.size());
    const std::vector<uint8_t> bytes = ReadTarget(index, size);
    ASSERT_EQ(bytes.size(), size_t{width} * height * size);
    // The index steps in bytes, so a reported 8 in a four-byte format means the third texel.
    for (size_t i = 0; i < bytes.size(); i += size) {
      ASSERT_TRUE(std::equal(texel.begin(), texel.end(), bytes.begin() + i)) << "texel " << i;
    }
  }

  void ExpectTargetsFilledAt(uint32_t width, uint32_t height) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    // The expected edge texel is the size itself, 64 and 48 at 64x48, so a pass that worked with
    // another size's numbers fails. Sizes have to stay at or below 255 to fit the bytes.
    ExpectFilled(0, {static_cast<uint8_t>(width), static_cast<uint8_t>(height)}, width, height);
    ExpectFilled(1, {64, 128, 191, 255}, width, height);
    // B8G8R8A8.
    ExpectFilled(2, {128, 255, 0, 255}, width, height);
    EXPECT_EQ(Backend().SmaaTarget(0)->GetDesc().Format, DXGI_FORMAT_R8G8_UNORM);
    EXPECT_EQ(Backend().SmaaTarget(1)->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Backend().SmaaTarget(2)->GetDesc().Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  }
};

TEST_F(D3D12Smaa, TheTablesAreMadeOnceAndThePassesDrawAtTheSourceSize) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Colour(), nullptr);
  // Counted after the Colour() check, so that a view slot which that call may take isn't put down
  // to SMAA.
  const size_t free_slots = Backend().FreeRtvSlots().size();
  const size_t slots = RtvSlotsKept();
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("d3d12: SMAA on"), 1u) << log_->Text();
  // The scratch view stays out of the free list while the frame's work may name it, and
  // no slot is lost.
  EXPECT_LT(Backend().FreeRtvSlots().size(), free_slots);
  EXPECT_EQ(RtvSlotsKept(), slots);
  ASSERT_NE(Backend().SmaaAreaTexture(), nullptr);
  ASSERT_NE(Backend().SmaaSearchTexture(), nullptr);
  EXPECT_EQ(Read(Backend().SmaaAreaTexture(), 2), std::vector<uint8_t>(kArea, kArea + 16));
  EXPECT_EQ(Read(Backend().SmaaSearchTexture(), 1), std::vector<uint8_t>(kSearch, kSearch + 6));
  // The blend target is what the picture pass read.
  EXPECT_EQ(*Backend().SmaaTargetState(2), D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  ExpectTargetsFilledAt(64, 48);

  ID3D12Resource* area = Backend().SmaaAreaTexture();
  ID3D12Resource* blend = Backend().SmaaTarget(2);
  // One frame without SMAA and one with it again: equal pointers and a single log line show that
  // switching the setting neither drops nor remakes the tables and targets.
  settings::Get().graphics_smaa = false;
  Backend().Present(&colour_);
  settings::Get().graphics_smaa = true;
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("d3d12: SMAA on"), 1u);
  EXPECT_EQ(Backend().SmaaAreaTexture(), area);
  EXPECT_EQ(Backend().SmaaTarget(2), blend);
  EXPECT_EQ(RtvSlotsKept(), slots);
  EXPECT_FALSE(log_->Has("SMAA off"));
}

TEST_F(D3D12Smaa, AnotherSourceSizeRemakesTheTargetsAndKeepsTheTables) {
  ASSERT_TRUE(Start());
  Backend().Present(&colour_);
  ID3D12Resource* area = Backend().SmaaAreaTexture();
  ID3D12Resource* search = Backend().SmaaSearchTexture();
  // Half the first source's size in each direction, so the size check in EnsurePassTarget fails
  // for all three targets while the tables, which don't depend on the source, stay.
  const SurfaceRef other = testing::PlantSurface(kOtherHeader, kOtherPixels, 32, 24);
  Backend().Present(&other);
  ExpectTargetsFilledAt(32, 24);
  EXPECT_EQ(Backend().SmaaAreaTexture(), area);
  EXPECT_EQ(Backend().SmaaSearchTexture(), search);
  EXPECT_EQ(log_->Count("d3d12: SMAA on"), 1u);
}

TEST_F(D3D12Smaa, WithoutAFreeViewSlotTheFrameHasNoSmaaAndNoLine) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Colour(), nullptr);
  // Comes after the Colour() check, so that the shortage meets SMAA and not the making of the
  // colour target.
  Backend().TakeAllRtvSlotsForTest();
  Backend().Present(&colour_);
  // Smaa returns for want of a slot before it makes targets, and it doesn't count this as a
  // failure, so a later frame may still run it.
  EXPECT_EQ(Backend().SmaaTarget(0), nullptr);
  EXPECT_FALSE(Backend().SmaaOff());
  // The tables come first; nothing else is said.
  EXPECT_EQ(log_->Count("SMAA"), 1u) << log_->Text();
  EXPECT_EQ(log_->Count("d3d12: SMAA on"), 1u);
}

TEST_F(D3D12Smaa, AFailureTurnsSmaaOffForTheRunWithOneLine) {
  struct Case {
    const char* what;
    const char* text;
    bool uploads_fail;
    const char* line;
    // The shaders are compiled after the tables are made, so with a broken text the tables stay
    // and the "on" line is written before the "off" line. A failed upload comes earlier and leaves
    // neither.
    bool tables_kept;
  };
  const Case cases[] = {
      {"text does not compile", testing::kTestSmaaBroken, false,
       "d3d12: SMAA's shaders did not compile; SMAA off", true},
      {"table upload fails", testing::kTestSmaa, true,
       "d3d12: SMAA's tables could not be made; SMAA off", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.reset();
    // A fresh log for each case, so the counts below belong to that case alone.
    log_.emplace(1);
    pass_texts_.smaa = c.text;
    ASSERT_TRUE(Start());
    // The switch belongs to the backend, so it can be set only after Start, and it must be set
    // before the first Present, which makes the tables.
    if (c.uploads_fail) Backend().FailTableUploadsForTest();
    // Three frames, so that a failure that was not remembered would be tried and reported again.
    for (int frame = 0; frame < 3; ++frame) Backend().Present(&colour_);
    EXPECT_EQ(log_->Count(c.line), 1u) << log_->Text();
    // Both failure lines end in these words, so this also rules out that the other case's line was
    // written.
    EXPECT_EQ(log_->Count("SMAA off"), 1u);
    EXPECT_EQ(log_->Has("d3d12: SMAA on"), c.tables_kept);
    EXPECT_TRUE(Backend().SmaaOff());
    EXPECT_EQ(Backend().SmaaAreaTexture() != nullptr, c.tables_kept);
    EXPECT_EQ(Backend().SmaaTarget(0), nullptr);
    // The picture is still shown.
    EXPECT_EQ(BackBufferPixels().size(), size_t{320} * 240 * 4);
    // SMAA's off flag stays set for the backend's life, so the next case needs a new one.
    DropBackend();
  }
}

TEST_F(D3D12Smaa, TheProgramsTablesReadBackByteForByte) {
  // Empty entries have null bytes, which makes Table() choose the built-in tables. The test text
  // stays, so the passes still draw under Wine.
  pass_texts_.smaa_area = {};
  pass_texts_.smaa_search = {};
  ASSERT_TRUE(Start());
  Backend().Present(&colour_);
  ASSERT_NE(Backend().SmaaAreaTexture(), nullptr);
  const D3D12_RESOURCE_DESC area = Backend().SmaaAreaTexture()->GetDesc();
  EXPECT_EQ(area.Width, kSmaaAreaWidth);
  EXPECT_EQ(area.Height, kSmaaAreaHeight);
  EXPECT_EQ(area.Format, DXGI_FORMAT_R8G8_UNORM);
  const D3D12_RESOURCE_DESC search = Backend().SmaaSearchTexture()->GetDesc();
  EXPECT_EQ(search.Width, kSmaaSearchWidth);
  EXPECT_EQ(search.Height, kSmaaSearchHeight);
  EXPECT_EQ(search.Format, DXGI_FORMAT_R8_UNORM);
  const std::vector<uint8_t> area_bytes = Read(Backend().SmaaAreaTexture(), 2);
  const std::vector<uint8_t> search_bytes = Read(Backend().SmaaSearchTexture(), 1);
  // With both ends given, std::equal also fails when the lengths differ.
  EXPECT_TRUE(std::equal(area_bytes.begin(), area_bytes.end(), SmaaAreaTable().begin(),
                         SmaaAreaTable().end()));
  EXPECT_TRUE(std::equal(search_bytes.begin(), search_bytes.end(), SmaaSearchTable().begin(),
                         SmaaSearchTable().end()));
  ExpectTargetsFilledAt(64, 48);
}

// Needs a Windows machine: gpu/smaa's text samples, and Wine draws nothing that does.
TEST_F(D3D12Smaa, AStairEdgeWithTheProgramsTextEqualsTheVulkanGolden) {
  constexpr uint32_t kWidth = 640, kHeight = 480;
  // Clears the shader text as well as the tables, so SMAA runs wholly on what the program ships.
  pass_texts_ = {};
  testing::ResizeMainWindow(kWidth, kHeight);
  ASSERT_TRUE(StartBackend({}, kWidth, kHeight));
  const SurfaceRef front = testing::PlantSurface(kOtherHeader, kOtherPixels, kWidth, kHeight);
  D3D12Target* target = Backend().GetTarget(front, false);
  ASSERT_NE(target, nullptr);
  // A 45-degree stair through the middle: light where x - y >= 80.
  std::vector<uint8_t> rows(size_t{kWidth} * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // In row 240 the light part starts at x = 320, the middle of the picture; each row further
      // down starts it one pixel further right.
      const uint8_t grey = static_cast<int>(x) - static_cast<int>(y) >= 80 ? 0xDC : 0x28;
      // The three colour bytes are equal, so the order of the channels doesn't matter; alpha is
      // set apart.
      std::memset(&rows[(size_t{y} * kWidth + x) * 4], grey, 3);
      rows[(size_t{y} * kWidth + x) * 4 + 3] = 0xFF;
    }
  }
  Com<ID3D12Resource> picture = Backend().UploadPicture(rows.data(), kWidth * 4, kWidth, kHeight);
  ASSERT_TRUE(picture);
  uint32_t picture_state = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
  // CopyResource needs its source and destination in these states, and both textures of the same
  // size.
  Backend().Transition(picture.Get(), &picture_state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  Backend().Transition(target->resource.Get(), &target->state, D3D12_RESOURCE_STATE_COPY_DEST);
  Backend().CommandList()->CopyResource(target->resource.Get(), picture.Get());
  // The copy is only recorded so far, so the picture has to outlive this scope until the GPU has
  // run it.
  Backend().KeepAlive(Com<IUnknown>(std::move(picture)));
  Backend().Present(&front);
  ASSERT_NE(Backend().SmaaTarget(2), nullptr) << "SMAA ran: " << log_->Text();
  ASSERT_EQ(Backend().SmaaTarget(2)->GetDesc().Width, kWidth);
  const std::vector<uint8_t> out = ReadTarget(2, 4);
  std::vector<uint8_t> piece;
  // Cuts out the 64x64 piece from x 288 to 351 and y 208 to 271, around the point (320, 240) where
  // the stair crosses the middle.
  for (uint32_t y = 208; y < 272; ++y) {
    piece.insert(piece.end(), out.begin() + (size_t{y} * kWidth + 288) * 4,
                 out.begin() + (size_t{y} * kWidth + 352) * 4);
  }
  EXPECT_TRUE(testing::MatchesVulkanGolden("smaa_stair_edge", 64, 64, piece, 2));
}

}  // namespace
}  // namespace qv::gpu::smaa_test
