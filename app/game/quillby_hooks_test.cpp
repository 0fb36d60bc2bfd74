/*
 * Runs the patch hooks one at a time in guest memory and checks what each leaves in the records,
 * the registers, the log and the window queue. A test plants a record, writes its address into the
 * frame at ebp as a local or an argument, then calls the hook through Run, which builds the
 * HookFrame from the context as it is at that moment. Guest routines that a hook calls are fakes
 * that note the call in g_calls and spoil the registers, so a hook that does not bring the context
 * back is seen. Settings, the damping cache, the time table, the descriptor slots and the exit
 * code belong to the process and outlive a single test.
 */
#include "app/game/quillby_hooks.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game/quillby.h"
#include "app/handover.h"
#include "app/window.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "d3d/frame_hooks.h"
#include "game/common/patch_hooks.h"
#include "menu/menu.h"
#include "platform/testing/fake_window_system.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::quillby::quillby_hooks_test {
namespace {

// The game routines the hooks call, as fakes that note each call and leave the
// registers in a mess, as any guest routine may.
struct GameCall {
  // The guest address the fake was registered at.
  uint32_t routine;
  // The first argument of a thiscall routine, which is 0 for the sound cues and the widget's
  // address for the draw.
  uint32_t ecx;
};
// Global because the fakes are plain functions with no fixture to write to; SetUp empties it
// before each test.
std::vector<GameCall> g_calls;

// Spoils the state a guest call may change, so that kRestoreAll has something to restore. Adding 3
// modulo 8 moves the FPU top from any start: the 5 of FillContext becomes 0.
void Scramble(X86Context& ctx) {
  ctx.eax = ctx.ebx = ctx.edx = ctx.esi = ctx.edi = ctx.ebp = 0xBADBAD00;
  ctx.cf = ctx.zf = ctx.sf = ctx.of = 1;
  ctx.fpu_top = (ctx.fpu_top + 3) & 7;
  ctx.fpu_control = 0x7F;
  ctx.st[2] = -1.5;
  ctx.mxcsr = 0x9FC0;
  std::memset(ctx.xmm[5], 0xEE, 16);
  ctx.mm[1] = 0x1234;
}

// The address is a template parameter, so each routine gets a function of its own and the log can
// tell which one was called.
template <uint32_t kRoutine>
void FakeRoutine(Env& g, u32 self) {
  g_calls.push_back({kRoutine, self});
  Scramble(g.ctx);
}

const dispatch::Image kGameRoutines = {
    {0x11000, 0x12000, 0x10000, 0x300000, 0x11000, 0, {0, 0}}, nullptr, false};

// Far enough below the stack top for the arguments above ebp, while the locals and the stack of
// nested calls go below it.
constexpr uint32_t kFrame = testing::kStackTop - 0x400;  // the caller's ebp

class HookTest : public testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    const dispatch::Row rows[] = {
        {kDrawEntryWidget.address, Thiscall<FakeRoutine<kDrawEntryWidget.address>>,
         "game::WidgetDraw"},
        {kPlayCue0.address, Thiscall<FakeRoutine<kPlayCue0.address>>, "game::PlayCue0"},
        {kPlayCue1.address, Thiscall<FakeRoutine<kPlayCue1.address>>, "game::PlayCue1"},
    };
    // The hooks call the game by guest address, so the table has to be built before any hook runs.
    ASSERT_TRUE(dispatch::BuildFrom(kGameRoutines, rows));
    g_calls.clear();
    ctx.ebp = kFrame;
    // The hooks read locals at 4, 8 and 12 bytes below ebp; with esp 0x40 below, what a nested
    // call pushes lands under them and cannot overwrite them.
    ctx.esp = kFrame - 0x40;
  }

  // A context whose every field holds something, to see it kept whole.
  void FillContext() {
    // Every index gets a different value, so a register put back in the wrong place shows as well
    // as one not put back: st[0] is 0.25, st[7] is 2.0 and xmm[3] is sixteen bytes of 0x13.
    for (size_t i = 0; i < 8; ++i) {
      ctx.st[i] = 0.25 * static_cast<double>(i + 1);
      ctx.mm[i] = 0x0101010101010101ull * i;
      std::memset(ctx.xmm[i], static_cast<int>(0x10 + i), 16);
    }
    ctx.eax = 0x11111111;
    ctx.ebx = 0x22222222;
    ctx.ecx = 0x33333333;
    ctx.edx = 0x44444444;
    ctx.esi = 0x55555555;
    ctx.edi = 0x66666666;
    ctx.zf = 1;
    ctx.fpu_top = 5;
    ctx.fpu_status = 0x0100;
    ctx.last_target = 0x12345678;
  }

  // Field by field: the record has padding that a copy need not keep.
  void ExpectContextIs(const X86Context& before) {
    EXPECT_TRUE(ctx.eax == before.eax && ctx.ecx == before.ecx && ctx.edx == before.edx &&
                ctx.ebx == before.ebx && ctx.esp == before.esp && ctx.ebp == before.ebp &&
                ctx.esi == before.esi && ctx.edi == before.edi);
    EXPECT_TRUE(ctx.cf == before.cf && ctx.zf == before.zf && ctx.sf == before.sf &&
                ctx.of == before.of && ctx.pf == before.pf && ctx.df == before.df &&
                ctx.eflags_rest == before.eflags_rest);
    EXPECT_EQ(ctx.fs_base, before.fs_base);
    EXPECT_EQ(ctx.fpu_top, before.fpu_top);
    EXPECT_EQ(ctx.fpu_control, before.fpu_control);
    EXPECT_EQ(ctx.fpu_status, before.fpu_status);
    EXPECT_EQ(ctx.mxcsr, before.mxcsr);
    // The register files are compared as bytes, since a floating-point comparison would take 0.0
    // and -0.0 for equal.
    EXPECT_EQ(std::memcmp(ctx.st, before.st, sizeof ctx.st), 0);
    EXPECT_EQ(std::memcmp(ctx.mm, before.mm, sizeof ctx.mm), 0);
    EXPECT_EQ(std::memcmp(ctx.xmm, before.xmm, sizeof ctx.xmm), 0);
    EXPECT_EQ(ctx.last_target, before.last_target);
  }

  // As the patch site calls it, in the frame ebp points to.
  bool Run(GameHook hook) {
    Env g = env();
    return hook(g, HookFrame(g));
  }

  template <GuestScalar T>
  void SetLocal(uint32_t offset, T value) {
    // The offset counts down from ebp, as in HookFrame::Local: SetLocal(12, x) writes at kFrame -
    // 12. The type sets the width, so a u16 fills only the first two bytes there.
    Store(mem, kFrame - offset, value);
  }
  template <GuestScalar T>
  void SetArgument(uint32_t i, T value) {
    // The saved ebp is at +0 and the return address at +4, so argument 0 lies at +8 and argument 1
    // at +12.
    Store(mem, kFrame + 8 + 4 * i, value);
  }
};

// The body with its element table, as the simulation routines see them.
struct SimFixture {
  Guest<SimBody> body;
  Guest<SimBodyElement> element;
};

class SimHookTest : public HookTest {
 protected:
  // Makes a table of index + 1 elements, so the element under test is the last one, and passes the
  // body and the index as the routine's two arguments. The growth rates and the element's own
  // fields are left for the test to set.
  SimFixture PlantBody(uint32_t index, float dt) {
    Guest<SimBody> body = PlantRecord<SimBody>();
    uint32_t elements = Allocate(SimBodyElement::kSize * (index + 1));
    SimBody b = env()[body];
    b.elements() = Guest<SimBodyElement>{elements};
    b.frame_time() = dt;
    SetArgument<u32>(0, body.address);
    SetArgument<u32>(1, index);
    return {body, Guest<SimBodyElement>{elements}.At(index)};
  }
};

TEST(FrameRateCap, SixtyAndThirtyUseTheDividerOtherCapsTheHostPacer) {
  struct Case {
    int32_t cap;
    int32_t divider;
    int32_t host_cap;
  };
  // A host cap of 0 leaves the host pacer out, which is right for 60 and 30 because the divider
  // paces them. With a cap of 0 both values are 0 and nothing holds the rate.
  const Case cases[] = {{60, 1, 0}, {30, 2, 0},  {144, 0, 144},
                        {0, 0, 0},  {90, 0, 90}, {240, 0, 240}};
  for (const Case& c : cases) {
    fps_cap = c.cap;
    // A null entry will do because the hook does not read the row.
    ReapplyFrameRateCap(nullptr);
    EXPECT_EQ(d3d::FrameDivider.load(), c.divider) << c.cap;
    EXPECT_EQ(settings::Get().frame_rate_cap, c.host_cap) << c.cap;
  }
  // Reapplying the cap does not touch the projection slot; only ApplyFrameRateCap fills it. The
  // slot is global and is not emptied here, so this check needs a process in which nothing has
  // installed the hook earlier.
  EXPECT_EQ(d3d::ProjectionHook.load(), nullptr);
  fps_cap = 30;
  ApplyFrameRateCap();
  EXPECT_EQ(d3d::FrameDivider.load(), 2);
  EXPECT_EQ(d3d::ProjectionHook.load(), &RescaleAspect);
}

TEST(Projection, AWidePictureScalesTheFirstColumnByThreeQuarters) {
  ApplyFrameRateCap();
  auto hook = d3d::ProjectionHook.load();
  ASSERT_NE(hook, nullptr);
  float original[16];
  for (int i = 0; i < 16; ++i) original[i] = 1.0f + static_cast<float>(i);

  settings::Settings& s = settings::Get();
  // Without the wide picture the matrix has to come back bit for bit, which also leaves it
  // unscaled for the second call below.
  s.graphics_widescreen = false;
  float matrix[16];
  std::memcpy(matrix, original, sizeof matrix);
  hook(matrix);
  EXPECT_EQ(std::memcmp(matrix, original, sizeof matrix), 0);

  s.graphics_widescreen = true;
  // The aspect is 1920 / 1080 = 16/9, and (4/3) / (16/9) = 0.75. In a row-major matrix the first
  // column is elements 0, 4, 8 and 12, hence the i % 4 test.
  s.display_width = 1920;
  s.display_height = 1080;
  hook(matrix);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(matrix[i], i % 4 == 0 ? original[i] * 0.75f : original[i]) << i;
  }
}

TEST_F(SimHookTest, DampingScalesWithTheFrameTimeAndLeavesNoOpCasesAlone) {
  struct Case {
    const char* what;
    float dt;
    // The primary factor is the height growth, which acts on scale_y; the secondary is the width
    // growth, which acts on scale_x.
    float primary_k, secondary_k;
    float expected_primary, expected_secondary;  // from values 2 and 3
  };
  // k = 0.94: c = -3, t = 0.95 per sixtieth of a second.
  const Case cases[] = {
      {"no time passes", 0.0f, 0.94f, 0.94f, 2.0f, 3.0f},
      {"k = 1 changes nothing", 0.5f, 1.0f, 1.0f, 2.0f, 3.0f},
      {"one console frame", 1.0f / 60.0f, 0.94f, 0.9f, 2.0f * 0.95f, 3.0f * (1.0f - 5.0f / 60.0f)},
      // The frame time of the case before with the factors swapped: each scale takes the
      // power of its own factor, not the one the last step used.
      {"the same frame with the factors swapped", 1.0f / 60.0f, 0.9f, 0.94f,
       2.0f * (1.0f - 5.0f / 60.0f), 3.0f * 0.95f},
      {"two console frames compound", 2.0f / 60.0f, 0.94f, 0.94f, 2.0f * 0.95f * 0.95f,
       3.0f * 0.95f * 0.95f},
      // k = -0.5: t = -0.25, so the linear form v + c v dt.
      {"a factor at or below 0 falls back to the linear form", 0.1f, -0.5f, 1.0f,
       2.0f + (-75.0f) * 2.0f * 0.1f, 3.0f},
  };
  // The order of the cases matters, because the last power of each scale is kept between calls:
  // the swapped case tests that cache only while it directly follows the case with the same frame
  // time. With k = 0.9, c = -5 and t = 1 - 5/60, so 3 becomes 2.75. With dt = 0 the linear form is
  // used and adds nothing.
  for (const Case& c : cases) {
    // Index 2 puts two other elements in front, so a hook that ignored its index argument would
    // leave this one unchanged.
    SimFixture f = PlantBody(2, c.dt);
    env()[f.body].height_growth() = c.primary_k;
    env()[f.body].width_growth() = c.secondary_k;
    env()[f.element].scale_y() = 2.0f;
    env()[f.element].scale_x() = 3.0f;
    EXPECT_TRUE(Run(ScaleFrameTime)) << c.what;
    EXPECT_FLOAT_EQ(env()[f.element].scale_y(), c.expected_primary) << c.what;
    EXPECT_FLOAT_EQ(env()[f.element].scale_x(), c.expected_secondary) << c.what;
  }
}

TEST_F(SimHookTest, TheTimeTableCountsSixtiethsInSinglePrecision) {
  // Rate 100: a step adds 0.016 x 100 x 20 = 32, or 34 for 0.017.
  struct Case {
    const char* what;
    // Successive calls for the same element; sums holds the result of each, so the carry from one
    // call to the next is tested too.
    std::vector<float> dts;
    std::vector<int32_t> sums;
  };
  // Fifteen steps of the float 0.016666668 add up to slightly more than 0.25, so exact arithmetic
  // would fit only fourteen and give 466. The rounding of each float subtraction leaves just
  // enough for the fifteenth, which makes 500; carrying the time in double would break this. In
  // the third case the carry goes 0.01, then 0.02, which pays one step and leaves about 0.0033,
  // then about 0.0133.
  const Case cases[] = {
      {"a quarter second gives 15 steps", {0.25f}, {5 * (32 + 34 + 34)}},
      {"more than a quarter second is dropped", {0.5f, 0.0f}, {500, 0}},
      {"a short call waits for the next", {0.01f, 0.01f, 0.01f}, {0, 32, 0}},
      {"every third step counts 0.016",
       {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f},
       {32, 34, 34, 32}},
  };
  uint32_t index = 0;
  for (const Case& c : cases) {
    // The carry and the tick count are kept by element address, so each case takes a new element.
    // The body's frame time of 0 plays no part, as ObjectTimeTable is given dt directly.
    SimFixture f = PlantBody(index++, 0.0f);
    env()[f.element].fade_step() = 100;
    for (size_t i = 0; i < c.dts.size(); ++i) {
      EXPECT_EQ(ObjectTimeTable(mem, f.element, 0, c.dts[i]), c.sums[i]) << c.what << " " << i;
    }
  }
}

TEST_F(SimHookTest, StepHooksHandTheirSumsBackAndKeepTheirChannelsApart) {
  SimFixture f = PlantBody(1, 0.25f);
  // A negative rate tests the sign: the steps are added as u32 and wrap, and the cast back to s32
  // gives -500.
  env()[f.element].fade_step() = -100;
  ctx.eax = 0x12345678;
  EXPECT_TRUE(Run(Hook<ScaledStepA>));
  EXPECT_EQ(ctx.eax, 0xFFFFFE0Cu);  // -500, sign-extended from 16 bits
  // Channel 1 has its own carry: a full quarter second again.
  EXPECT_TRUE(Run(Hook<ScaledStepB>));
  EXPECT_EQ(ctx.eax, 0xFFFFFE0Cu);
  // Channel 2 hands its result back in this local instead of eax, so the 7 has to be overwritten
  // while eax stays as it was.
  SetLocal<f32>(8, 7.0f);
  uint32_t eax = ctx.eax;
  EXPECT_TRUE(Run(ScaledStepC));
  EXPECT_EQ(Load<f32>(mem, kFrame - 8), -500.0f);
  EXPECT_EQ(ctx.eax, eax);
  // The time now goes to the same channels: 0.01 s is no step yet.
  env()[f.body].frame_time() = 0.01f;
  EXPECT_TRUE(Run(Hook<ScaledStepA>));
  EXPECT_EQ(ctx.eax, 0u);
}

TEST_F(HookTest, ScreenAdjustmentSelectionWrapsOverFiveEntriesWithItsCue) {
  Guest<FrontEndScreen> screen = PlantRecord<OptionsMenuScreen>().As<FrontEndScreen>();
  SetLocal<u32>(4, screen.address);
  struct Case {
    int32_t from;
    uint32_t buttons;
    int32_t to;
    size_t cues;
  };
  // Back is handled before forward, so with both bits set 0 goes to 4 and then back to 0, with two
  // cues. Values outside 0 to 4 are brought into range: -3 going back gives 4, and 7 going forward
  // gives 0.
  const Case cases[] = {{0, 1, 4, 1},  {4, 2, 0, 1}, {2, 1, 1, 1}, {2, 2, 3, 1},
                        {-3, 1, 4, 1}, {7, 2, 0, 1}, {0, 3, 0, 2}, {3, 0, 3, 0}};
  for (const Case& c : cases) {
    env()[screen].first() = c.from;
    SetLocal<u32>(12, c.buttons);
    g_calls.clear();
    FillContext();
    ctx.ebp = kFrame;
    X86Context before = ctx;
    EXPECT_TRUE(Run(ScreenAdjustNavigate));
    EXPECT_EQ(env()[screen].first().Get(), c.to) << c.from << " " << c.buttons;
    ASSERT_EQ(g_calls.size(), c.cues);
    for (const GameCall& call : g_calls) {
      EXPECT_EQ(call.routine, kPlayCue0.address);
      EXPECT_EQ(call.ecx, 0u);
    }
    ExpectContextIs(before);
  }
}

TEST_F(HookTest, ConfirmingTheFourthEntryOpensTheMenuAndTheFifthLeaves) {
  app::testing::LogCapture log(1);
  menu::ResetForTest();
  Guest<FrontEndScreen> screen = PlantRecord<OptionsMenuScreen>().As<FrontEndScreen>();
  SetLocal<u32>(4, screen.address);
  FrontEndScreen s = env()[screen];
  // Neither value is one the hook writes, so it shows if opening the menu changes the game's
  // screen.
  s.step() = 5;
  s.ready() = 77;

  s.first() = 3;
  SetLocal<u16>(12, 0x0101);  // no confirm bit
  EXPECT_FALSE(Run(OpenRecompMenu));
  EXPECT_TRUE(g_calls.empty());

  SetLocal<u16>(12, 0x1000);
  EXPECT_TRUE(Run(OpenRecompMenu));
  EXPECT_TRUE(log.Has("quillby: Options > Screen Adjustment: the recomp menu"));
  EXPECT_TRUE(log.Has("menu: open"));
  EXPECT_EQ(s.step().Get(), 5);  // the game's screen stays as it was
  EXPECT_EQ(s.ready().Get(), 77u);

  // Confirm is still held, but on an entry the hook does not handle it gives false and leaves the
  // press to the game.
  s.first() = 2;
  EXPECT_FALSE(Run(OpenRecompMenu));

  s.first() = 4;
  // A different bit from the 0x1000 used above; kPadConfirm accepts either one.
  SetLocal<u16>(12, 0x0010);
  EXPECT_TRUE(Run(OpenRecompMenu));
  EXPECT_EQ(s.step().Get(), 11);
  EXPECT_EQ(s.ready().Get(), 0u);
  // One cue for opening the menu and one for leaving; the two refused calls played none.
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].routine, kPlayCue1.address);
  EXPECT_EQ(g_calls[1].routine, kPlayCue1.address);
}

TEST_F(HookTest, TheFifthEntryIsDrawnByTheGameWithTheWholeContextKept) {
  Guest<OptionsMenuScreen> screen = PlantRecord<OptionsMenuScreen>();
  SetLocal<u32>(4, screen.address);
  FillContext();
  ctx.ebp = kFrame;
  X86Context before = ctx;
  EXPECT_FALSE(Run(CallGuestMember));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].routine, kDrawEntryWidget.address);
  // 1944 is the byte offset of the last row in the screen record. The widget itself is passed in
  // ecx, not the screen.
  EXPECT_EQ(g_calls[0].ecx, screen.address + 1944);
  ExpectContextIs(before);
  EXPECT_TRUE(Run(ForceTrue));
}

class QuitHookTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    // Commit gets the start of the title's page, and two pages leave room for text that crosses
    // into the next.
    ASSERT_TRUE(memory::Commit(kQuitPromptTitle & ~0xFFFu, 0x2000));
    std::strcpy(reinterpret_cast<char*>(mem + kQuitPromptTitle), "QUIT GAME?");
    app::SetMainWindow(windows_.CreateWindow({"main", nullptr, 0, 0, 1280, 720}));
    // A start value other than 0 shows whether Quit has set the exit code.
    app::ExitCode().store(7);
    menu_ = PlantRecord<QuitMenu>();
    SetLocal<u32>(4, menu_.address);
  }
  void TearDown() override { app::SetMainWindow(nullptr); }

  // A prompt as the game builds it: two choices and a title.
  void BuildPrompt(const char* title) {
    QuitMenu m = env()[menu_];
    m.choice_count() = 2;
    std::strcpy(reinterpret_cast<char*>(mem + m.title().Address()), title);
    // QuitLabel knows the prompt by the address of its title, whereas QuitFromPause compares the
    // text, so a prompt needs both.
    SetArgument<u32>(1, std::string(title) == "QUIT GAME?" ? kQuitPromptTitle : 0x2BC600);
  }

  // Quit only posts the close message, so it stays in the fake's queue and the window itself stays
  // open.
  bool Quitting() const {
    for (const platform::Message& m : windows_.queue) {
      if (m.message == platform::kWmClose && m.window == app::MainWindow()) return true;
    }
    return false;
  }

  app::testing::FakeWindowSystem windows_;
  Guest<QuitMenu> menu_;
};

TEST_F(QuitHookTest, TheQuitPromptGainsAThirdChoiceThatQuits) {
  app::testing::LogCapture log(1);
  BuildPrompt("QUIT GAME?");
  EXPECT_FALSE(Run(QuitLabel));
  QuitMenu m = env()[menu_];
  EXPECT_EQ(m.choice_count().Get(), 3);
  // The 15 letters and their terminating zero fill the 16-byte field exactly.
  EXPECT_EQ(std::memcmp(mem + m.third_choice().Address(), "QUIT TO DESKTOP", 16), 0);

  // The choices that must not quit come first, because a close message once posted would stay in
  // the queue.
  for (uint8_t choice : {0, 1}) {
    m.chosen() = choice;
    EXPECT_FALSE(Run(QuitFromPause));
    EXPECT_FALSE(Quitting()) << int{choice};
  }
  m.chosen() = 2;
  EXPECT_FALSE(Run(QuitFromPause));
  EXPECT_TRUE(Quitting());
  // The hook turns the added choice 2 into 1, a choice the game's own prompt has.
  EXPECT_EQ(m.chosen().Get(), 1);
  EXPECT_EQ(app::ExitCode().load(), 0);
  EXPECT_TRUE(log.Has("quillby: pause > Quit > Quit to desktop: quitting"));
}

TEST_F(QuitHookTest, AnotherMenuKeepsItsChoicesAndDoesNotQuit) {
  BuildPrompt("OPTIONS");
  EXPECT_FALSE(Run(QuitLabel));
  QuitMenu m = env()[menu_];
  EXPECT_EQ(m.choice_count().Get(), 2);
  EXPECT_EQ(mem[m.third_choice().Address()], 0);
  // Even with a third choice planted, a title other than the quit prompt's does not quit.
  m.choice_count() = 3;
  // The count, the label and the choice now all match, so the title alone has to stop the quit.
  std::strcpy(reinterpret_cast<char*>(mem + m.third_choice().Address()), "QUIT TO DESKTOP");
  m.chosen() = 2;
  EXPECT_FALSE(Run(QuitFromPause));
  EXPECT_FALSE(Quitting());
  EXPECT_EQ(app::ExitCode().load(), 7);
}

TEST_F(QuitHookTest, ExitYesFromTheMainMenuQuits) {
  app::testing::LogCapture log(1);
  EXPECT_FALSE(Run(QuitFromMainMenu));
  EXPECT_TRUE(Quitting());
  EXPECT_EQ(app::ExitCode().load(), 0);
  EXPECT_TRUE(log.Has("quillby: main menu > Exit > Yes: quitting"));
}

TEST_F(HookTest, TheIntroIsSkippedOnlyWhenSetAndAMissingDriveIsNoStop) {
  app::testing::LogCapture log(1);
  // The setting is global, so both values are set here and not taken from an earlier test.
  skip_intro = false;
  EXPECT_FALSE(Run(SkipIntroMovie));
  EXPECT_FALSE(log.Has("quillby: intro movie skipped"));
  skip_intro = true;
  EXPECT_TRUE(Run(SkipIntroMovie));
  EXPECT_TRUE(log.Has("quillby: intro movie skipped"));
  // Through the slot the start-up fills, as the console library's start-up asks it.
  InstallGameHooks();
  Env g = env();
  EXPECT_TRUE(game::RunReplacingHook(g, game::PatchSite::kNoDriveContinue));
  EXPECT_TRUE(log.Has("quillby: no Xbox drive, continuing XAPI startup"));
}

}  // namespace
}  // namespace qv::quillby::quillby_hooks_test
