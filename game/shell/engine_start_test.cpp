// The engine's start-up and shutdown handlers and the small platform handlers, with the
// engine, the SDK's video queries and the events they send faked.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/app_state.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::engine_start_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Guest addresses are written out as numbers here, so the tests also check that the code under
// test uses these exact places.
constexpr u32 kGameSelect = 0x19420;
constexpr u32 kPlatformSelect = 0x1E447;
constexpr u32 kParameters = 0x330DBC;
constexpr u32 kKeepCurrentMode = 0x2CFC1C;

// The first four members follow the order in which the mode-info fake writes them, at offsets 0,
// 4, 8 and 12 of the engine's record.
struct Mode {
  u32 width, height, depth, flags;
  u32 display_flags;  // what EnumAdapterModes gives for the index
};

// Replaces the engine and SDK entries with fakes that append a name to a shared log, while the
// dispatcher itself stays real. Tests steer the fakes through plain members and then compare the
// log, the recorded arguments and guest memory.
class EngineStart : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The events the start-up sends reach logging fakes through the pre-handler: 3 and 10
    // the camera-size step, 9 the initialise, 4 the plug-ins, 15 the start (with its data).
    Env g{ctx, mem};
    // Selection 7 makes the pre-handler answer 2, not handled, so only the codes set below reach a
    // fake.
    for (u32 i = 0; i < 19; ++i) g.Store<u8>(kGameSelect + i, 7);
    g.Store<u8>(kGameSelect + 3, 2);
    g.Store<u8>(kGameSelect + 10, 2);
    // Case 0 calls the initialise handler and case 4 below the plug-in handler, which is why the
    // fakes at those entries log themselves as events 9 and 4.
    g.Store<u8>(kGameSelect + 9, 0);
    g.Store<u8>(kGameSelect + 4, 4);
    g.Store<u8>(kGameSelect + 15, 1);
    // Selection 9 is the platform side's not-handled case, so no platform handler runs by accident
    // during a start.
    for (u32 i = 0; i < 28; ++i) g.Store<u8>(kPlatformSelect + i, 9);

    // Builds a fake that logs its name and answers 0 only while that name is the one in fails. The
    // comparison happens on each call, so a test can change the failing step between starts.
    auto step = [this](u32 entry, const char* what) {
      return std::make_unique<Fake<u32()>>(entry, [this, what] {
        log.push_back(what);
        return fails == what ? 0u : 1u;
      });
    };
    start = step(sym::game::EngineStart.address, "start");
    stop = step(sym::game::EngineStop.address, "stop");
    close = step(sym::game::EngineClose.address, "close");
    term = step(sym::game::EngineTerm.address, "term");
    text_open = step(sym::game::DebugTextOpen.address, "text open");
    ready = step(sym::game::OnInitialise.address, "event 9");
    attach = step(sym::game::OnAttachPlugins.address, "event 4");
    // The fakes that take arguments are built separately, because step makes only ones without
    // parameters.
    init = std::make_unique<Fake<u32(u32, u32, u32)>>(sym::game::EngineInit.address,
                                                      [this](u32, u32, u32) {
                                                        log.push_back("init");
                                                        return fails == "init" ? 0u : 1u;
                                                      });
    open = std::make_unique<Fake<u32(u32)>>(sym::game::EngineOpen.address,
                                            [this](Env& g2, u32 parameters) {
                                              log.push_back("open");
                                              // Follows the pointer during the call, since the
                                              // word it points to lies in StartEngine's frame and
                                              // is gone after the return.
                                              opened_block = g2.Load<u32>(parameters);
                                              return fails == "open" ? 0u : 1u;
                                            });
    // Codes 3 and 10 share this handler, so the log cannot tell them apart by name; their place in
    // the order does.
    sized = std::make_unique<Fake<u32(u32)>>(sym::game::OnCameraSize.address, [this](u32) {
      log.push_back("event 3 or 10");
      return 1u;
    });
    started = std::make_unique<Fake<u32(u32)>>(sym::game::OnStart.address, [this](u32) {
      log.push_back("event 15");
      return fails == "event 15" ? 0u : 1u;
    });
    // These SDK entries use stdcall, where the callee removes the arguments, unlike the cdecl
    // engine routines, so the fakes must state the convention.
    av_pack = std::make_unique<Fake<u32(), Convention::kStdcall>>(sym::game::SdkXGetAVPack.address,
                                                                  [this] { return pack; });
    video_standard = std::make_unique<Fake<u32(), Convention::kStdcall>>(
        sym::game::SdkXGetVideoStandard.address, [this] { return standard; });
    video_flags = std::make_unique<Fake<u32(), Convention::kStdcall>>(
        sym::game::SdkXGetVideoFlags.address, [this] { return flags; });
    // The count is kept apart from the size of modes, which lets a test offer zero or a negative
    // count while the list has entries.
    mode_count =
        std::make_unique<Fake<s32()>>(sym::game::VideoModeCount.address, [this] { return count; });
    mode_info = std::make_unique<Fake<u32(u32, u32)>>(sym::game::VideoModeInfo.address,
                                                      [this](Env& g2, u32 out, u32 index) {
                                                        // The checked access throws if the code asks for an
                                                        // index past the planted modes, instead of reading
                                                        // stray memory.
                                                        const Mode& m = modes.at(index);
                                                        g2.Store<u32>(out, m.width);
                                                        g2.Store<u32>(out + 4, m.height);
                                                        g2.Store<u32>(out + 8, m.depth);
                                                        g2.Store<u32>(out + 12, m.flags);
                                                        return out;
                                                      });
    enum_modes = std::make_unique<Fake<u32(u32, u32, u32), Convention::kStdcall>>(
        sym::game::SdkEnumAdapterModes.address, [this](Env& g2, u32, u32 index, u32 out) {
          // Only the flags word at offset 12 is filled in, as the search looks at nothing else in
          // the display record.
          g2.Store<u32>(out + 12, modes.at(index).display_flags);
          return 0u;
        });
    mode_select = std::make_unique<Fake<u32(u32)>>(sym::game::VideoModeSelect.address,
                                                   [](u32) { return 1u; });
    // An arbitrary answer that the first test expects to find stored in guest memory as the
    // previous read hook.
    get_hook = std::make_unique<Fake<u32()>>(sym::game::TextureGetReadHook.address,
                                             [] { return 0x6600u; });
    set_hook = std::make_unique<Fake<u32(u32)>>(sym::game::TextureSetReadHook.address, [this](u32) {
      log.push_back("hook");
      return 1u;
    });
    // Zero marks the size as unset, so a test can tell whether the mode search stored anything.
    App().width() = 0;
    App().height() = 0;
  }
  void TearDown() override {
    // The list holds pointers because unique_ptr cannot be copied into an initializer list. The
    // fakes are released before the base fixture they were installed on is torn down.
    for (auto* f : {&start, &stop, &close, &term, &text_open, &ready, &attach}) f->reset();
    init.reset();
    open.reset();
    sized.reset();
    started.reset();
    av_pack.reset();
    video_standard.reset();
    video_flags.reset();
    mode_count.reset();
    mode_info.reset();
    enum_modes.reset();
    mode_select.reset();
    get_hook.reset();
    set_hook.reset();
    GameFixture::TearDown();
  }
  AppState App() { return Env{ctx, mem}[kAppState]; }
  // Reads the block as four raw words, which checks the field offsets of DeviceParameters as well
  // as the values.
  std::vector<u32> Parameters() {
    Env g{ctx, mem};
    return {g.Load<u32>(kParameters), g.Load<u32>(kParameters + 4), g.Load<u32>(kParameters + 8),
            g.Load<u32>(kParameters + 12)};
  }
  // Goes through the guest entry address, not the C++ function, so the registration row is
  // exercised too.
  u32 Start(u32 data = 0x3000) { return CallCdecl(sym::game::StartEngine.address, data); }

  std::vector<std::string> log;
  // Name of the step that should answer 0, spelt as in the log; while it matches no step, all of
  // them succeed.
  std::string fails;
  u32 opened_block = 0;
  // The defaults give an interlaced 60 Hz start without widescreen and without a mode search.
  u32 pack = 0, standard = 1, flags = 0;
  s32 count = 0;
  std::vector<Mode> modes;
  std::unique_ptr<Fake<u32()>> start, stop, close, term, text_open, ready, attach;
  std::unique_ptr<Fake<u32(u32, u32, u32)>> init;
  std::unique_ptr<Fake<u32(u32)>> open, sized, started, mode_select, set_hook;
  std::unique_ptr<Fake<u32(), Convention::kStdcall>> av_pack, video_standard, video_flags;
  std::unique_ptr<Fake<s32()>> mode_count;
  std::unique_ptr<Fake<u32(u32, u32)>> mode_info;
  std::unique_ptr<Fake<u32(u32, u32, u32), Convention::kStdcall>> enum_modes;
  std::unique_ptr<Fake<u32()>> get_hook;
};

// The whole log is compared, so an extra call or a swapped pair fails the test, not only an absent
// step.
TEST_F(EngineStart, StartEngineRunsEveryStepInOrder) {
  EXPECT_EQ(Start(0x3000), 1u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"init", "event 3 or 10", "event 9", "event 4", "open",
                                      "event 15", "start", "event 3 or 10", "hook", "text open"}));
  // The first argument is the answer of the zero hook, which StartEngine calls before the init.
  EXPECT_EQ(init->calls()[0].args, std::make_tuple(0u, 0u, 0x800000u));
  // The open parameters the engine hands the device unread: their first word is the address
  // of the device's parameter block.
  EXPECT_NE(std::get<0>(open->calls()[0].args), kParameters);
  EXPECT_EQ(opened_block, kParameters);
  EXPECT_EQ(std::get<0>(started->calls()[0].args), 0x3000u);
  // The event sent right after the init carries 0 as data; the caller's 0x3000 goes to event 15
  // alone.
  EXPECT_EQ(std::get<0>(sized->calls()[0].args), 0u);
  // The hook that was in place must be kept at this address, and the replacement is then set by
  // its own guest address.
  EXPECT_EQ(Env(ctx, mem).Load<u32>(0x331774), 0x6600u);
  EXPECT_EQ(std::get<0>(set_hook->calls()[0].args), 0x20220u);
}

// Covers how the three SDK answers combine. For example, video flags 0x09 with the high-definition
// pack give 0x40 for 480p plus 0x10 for widescreen, so 0x50.
TEST_F(EngineStart, StartEngineSetsThePresentFlagsAndRefreshFromTheVideoSettings) {
  struct Case {
    u32 pack, standard, flags;
    u32 present, refresh;
  };
  const Case cases[] = {
      {0, 1, 0x00, 0x20, 60},  // standard pack, NTSC
      {0, 1, 0x01, 0x30, 60},  // with widescreen
      {0, 1, 0x08, 0x20, 60},  // 480p needs the high-definition pack
      {1, 1, 0x08, 0x40, 60}, {1, 1, 0x00, 0x20, 60}, {1, 1, 0x09, 0x50, 60},
      {0, 3, 0x40, 0x20, 60},  // PAL-I with 60 Hz allowed
      {0, 3, 0x00, 0x20, 50}, {0, 3, 0x41, 0x30, 60}, {0, 2, 0x00, 0x20, 60},  // any other standard
  };
  // Each row is a full start on the same fixture, so the block holds the previous row's values
  // until it is filled again.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pack) + " " + std::to_string(c.standard) + " " +
                 std::to_string(c.flags));
    pack = c.pack;
    standard = c.standard;
    flags = c.flags;
    EXPECT_EQ(Start(), 1u);
    EXPECT_EQ(Parameters(), (std::vector<u32>{0x11, 0x2A, c.present, c.refresh}));
  }
}

// Every mode before the sixth fails exactly one condition, so dropping any one check would select
// an earlier index.
TEST_F(EngineStart, StartEngineSelectsTheFirstModeWhoseDisplayFlagsMatch) {
  pack = 1;
  flags = 0x08;  // progressive: bit 0x20 clear, no widescreen
  modes = {
      {640, 480, 32, 1, 0x20},  // interlaced: passed over
      {800, 600, 32, 1, 0x00},  // not 640 x 480
      {640, 480, 16, 1, 0x00},  // not 32 bits
      {640, 480, 32, 0, 0x00},  // flag bit 0 clear
      {640, 480, 32, 1, 0x10},  // widescreen differs
      {640, 480, 32, 3, 0x40},  // matches
      {640, 480, 32, 1, 0x00},
  };
  count = static_cast<s32>(modes.size());
  EXPECT_EQ(Start(), 1u);
  ASSERT_EQ(mode_select->calls().size(), 1u);
  // Index 5 shows two things: flags 3 pass because only bit 0 is tested, and display flag 0x40 is
  // ignored by the match. Index 6 would match as well, but the search stops at the first.
  EXPECT_EQ(std::get<0>(mode_select->calls()[0].args), 5u);
  EXPECT_EQ(s32{App().width()}, 640);
  EXPECT_EQ(s32{App().height()}, 480);
  // Only the matching engine modes were asked of Direct3D, adapter 0, into a local record.
  ASSERT_EQ(enum_modes->calls().size(), 3u);
  // Indexes 1, 2 and 3 fail the engine's own size, depth or flag test and so cost no SDK call.
  EXPECT_EQ(std::get<1>(enum_modes->calls()[0].args), 0u);
  EXPECT_EQ(std::get<1>(enum_modes->calls()[1].args), 4u);
  EXPECT_EQ(std::get<1>(enum_modes->calls()[2].args), 5u);
  EXPECT_EQ(std::get<0>(enum_modes->calls()[0].args), 0u);
  // An address below the caller's stack pointer lies in the frame of the called routine.
  EXPECT_LT(std::get<2>(enum_modes->calls()[0].args), ctx.esp);
}

// Three ways to skip the search: no high-definition pack, a count of 0, and a count of -1, which
// ends the loop at once because the comparison is signed.
TEST_F(EngineStart, StartEngineSearchesNoModeWithoutTheHighDefinitionPackOrACount) {
  modes = {{640, 480, 32, 1, 0x20}};
  for (const auto& [p, n] : {std::pair<u32, s32>{0, 1}, {1, 0}, {1, -1}}) {
    pack = p;
    count = n;
    EXPECT_EQ(Start(), 1u);
  }
  // The fakes keep their calls over all three starts, so one check after the loop covers each of
  // them.
  EXPECT_TRUE(mode_info->calls().empty());
  EXPECT_TRUE(mode_select->calls().empty());
  // Still the zero from SetUp, as a start without a search leaves the size alone.
  EXPECT_EQ(s32{App().width()}, 0);
}

// Fails one step at a time and looks at the log from that step on. A failed open is not closed and
// a failed start is not stopped, since neither stage was reached.
TEST_F(EngineStart, StartEngineUnwindsWhatSucceededWhenAStepFails) {
  struct Case {
    const char* step;
    std::vector<std::string> after;  // the calls from the failing one on
  };
  const Case cases[] = {
      {"init", {"init"}},
      {"event 9", {"event 9"}},
      {"event 4", {"event 4"}},
      {"open", {"open", "term"}},
      {"event 15", {"event 15", "close", "term"}},
      {"start", {"start", "close", "term"}},
      {"text open", {"text open", "stop", "close", "term"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    log.clear();
    fails = c.step;
    EXPECT_EQ(Start(), 0u);
    // Each step that can fail appears once per start, so the first find is the failing call. What
    // ran before it belongs to the order test.
    auto at = std::find(log.begin(), log.end(), c.step);
    ASSERT_NE(at, log.end());
    EXPECT_EQ(std::vector<std::string>(at, log.end()), c.after);
  }
}

// Expects the text and dictionaries to go before the engine's stages, and the term's own answer to
// come back.
TEST_F(EngineStart, StopEngineClosesTheTextBuffersDestroysTheDictionariesAndAnswersTerm) {
  std::vector<u32> destroyed;
  Fake<void()> text_close(sym::game::DebugTextClose.address,
                          [this] { log.push_back("text close"); });
  Fake<u32(u32)> destroy(sym::game::TexDictDestroy.address, [&](u32 dictionary) {
    destroyed.push_back(dictionary);
    return 1u;
  });
  Fake<u32(u32, u32)> for_all(
      sym::game::TexDictForAll.address, [&](Env& g, u32 callback, u32 data) {
        log.push_back("for all");
        // Acts out the walk by calling the address it was given, so the real callback runs and
        // must answer with the same dictionary.
        for (const u32 dictionary : {0x100u, 0x200u}) {
          EXPECT_EQ(g.Call(GuestFn<u32(u32, u32)>{callback}, dictionary, data), dictionary);
        }
        return 1u;
      });
  EXPECT_EQ(CallCdecl(sym::game::StopEngine.address), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"text close", "for all", "stop", "close", "term"}));
  EXPECT_EQ(for_all.calls()[0].args, std::make_tuple(0x1E600u, 0u));
  EXPECT_EQ(destroyed, (std::vector<u32>{0x100, 0x200}));
  // A failing term must show in the direct call's result, which sets up the contrast with the
  // dispatcher below.
  fails = "term";
  EXPECT_EQ(CallCdecl(sym::game::StopEngine.address), 0u);
  // The dispatcher forces the stop's answer to 1.
  Env g{ctx, mem};
  // Platform bytes start at code 1, so code 14 is at offset 13, and value 2 selects StopEngine.
  // Term still fails here, yet the dispatched answer is 1.
  g.Store<u8>(kPlatformSelect + 13, 2);
  EXPECT_EQ(CallCdecl(sym::game::DispatchEvent.address, 14u, 0u), 1u);
}

// The calls column proves that PNG is not tried once BMP has failed, and the row with 5 and 7 that
// nonzero answers come out as 1.
TEST_F(EngineStart, RegisterImageFormatsStopsAfterTheFirstFailure) {
  struct Case {
    u32 bmp, png, result;
    size_t calls;
  };
  const Case cases[] = {{1, 1, 1, 2}, {0, 1, 0, 1}, {1, 0, 0, 2}, {5, 7, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bmp * 10 + c.png);
    // Built inside the loop so that every case begins with no recorded calls. The extension's
    // address tells the two registrations apart.
    Fake<u32(u32, u32, u32)> reg(
        sym::game::ImageRegisterFileFormat.address,
        [&](u32 extension, u32, u32) { return extension == 0x2B9BF4 ? c.bmp : c.png; });
    EXPECT_EQ(CallCdecl(sym::game::RegisterImageFormats.address), c.result);
    // Asserted, not just expected, because the lines below index into the calls.
    ASSERT_EQ(reg.calls().size(), c.calls);
    EXPECT_EQ(reg.calls()[0].args, std::make_tuple(0x2B9BF4u, 0x1570D0u, 0u));
    if (c.calls == 2) {
      EXPECT_EQ(reg.calls()[1].args, std::make_tuple(0x2B9BF0u, 0x157A50u, 0u));
    }
  }
}

// The current mode is index 1, which is not the 640 x 480 one, so the two settings of the flag
// give different sizes.
TEST_F(EngineStart, PickVideoModeKeepsTheCurrentModeOrFindsThe640By480Mode) {
  Fake<u32()> current(sym::game::VideoModeCurrent.address, [] { return 1u; });
  modes = {{800, 600, 32, 1, 0}, {1280, 720, 32, 1, 0}, {640, 480, 32, 1, 0}};
  count = 3;
  Env g{ctx, mem};
  g.Store<u32>(kKeepCurrentMode, 1);
  EXPECT_EQ(CallCdecl(sym::game::PickVideoMode.address), 1u);
  EXPECT_EQ(s32{App().width()}, 1280);
  EXPECT_EQ(s32{App().height()}, 720);
  g.Store<u32>(kKeepCurrentMode, 0);
  EXPECT_EQ(CallCdecl(sym::game::PickVideoMode.address), 1u);
  EXPECT_EQ(s32{App().width()}, 640);
  EXPECT_EQ(s32{App().height()}, 480);
  // None found: nothing stored.
  modes = {{800, 600, 32, 1, 0}, {640, 480, 24, 1, 0}};
  count = 2;
  // A size that no planted mode has, so any store by the pick would show. The 640 x 480 entry has
  // 24 bits and must be refused.
  App().width() = 7;
  EXPECT_EQ(CallCdecl(sym::game::VideoModePick.address, 0u), 1u);
  EXPECT_EQ(s32{App().width()}, 7);
}

// The near misses differ in case, by one character short and by one too many, so a prefix or
// case-blind comparison would fail.
TEST_F(EngineStart, HandleModeOptionClearsTheFlagOnlyForTheExactText) {
  PlantTextAt(0x2B9BF8, "-curmode");
  Env g{ctx, mem};
  struct Case {
    const char* text;
    u32 result;
  };
  const Case cases[] = {{"-CurMode", 0}, {"-curmod", 0}, {"-curmode2", 0}, {"-curmode", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set again for each case, because the matching one clears it.
    g.Store<u32>(kKeepCurrentMode, 1);
    EXPECT_EQ(CallCdecl(sym::game::HandleModeOption.address, PlantText(c.text)), c.result);
    EXPECT_EQ(g.Load<u32>(kKeepCurrentMode), c.result == 1 ? 0u : 1u);
  }
}

TEST_F(EngineStart, AcceptEventCallEmptyHookAndTheHooksAnswerAsTheyShould) {
  EXPECT_EQ(CallCdecl(sym::game::AcceptEvent.address), 1u);
  EXPECT_EQ(CallCdecl(sym::game::StartEngineHook.address), 1u);
  EXPECT_EQ(CallCdecl(sym::game::AppStateInitHook.address), 1u);
  CallCdecl<void>(sym::game::CallEmptyHook.address);
  // These routines return nothing, so they must leave the guest's EAX as it was.
  EXPECT_TRUE(KeepsEax());
  CallCdecl<void>(sym::game::EmptyRoutine113A7.address);
  EXPECT_TRUE(KeepsEax());
}

}  // namespace
}  // namespace qv::game::engine_start_test
