// The game fixture catches what it promises to catch, and its fakes behave as the
// routines they stand for.

#include "game/testing/game_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "game/common/guest_calls.h"
#include "game/common/library_entries.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::game_fixture_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Exercises the fixture through the calls a game test would make: a test installs a fake or plants
// guest data, calls an entry through env().Call or a CallThiscall-style helper, then compares the
// result, the registers and what the fake recorded. Tests of failing code need the failure itself:
// a gtest failure is intercepted, a raised guest exception is caught and its fields read, and a
// process end is watched from a death test. The fixture's ctx carries state between the calls of
// one test, which is why esp and eax are saved or seeded before calls.
constexpr u32 kSwap = 0x1F4EE0;       // a landed replacement row of the Direct3D layer
constexpr u32 kGetMember1 = 0x11591;  // thiscall, no stack words, a result in eax

TEST_F(GameFixture, FakeTakesOverTheLandedRowAtItsEntry) {
  // The entry must already have a row, or the fake would have nothing to take over.
  ASSERT_NE(dispatch::Lookup(kSwap), nullptr);
  Fake<u32(u32), Convention::kStdcall> swap(kSwap, [](u32) { return 0x55u; });
  const u32 esp = ctx.esp;
  EXPECT_EQ(env().Call(GuestFn<u32(u32), Convention::kStdcall>{kSwap}, 7), 0x55u);
  ASSERT_EQ(swap.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(swap.calls()[0].args), 7u);
  // One argument word and the return address lie below the caller's esp when the body starts: 4 +
  // 4 = 8.
  EXPECT_EQ(swap.calls()[0].esp, esp - 8);
  EXPECT_EQ(swap.calls()[0].return_address, dispatch::ReturnSentinel);
  EXPECT_EQ(ctx.esp, esp);
  Fake<void(u32), Convention::kStdcall> nothing([](u32) {});
  // Seeds eax with a value the call would not produce, so that any write to it by the fake shows
  // up afterwards.
  ctx.eax = 0x1234;
  env().Call(nothing.fn(), 7);
  EXPECT_EQ(ctx.esp, esp);
  EXPECT_EQ(ctx.eax, 0x1234u) << "a fake of a function giving nothing leaves eax";
}

TEST_F(GameFixture, FakeKeepsItsConventionsPopsAndResults) {
  Fake<f32(f32, f64), Convention::kStdcall> scale([](f32 a, f64 b) { return a * b; });
  // A body may take Env& ahead of the guest arguments, and it is not counted among them. The
  // result has only its high word set, so a call that lost the upper half would give 0 instead of
  // 3 << 32.
  Fake<u64(u32), Convention::kThiscall> wide([](Env&, u32 self) { return u64{self} << 32; });
  const u32 esp = ctx.esp;
  EXPECT_EQ(env().Call(scale.fn(), 1.5f, 4.0), 6.0f);
  // The callee has to drop 12 bytes of arguments here, 4 for the f32 and 8 for the f64, for esp to
  // come back level.
  EXPECT_EQ(ctx.esp, esp);
  EXPECT_EQ(env().Call(wide.fn(), 3), u64{3} << 32);
  EXPECT_EQ(std::get<1>(scale.calls()[0].args), 4.0);
}

// Misbehaving bodies at a game entry, each caught by the typed call at that entry.
void ChangesEsi(X86Context& ctx, uint8_t*) {
  ctx.esi = 0;
  ctx.eax = 1;
  // Drops just the return address, which is right for a thiscall without stack words, so the
  // changed esi is the one rule broken.
  ctx.esp += 4;
}
void PopsFour(X86Context& ctx, uint8_t*) {
  ctx.eax = 1;
  // Takes 4 bytes for the return address and 4 more for an argument that was never pushed.
  ctx.esp += 8;
}
void LeavesAFloat(X86Context& ctx, uint8_t*) {
  // The value stays on the x87 stack although the row's result is in eax.
  cpu::FpuPush(ctx, 1.0);
  ctx.eax = 1;
  ctx.esp += 4;
}

// A logged fake written from its row takes the row's signature and logs the row's name, or
// the shorter name given.
TEST_F(GameFixture, ALoggedFakeFromItsRowLogsTheRowsNameOrTheOneGiven) {
  struct Call {
    std::string name;
    std::vector<u32> words;
    // Lets the whole log be compared with a list of expected calls, which checks their order,
    // names and argument words at once.
    bool operator==(const Call&) const = default;
  };
  // The pointers erase the type, so fakes of different signatures share one list, and they keep
  // each fake installed until the test ends.
  std::vector<std::shared_ptr<void>> fakes;
  std::vector<Call> log;
  testing::AddLogged(fakes, log, sym::game::PostAudioCommand7, [](u32) {});
  testing::AddLogged(fakes, log, sym::game::PlaySoundCue2, "cue 2", [](Env&) {});
  Env g = env();
  ctx.eax = 0x1234;
  g.Call(sym::game::PostAudioCommand7, 7);
  g.Call(sym::game::PlaySoundCue2);
  EXPECT_EQ(log, (std::vector<Call>{{"PostAudioCommand7", {7}}, {"cue 2", {}}}));
  EXPECT_EQ(ctx.eax, 0x1234u) << "the rows give nothing";
}

TEST_F(GameFixture, CallHelpersCatchAChangedEsiAWrongPopAndAFloatLeft) {
  const u32 self = PlantWords({0, 0});
  const struct {
    HostFunction body;
    const char* failure;
  } cases[] = {{ChangesEsi, "esi after a thiscall"},
               {PopsFour, "esp after a thiscall"},
               {LeavesAFloat, "x87 top after a thiscall"}};
  // Each claims the row's shape and breaks it.
  const Symbol* symbol = FindSymbol(kGetMember1);
  ASSERT_NE(symbol, nullptr);
  const CallShape row = symbol->shape;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    InstallFakeOver(kGetMember1, c.body, row);
    // The macro demands exactly one failure containing the text, so each body may break one rule
    // and no more.
    EXPECT_NONFATAL_FAILURE(CallThiscall(kGetMember1, self), c.failure);
    // A fresh context keeps a shifted esp or a leftover x87 value from reaching the next case.
    ctx = qv::testing::NewContext(qv::testing::kStackTop, qv::testing::kKpcr);
  }
}

TEST_F(GameFixture, CallHelpersHoldTheCallToTheTablesConvention) {
  const u32 self = PlantWords({0, 0x44});
  EXPECT_NONFATAL_FAILURE(CallCdecl(kGetMember1, self), "called as cdecl, the table says thiscall");
}

TEST_F(GameFixture, GetMember1ThroughTheDispatcherGivesWordFourAndPopsNothing) {
  // Three different words, so a read at offset 0 or 8 instead of 4 would give 0x11 or 0x33.
  const u32 self = PlantWords({0x11, 0x22, 0x33});
  EXPECT_EQ(CallThiscall(kGetMember1, self), 0x22u);
}

TEST_F(GameFixture, GuestAssertionCarriesTheTextsAndTheLine) {
  const u32 expression = PlantText("object != NULL");
  const u32 file = PlantText("d:\\game\\shell.cpp");
  const u32 line_base = PlantWords({400});
  Env g = env();
  // A condition that holds must return quietly; an exception here would fail the test before the
  // try block.
  GuestAssert(g, true, expression, file, line_base, 12);
  try {
    GuestAssert(g, false, expression, file, line_base, 12);
    ADD_FAILURE() << "the assertion returned";
  } catch (const testing::GuestAssertion& failed) {
    EXPECT_EQ(failed.expression, "object != NULL");
    EXPECT_EQ(failed.file, "d:\\game\\shell.cpp");
    // The line is the word stored at line_base plus the offset passed: 400 + 12 = 412.
    EXPECT_EQ(failed.line, 412u);
  }
  try {
    // Addresses of 0 stand for absent operands: the text reads as empty and the base adds nothing,
    // leaving 7.
    GuestAssert(g, false, 0, 0, 0, 7);
  } catch (const testing::GuestAssertion& failed) {
    EXPECT_EQ(failed.expression, "");
    EXPECT_EQ(failed.line, 7u);
  }
}

TEST_F(GameFixture, ForEachPrecisionRoundsASumDifferently) {
  // 1 + 2^-30 keeps its low bit in double precision and loses it in single.
  Fake<f64(f64, f64)> add([](Env& g, f64 a, f64 b) { return cpu::ApplyPrecision(g.ctx, a + b); });
  std::vector<f64> sums;
  ForEachPrecision([&] { sums.push_back(env().Call(add.fn(), 1.0, 0x1p-30)); });
  // The expected list also fixes the order, double before single, and that the body runs once for
  // each.
  EXPECT_EQ(sums, (std::vector<f64>{1.0 + 0x1p-30, 1.0}));
}

TEST_F(GameFixture, LibraryFakesBehaveAsTheirRoutines) {
  Env g = env();
  // rand: the runtime's generator from the fixture's seed.
  RandSeed() = 1;
  // From seed 1 the state becomes 214013 + 2531011 = 2745024, and its bits above the low 16 give
  // 41.
  EXPECT_EQ(g.Call(sym::game::CrtRand), 41u);
  EXPECT_EQ(g.Call(sym::game::CrtRand), 18467u);
  // Two steps of state * 214013 + 2531011 written out, in unsigned arithmetic that wraps at 32
  // bits.
  EXPECT_EQ(RandSeed(), 1u * 214013u * 214013u + 2531011u * 214013u + 2531011u);
  // GetTickCount: the scripted word.
  TickCount() = 123456;
  EXPECT_EQ(g.Call(sym::game::SdkGetTickCount), 123456u);
  // The rounding placeholder floors.
  EXPECT_EQ(g.Call(sym::game::CrtRound, 2.75), 2.0);
  // The negative value tells flooring from truncation, which would give -2.
  EXPECT_EQ(g.Call(sym::game::CrtRound, -2.25), -3.0);
  // operator new and delete on the hook fixture's heap.
  const u32 block = g.Call(sym::game::CrtOperatorNew, 12);
  // A new block comes filled with the byte 0xCD, so a test can see reads of memory nobody has
  // written.
  EXPECT_EQ(g.Load<u32>(block), 0xCDCDCDCDu);
  g.Call(sym::game::CrtOperatorDelete, block);
  // The exception routines: the construction logged, the throw raised as GuestThrow.
  const u32 object = PlantWords({0, 0});
  // The constructor takes the address of a word that holds the text's address, hence the two
  // plantings; the log keeps that outer address.
  const u32 message = PlantWords({PlantText("bad state")});
  EXPECT_EQ(g.Call(sym::game::CrtExceptionConstruct, object, message), object);
  ASSERT_EQ(ExceptionsConstructed().size(), 1u);
  EXPECT_EQ(ExceptionsConstructed()[0].message, message);
  try {
    g.Call(sym::game::CrtThrow, object, 0x2CC3F8);
    ADD_FAILURE() << "the throw returned";
  } catch (const testing::GuestThrow& thrown) {
    EXPECT_EQ(thrown.object, object);
    EXPECT_EQ(thrown.throw_info, 0x2CC3F8u);
  }
  // The debug print ends in a debug break.
  try {
    g.Call(sym::game::SdkDebugPrint, PlantText("world render failed"));
    ADD_FAILURE() << "the debug print returned";
  } catch (const testing::GuestDebugBreak& broke) {
    EXPECT_EQ(broke.text, "world render failed");
  }
}

TEST_F(GameFixture, FileFakesWriteFormattedTextToInMemoryFiles) {
  Env g = env();
  const u32 file = g.Call(sym::game::CrtFopen, PlantText("T:\\textures.txt"), PlantText("w"));
  ASSERT_NE(file, 0u);
  // fprintf (stream, format, ...) with the format's arguments after the two words.
  const GuestFn<s32(u32, u32, u32, s32)> print{kCrtFprintf};
  // The result counts the characters written: "grass" 5, the space 1, "-3" 2 and the newline 1
  // make 9.
  EXPECT_EQ(g.Call(print, file, PlantText("%s %d\n"), PlantText("grass"), -3), 9);
  // Each call names its own signature, because the words after the format vary.
  EXPECT_EQ(g.Call(GuestFn<s32(u32, u32)>{kCrtFprintf}, file, PlantText("end")), 3);
  EXPECT_EQ(g.Call(sym::game::CrtFclose, file), 0u);
  EXPECT_EQ(files.Text("T:\\textures.txt"), "grass -3\nend");
  EXPECT_EQ(g.Call(GuestFn<s32(u32, u32)>{kCrtFprintf}, file, PlantText("late")), -1)
      << "a closed stream";
}

TEST_F(GameFixture, PlantersPutTablesTextsAndFloatsInPlace) {
  const u32 vtable = PlantVtableAt(0x2BBA28, {0x1108C, 0x110F5});
  // Entries are 4 bytes wide, so offset 4 is the second one given.
  EXPECT_EQ(env().Load<u32>(vtable + 4), 0x110F5u);
  const u32 bytes = PlantByteTable({3, 1, 2});
  EXPECT_EQ(env().Load<u8>(bytes + 2), 2u);
  EXPECT_EQ(env().Load<f32>(PlantF32(0.5f)), 0.5f);
  EXPECT_EQ(env().Load<f64>(PlantF64At(0x2BC368, -1.25)), -1.25);
  // Offset 2 is just past "ab", where the planted text must have its terminating zero.
  EXPECT_EQ(env().Load<u8>(PlantTextAt(0x2BA068, "ab") + 2), 0u);
  const testing::GameDatum data[] = {
      testing::DatumWords(0x2BA5C0, {testing::AnyValue(0), testing::AnyValue(1)}, "a vtable"),
      testing::DatumF32(0x2BC364, 0.25f, "a picture-sheet scale")};
  PlantGameData(data);
  // The second word of the table planted at 0x2BA5C0, which AnyValue(1) filled.
  EXPECT_EQ(env().Load<u32>(0x2BA5C4), 0x1001u);
  EXPECT_EQ(env().Load<f32>(0x2BC364), 0.25f);
}

using GameFixtureDeathTest = GameFixture;

TEST_F(GameFixtureDeathTest, ARealGuestTrapStillEndsTheProcess) {
  // The statement runs in a child process, so its end does not take the other tests with it, and
  // the text is matched against what the child wrote to stderr.
  EXPECT_DEATH(env().Call(GuestFn<void()>{dispatch::StandInAddress(0xFFF0)}),
               "which has no function");
}

}  // namespace
}  // namespace qv::game::game_fixture_test
