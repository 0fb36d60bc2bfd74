/*
 * Checks the font module from opening to closing, and the fonts, search path and drawing call that
 * depend on it. The fixture opens the library before each test, so the module block, its pool and
 * its default path are ready when a test starts. The tests then look straight into guest memory,
 * at logs of destroyed dictionaries and opened files, and at the count of live blocks.
 */
#include "engine/fonts/font.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/testing/draw_2d_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/fonts.h"

namespace qv::font_test {
namespace {

using testing::Word;

class Fonts : public testing::Draw2DFixture {
 protected:
  // The base fixture has to be set up first, since opening the library needs its guest
  // environment.
  void SetUp() override {
    Draw2DFixture::SetUp();
    OpenLibrary();
  }
  game::FontModule Module() { return game::FontModuleBlock(env()); }
  std::string SearchPath() { return ReadGuestCString(mem, Module().SearchPath(), 256); }
  // Allocates through the engine's own allocator, so that the module can free these blocks itself
  // when it closes.
  uint32_t Malloc(uint32_t size) { return env().Call(game::EngineMemory(env()).allocate(), size); }

  // The font routine a test installs, public so that a test can name it.
 public:
  std::vector<std::string> routine_calls;
  // Logs its five arguments as text and returns a value that the caller can recognise, which shows
  // whether both pass through FontDrawString unchanged.
  u32 Routine(Env& g, u32 font, u32 string, f32 height, u32 position, u32 paint) {
    routine_calls.push_back(std::to_string(font) + " " + ReadGuestCString(g.mem, string, 64) + " " +
                            std::to_string(height) + " " + std::to_string(position) + " " +
                            std::to_string(paint));
    return 0x1234;
  }
};

using FontModuleOpen = Fonts;
using FontModuleClose = Fonts;
using FontAllocate = Fonts;
using FontDestroy = Fonts;
using FontSetSearchPath = Fonts;
using FontOpenFile = Fonts;
using FontDrawString = Fonts;

TEST_F(FontModuleOpen, FillsTheQuadTableAndTheDefaultPathAndClearsTheList) {
  // Each quad has four vertices and six indices. Group 2, for example, fills entries 12 to 17 with
  // 8, 10, 11, 8, 11, 9.
  const uint16_t group[6] = {0, 2, 3, 0, 3, 1};
  for (uint32_t k = 0; k < game::kQuadIndexGroups; ++k) {
    for (uint32_t i = 0; i < 6; ++i) {
      ASSERT_EQ(Module().quad_indices()[6 * k + i], 4 * k + group[i]) << k << " " << i;
    }
  }
  EXPECT_EQ(SearchPath(), testing::kDefaultFontPath);
  EXPECT_NE(Module().font_pool().Get().address, 0u);
  CloseLibrary();
  // The false head is planted only after the close, because closing walks the list and would
  // follow it. Opening again has to clear it.
  Module().font_list() = Guest<game::FontRef>{0x1234};
  Module().font_pool() = Guest<game::FixedPool>{};
  OpenLibrary();
  EXPECT_EQ(Module().font_list().Get().address, 0u);
  EXPECT_EQ(Call("game::FontStubTrue", {}), 1u);
}

TEST_F(FontModuleClose, DestroysEveryListedFontAndLeavesTheHead) {
  // Counted before the loop, so the final count can be lower only if closing frees more blocks
  // than the loop allocated.
  const uint32_t live = LiveBlocks();
  uint32_t head = 0;
  for (int i = 0; i < 2; ++i) {
    const uint32_t ref = Malloc(game::FontRef::kSize);
    const game::FontRef r = env()[Guest<game::FontRef>{ref}];
    r.name() = Malloc(8);
    r.font() = Guest<game::Font>{Call("game::FontAllocate", {})};
    // Each reference goes in at the head, so the list runs from the newest font to the oldest and
    // the dictionaries are destroyed as 0x7001, then 0x7000.
    r.next() = Guest<game::FontRef>{head};
    FontAt(r.font().Get().address).dictionary() = 0x7000 + i;
    head = ref;
  }
  Module().font_list() = Guest<game::FontRef>{head};
  CloseLibrary();
  EXPECT_EQ(Module().font_pool().Get().address, 0u);
  // The head keeps its old address although the list has been destroyed, so it must not be
  // followed before the next open clears it.
  EXPECT_EQ(Module().font_list().Get().address, head);
  EXPECT_EQ(destroyed_dictionaries, (std::vector<uint32_t>{0x7001, 0x7000}));
  EXPECT_LT(LiveBlocks(), live);
}

TEST_F(FontAllocate, IsABlankBitmapFont) {
  const uint32_t font = Call("game::FontAllocate", {});
  ASSERT_NE(font, 0u);
  const game::Font f = FontAt(font);
  EXPECT_EQ(f.kind(), 1u);
  EXPECT_EQ(f32{f.pixel_height()}, 1.0f);
  EXPECT_EQ(f.draw_routine(), sym::game::BitmapFontDrawString.address);
  // The kind, the pixel height and the draw routine are not zero and so lie outside this range,
  // which covers (7448 - 8) / 4 = 1860 words.
  for (uint32_t at = font + 8; at < font + 7448; at += 4) ASSERT_EQ(env().Load<u32>(at), 0u) << at;
  EXPECT_EQ(f.reserved2(), 0u);
  EXPECT_EQ(f.reserved3(), 0u);
  EXPECT_EQ(Call("game::FontSetSpacing", {font, Word(0.25f)}), font);
  EXPECT_EQ(f32{f.spacing()}, 0.25f);
  EXPECT_EQ(Call("game::FontDestroy", {font}), 1u);
}

TEST_F(FontDestroy, FreesGlyphPathsAndTheDictionary) {
  EXPECT_EQ(Call("game::FontDestroy", {0}), 0u);
  // The pools' first blocks are taken on first use and kept.
  Call("game::FontDestroy", {Call("game::FontAllocate", {})});
  DestroyPath(NewPath());
  const uint32_t live = LiveBlocks();
  const uint32_t font = Call("game::FontAllocate", {});
  // Codes 0 and 255 are the two ends of the glyph table, so a loop that misses either end would
  // leave a path behind and raise the block count.
  for (uint32_t c : {0u, 65u, 255u}) {
    const uint32_t path = NewPath();
    Call("game::PathRect", {path, Word(0), Word(0), Word(1), Word(1)});
    env()[FontAt(font).GlyphOf(c)].path() = Guest<game::Path>{path};
  }
  FontAt(font).dictionary() = 0x7777;
  EXPECT_EQ(Call("game::FontDestroy", {font}), 1u);
  EXPECT_EQ(destroyed_dictionaries, (std::vector<uint32_t>{0x7777}));
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(FontSetSearchPath, CopiesPathsThatFitAndRefusesLongerOnes) {
  EXPECT_EQ(Call("game::FontSetSearchPath", {0}), 0u);
  // The path buffer has 128 bytes, so 127 characters and the terminator just fit, while 128
  // characters are refused below.
  const std::string fits(127, 'a');
  const uint32_t path = PlantString(fits);
  EXPECT_EQ(Call("game::FontSetSearchPath", {path}), path);
  EXPECT_EQ(SearchPath(), fits);
  const uint32_t shorter = PlantString("x\\;y\\");
  EXPECT_EQ(Call("game::FontSetSearchPath", {shorter}), shorter);
  EXPECT_EQ(SearchPath(), "x\\;y\\");
  // The new path takes five characters and a terminator, so offset 6 is the first byte it leaves
  // alone, and 128 - 6 = 122 bytes remain. They still hold the end of the longer path.
  const std::string before = ReadGuestCString(mem, Module().SearchPath() + 6, 122);
  EXPECT_EQ(Call("game::FontSetSearchPath", {PlantString(std::string(128, 'b'))}), 0u);
  EXPECT_EQ(SearchPath(), "x\\;y\\");
  // Nothing past the copied path changed either.
  EXPECT_EQ(ReadGuestCString(mem, Module().SearchPath() + 6, 122), before);
  EXPECT_EQ(Module().font_list().Get().address, 0u);
}

TEST_F(FontOpenFile, TriesEachPrefixAsWrittenUntilOneOpens) {
  struct Case {
    const char* path;
    std::vector<std::string> tried;
    bool found;
  };
  // Prefix, name and .fnt are joined with no separator added, so "one" gives onemenu.fnt. An empty
  // prefix counts as well: "one;;" is three prefixes, and an empty path is one.
  const Case cases[] = {
      {"one\\;two\\", {"one\\menu.fnt", "two\\menu.fnt"}, true},
      {"two\\;one\\", {"two\\menu.fnt"}, true},
      {"", {"menu.fnt"}, false},
      {"one;;", {"onemenu.fnt", "menu.fnt", "menu.fnt"}, false},
  };
  files.Put("two\\menu.fnt", "font");
  const uint32_t name = PlantString("menu");
  const uint32_t buffer = Allocate(64);
  for (const Case& c : cases) {
    Call("game::FontSetSearchPath", {PlantString(c.path)});
    // The log runs on from case to case, so it is emptied before each call.
    opened_files.clear();
    const uint32_t file = Call("game::FontOpenFile", {name, buffer});
    EXPECT_EQ(opened_files, c.tried) << c.path;
    EXPECT_EQ(file != 0, c.found) << c.path;
    if (file) files.Close(file);
  }
}

TEST_F(FontDrawString, GoesOnAtTheFontsRoutine) {
  const uint32_t font = Call("game::FontAllocate", {});
  FontAt(font).draw_routine() = FakeMethod(&Fonts::Routine);
  const uint32_t text = PlantString("hi");
  // The height travels as the bits of a float in a word, and the routine has to receive it as 2.0
  // again. 0x500 and 0x600 appear in the log as 1280 and 1536.
  EXPECT_EQ(Call("game::FontDrawString", {font, text, Word(2.0f), 0x500, 0x600}), 0x1234u);
  EXPECT_EQ(routine_calls,
            (std::vector<std::string>{std::to_string(font) + " hi 2.000000 1280 1536"}));
  routine_calls.clear();
  Call("game::FontDestroy", {font});
}

}  // namespace
}  // namespace qv::font_test
