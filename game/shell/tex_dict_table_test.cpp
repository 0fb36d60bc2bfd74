// The texture-dictionary table: loads by number from files or the level stream, refusals,
// unloads by number and by location, save, export, release and the deleting destructors.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/guest_text.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::tex_dict_table_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// SetUp overwrites the image's rows at this address, so the tests depend on their own rows alone.
constexpr u32 kRows = 0x2D12B0;
constexpr u32 kEmpty = 0x2B9352;
constexpr u32 kLevelStreamWord = 0x32FE2C;
using Method = Fake<u32(u32), Convention::kThiscall>;

class TexDictTable : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Allocated ahead of the fakes; its first word later receives the address of the `exists`
    // fake, which is how TexDictLoadFile reaches it.
    file_table = Allocate(44);
    fakes = std::make_unique<Fakes>(this);
    PlantTextAt(0x2D0E00, "");  // the data-folder prefix: names stay as built
    PlantTextAt(kEmpty, "");
    struct Row {
      u32 number;
      const char* name;
      u32 location;
    };
    // Each row serves a case: 5 appears twice, 6 has no name, 7 has two dots, 8 has a location
    // without a folder, 10 has a four-letter name for the length limit, and 11 has no dot.
    const Row rows[] = {{5, "a.txd", 0}, {6, "", 0},        {7, "b.c.txd", 1}, {5, "dup", 3},
                        {8, "bad", 4},   {9, "alt.txd", 3}, {10, "lvl2", 0},   {11, "noext", 2}};
    // The remaining rows get numbers from 0xEE08 up and no name, so neither a lookup nor an unload
    // by location in these tests hits them.
    for (u32 i = 0; i < 39; ++i) {
      const u32 at = kRows + 12 * i;
      const Row r = i < std::size(rows) ? rows[i] : Row{0xEE00 + i, "", 0};
      E().Store<u32>(at, r.number);
      E().Store<u32>(at + 4, PlantText(r.name));
      E().Store<u32>(at + 8, r.location);
    }
    // These three fakes have no symbol to replace; the code finds them through the words of the
    // engine's string function table.
    E().Store<u32>(0x352B38, fakes->copy.address());
    E().Store<u32>(0x352B40, fakes->append.address());
    E().Store<u32>(0x352B54, fakes->compare.address());
    // Zero means no level stream is set, so loads open files unless a test changes it.
    E().Store<u32>(kLevelStreamWord, 0);
    E().Store<u32>(file_table, fakes->exists.address());
    table = Allocate(164);
    CallThiscall(sym::game::TexDictTableConstruct.address, table);
    // The faked getter answers 0xC0 here, so that is the dictionary the table remembers and later
    // shows in the log as "current 192".
    CallThiscall<void>(sym::game::TexDictTableSetUp.address, table);
  }
  // The slots follow the vtable word, so slot 5 is at byte 24.
  u32 Slot(u32 i) { return E().Load<u32>(table + 4 + 4 * i); }
  // Takes the operation by symbol name, which lets one test run the same check over several
  // operations.
  u32 Call(const char* name, u32 number) {
    return CallThiscall(testing::SymbolNamed(name), table, number);
  }
  std::string Text(u32 at) { return ReadGuestCString(mem, at, 512); }

  Env E() { return Env{ctx, mem}; }
  u32 table = 0;
  // Read when the fake is called, not when it is made, so a test can change the folder midway.
  std::string folder_choice = "lvl\\";
  std::vector<std::string> log;
  u32 current = 0xC0;
  // Shared by the create and read fakes and raised on each use, so dictionaries are 0xD1, 0xD2 and
  // on in order of making, logged as 209, 210 and so on.
  u32 next_dictionary = 0xD1;
  u32 file_exists = 1;
  u32 stream_to_open = 0x5100;
  u32 chunk_found = 1;
  u32 file_table = 0;
  struct Fakes {
    explicit Fakes(TexDictTable* owner) : t(owner) {}
    // Comes before the fakes, whose initialisers copy this pointer into their callbacks.
    TexDictTable* t;
    // Copy, append and compare really work on guest memory, so the logged paths are the ones
    // BuildPath put together.
    Fake<u32(u32, u32)> copy{[](Env& e, u32 d, u32 s) { return GuestStrcpy(e, d, s); }};
    Fake<u32(u32, u32)> append{[](Env& e, u32 d, u32 s) { return GuestStrcat(e, d, s); }};
    Fake<s32(u32, u32)> compare{[](Env& e, u32 a, u32 b) { return GuestStrcmp(e, a, b); }};
    Method choice{sym::game::PathJoinChoice.address,
                  [t = t](u32) { return t->PlantText(t->folder_choice); }};
    Method base{sym::game::PathJoinBase.address, [t = t](u32) { return t->PlantText("com\\"); }};
    Method alt{sym::game::PathJoinAlt.address, [t = t](u32) { return t->PlantText("alt\\"); }};
    Fake<u32()> get_current{sym::game::TexDictGetCurrent.address, [t = t] { return t->current; }};
    Fake<u32(u32)> set_current{sym::game::TexDictSetCurrent.address, [t = t](u32 d) {
                                 t->log.push_back("current " + std::to_string(d));
                                 t->current = d;
                                 return d;
                               }};
    Fake<u32(u32)> destroy{sym::game::TexDictDestroy.address, [t = t](u32 d) {
                             t->log.push_back("destroy " + std::to_string(d));
                             return 1u;
                           }};
    Fake<u32()> create{sym::game::TexDictCreate.address, [t = t] { return t->next_dictionary++; }};
    Fake<u32(u32)> exists{[t = t](Env& e, u32 path) {
      t->log.push_back("exists " + t->Text(path));
      (void)e;
      return t->file_exists;
    }};
    Fake<u32()> files_get{sym::game::FileFunctionsGet.address, [t = t] { return t->file_table; }};
    Fake<u32(u32, u32, u32)> open{sym::game::StreamOpen.address, [t = t](u32 k, u32 a, u32 p) {
                                    t->log.push_back("open " + std::to_string(k) + " " +
                                                     std::to_string(a) + " " + t->Text(p));
                                    return t->stream_to_open;
                                  }};
    Fake<u32(u32, u32, u32, u32)> find{
        sym::game::StreamFindChunk.address, [t = t](u32 s, u32 type, u32, u32) {
          t->log.push_back("find " + std::to_string(s) + " " + std::to_string(type));
          return t->chunk_found;
        }};
    // Doesn't log the stream it gets; the "find" entry before it shows which one was in use.
    Fake<u32(u32)> read{sym::game::TexDictStreamRead.address, [t = t](u32) {
                          t->log.push_back("read");
                          return t->next_dictionary++;
                        }};
    Fake<u32(u32, u32)> close{sym::game::StreamClose.address, [t = t](u32 s, u32) {
                                t->log.push_back("close " + std::to_string(s));
                                return 1u;
                              }};
  };
  std::unique_ptr<Fakes> fakes;
};

TEST_F(TexDictTable, TexDictTableLoadReadsTheFileOnceAndKeepsTheFirstDictionary) {
  EXPECT_EQ(Call("game::TexDictTableLoad", 5), 1u);
  // Number 5 is row 0 with location 0, hence the folder "lvl\". The stream 0x5100 appears in
  // decimal as 20736, and 22 is the chunk type asked for.
  EXPECT_EQ(log, (std::vector<std::string>{"exists lvl\\a.txd", "open 2 1 lvl\\a.txd",
                                           "find 20736 22", "read", "close 20736"}));
  EXPECT_EQ(Slot(0), 0xD1u);
  EXPECT_EQ(Slot(3), 0u);  // the first row of the number
  log.clear();
  EXPECT_EQ(Call("game::TexDictTableLoad", 5), 0u);
  // The filled slot is refused before a path is built, so not even the existence check runs.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Slot(0), 0xD1u);
  EXPECT_EQ(Call("game::TexDictTableGet", 5), 0xD1u);
  ExpectNoLeaks();
}

TEST_F(TexDictTable, TexDictTableLoadFromTheSetLevelStreamOpensNothing) {
  E().Store<u32>(kLevelStreamWord, 0x7777);
  EXPECT_EQ(Call("game::TexDictTableLoad", 9), 1u);
  // 30583 is 0x7777, the stream set above. There is no "exists", "open" or "close", because the
  // stream belongs to someone else.
  EXPECT_EQ(log, (std::vector<std::string>{"find 30583 22", "read"}));
  EXPECT_EQ(Slot(5), 0xD1u);
  ExpectNoLeaks();
}

TEST_F(TexDictTable, TexDictTableLoadOfAMissingFileOrChunkAnswersOneWithTheSlotEmpty) {
  file_exists = 0;
  EXPECT_EQ(Call("game::TexDictTableLoad", 7), 1u);
  // The log ends at the existence check: nothing is opened, yet the load answers 1.
  EXPECT_EQ(log, (std::vector<std::string>{"exists com\\b.c.txd"}));
  EXPECT_EQ(Slot(2), 0u);
  file_exists = 1;
  chunk_found = 0;
  // The same number loads again because the failed try left slot 2 empty.
  EXPECT_EQ(Call("game::TexDictTableLoad", 7), 1u);
  EXPECT_EQ(Slot(2), 0u);
  // A stream opened for the load is closed even when it holds no dictionary chunk.
  EXPECT_EQ(log.back(), "close 20736");
  ExpectNoLeaks();
}

TEST_F(TexDictTable, TexDictTableRefusesMissingEmptyBadLocationAndOverlongRows) {
  folder_choice = std::string(250, 'f');  // 250 + "a.txd" = 255 fits, the NUL after it
  for (const char* op :
       {"game::TexDictTableLoad", "game::TexDictTableCreate", "game::TexDictTableSelect",
        "game::TexDictTableGet", "game::TexDictTableSave", "game::TexDictTableExport",
        "game::TexDictTableUnload"}) {
    SCOPED_TRACE(op);
    // 99 has no row and 6 has a row without a name. Unload turns 6 down for its empty slot, as it
    // doesn't test the name.
    for (const u32 number : {99u, 6u}) EXPECT_EQ(Call(op, number), 0u) << number;
  }
  // A location code no folder has: the operations that build its path refuse it.
  for (const char* op : {"game::TexDictTableLoad", "game::TexDictTableSave"}) {
    EXPECT_EQ(Call(op, 8), 0u) << op;
  }
  // Number 8 is row 4. Its slot is filled by hand because Export would otherwise refuse it for
  // being empty and never get to the location code.
  E().Store<u32>(table + 4 + 4 * 4, 0xBB);
  EXPECT_EQ(Call("game::TexDictTableExport", 8), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Call("game::TexDictTableLoad", 5), 1u);
  folder_choice = std::string(252, 'f');  // 252 + "lvl2" = 256: no room for the NUL
  log.clear();
  // The name "lvl2" brings the path to exactly 256, one more than fits, and the refusal comes
  // before any file call.
  EXPECT_EQ(Call("game::TexDictTableLoad", 10), 0u);
  EXPECT_EQ(Call("game::TexDictTableSave", 10), 0u);
  EXPECT_TRUE(log.empty());
  ExpectNoLeaks();
}

TEST_F(TexDictTable, TexDictTableUnloadRestoresTheFirstDictionaryOnlyForTheCurrentOne) {
  EXPECT_EQ(Call("game::TexDictTableCreate", 5), 1u);  // 0xD1
  EXPECT_EQ(Call("game::TexDictTableCreate", 7), 1u);  // 0xD2
  EXPECT_EQ(Call("game::TexDictTableCreate", 7), 0u);
  // Makes 0xD1 current, so the two unloads below take different branches.
  EXPECT_EQ(Call("game::TexDictTableSelect", 5), 1u);
  log.clear();
  EXPECT_EQ(Call("game::TexDictTableUnload", 7), 1u);
  // 210 is 0xD2, which isn't current, so it is destroyed without a switch.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy 210"}));
  EXPECT_EQ(current, 0xD1u);
  log.clear();
  EXPECT_EQ(Call("game::TexDictTableUnload", 5), 1u);
  // 209 is the current one, so the remembered 0xC0 (192) is made current first and the destroy
  // follows.
  EXPECT_EQ(log, (std::vector<std::string>{"current 192", "destroy 209"}));
  EXPECT_EQ(Call("game::TexDictTableUnload", 5), 0u);
}

TEST_F(TexDictTable, TexDictTableUnloadLocationTouchesOnlyFilledNamedRowsOfTheCode) {
  E().Store<u32>(table + 4 + 4 * 1, 0xAA);  // the empty-named row of code 0: skipped
  Call("game::TexDictTableCreate", 5);      // code 0
  Call("game::TexDictTableCreate", 7);      // code 1
  Call("game::TexDictTableCreate", 9);      // code 3
  log.clear();
  CallThiscall<void>(sym::game::TexDictTableUnloadLocation.address, table, 0u);
  // Of the filled slots, only slot 0 has both location 0 and a name; slot 1 keeps its 0xAA.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy 209"}));
  EXPECT_EQ(Slot(0), 0u);
  EXPECT_EQ(Slot(1), 0xAAu);
  EXPECT_EQ(Slot(2), 0xD2u);
  EXPECT_EQ(Slot(5), 0xD3u);
  log.clear();
  CallThiscall<void>(sym::game::TexDictTableRelease.address, table);
  // Release ignores names, so 0xAA (170) goes too, then 210 and 211 in slot order, after a single
  // switch to the first dictionary.
  EXPECT_EQ(log,
            (std::vector<std::string>{"current 192", "destroy 170", "destroy 210", "destroy 211"}));
  for (u32 i = 0; i < 39; ++i) EXPECT_EQ(Slot(i), 0u);
}

TEST_F(TexDictTable, TexDictTableSaveWritesTheCurrentDictionary) {
  std::vector<std::pair<u32, u32>> written;
  u32 write_result = 1;
  Fake<u32(u32, u32)> write(sym::game::TexDictStreamWrite.address, [&](u32 d, u32 s) {
    written.emplace_back(d, s);
    return write_result;
  });
  // Differs from every slot, so the check below proves that the current dictionary is written and
  // not the row's own.
  current = 0x4242;
  EXPECT_EQ(Call("game::TexDictTableSave", 9), 1u);  // its slot is empty
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], std::make_pair(0x4242u, 0x5100u));
  // The second number is the access mode: 2 here for writing, against 1 in the load test. No
  // existence check comes before the open.
  EXPECT_EQ(log, (std::vector<std::string>{"open 2 2 alt\\alt.txd", "close 20736"}));
  write_result = 0;
  EXPECT_EQ(Call("game::TexDictTableSave", 9), 0u);
  stream_to_open = 0;
  EXPECT_EQ(Call("game::TexDictTableSave", 9), 0u);
  // Two writes for three saves: the last one had no stream and returned before the writer was
  // called.
  EXPECT_EQ(written.size(), 2u);
  ExpectNoLeaks();
}

TEST_F(TexDictTable, TexDictTableExportCutsAtTheLastDotAndListsTheNames) {
  PlantTextAt(0x2BA008, ".lst");
  PlantTextAt(0x2BA004, "w");
  PlantTextAt(0x2B9FD4, "%s\n");
  PlantTextAt(0x2B9FD8, "names");
  const u32 texture = Allocate(64);
  // The name sits at byte 16 of the texture, where the export callback reads it.
  PlantTextAt(texture + 16, "rock");
  Fake<u32(u32, u32, u32)> for_all(sym::game::TexDictForAllTextures.address,
                                   [&](Env& e, u32 d, u32 callback, u32 file) {
                                     // Calls back once through the guest address it was given, so
                                     // the real TexDictListTextureName writes the line.
                                     e.Call(GuestFn<u32(u32, u32)>{callback}, texture, file);
                                     return d;
                                   });
  // Export needs a filled slot, unlike Save, which accepts an empty one.
  EXPECT_EQ(Call("game::TexDictTableExport", 7), 0u);  // no dictionary yet
  Call("game::TexDictTableCreate", 7);
  Call("game::TexDictTableCreate", 11);
  EXPECT_EQ(Call("game::TexDictTableExport", 7), 1u);
  // Only ".txd" is cut from "b.c.txd", and the heading is written before the names.
  EXPECT_EQ(files.Text("com\\b.c.lst"), "names\nrock\n");
  EXPECT_EQ(std::get<0>(for_all.calls()[0].args), 0xD1u);
  EXPECT_EQ(Call("game::TexDictTableExport", 11), 1u);
  EXPECT_EQ(files.Text("com\\noext.lst"), "names\nrock\n");
  // A file that cannot be made: nothing written, 0.
  files.RefuseOpen("com\\b.c.lst");
  const size_t before = for_all.calls().size();
  EXPECT_EQ(Call("game::TexDictTableExport", 7), 0u);
  // An unchanged count shows that the file is opened before the walk over the textures begins.
  EXPECT_EQ(for_all.calls().size(), before);
}

TEST_F(TexDictTable, TexDictTableDeleteFreesOnlyWithBitZero) {
  for (const char* name : {"game::TexDictTableDelete", "game::TexDictTableDeleteCopy"}) {
    SCOPED_TRACE(name);
    // Taken from the guest's operator new so that the delete under test can free it and the live
    // block count can show it.
    const u32 t = CallCdecl(sym::game::CrtOperatorNew.address, 164u);
    // Clears the vtable word, so finding it set afterwards proves that the destructor wrote it.
    E().Store<u32>(t, 0);
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), t, 0u), t);
    EXPECT_EQ(E().Load<u32>(t), 0x2B9FCCu);
    // With flags 0 the block survives its destructor; the call with flags 1 then brings the count
    // to 0.
    EXPECT_EQ(LiveBlocks(), 1u);
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), t, 1u), t);
    EXPECT_EQ(LiveBlocks(), 0u);
  }
  // The fixture's own table keeps its remembered dictionary and vtable, as the deletes above
  // worked on other blocks.
  EXPECT_EQ(E().Load<u32>(table + 160), 0xC0u);
  EXPECT_EQ(E().Load<u32>(table), 0x2B9FCCu);
}

}  // namespace
}  // namespace qv::game::tex_dict_table_test
