/*
 * Tests the debug font and its text printer through their registered entry points, using a fixture
 * that records device calls, draws and filled rasters. Most draws are checked against
 * HostDebugQuads, which computes the expected vertices and indices separately on the host. Other
 * tests inspect the shared printer state, the error record and the count of live allocations.
 * Tests that use the batch open the printer first and close it at the end, and the last test
 * compares a whole session with a stored log.
 */
#include "engine/fonts/debug_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/debug_font.h"
#include "engine/testing/printer_fixture.h"

namespace qv::testing::debug_text_test {
namespace {

constexpr uint32_t kNullArgument = 0x80000016;
constexpr uint32_t kOutOfMemory = 0x80000013;

// 0x01300000 is 19,922,944 characters; at 112 vertex bytes each that makes 2,231,369,728, above
// the limit of 2,147,483,647. The index bytes, 12 each, would still fit, so it is the vertex size
// that fails.
u32 HugeLength(u32 /*text*/) {
  return 0x01300000;  // times 112 past 31 bits
}

// Compares bits instead of float values, so even 0.0 and -0.0 count as different.
bool SameVertex(const HostDebugVertex& a, const HostDebugVertex& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Wraps the entry points so that tests can pass host strings and signed positions. Each string is
// planted in guest memory, and negative coordinates travel as their unsigned 32-bit patterns.
class DebugText : public PrinterFixture {
 protected:
  uint32_t Open() { return CallNamed("game::DebugTextOpen", {}); }
  void Close() { CallNamed("game::DebugTextClose", {}); }
  // The default skip flag of 1 leaves the planted skip character in force; 0 would clear it for
  // the prints that follow.
  uint32_t Print(uint32_t font, const std::string& text, int32_t x, int32_t y, uint32_t skip = 1) {
    return CallNamed("game::DebugTextPrint", {font, PlantString(text), static_cast<uint32_t>(x),
                                              static_cast<uint32_t>(y), skip});
  }
  uint32_t Flush() { return CallNamed("game::DebugTextFlush", {}); }
  uint32_t Draw(uint32_t font, const std::string& text, int32_t x, int32_t y) {
    return CallNamed("game::DebugTextDraw",
                     {font, PlantString(text), static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
  }
  game::DebugTextState State() { return game::DebugTextBlock(env()); }

  // The draw's quads against the oracle's for the text at (x, y).
  void ExpectQuads(const PrinterDraw& draw, uint32_t font, const std::string& text, int32_t x,
                   int32_t y, uint8_t skip = kPlantedSkip) {
    // Sized for a quad per character, the most a text can give; skipped and off-screen characters
    // leave the tail unused.
    std::vector<HostDebugVertex> v(4 * text.size());
    std::vector<uint16_t> i(6 * text.size());
    const uint32_t quads = HostDebugQuads(Target(font, skip), text, x, y, v.data(), i.data());
    // The sizes are asserted before the loops, which index the recorded draw by the expected
    // count. They also make sure that the draw holds this text and nothing else.
    ASSERT_EQ(draw.indices.size(), 6 * quads);
    ASSERT_EQ(draw.vertices.size(), 4 * quads);
    EXPECT_EQ(draw.primitive, 5u);  // the device's triangle list
    for (uint32_t k = 0; k < 4 * quads; ++k) EXPECT_TRUE(SameVertex(draw.vertices[k], v[k])) << k;
    for (uint32_t k = 0; k < 6 * quads; ++k) EXPECT_EQ(draw.indices[k], i[k]) << k;
  }
};

TEST_F(DebugText, InfoIsRecomputedForEveryRequestAndChecksItsArguments) {
  const uint32_t info = Allocate(28);
  const uint32_t size = Allocate(4);
  EXPECT_EQ(CallNamed("game::DebugFontGetInfo", {info, size}), game::kDebugFontGlyphs);
  std::vector<int32_t> got(7);
  std::memcpy(got.data(), mem + info, 28);
  // The fields in record order: glyph 8 x 14, cell 9 x 15, 91 glyphs, 14 columns, 7 rows. A side
  // of 128 holds 14 cells of 9 across, and 7 rows of 15 take 105 pixels.
  EXPECT_EQ(got, (std::vector<int32_t>{8, 14, 9, 15, 91, 14, 7}));
  EXPECT_EQ(env().Load<u32>(size), 128u);

  const uint32_t font = FontRaster();
  // Wiping the record first proves that the checked call writes the geometry again; offset 20,
  // read below, holds the columns.
  std::memset(mem + info, 0, 28);
  EXPECT_EQ(CallNamed("game::DebugFontGetInfoChecked", {font, info}), font);
  EXPECT_EQ(env().Load<s32>(info + 20), 14);
  // Each argument is null in turn while the other is valid, so both halves of the check are
  // exercised.
  for (const auto& args : {std::vector<uint32_t>{0, info}, std::vector<uint32_t>{font, 0}}) {
    EXPECT_EQ(CallNamed("game::DebugFontGetInfoChecked", args), 0u);
    EXPECT_EQ(TakeError(), std::make_pair(0u, kNullArgument));
  }
}

TEST_F(DebugText, UnpackingExpandsTheBitsOfEachRowUpToTheCellWidth) {
  const uint32_t info = Allocate(28);
  CallNamed("game::DebugFontGetInfo", {info, Allocate(4)});
  std::vector<uint8_t> bits(15, 0);
  // The three patterns cover the bit order, the last glyph column and a full row: 0x05 sets
  // columns 0 and 2, 0x80 sets column 7, and 0xFF sets the first eight.
  bits[0] = 0x05;
  bits[1] = 0x80;
  bits[2] = 0xFF;
  const uint32_t glyph = PlantBytes(bits.data(), 15);
  const uint32_t cells = Allocate(20 * 15);
  // The filler shows where writing stops. Rows are 20 bytes apart but cells are 9 wide, so the
  // tenth byte of each row must still be 0x77.
  std::memset(mem + cells, 0x77, 20 * 15);
  // The function takes info in ecx and the pixel address in eax; the glyph address and stride are
  // passed as the remaining arguments.
  ctx.ecx = info;
  ctx.eax = cells;
  EXPECT_EQ(CallNamed("game::DebugFontUnpackGlyph", {glyph, 20}), glyph + 15);
  const auto row = [&](uint32_t r) {
    return std::vector<uint8_t>(mem + cells + 20 * r, mem + cells + 20 * r + 10);
  };
  EXPECT_EQ(row(0), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0x77}));
  EXPECT_EQ(row(1), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0x77}));
  EXPECT_EQ(row(2), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0x77}));
  EXPECT_EQ(row(14), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77}));
}

TEST_F(DebugText, ARasterHoldsEveryGlyphInItsCellInTheTwoColours) {
  const uint32_t ink = PlantWords({0x11223344});
  const uint32_t paper = PlantWords({0xAABBCCDD});
  const uint32_t font = CallNamed("game::DebugFontCreateRaster", {ink, paper});
  ASSERT_NE(font, 0u);
  EXPECT_EQ(log.front(), "raster create 128 128 0 4");
  ASSERT_EQ(filled.size(), 1u);
  const FilledRaster& sheet = filled[0];
  EXPECT_EQ(sheet.raster, font);
  EXPECT_EQ(sheet.width, 128);
  EXPECT_EQ(sheet.depth, 8);
  // Paper comes first although ink is the first argument, because a cleared glyph bit becomes
  // pixel 0.
  EXPECT_EQ(sheet.palette, (std::vector<uint32_t>{0xAABBCCDD, 0x11223344}));
  for (uint32_t g = 0; g < 91; ++g) {
    // Glyphs fill the sheet row by row: glyph 90, the last, has column 6 and row 6, so its cell
    // starts at 54, 90.
    const uint32_t left = 9 * (g % 14), top = 15 * (g / 14);
    for (uint32_t r = 0; r < 15; ++r) {
      for (uint32_t c = 0; c < 9; ++c) {
        // Bit c of the source row is column c of the cell; the ninth column has no bit and must be
        // 0.
        const uint8_t want = c < 8 ? (GlyphRow(g, r) >> c) & 1 : 0;
        ASSERT_EQ(sheet.pixels[(top + r) * static_cast<uint32_t>(sheet.stride) + left + c], want)
            << "glyph " << g << " row " << r << " column " << c;
      }
    }
  }
  EXPECT_EQ(CallNamed("game::DebugFontDestroyRaster", {font}), 1u);
  EXPECT_EQ(log.back(), "raster destroy");
}

TEST_F(DebugText, NullArgumentsOfTheFontAreRecorded) {
  const uint32_t colour = PlantWords({1});
  const uint32_t font = FontRaster();
  const std::vector<std::pair<std::string, std::vector<uint32_t>>> cases = {
      {"game::DebugFontDestroyRaster", {0}},
      {"game::DebugFontCreateRaster", {0, colour}},
      {"game::DebugFontCreateRaster", {colour, 0}},
      {"game::DebugFontFillRaster", {0, colour, colour}},
      {"game::DebugFontFillRaster", {font, 0, colour}},
      {"game::DebugFontFillRaster", {font, colour, 0}},
  };
  for (const auto& [name, args] : cases) {
    EXPECT_EQ(CallNamed(name, args), 0u) << name;
    EXPECT_EQ(TakeError(), std::make_pair(0u, kNullArgument)) << name;
  }
  // The null checks come before any other work, so no raster was created, filled or destroyed and
  // no batch was drawn.
  EXPECT_TRUE(log.empty());
}

TEST_F(DebugText, RefillingOrDestroyingTheBatchRasterDrawsTheBatchFirst) {
  ASSERT_EQ(Open(), 1u);
  const uint32_t colour = PlantWords({1});
  const uint32_t font = FontRaster();
  // The refill and the destruction go through the same steps: two quads are left pending, the
  // raster is touched, and the draw has to show up in the log.
  for (const bool destroy : {false, true}) {
    Print(font, "AB", 10, 20);
    log.clear();
    if (destroy) {
      EXPECT_EQ(CallNamed("game::DebugFontDestroyRaster", {font}), 1u);
      EXPECT_EQ(log.back(), "raster destroy");
    } else {
      EXPECT_EQ(CallNamed("game::DebugFontFillRaster", {font, colour, colour}), font);
      EXPECT_EQ(log.back(), "raster from image");
    }
    const auto draw = std::find(log.begin(), log.end(), "draw 5 12 indices");
    ASSERT_NE(draw, log.end());
    // The draw must come before the last entry, which is the fill or the destruction itself.
    // Afterwards it would sample changed or destroyed pixels.
    EXPECT_LT(draw - log.begin(), static_cast<long>(log.size()) - 1);
    EXPECT_EQ(State().count(), 0);
    EXPECT_EQ(State().raster(), 0u);
  }
  // Another raster's fill leaves the batch pending.
  Print(font, "AB", 10, 20);
  // The pending check compares raster handles, so filling a second font must not flush the two
  // quads of the first.
  CallNamed("game::DebugFontFillRaster", {FontRaster(), colour, colour});
  EXPECT_EQ(State().count(), 2);
  Close();
}

TEST_F(DebugText, AFlushSavesSetsDrawsAndRestoresTheStatesInOrder) {
  ASSERT_EQ(Open(), 1u);
  // Every state gets a value of its own, so a restore that mixes up two states shows: state 6 must
  // come back as 106, state 20 as 120.
  for (const uint32_t s : {6u, 8u, 10u, 11u, 1u, 9u, 20u}) states[s] = 100 + s;
  const uint32_t font = FontRaster();
  EXPECT_EQ(Print(font, "AB", 10, 20), font);
  // Printing fills the batch without touching the device; all state changes belong to the flush.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Flush(), 1u);
  const std::vector<std::string> want = {"get 6",
                                         "get 8",
                                         "get 10",
                                         "get 11",
                                         "get 1",
                                         "get 9",
                                         "get 20",
                                         "set 6 0",
                                         "set 8 0",
                                         "set 9 1",
                                         "set 1 " + std::to_string(font),
                                         "set 10 5",
                                         "set 11 6",
                                         "set 20 1",
                                         "draw 5 12 indices",
                                         "set 6 106",
                                         "set 8 108",
                                         "set 10 110",
                                         "set 11 111",
                                         "set 1 101",
                                         "set 9 109",
                                         "set 20 120"};
  // The device's own 2-D set-up may read states between; only the printer's lines count.
  std::vector<std::string> printer;
  // Keeps the log lines that occur in the expected list, repeats included, and then compares the
  // order as a whole. A missing or doubled call still fails.
  for (const std::string& line : log) {
    if (std::find(want.begin(), want.end(), line) != want.end()) printer.push_back(line);
  }
  EXPECT_EQ(printer, want);
  ASSERT_EQ(draws.size(), 1u);
  ExpectQuads(draws[0], font, "AB", 10, 20);
  // AB at (10, 20): cells 33 and 34, x 10..18 and 18..26.
  EXPECT_EQ(draws[0].vertices[0].x, 10.0f);
  // Vertex 2 is the bottom right corner, at 10 + 8 and 20 + 14. Vertex 4 opens the second quad,
  // where B starts.
  EXPECT_EQ(draws[0].vertices[2].x, 18.0f);
  EXPECT_EQ(draws[0].vertices[2].y, 34.0f);
  EXPECT_EQ(draws[0].vertices[4].x, 18.0f);
  // Cell 33 is row 2, column 5 of the sheet, so its texels begin at 5 * 9 = 45 and 2 * 15 = 30,
  // plus the half texel.
  EXPECT_EQ(draws[0].vertices[0].u, (45.0f + 0.5f) / 128.0f);
  EXPECT_EQ(draws[0].vertices[0].v, (30.0f + 0.5f) / 128.0f);
  // An empty flush draws nothing.
  log.clear();
  EXPECT_EQ(Flush(), 1u);
  EXPECT_TRUE(log.empty());
  Close();
}

TEST_F(DebugText, QuadsAreClippedWithTheirTexels) {
  ASSERT_EQ(Open(), 1u);
  const uint32_t font = FontRaster();
  struct Case {
    int32_t x, y;
  };
  // Cut at the left and right, a top row at H - 1, above the top, past every edge.
  for (const Case c : {Case{-3, 20}, Case{636, 20}, Case{100, 479}, Case{100, -5}, Case{-8, 0},
                       Case{640, 0}, Case{0, 480}, Case{0, -14}}) {
    draws.clear();
    Print(font, "M", c.x, c.y);
    Flush();
    std::vector<HostDebugVertex> v(4);
    std::vector<uint16_t> i(6);
    const uint32_t quads = HostDebugQuads(Target(font), "M", c.x, c.y, v.data(), i.data());
    // One character gives at most one quad, and a flush with no quads draws nothing, so the number
    // of draws equals the number of quads.
    ASSERT_EQ(draws.size(), quads) << c.x << " " << c.y;
    if (quads != 0) ExpectQuads(draws[0], font, "M", c.x, c.y);
  }
  // The oracle's own cases: the first 3 texel columns cut off, the right end at W - 1, a
  // zero-height quad at the bottom.
  draws.clear();
  // The three prints share one batch, so each owns four vertices: 0 to 3 for the left cut, 4 to 7
  // for the right, 8 to 11 for the bottom.
  Print(font, "M", -3, 20);
  Print(font, "M", 636, 40);
  Print(font, "M", 100, 479);
  Flush();
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<HostDebugVertex>& v = draws[0].vertices;
  const float texel = 1.0f / 128.0f;
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[0].u, (27.0f + 3.0f + 0.5f) * texel);  // 'M' is cell 45, column 3
  // Vertex 6 is the second quad's bottom right corner. Vertices 8 and 9 are the third quad's top
  // left and bottom left, which meet on row 479.
  EXPECT_EQ(v[6].x, 639.0f);
  EXPECT_EQ(v[8].y, 479.0f);
  EXPECT_EQ(v[9].y, 479.0f);
  Close();
}

TEST_F(DebugText, ALongPrintDrawsExactlyTheRoomAndGoesOnToTheRight) {
  // 1030 characters of 8 pixels need 8240, so the target is made wide enough that none is clipped
  // and each gives a quad.
  SetTargetSize(16384, 480);
  ASSERT_EQ(Open(), 1u);
  const uint32_t font = FontRaster();
  const std::string text(1030, 'K');
  EXPECT_EQ(Print(font, text, 0, 0), font);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].indices.size(), 6u * 1024);
  ExpectQuads(draws[0], font, text.substr(0, 1024), 0, 0);
  // The first 1024 characters filled the batch and were drawn during the print; the 6 left over
  // wait under the same font and continue at x 8192.
  EXPECT_EQ(State().count(), 6);
  EXPECT_EQ(State().raster(), font);
  Flush();
  ASSERT_EQ(draws.size(), 2u);
  ExpectQuads(draws[1], font, text.substr(1024), 8 * 1024, 0);

  // With room for 24 left, 24 are built and drawn, then the rest; skipped characters
  // take room without quads.
  draws.clear();
  Print(font, std::string(1000, 'K'), 0, 0);
  const std::string rest = std::string(10, '~') + std::string(20, 'K');
  Print(font, rest, 0, 16);
  ASSERT_EQ(draws.size(), 1u);
  // The 24 characters that fit the room are 10 skipped ones and 14 letters, so the draw has 1014
  // quads, not 1024. The last 6 letters start the next batch.
  EXPECT_EQ(draws[0].indices.size(), 6u * (1000 + 14));
  EXPECT_EQ(State().count(), 6);
  Flush();
  ExpectQuads(draws[1], font, rest.substr(24), 8 * 24, 16);
  Close();
}

TEST_F(DebugText, TheSkipCharacterMakesNoQuadUntilAnImmediateDrawClearsIt) {
  ASSERT_EQ(Open(), 1u);
  const uint32_t font = FontRaster();
  Print(font, "A~B", 10, 20);
  EXPECT_EQ(State().count(), 2);
  Flush();
  ExpectQuads(draws[0], font, "A~B", 10, 20);
  EXPECT_EQ(draws[0].vertices[4].x, 26.0f);  // B after the pen passed the skipped one
  // An immediate draw passes skip flag 0, which clears the shared character, so even the lone '~'
  // gives a quad and the call returns the font.
  EXPECT_EQ(Draw(font, "~", 10, 20), font);
  EXPECT_EQ(env().Load<u8>(game::kDebugTextSkipChar), 0u);
  Print(font, "A~B", 10, 20);
  // The same text now counts 3 quads, because nothing is skipped any more.
  EXPECT_EQ(State().count(), 3);
  // A batched print with skip flag 0 clears it as well.
  env().Store<u8>(game::kDebugTextSkipChar, kPlantedSkip);
  Print(font, "x", 0, 0, 0);
  EXPECT_EQ(env().Load<u8>(game::kDebugTextSkipChar), 0u);
  Close();
}

TEST_F(DebugText, AnotherRasterDrawsThePendingBatchFirst) {
  ASSERT_EQ(Open(), 1u);
  const uint32_t first = FontRaster();
  // A sheet of another size has other texel steps, 1/256 across and 1/64 down, so quads built with
  // the wrong font's size would not match.
  const uint32_t second = FontRaster(256, 64);
  Print(first, "AB", 10, 20);
  Print(second, "CD", 10, 40);
  ASSERT_EQ(draws.size(), 1u);
  ExpectQuads(draws[0], first, "AB", 10, 20);
  EXPECT_EQ(states[1], 0u);  // restored
  EXPECT_EQ(State().raster(), second);
  Flush();
  ExpectQuads(draws[1], second, "CD", 10, 40);
  Close();
}

TEST_F(DebugText, EmptyStringsAndAClosedPrinterDrawNothing) {
  const uint32_t live = LiveBlocks();
  const uint32_t font = FontRaster();
  // The printer has not been opened yet: a print is refused with 0, while a flush reports 1
  // because there is nothing to draw.
  EXPECT_EQ(Print(font, "AB", 0, 0), 0u);
  EXPECT_EQ(Flush(), 1u);
  ASSERT_EQ(Open(), 1u);
  EXPECT_EQ(Print(font, "", 0, 0), 0u);
  EXPECT_EQ(Draw(font, "", 0, 0), font);
  // These spaces give no quads because x 2000 lies past the target's right edge, not because they
  // are blank. Unlike the empty string, this returns 0.
  EXPECT_EQ(Draw(font, "   ", 2000, 0), 0u);  // nothing visible
  // A close draws nothing pending and keeps the count and raster.
  Print(font, "AB", 0, 0);
  Close();
  EXPECT_EQ(State().count(), 2);
  EXPECT_EQ(State().raster(), font);
  EXPECT_EQ(State().vertices(), 0u);
  EXPECT_EQ(Flush(), 1u);
  EXPECT_TRUE(log.empty());
  // Closing gave back both batch buffers, and the immediate draw freed its own even though it drew
  // nothing.
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(DebugText, OpenAndImmediateDrawsReportExhaustedMemory) {
  const uint32_t live = LiveBlocks();
  FailAllocation(1);
  EXPECT_EQ(Open(), 0u);
  // The second allocation is the index buffer. The vertex buffer already obtained must be freed
  // again, which the cleared field and the unchanged block count confirm.
  FailAllocation(2);
  EXPECT_EQ(Open(), 0u);
  EXPECT_EQ(State().vertices(), 0u);
  EXPECT_EQ(State().is_open(), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  const uint32_t font = FontRaster();
  // Failing the first and then the second allocation leaves one of the two buffers to release each
  // time, so the live count must not change.
  for (const uint32_t n : {1u, 2u}) {
    FailAllocation(n);
    EXPECT_EQ(Draw(font, "AB", 0, 0), 0u);
    EXPECT_EQ(TakeError(), std::make_pair(0u, kOutOfMemory));
    EXPECT_EQ(LiveBlocks(), live);
  }
  // A string whose buffers would pass 31 bits fails without asking for them.
  const game::StringFunctions strings = game::EngineStrings(env());
  // The real length function is kept and put back below, so the fake applies to this one draw.
  const auto length = strings.length().Get();
  strings.length() = InstallFake(Cdecl<HugeLength>);
  const uint32_t before = Allocations();
  EXPECT_EQ(Draw(font, "AB", 0, 0), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0u, kOutOfMemory));
  EXPECT_EQ(Allocations(), before);
  strings.length() = length;
  EXPECT_TRUE(draws.empty());
}

TEST_F(DebugText, AnImmediateDrawUsesBuffersOfItsOwn) {
  const uint32_t live = LiveBlocks();
  const uint32_t font = FontRaster();
  EXPECT_EQ(Draw(font, "Hi!", 5, 7), font);
  ASSERT_EQ(draws.size(), 1u);
  // The expected quads use skip character 0, since the immediate draw has cleared the planted one.
  ExpectQuads(draws[0], font, "Hi!", 5, 7, 0);
  EXPECT_EQ(LiveBlocks(), live);
  // Called directly, the immediate draw takes its string in eax, with the raster and the position
  // as the remaining arguments.
  ctx.eax = PlantString("Hi!");
  EXPECT_EQ(CallNamed("game::DebugTextDrawImmediate", {font, 5, 7}), font);
  ExpectQuads(draws[1], font, "Hi!", 5, 7, 0);
}

// The game shell's use: two font rasters, three lines, a flush, one immediate string, the
// rasters destroyed; the log with every draw's vertices and indices as words.
TEST_F(DebugText, TheShellSequenceGivesItsGoldenLog) {
  for (const uint32_t s : {6u, 8u, 10u, 11u, 1u, 9u, 20u}) states[s] = 0x40 + s;
  ASSERT_EQ(Open(), 1u);
  const uint32_t white = PlantWords({0xFFFFFFFF});
  const uint32_t black = PlantWords({0xFF000000});
  const uint32_t yellow = PlantWords({0xFF00FFFF});
  const uint32_t first = CallNamed("game::DebugFontCreateRaster", {white, black});
  const uint32_t second = CallNamed("game::DebugFontCreateRaster", {yellow, black});
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  Print(first, "FPS 59.9", 8, 8);
  Print(first, "Heap 1234K~free", 8, 24);
  // The second font forces the first batch out. The position clips this line at the left, and at
  // the bottom because 470 + 14 passes 480.
  Print(second, "[Cam] 1.0 -2.5", -4, 470);
  Flush();
  // From x 600 the pen reaches 640 after five characters, so the last two fall off the right edge
  // and the fifth is cut to 639.
  Draw(first, "Paused~", 600, 100);
  // The flush has already emptied the batch, so neither destruction adds a draw to the log.
  CallNamed("game::DebugFontDestroyRaster", {first});
  CallNamed("game::DebugFontDestroyRaster", {second});
  Close();
  std::string text;
  size_t next_draw = 0;
  for (const std::string& line : log) {
    text += line + "\n";
    if (line.rfind("draw ", 0) != 0) continue;
    // Draw lines and recorded draws come in the same order, so a running index pairs them.
    const PrinterDraw& d = draws[next_draw++];
    for (const HostDebugVertex& v : d.vertices) {
      uint32_t w[7];
      // Each vertex is written as its seven raw words, so the comparison is exact and does not
      // depend on how floats are printed.
      std::memcpy(w, &v, sizeof w);
      char buffer[128];
      std::snprintf(buffer, sizeof buffer, "  v %08X %08X %08X %08X %08X %08X %08X\n", w[0], w[1],
                    w[2], w[3], w[4], w[5], w[6]);
      text += buffer;
    }
    text += "  i";
    for (const uint16_t i : d.indices) text += " " + std::to_string(i);
    text += "\n";
  }
  // With the variable set, the file is rewritten before it is read back, so such a run records the
  // current output instead of testing it.
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) std::ofstream(QV_PRINTER_GOLDEN) << text;
  std::ifstream in(QV_PRINTER_GOLDEN);
  ASSERT_TRUE(in) << QV_PRINTER_GOLDEN;
  const std::string golden{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, golden);
}

}  // namespace
}  // namespace qv::testing::debug_text_test
