// The image and hook fixtures catch what they promise to catch.

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "d3d/resources.h"
#include "engine/core/file_functions.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "engine/testing/hook_fixture.h"
#include "engine/testing/words_fake.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::fixtures_test {
namespace {

using HookFixture = testing::HookFixture;
using ImageFixture = testing::ImageFixture;

// A label inside a game routine, code that no row holds, where the dispatcher runs a fake.
constexpr u32 kUnheldCode = 0x10A4F0;

// Behaves as a proper cdecl function except for esi, which the convention requires a callee to
// preserve. Adding 4 to esp drops the return address, as a plain return would, so that the stack
// gives no second cause for failure.
void ChangesEsi(X86Context& ctx, uint8_t*) {
  ctx.esi = 1;
  ctx.eax = 1;
  ctx.esp += 4;
}

// EXPECT_NONFATAL_FAILURE passes only if its statement raises exactly one non-fatal failure whose
// message contains the given text. The tests here use it to show that a fixture complains, and
// about the right thing.
TEST_F(ImageFixture, CallCheckedCatchesAFakeThatChangesEsi) {
  const uint32_t fake = InstallFake(ChangesEsi);
  const CallShape shape{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};
  EXPECT_NONFATAL_FAILURE(CallCheckedAt(fake, shape, {}), "esi after a cdecl");
}

// game::ErrorSet's row is cdecl u32(u32); game::PipelineAddNodes' is cdecl u32(u32, u32, ...).
TEST_F(ImageFixture, AFakeAtARowsEntryMustHaveTheRowsShape) {
  using testing::Fake;
  // This address is the 18ab50 that the expected messages quote.
  const u32 entry = sym::game::ErrorSet.address;
  EXPECT_NONFATAL_FAILURE((Fake<void(u32)>(entry, [](u32) {})),
                          "a fake of cdecl, 1 stack words, no result at 18ab50, the entry of "
                          "game::ErrorSet, whose row is cdecl, 1 stack words, a result in eax");
  // The extra parentheses keep the comma inside the template arguments from splitting the macro's
  // arguments.
  EXPECT_NONFATAL_FAILURE((Fake<u32(u32), Convention::kStdcall>(entry, [](u32) { return 0u; })),
                          "a fake of stdcall");
  // The row is not varargs, so reading more words than it names is refused just as reading fewer
  // is.
  EXPECT_NONFATAL_FAILURE((Fake<u32(u32, u32)>(entry, [](u32, u32) { return 0u; })),
                          "2 stack words");
  EXPECT_NONFATAL_FAILURE((Fake<u32()>(entry, [] { return 0u; })), "0 stack words");
  // A float comes back on the x87 stack, where a caller expecting a word in eax would not find it.
  EXPECT_NONFATAL_FAILURE((Fake<f32(u32)>(entry, [](u32) { return 0.0f; })),
                          "a result in ST(0) at");
  // A fake described by a word count instead of a C++ signature is held to the same row.
  EXPECT_NONFATAL_FAILURE(
      testing::WordsFake(entry, Convention::kCdecl, 1, testing::Gives::kNothing,
                         [](Env&, const std::vector<u32>&) { return testing::WordsAnswer{}; }),
      "the entry of game::ErrorSet");
  // An entry that no row holds fails, whichever way the fake is made, unless the test marks
  // it stray; a mark on a row's entry fails too.
  const u32 unheld = testing::kHeapStart;
  // The start of the guest heap, e00000 in the messages, serves as an address that is no routine's
  // entry.
  EXPECT_NONFATAL_FAILURE((Fake<u32(u32)>(unheld, [](u32) { return 0u; })),
                          "a fake of cdecl, 1 stack words, a result in eax at e00000, which no row "
                          "of the symbol table holds");
  EXPECT_NONFATAL_FAILURE(
      (testing::FakeSet().At<void(u32, u32), Convention::kStdcall>(unheld, [](u32, u32) {})),
      "a fake of stdcall, 2 stack words, no result at e00000, which no row");
  // One word in all but zero stack words in the message: thiscall passes its first word in ecx.
  EXPECT_NONFATAL_FAILURE(
      testing::WordsFake(unheld, Convention::kThiscall, 1, testing::Gives::kWord,
                         [](Env&, const std::vector<u32>&) { return testing::WordsAnswer{}; }),
      "a fake of thiscall, 0 stack words, a result in eax at e00000, which no row");
  EXPECT_NONFATAL_FAILURE(testing::Stray(entry),
                          "18ab50 is marked stray, but a row of the symbol table holds it");
  // Marked stray, the fake is accepted at an address without a row. It adds 2 where the fake for
  // ErrorSet adds 1, so the calls below can tell which one ran.
  Fake<u32(u32)> stray(testing::Stray(kUnheldCode), [](u32 word) { return word + 2; });

  // A varargs row's fake may read more words than the row names, never fewer.
  const u32 varargs = sym::game::PipelineAddNodes.address;
  // The row names two words, so a fake reading one falls short, while the three-word fake after it
  // is accepted.
  EXPECT_NONFATAL_FAILURE((Fake<u32(u32)>(varargs, [](u32) { return 0u; })),
                          "game::PipelineAddNodes");
  Fake<u32(u32, u32, u32)> more(varargs, [](u32, u32, u32) { return 0u; });

  // A fake written from the row's constant takes its signature; one at a stand-in is free.
  Fake from_row(sym::game::ErrorSet, [](u32 code) { return code + 1; });
  testing::FakeSet fakes;
  // Reads only the two named words. The call below passes three and still gets its first back,
  // since in cdecl the caller removes the arguments.
  fakes.At(sym::game::PipelineAddNodes, [](u32 pipeline, u32) { return pipeline; });
  Fake<void(u32, u32), Convention::kStdcall> anywhere([](u32, u32) {});
  Env g = env();
  EXPECT_EQ(g.Call(sym::game::ErrorSet, 4), 5u);
  EXPECT_EQ(g.Call(sym::game::PipelineAddNodes, 7, 1, 2), 7u);
  EXPECT_EQ(g.Call(stray.fn(), 3), 5u);
  // Made without an address, the fake is given one of its own, so there is no row for it to
  // disagree with.
  EXPECT_NE(anywhere.address(), 0u);
}

// Returns its argument plus one, so a result of 5 for 4 shows both that the fake ran and that the
// argument reached it.
u32 NextCode(u32 code) {
  return code + 1;
}
void TakesCode(u32) {}
// Has the raw context signature, from which no convention or word count can be derived. Placed
// over a row's entry with an empty CallShape, it has to be refused.
void NoShape(X86Context&, uint8_t*) {}

// An adapter knows its shape, which the row at its entry holds it to; where no row holds the
// entry, the function's typed constant does (d3d::kDropDeviceReference's is stdcall
// void(u32)), and a bare entry fails unless the test marks it stray.
TEST_F(ImageFixture, AnAdapterAtAnEntryMustHaveItsRowsShape) {
  const u32 entry = sym::game::ErrorSet.address;
  // Each placement is wrapped in a function so that it runs inside the failure check of the loop,
  // not while the table is being built.
  const struct {
    std::function<void()> place;
    const char* failure;
  } cases[] = {
      {[&] { InstallFakeOver(entry, Cdecl<TakesCode>); },
       "a fake of cdecl, 1 stack words, no result at 18ab50, the entry of game::ErrorSet, whose "
       "row is cdecl, 1 stack words, a result in eax"},
      {[&] { InstallFakeOver(entry, Stdcall<NextCode>); },
       "a fake of stdcall, 1 stack words, a result in eax at 18ab50, the entry of game::ErrorSet"},
      {[&] { InstallFakeAt(sym::game::PipelineAddNodes.address, Cdecl<NextCode>); },
       "the entry of game::PipelineAddNodes"},
      {[&] { InstallFakeOver(entry, NoShape, CallShape{}); }, "a fake of no known shape at 18ab50"},
      {[&] { InstallFakeOver(testing::kHeapStart, Stdcall<TakesCode>); },
       "at e00000, which no row of the symbol table holds"},
      {[&] { InstallFakeAt(testing::kHeapStart, Cdecl<NextCode>); },
       "at e00000, which no row of the symbol table holds"},
      {[&] { InstallFakeAt(d3d::kDropDeviceReference, Cdecl<TakesCode>); },
       "a fake of cdecl, 1 stack words, no result at 1f6190, whose function is stdcall, 1 stack "
       "words, no result"},
  };
  for (const auto& c : cases) EXPECT_NONFATAL_FAILURE(c.place(), c.failure);

  // The accepted counterparts of the refused cases: a matching shape at a row's entry, a matching
  // shape at a typed constant, and a marked stray.
  InstallFakeOver(entry, Cdecl<NextCode>);
  InstallFakeAt(d3d::kAddDeviceReference, Stdcall<TakesCode>);
  InstallFakeOver(testing::Stray(kUnheldCode), Cdecl<NextCode>);
  Env g = env();
  EXPECT_EQ(g.Call(sym::game::ErrorSet, 4), 5u);
  EXPECT_EQ(g.Call(GuestFn<u32(u32)>{kUnheldCode}, 8), 9u);
  // A stdcall function removes its own argument. If the fake left it, or the caller removed it as
  // well, esp would end 4 bytes off.
  const u32 esp = ctx.esp;
  g.Call(d3d::kAddDeviceReference, 7);
  EXPECT_EQ(ctx.esp, esp);
}

TEST_F(ImageFixture, ForEachPrecisionRunsUnderBothControlWords) {
  std::vector<uint16_t> seen;
  ForEachPrecision([&] { seen.push_back(ctx.fpu_control); });
  // The two words differ only in the x87 precision-control bits: 0x27F rounds to 53 bits and 0x07F
  // to 24.
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x27F, 0x07F}));
}

TEST_F(HookFixture, LeakDoubleAndForeignFreesAreReported) {
  Env g = env();
  const u32 block = g.Call(sym::game::CrtMalloc, 24);
  // The block is still live here, so the leak check has to report it. It is freed right after,
  // which turns the next free into a double one.
  EXPECT_NONFATAL_FAILURE(ExpectNoLeaks(), "was never freed");
  g.Call(sym::game::CrtFree, block);
  EXPECT_NONFATAL_FAILURE(g.Call(sym::game::CrtFree, block), "freed twice");
  // An address inside a block is not one the heap handed out, even though the block itself was.
  EXPECT_NONFATAL_FAILURE(g.Call(sym::game::CrtFree, block + 4), "which the guest heap never gave");
}

// Rewound past freed blocks, the heap gives their space again from zero memory, and a free of
// a block freed before the rewind is one of a block it never gave; a live block past the top
// keeps the heap where it is.
TEST_F(HookFixture, RewindsToAnEarlierTopOnceNothingPastItIsLive) {
  Env g = env();
  const u32 kept = g.Call(sym::game::CrtMalloc, 8);
  // The mark lies above the kept block, which may therefore stay live throughout: only blocks past
  // the mark stand in the way of a rewind.
  const uint32_t top = HeapTop();
  const u32 first = g.Call(sym::game::CrtMalloc, 40);
  const u32 second = g.Call(sym::game::CrtMalloc, 24);
  // With both later blocks live the rewind is refused. The frees that follow still find them, so
  // the refusal changed nothing.
  EXPECT_NONFATAL_FAILURE(RewindHeap(top), "is live");
  g.Call(sym::game::CrtFree, first);
  g.Call(sym::game::CrtFree, second);
  RewindHeap(top);
  EXPECT_EQ(HeapTop(), top);
  // Covers everything from the first block to the end of the 24-byte second one, so neither old
  // contents nor fill bytes may remain.
  for (u32 at = first; at < second + 24; at += 4) EXPECT_EQ(g.Load<u32>(at), 0u) << at;
  // Without the rewind this would be reported as freed twice. The heap has forgotten the block
  // along with the space.
  EXPECT_NONFATAL_FAILURE(g.Call(sym::game::CrtFree, second), "which the guest heap never gave");
  // An equal request gets the same address again, which shows that the space is really reused.
  EXPECT_EQ(g.Call(sym::game::CrtMalloc, 40), first);
  g.Call(sym::game::CrtFree, first);
  g.Call(sym::game::CrtFree, kept);
}

TEST_F(HookFixture, RefusesTheNthAllocationAndFillsNewBlocks) {
  Env g = env();
  // The count starts at this call and covers one refusal: the first allocation succeeds, the
  // second gives 0 and the third succeeds again.
  FailAllocation(2);
  const u32 first = g.Call(sym::game::CrtMalloc, 8);
  EXPECT_EQ(g.Call(sym::game::CrtMalloc, 8), 0u);
  const u32 third = g.Call(sym::game::CrtMalloc, 8);
  ASSERT_NE(first, 0u);
  ASSERT_NE(third, 0u);
  // New blocks are filled with 0xCD instead of zeros, so code that relies on fresh memory being
  // zero shows up in a test.
  EXPECT_EQ(g.Load<u32>(third), 0xCDCDCDCDu);
  g.Call(sym::game::CrtFree, first);
  g.Call(sym::game::CrtFree, third);
}

// Orders records by their first word.
s32 CompareFirstWords(Env& g, u32 a, u32 b) {
  // The difference is taken unsigned and then read as signed, so the sign is right while the keys
  // are less than 2^31 apart. For keys 1 and 3 it gives 0xFFFFFFFE, which is -2.
  return static_cast<s32>(g.Load<u32>(a) - g.Load<u32>(b));
}

TEST_F(HookFixture, QsortIsStableAndComparesThroughTheDispatcher) {
  // qsort's comparator word: (element, element), a sign.
  const GuestFn<s32(u32, u32)> compare = InstallFake(Cdecl<CompareFirstWords>);
  // Records {key, tag}: equal keys keep their input order, which the image's qsort need not.
  const u32 base = PlantWords({3, 0, 1, 1, 3, 2, 1, 3, 2, 4});
  // Five records of 8 bytes, with the tag at +4. Key 1 has tags 1 and 3, key 2 has tag 4, and key
  // 3 has tags 0 and 2; stable order therefore gives 1, 3, 4, 0, 2.
  env().Call(sym::game::CrtQsort, base, 5, 8, compare.address);
  std::vector<u32> tags;
  for (u32 i = 0; i < 5; ++i) tags.push_back(env().Load<u32>(base + 8 * i + 4));
  EXPECT_EQ(tags, (std::vector<u32>{1, 3, 4, 0, 2}));
}

using MemoryFiles = testing::EngineFixture;

TEST_F(MemoryFiles, AFolderBehindTheFilesIsReadAtOpenAndWrittenAtClose) {
  boot::fixtures::TempFolder folder;
  std::ofstream(folder.Path() / "in.txt") << "from disk";
  files.UseFolder(folder.Path());
  const game::FileFunctions table = game::EngineFiles(env());
  Env g = env();
  const u32 in = g.Call(table.open(), PlantString("in.txt"), PlantString("rb"));
  ASSERT_NE(in, 0u);
  const u32 buffer = Allocate(16);
  // Sixteen bytes are asked for and the file holds nine. Running short is what sets the end mark
  // that the next check looks for.
  EXPECT_EQ(g.Call(table.read(), buffer, 1u, 16u, in), 9u);
  EXPECT_NE(g.Call(table.end_test(), in), 0);
  EXPECT_EQ(g.Call(table.close(), in), 0);

  // The game's backslash path has to become a subfolder on disk, which does not exist beforehand.
  const u32 out = g.Call(table.open(), PlantString("save\\slot.bin"), PlantString("wb"));
  ASSERT_NE(out, 0u);
  EXPECT_EQ(g.Call(table.write_string(), PlantString("line one\nline two"), out), 0);
  EXPECT_EQ(g.Call(table.close(), out), 0);
  // Read back only after the close, because that is when the contents are written to the folder.
  std::ifstream saved(folder.Path() / "save" / "slot.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "line one\nline two");
}

TEST_F(MemoryFiles, LinesSeeksAndScriptedFailuresBehaveAsTheCRuntimes) {
  files.Put("lines.txt", std::string_view("ab\ncdef\n"));
  const game::FileFunctions table = game::EngineFiles(env());
  Env g = env();
  const u32 file = g.Call(table.open(), PlantString("lines.txt"), PlantString("r"));
  const u32 line = Allocate(16);
  EXPECT_EQ(g.Call(table.read_line(), line, 16u, file), line);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + line)), "ab\n");
  // A limit of 3 leaves room for two characters and the terminator, so the line is cut to "cd".
  // The position becomes 3 + 2 = 5, and the next read would go on inside the same line.
  EXPECT_EQ(g.Call(table.read_line(), line, 3u, file), line);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + line)), "cd");
  EXPECT_EQ(g.Call(table.position(), file), 5);
  // Origin 1 is relative to the current position, so this goes from 5 back to 3. The seek by -9
  // after it would land before the start and fails.
  EXPECT_EQ(g.Call(table.seek(), file, -2, 1u), 0);
  EXPECT_EQ(g.Call(table.position(), file), 3);
  EXPECT_EQ(g.Call(table.seek(), file, -9, 1u), -1);
  files.RefuseSeeks(true);
  EXPECT_EQ(g.Call(table.seek(), file, 0, 0u), -1);
  files.LimitReads(2);
  EXPECT_EQ(g.Call(table.read(), line, 1u, 8u, file), 2u);
  // Only two bytes came because of the limit, and more are left in the file, so a short read alone
  // must not set the end mark.
  EXPECT_EQ(g.Call(table.end_test(), file), 0);
  EXPECT_EQ(g.Call(table.close(), file), 0);

  // An existing file can be made to refuse, and looks to the caller just like an absent one: both
  // opens give 0.
  files.RefuseOpen("lines.txt");
  EXPECT_EQ(g.Call(table.open(), PlantString("lines.txt"), PlantString("r")), 0u);
  EXPECT_EQ(g.Call(table.open(), PlantString("absent.txt"), PlantString("r")), 0u);
  // Opening for append creates the file, which was not there before. With the write limit at 3,
  // three of the five bytes are stored.
  const u32 appended = g.Call(table.open(), PlantString("log.txt"), PlantString("a"));
  files.LimitWrites(3);
  EXPECT_EQ(g.Call(table.write(), PlantString("12345"), 1u, 5u, appended), 3u);
  EXPECT_EQ(g.Call(table.close(), appended), 0);
  EXPECT_EQ(files.Text("log.txt"), "123");
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST(ChunkBytes, NestedChunksGetTheirSizesAndDumpAsHex) {
  // A header takes 12 bytes and a chunk's size leaves out its own header. The inner chunk holds
  // one word, so its size is 4; the outer one holds the inner header and that word, 12 + 4 = 0x10.
  const testing::ChunkBytes tree =
      testing::ChunkBytes().Open(0x10).Open(1, 0x31000, 0).Word(7).Close().Close();
  EXPECT_EQ(testing::DumpBytes(tree.bytes()),
            "10 00 00 00 10 00 00 00 FF FF 02 0C 01 00 00 00\n"
            "04 00 00 00 00 00 00 04 07 00 00 00");
  // Parsing the dump has to give back the same bytes, so expected chunks can be written as hex
  // text.
  EXPECT_EQ(testing::ParseBytes(testing::DumpBytes(tree.bytes())), tree.bytes());
}

}  // namespace
}  // namespace qv::fixtures_test
