// The forwarders to Direct3D and DirectSound, with the library entries faked.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/symbols.h"
#include "game/testing/game_fixture.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::GameFixture;

using WordList = std::vector<u32>;

template <size_t I>
using Word = u32;

// A stdcall fake of `n` words at the entry that logs them and answers `result`.
template <size_t... I>
std::shared_ptr<void> FakeOf(u32 entry, bool gives, u32 result, WordList& seen,
                             std::index_sequence<I...>) {
  if (!gives) {
    return std::make_shared<Fake<void(Word<I>...), Convention::kStdcall>>(
        entry, [&seen](Word<I>... w) { seen = {w...}; });
  }
  return std::make_shared<Fake<u32(Word<I>...), Convention::kStdcall>>(
      entry, [&seen, result](Word<I>... w) {
        seen = {w...};
        return result;
      });
}

std::shared_ptr<void> FakeWords(u32 entry, size_t n, bool gives, u32 result, WordList& seen) {
  switch (n) {
    case 0:
      return FakeOf(entry, gives, result, seen, std::make_index_sequence<0>{});
    case 1:
      return FakeOf(entry, gives, result, seen, std::make_index_sequence<1>{});
    case 2:
      return FakeOf(entry, gives, result, seen, std::make_index_sequence<2>{});
    case 5:
      return FakeOf(entry, gives, result, seen, std::make_index_sequence<5>{});
    case 6:
      return FakeOf(entry, gives, result, seen, std::make_index_sequence<6>{});
    case 7:
      return FakeOf(entry, gives, result, seen, std::make_index_sequence<7>{});
  }
  ADD_FAILURE() << "no fake of " << n << " words";
  return nullptr;
}

constexpr u32 kOut = 0x0BADF00D;  // stands for an out record planted by the test
constexpr u32 kZ = 0x3F800000;    // 1.0f

struct Forward {
  const char* wrapper;
  u32 entry;
  WordList args;
  u32 library;  // 0: nothing is called
  WordList forwarded;
  bool library_gives;
  u32 library_result;
  u32 result;
};

// clang-format off
const Forward kForwards[] = {
    {"DevicePresent", SymbolAddress("game::DevicePresent"), {1, 2, 3, 4},
     SymbolAddress("game::SdkDeviceSwap"), {0}, true, 0x55, 0},
    {"DeviceClear", SymbolAddress("game::DeviceClear"), {1, 2, 3, 0xFF00FF00, kZ, 9},
     SymbolAddress("game::SdkDeviceClear"), {1, 2, 3, 0xFF00FF00, kZ, 9}, true, 0x55, 0},
    {"DeviceUpdateOverlay", SymbolAddress("game::DeviceUpdateOverlay"), {1, 2, 3, 1, 0x10},
     SymbolAddress("game::SdkDeviceUpdateOverlay"), {1, 2, 3, 1, 0x10}, true, 0x55, 0},
    {"DeviceOverlaySwitch", SymbolAddress("game::DeviceOverlaySwitch"), {1},
     SymbolAddress("game::SdkDeviceEnableOverlay"), {1}, true, 0x55, 0},
    {"DeviceWaitVerticalBlank", SymbolAddress("game::DeviceWaitVerticalBlank"), {},
     SymbolAddress("game::SdkDeviceBlockUntilVerticalBlank"), {}, true, 0x1234, 0x1234},
    {"DeviceAddRef", SymbolAddress("game::DeviceAddRef"), {},
     SymbolAddress("game::SdkDeviceAddRef"), {}, true, 7, 7},
    {"DeviceCreateTexture", SymbolAddress("game::DeviceCreateTexture"), {64, 32, 1, 0, 0x12, 2, kOut},
     SymbolAddress("game::SdkDeviceCreateTexture"), {64, 32, 1, 1, 0, 0x12, 3}, true, 0x600000, 0},
    {"TextureGetSurfaceLevel", SymbolAddress("game::TextureGetSurfaceLevel"), {0x600000, 2, kOut},
     SymbolAddress("game::SdkTextureGetSurfaceLevel"), {0x600000, 2}, true, 0x610000, 0},
    {"TextureLockRect", SymbolAddress("game::TextureLockRect"), {0x600000, 0, 0x700000, 0, 0x10},
     SymbolAddress("game::SdkTextureLockRect"), {0x600000, 0, 0x700000, 0, 0x10}, true, 0x55, 0},
    {"TextureUnlockRect", SymbolAddress("game::TextureUnlockRect"), {0x600000, 0},
     0, {}, false, 0, 0},
    {"ResourceRelease", SymbolAddress("game::ResourceRelease"), {0x600000},
     SymbolAddress("game::SdkResourceRelease"), {0x600000}, true, 3, 3},
    {"Direct3DSetBufferSizes", SymbolAddress("game::Direct3DSetBufferSizes"), {9, 0x80000, 2048},
     SymbolAddress("game::SdkSetPushBufferSize"), {0x80000, 2048}, false, 0, 0},
    {"SoundAddRef", SymbolAddress("game::SoundAddRef"), {0x800000},
     SymbolAddress("game::SdkSoundAddRef"), {0x800000}, true, 2, 2},
    {"SoundRelease", SymbolAddress("game::SoundRelease"), {0x800000},
     SymbolAddress("game::SdkSoundRelease"), {0x800000}, true, 1, 1},
    {"SoundGetTime", SymbolAddress("game::SoundGetTime"), {0x800000, kOut},
     SymbolAddress("game::SdkSoundGetTime"), {0x800000, kOut}, true, 0x80004005, 0x80004005},
    {"StreamPause", SymbolAddress("game::StreamPause"), {0x810000, 2},
     SymbolAddress("game::SdkStreamPause"), {0x810000, 2}, true, 0, 0},
};
// clang-format on

class ConsoleWrappers : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    out = PlantByteTable({0, 0, 0, 0, 0, 0, 0, 0});
  }
  WordList Planted(WordList words) const {
    for (u32& w : words) {
      if (w == kOut) w = out;
    }
    return words;
  }
  u32 out = 0;
};

TEST_F(ConsoleWrappers, ForwardsPopsAndAnswers) {
  for (const Forward& f : kForwards) {
    SCOPED_TRACE(f.wrapper);
    WordList seen{0xDEAD};
    std::shared_ptr<void> fake;
    if (f.library != 0) {
      fake = FakeWords(f.library, f.forwarded.size(), f.library_gives, f.library_result, seen);
    }
    // The table's shape checks the pops; the result is eax.
    const auto result = CallAtTableShape(Convention::kStdcall, f.entry, Planted(f.args));
    EXPECT_EQ(result.eax, f.result);
    if (f.library != 0) {
      EXPECT_EQ(seen, Planted(f.forwarded));
    }
  }
}

TEST_F(ConsoleWrappers, TextureUnlockNothingPopsTwoAndLeavesEax) {
  CallStdcall<void>(SymbolAddress("game::TextureUnlockNothing"), 1u, 2u);
  EXPECT_TRUE(KeepsEax());
}

// The texture or 0 is stored either way; only a missing object answers out of memory.
TEST_F(ConsoleWrappers, DeviceCreateTextureAndGetSurfaceLevelStoreWhatTheyGot) {
  Env g = env();
  for (const u32 made : {0x600000u, 0u}) {
    Fake<u32(u32, u32, u32, u32, u32, u32, u32), Convention::kStdcall> create(
        SymbolAddress("game::SdkDeviceCreateTexture"),
        [made](u32, u32, u32, u32, u32, u32, u32) { return made; });
    Fake<u32(u32, u32), Convention::kStdcall> level(
        SymbolAddress("game::SdkTextureGetSurfaceLevel"), [made](u32, u32) { return made; });
    const u32 expected = made != 0 ? 0 : 0x8007000E;
    g.Store<u32>(out, 0xAAAAAAAA);
    EXPECT_EQ(
        CallStdcall(SymbolAddress("game::DeviceCreateTexture"), 8u, 8u, 1u, 0u, 0x12u, 0x77u, out),
        expected);
    EXPECT_EQ(g.Load<u32>(out), made);
    for (const auto& call : create.calls()) {
      EXPECT_NE(std::get<6>(call.args), 0x77u) << "the pool reached the library";
    }
    g.Store<u32>(out, 0xAAAAAAAA);
    EXPECT_EQ(CallStdcall(SymbolAddress("game::TextureGetSurfaceLevel"), 0x600000u, 0u, out),
              expected);
    EXPECT_EQ(g.Load<u32>(out), made);
  }
}

}  // namespace
}  // namespace qv::game
