// The forwarders to Direct3D and DirectSound, with the library entries faked.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::console_wrappers_test {
namespace {

using testing::Fake;
using testing::GameFixture;

using WordList = std::vector<u32>;

// Maps every index to u32, so that expanding a sequence of n indices spells a signature of n
// words.
template <size_t I>
using Word = u32;

// A stdcall fake of `n` words at the entry that logs them and answers `result`.
template <size_t... I>
std::shared_ptr<void> FakeOf(u32 entry, bool gives, u32 result, WordList& seen,
                             std::index_sequence<I...>) {
  // A void fake gives no value at all, so `result` is unused on this path.
  if (!gives) {
    return std::make_shared<Fake<void(Word<I>...), Convention::kStdcall>>(
        entry, [&seen](Word<I>... w) { seen = {w...}; });
  }
  // The fake's type depends on the word count. Holding it as shared_ptr<void> hides that type
  // while still running the right destructor. The lambda keeps a reference to `seen`, which must
  // therefore outlive the fake.
  return std::make_shared<Fake<u32(Word<I>...), Convention::kStdcall>>(
      entry, [&seen, result](Word<I>... w) {
        seen = {w...};
        return result;
      });
}

// Turns a run-time word count into the compile-time sequence FakeOf needs. The cases are the
// counts found in kForwards; a row with another count needs a case here.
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
  // The failure is recorded without stopping the test, and the caller goes on with no fake
  // installed.
  ADD_FAILURE() << "no fake of " << n << " words";
  return nullptr;
}

constexpr u32 kOut = 0x0BADF00D;  // stands for an out record planted by the test
constexpr u32 kZ = 0x3F800000;    // 1.0f

// One row of the table: the words pushed to the wrapper, the words the library must then see, and
// both results. Where library_result is 0x55 and result is 0, the row proves that the wrapper
// drops the library's answer; equal values such as 7 and 7 prove that it passes through.
struct Forward {
  const char* wrapper;
  u32 entry;
  WordList args;
  u32 library;  // 0: nothing is called
  WordList forwarded;
  // False for a library entry faked as void, as for SdkSetPushBufferSize.
  bool library_gives;
  u32 library_result;
  u32 result;
};

// clang-format off
const Forward kForwards[] = {
    {"DevicePresent", sym::game::DevicePresent.address, {1, 2, 3, 4},
     sym::game::SdkDeviceSwap.address, {0}, true, 0x55, 0},
    {"DeviceClear", sym::game::DeviceClear.address, {1, 2, 3, 0xFF00FF00, kZ, 9},
     sym::game::SdkDeviceClear.address, {1, 2, 3, 0xFF00FF00, kZ, 9}, true, 0x55, 0},
    {"DeviceUpdateOverlay", sym::game::DeviceUpdateOverlay.address, {1, 2, 3, 1, 0x10},
     sym::game::SdkDeviceUpdateOverlay.address, {1, 2, 3, 1, 0x10}, true, 0x55, 0},
    {"DeviceOverlaySwitch", sym::game::DeviceOverlaySwitch.address, {1},
     sym::game::SdkDeviceEnableOverlay.address, {1}, true, 0x55, 0},
    {"DeviceWaitVerticalBlank", sym::game::DeviceWaitVerticalBlank.address, {},
     sym::game::SdkDeviceBlockUntilVerticalBlank.address, {}, true, 0x1234, 0x1234},
    {"DeviceAddRef", sym::game::DeviceAddRef.address, {},
     sym::game::SdkDeviceAddRef.address, {}, true, 7, 7},
    {"DeviceCreateTexture", sym::game::DeviceCreateTexture.address, {64, 32, 1, 0, 0x12, 2, kOut},
     sym::game::SdkDeviceCreateTexture.address, {64, 32, 1, 1, 0, 0x12, 3}, true, 0x600000, 0},
    {"TextureGetSurfaceLevel", sym::game::TextureGetSurfaceLevel.address, {0x600000, 2, kOut},
     sym::game::SdkTextureGetSurfaceLevel.address, {0x600000, 2}, true, 0x610000, 0},
    {"TextureLockRect", sym::game::TextureLockRect.address, {0x600000, 0, 0x700000, 0, 0x10},
     sym::game::SdkTextureLockRect.address, {0x600000, 0, 0x700000, 0, 0x10}, true, 0x55, 0},
    {"TextureUnlockRect", sym::game::TextureUnlockRect.address, {0x600000, 0},
     0, {}, false, 0, 0},
    {"ResourceRelease", sym::game::ResourceRelease.address, {0x600000},
     sym::game::SdkResourceRelease.address, {0x600000}, true, 3, 3},
    {"Direct3DSetBufferSizes", sym::game::Direct3DSetBufferSizes.address, {9, 0x80000, 2048},
     sym::game::SdkSetPushBufferSize.address, {0x80000, 2048}, false, 0, 0},
    {"SoundAddRef", sym::game::SoundAddRef.address, {0x800000},
     sym::game::SdkSoundAddRef.address, {0x800000}, true, 2, 2},
    {"SoundRelease", sym::game::SoundRelease.address, {0x800000},
     sym::game::SdkSoundRelease.address, {0x800000}, true, 1, 1},
    {"SoundGetTime", sym::game::SoundGetTime.address, {0x800000, kOut},
     sym::game::SdkSoundGetTime.address, {0x800000, kOut}, true, 0x80004005, 0x80004005},
    {"StreamPause", sym::game::StreamPause.address, {0x810000, 2},
     sym::game::SdkStreamPause.address, {0x810000, 2}, true, 0, 0},
};
// clang-format on

class ConsoleWrappers : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Eight zero bytes hold either a stored u32 handle or the s64 that SoundGetTime's caller
    // supplies.
    out = PlantByteTable({0, 0, 0, 0, 0, 0, 0, 0});
  }
  // Replaces kOut by the real address, which is not known when the static table is built. It is
  // applied to the arguments and to the expected words alike, so a forwarded out address compares
  // equal.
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
    // The marker matches no row's forwarded words, so a library entry that was never called fails
    // the comparison, even where the expected list is empty as for DeviceAddRef. Being declared
    // before `fake`, the list is also destroyed after it.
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

// Tested apart from the table, whose rows each compare eax with a fixed value; a void forwarder
// has to leave the register as it was.
TEST_F(ConsoleWrappers, TextureUnlockNothingPopsTwoAndLeavesEax) {
  CallStdcall<void>(sym::game::TextureUnlockNothing.address, 1u, 2u);
  EXPECT_TRUE(KeepsEax());
}

// The texture or 0 is stored either way; only a missing object answers out of memory.
TEST_F(ConsoleWrappers, DeviceCreateTextureAndGetSurfaceLevelStoreWhatTheyGot) {
  Env g = env();
  for (const u32 made : {0x600000u, 0u}) {
    // Both fakes live for one pass only, so the second pass installs new ones that answer 0.
    Fake<u32(u32, u32, u32, u32, u32, u32, u32), Convention::kStdcall> create(
        sym::game::SdkDeviceCreateTexture.address,
        [made](u32, u32, u32, u32, u32, u32, u32) { return made; });
    Fake<u32(u32, u32), Convention::kStdcall> level(sym::game::SdkTextureGetSurfaceLevel.address,
                                                    [made](u32, u32) { return made; });
    const u32 expected = made != 0 ? 0 : 0x8007000E;
    // A filler that differs from both handles shows that 0 was really stored and the word not
    // merely left alone.
    g.Store<u32>(out, 0xAAAAAAAA);
    EXPECT_EQ(
        CallStdcall(sym::game::DeviceCreateTexture.address, 8u, 8u, 1u, 0u, 0x12u, 0x77u, out),
        expected);
    EXPECT_EQ(g.Load<u32>(out), made);
    // Word 6 is the last one the library gets, where a pool passed straight through would land.
    // 0x77 appears in no other argument, so it can only come from the pool.
    for (const auto& call : create.calls()) {
      EXPECT_NE(std::get<6>(call.args), 0x77u) << "the pool reached the library";
    }
    // The first call has already written the expected handle, so the filler is planted again
    // before the second.
    g.Store<u32>(out, 0xAAAAAAAA);
    EXPECT_EQ(CallStdcall(sym::game::TextureGetSurfaceLevel.address, 0x600000u, 0u, out), expected);
    EXPECT_EQ(g.Load<u32>(out), made);
  }
}

}  // namespace
}  // namespace qv::game::console_wrappers_test
