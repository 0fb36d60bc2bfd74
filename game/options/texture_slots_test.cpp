// The texture slots: set-up from the registry, release and load by slot and by group (group
// 31 with its three extra slots and the loading screen), the scrolling log and its overlay.

#include "game/options/texture_slots.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/shared_settings.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game::texture_slots_test {
namespace {

using testing::Fake;
using testing::OptionsFixture;

// Reading is bounded at 256 bytes, which every string in these tests fits in.
std::string Text(Env& g, u32 at) {
  return ReadGuestCString(g.mem, at, 256);
}

// One registry entry in host form; Registry() copies its fields into guest memory.
struct RegistryRow {
  u32 slot;
  u8 group;
  u32 flags;
  const char* name;
};

// Each test runs with TextureRelease replaced by a fake that records the texture and gives 5. That
// value differs from the 0 and 1 the slot functions give themselves, so a test can tell a
// forwarded result from one of their own.
class TextureSlots : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    release = std::make_unique<Fake<u32(u32)>>(sym::game::TextureRelease.address, [this](u32 t) {
      released.push_back(t);
      return 5u;
    });
  }
  void TearDown() override {
    // The fake goes before the base fixture is torn down, in the reverse order of SetUp.
    release.reset();
    OptionsFixture::TearDown();
  }
  // Fills the registry from its first entry at a stride of 40 bytes; entries after the given rows
  // keep what they held. The name is written in place, inside the entry, whereas a slot record
  // holds a pointer to its name.
  void Registry(std::initializer_list<RegistryRow> rows) {
    Env g = env();
    u32 i = 0;
    for (const RegistryRow& r : rows) {
      const TextureRegistryEntry e = g[Guest<TextureRegistryEntry>{kTexSlotRegistry + 40 * i++}];
      e.slot_id() = r.slot;
      e.group() = r.group;
      e.flags() = r.flags;
      WriteGuestCString(g, e.name().Address(), r.name);
    }
  }
  TexSlotLogEntry Log(u32 i) { return env()[Guest<TexSlotLogEntry>{kTexSlotLog + 8 * i}]; }
  // The last n entries, oldest first, because new entries arrive at the end. n must not exceed
  // kTexSlotLogSize, or the unsigned start index wraps.
  std::vector<std::pair<s32, u8>> LogTail(u32 n) {
    std::vector<std::pair<s32, u8>> tail;
    for (u32 i = kTexSlotLogSize - n; i < kTexSlotLogSize; ++i) {
      tail.emplace_back(s32{Log(i).slot_id()}, u8{Log(i).kind()});
    }
    return tail;
  }
  // Slot -1 with kind 255 marks an unused entry, the same pair TexSlotsInit and TexSlotLogShift
  // write.
  void EmptyLog() {
    for (u32 i = 0; i < kTexSlotLogSize; ++i) {
      Log(i).slot_id() = -1;
      Log(i).kind() = 255;
    }
  }
  // Puts a new texture straight into the slot instead of going through TexSlotGetOrLoad, and gives
  // it for comparison with `released`.
  u32 Loaded(s32 slot) {
    const u32 t = Texture(4, 4);
    SetSlotTexture(slot, t);
    return t;
  }

  // Textures in the order they were released; nothing clears the list within a test.
  std::vector<u32> released;
  std::unique_ptr<Fake<u32(u32)>> release;
};

TEST_F(TextureSlots, TexSlotsInitFromTheRegistryAndTheFolderPath) {
  Registry({{3, 1, 0x11, "three.tga"}, {8, 31, 0x22, "eight.png"}});
  // Slot 3 and log entry 0 start out dirty, so the checks after the call show that set-up
  // overwrites them and does not merely find them empty.
  SetSlotTexture(3, 0x1234);
  Log(0).slot_id() = 7;
  const u32 base = Allocate(64);
  WriteGuestCString(env(), base, "d:\\");
  WriteGuestCString(env(), kTextureFolderName, "textures");
  std::string joined;
  Fake<u32(u32), Convention::kThiscall> join(sym::game::PathJoinBase.address, [&](u32 self) {
    EXPECT_EQ(self, kShellObject.address);
    return base;
  });
  // The path is copied out during the call. 0x5550 is only a marker: it has to land in
  // kTextureFolder and come back through ReleaseIfSet at shutdown.
  Fake<u32(u32)> normalise(sym::game::NormalizePath.address, [&](Env& g, u32 path) {
    joined = Text(g, path);
    return 0x5550u;
  });
  CallCdecl<void>(sym::game::TexSlotsInit.address);
  EXPECT_EQ(joined, "d:\\textures");
  EXPECT_EQ(env()[kTextureFolder], 0x5550u);
  Env g = env();
  // ASSERT stops at the first wrong entry instead of reporting all the ones after it.
  for (u32 i = 0; i < kTexSlotLogSize; ++i) {
    ASSERT_EQ(Log(i).slot_id(), -1) << i;
    ASSERT_EQ(Log(i).kind(), 255) << i;
  }
  // The old 0x1234 is dropped without a release: the list checked after shutdown holds only slot
  // 30's texture.
  EXPECT_EQ(TexSlotGet(g, 3), 0u);
  EXPECT_EQ(Text(g, g[TexSlotOf(3)].name()), "three.tga");
  EXPECT_EQ(g[TexSlotOf(3)].flags(), 0x11u);
  EXPECT_EQ(Text(g, g[TexSlotOf(8)].name()), "eight.png");
  EXPECT_EQ(g[TexSlotOf(8)].flags(), 0x22u);

  // Shutdown releases every loaded slot and the path.
  const u32 t = Loaded(30);
  std::vector<u32> freed;
  Fake<void(u32)> free_path(sym::game::ReleaseIfSet.address, [&](u32 p) { freed.push_back(p); });
  CallCdecl<void>(sym::game::TexSlotsShutdown.address);
  EXPECT_EQ(released, (std::vector<u32>{t}));
  EXPECT_EQ(TexSlotGet(g, 30), 0u);
  EXPECT_EQ(freed, (std::vector<u32>{0x5550}));
}

TEST_F(TextureSlots, TexSlotReleaseOfAnEmptyAndOfALoadedSlot) {
  EmptyLog();
  // An empty slot gives 1 without reaching TextureRelease; the loaded slot further down gives the
  // 5 of the fake.
  EXPECT_EQ(CallCdecl(sym::game::TexSlotRelease.address, 12), 1u);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(Log(kTexSlotLogSize - 1).slot_id(), -1) << "nothing logged";

  const u32 t = Loaded(12);
  EXPECT_EQ(CallCdecl(sym::game::TexSlotIsLoaded.address, 12), 1u);
  EXPECT_EQ(CallCdecl(sym::game::TexSlotRelease.address, 12), 5u) << "the release's result";
  EXPECT_EQ(released, (std::vector<u32>{t}));
  EXPECT_EQ(CallCdecl(sym::game::TexSlotIsLoaded.address, 12), 0u);
  // Kind 3 records a release. Below, kind 1 records a successful load and kind 2 a failed one.
  EXPECT_EQ(LogTail(1), (std::vector<std::pair<s32, u8>>{{12, 3}}));

  // Loading logs through the loader: a success and a failure.
  Loadable(13, Texture(2, 2));
  EXPECT_NE(CallCdecl(sym::game::TexSlotGetOrLoad.address, 13), 0u);
  // Slot 14 was not made loadable, so its load gives 0 and still leaves a log entry.
  EXPECT_EQ(CallCdecl(sym::game::TexSlotGetOrLoad.address, 14), 0u);
  EXPECT_EQ(LogTail(3), (std::vector<std::pair<s32, u8>>{{12, 3}, {13, 1}, {14, 2}}));
}

TEST_F(TextureSlots, Group31ReleasesAndLoadsItsExtraSlotsAfterTheRegistry) {
  // Slots 20 and 22 belong to group 31 by the registry. Slot 8 is listed under group 2 and slots 3
  // and 4 are not listed, yet group 31 handles all three.
  Registry({{20, 31, 0, "a"}, {8, 2, 0, "b"}, {21, 5, 0, "c"}, {22, 31, 0, "d"}, {0, 31, 0, ""}});
  EmptyLog();
  for (const s32 s : {20, 8, 21, 22, 3, 4}) Loaded(s);
  EXPECT_EQ(CallCdecl(sym::game::TexGroupRelease.address, 31), 1u);
  std::vector<s32> order;
  // The log serves as the record of order: five releases fill its last five entries, the
  // registry's 20 and 22 first, then 8, 3 and 4.
  for (u32 i = kTexSlotLogSize - 5; i < kTexSlotLogSize; ++i) order.push_back(Log(i).slot_id());
  EXPECT_EQ(order, (std::vector<s32>{20, 22, 8, 3, 4})) << "8 though the registry puts it in 2";
  Env g = env();
  // Slot 21 is in group 5 and survives the release of group 31.
  EXPECT_NE(TexSlotGet(g, 21), 0u);

  std::vector<u32> screens;
  Fake loading(sym::game::UpdatePlayerPanel, [&](u32 p) { screens.push_back(p); });
  for (const s32 s : {20, 22, 8, 3, 4}) Loadable(s, Texture(2, 2));
  EXPECT_EQ(CallCdecl(sym::game::TexGroupLoad.address, 31, 1), 1u);
  EXPECT_EQ(Loads(), (std::vector<s32>{20, 22, 8, 3, 4}));
  // The parentheses matter: this is five copies of 70, while braces would make the two elements 5
  // and 70.
  EXPECT_EQ(screens, (std::vector<u32>(5, 70))) << "one loading frame after each slot";

  // Another group never shows the loading screen; group 31 without progress neither.
  CallCdecl(sym::game::TexGroupRelease.address, 5);
  Loadable(21, Texture(2, 2));
  // Progress is asked for here with 1, but the group is not 31, so no frame is added.
  EXPECT_EQ(CallCdecl(sym::game::TexGroupLoad.address, 5, 1), 1u);
  CallCdecl(sym::game::TexGroupRelease.address, 31);
  EXPECT_EQ(CallCdecl(sym::game::TexGroupLoad.address, 31, 0), 1u);
  // Still the five frames of the first load, after both later loads.
  EXPECT_EQ(screens.size(), 5u);
  EXPECT_EQ(CallCdecl(sym::game::TexGroup1Release.address), 1u);
}

TEST_F(TextureSlots, AFullLogDropsItsOldest) {
  // Each entry holds its own index, so one shift shows as every value sitting one place lower.
  for (u32 i = 0; i < kTexSlotLogSize; ++i) {
    Log(i).slot_id() = static_cast<s32>(i);
    Log(i).kind() = 1;
  }
  CallCdecl<void>(sym::game::TexSlotLogAdd.address, 99, 2);
  // Entry 0 is lost, 1 moves to index 0 and 159 to index 158, which frees the last place for 99.
  EXPECT_EQ(Log(0).slot_id(), 1);
  EXPECT_EQ(Log(158).slot_id(), 159);
  EXPECT_EQ(LogTail(1), (std::vector<std::pair<s32, u8>>{{99, 2}}));
  // A shift alone makes the same move but leaves an unused entry at the end.
  CallCdecl<void>(sym::game::TexSlotLogShift.address);
  EXPECT_EQ(Log(158).slot_id(), 99);
  EXPECT_EQ(LogTail(1), (std::vector<std::pair<s32, u8>>{{-1, 255}}));
}

TEST_F(TextureSlots, DrawTexSlotLogPrintsEachEntryInItsColourAndScrolls) {
  EmptyLog();
  Registry({{6, 1, 0, "six.tga"}});
  Env g = env();
  // TexSlotsInit is not run here, so the slot's name pointer is set by hand to the text inside
  // registry entry 0.
  g[TexSlotOf(6)].name() = env()[Guest<TextureRegistryEntry>{kTexSlotRegistry}].name().Address();
  // Labels lie 15 bytes apart in order of kind: kind 2 is found at 15 x (2 - 1) = 15.
  WriteGuestCString(g, kTexLogLabels, "loaded");
  WriteGuestCString(g, kTexLogLabels + 15, "failed");
  WriteGuestCString(g, kTexLogLabels + 30, "released");
  WriteGuestCString(g, kTexLogFormat, "%d %s %s %d");
  // Three additions to an empty log land at indices 157, 158 and 159, the numbers expected at the
  // end of each line.
  for (const auto& [id, kind] : {std::pair{6, 1}, {6, 2}, {6, 3}}) {
    TexSlotLogAdd(g, id, static_cast<u8>(kind));
  }
  std::vector<std::string> seen;
  Fake<f64(s32)> shared(sym::game::SetSharedInt.address, [&](s32 v) {
    seen.push_back("shared " + std::to_string(v));
    return f64{0};
  });
  Fake<void(u32)> print(sym::game::PrintLine.address,
                        [&](Env& e, u32 line) { seen.push_back(Text(e, line)); });
  // Only the first colour is recorded, read through its address while the call is running.
  Fake<u32(u32, u32, u32, u32, u32)> colours(
      sym::game::PaintSetColours.address, [&](Env& e, u32 p, u32 c, u32, u32, u32) {
        seen.push_back("colour " + std::to_string(e.Load<u32>(c)));
        return p;
      });
  Clock(1000, 980);  // 20 ms: no scroll
  CallCdecl<void>(sym::game::DrawTexSlotLog.address);
  const std::string white = "colour " + std::to_string(0xFFFFFFFFu);
  // Unused entries print nothing. Each used one sets its colour, prints, and goes back to white,
  // all between the two shared-integer calls.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "shared 0", "colour " + std::to_string(0xFF80FFFFu), "6 six.tga loaded 157",
                      white, "colour " + std::to_string(0xFF8080FFu), "6 six.tga failed 158", white,
                      "colour " + std::to_string(0xFF80FF00u), "6 six.tga released 159", white,
                      "shared 1"}));
  EXPECT_EQ(g[kTexLogTimer], 20u);
  Clock(1025, 1000);  // 45 ms in all: one shift, the timer back to 0
  seen.clear();
  CallCdecl<void>(sym::game::DrawTexSlotLog.address);
  EXPECT_EQ(g[kTexLogTimer], 0u);
  // Element 2 is the first printed line, after the shared integer and the colour. It already says
  // 156, so the shift happens before the printing in the same call.
  EXPECT_EQ(seen[2], "6 six.tga loaded 156");
}

}  // namespace
}  // namespace qv::game::texture_slots_test
