/*
 * Checks the file-function table's address, its default contents and the effect of replacing its
 * words. Fake guest functions are installed in single slots, and later calls show whether the
 * engine really goes through the table instead of calling the C runtime directly.
 */
#include "engine/core/file_functions.h"

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/table.h"

namespace qv::file_functions_test {
namespace {

using FileFunctionsGet = testing::EngineFixture;
using FileFunctionsOpen = testing::EngineFixture;
using FileExists = testing::EngineFixture;

u32 SaysTrue(u32 /*path*/) {
  return 1;
}

// A read function of the game's: every byte it gives is 'Z'.
u32 ReadZs(Env& g, u32 buffer, u32 size, u32 count, u32 /*handle*/) {
  for (u32 i = 0; i < size * count; ++i) g.Store<u8>(buffer + i, 'Z');
  return count;
}

TEST_F(FileFunctionsGet, GivesTheTableInTheEngineGlobalsAtEveryCall) {
  const uint32_t get = sym::game::FileFunctionsGet.address;
  // The engine globals at 0x352A40 plus 0xC4 give 0x352B04.
  EXPECT_EQ(CallSymbol(get, {}).eax, 0x352B04u);
  EXPECT_EQ(CallSymbol(get, {}).eax, 0x352B04u);
}

TEST_F(FileFunctionsOpen, WritesTheElevenDefaults) {
  const uint32_t table = game::kFileFunctions;
  // Zeroing the words first proves that the values found later were written by the call and were
  // not left by the fixture.
  for (uint32_t i = 0; i < 11; ++i) env().Store<u32>(table + 4 * i, 0);
  EXPECT_EQ(CallSymbol(sym::game::FileFunctionsOpen.address, {}).eax, 1u);
  const char* const names[] = {"game::FileExists", "game::CrtFopen",  "game::CrtFclose",
                               "game::CrtFread",   "game::CrtFwrite", "game::CrtFgets",
                               "game::CrtFputs",   "game::CrtFeof",   "game::CrtFseek",
                               "game::CrtFflush",  "game::CrtFtell"};
  // Names follow the table's word order: i = 3 is offset 0x0C, the read function, so CrtFread is
  // expected.
  for (uint32_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(names[i]);
    const game::Symbol* symbol = game::FindSymbol(env().Load<u32>(table + 4 * i));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->name, names[i]);
  }
  CallSymbol(sym::game::FileFunctionsClose.address, {});
  EXPECT_NE(env().Load<u32>(table), 0u);
}

TEST_F(FileExists, OpensInTheImagesReadModeAndClosesThroughTheTable) {
  const uint32_t exists = sym::game::FileExists.address;
  files.Put("there.bin", std::string_view("x"));
  files.RefuseOpen("folder");
  EXPECT_EQ(CallSymbol(exists, {PlantString("there.bin")}).eax, 1u);
  EXPECT_EQ(files.Opens().back(), std::make_pair(std::string("there.bin"), std::string("rb")));
  // The successful test must not leave a stream open.
  EXPECT_EQ(files.OpenHandles(), 0u);
  EXPECT_EQ(CallSymbol(exists, {PlantString("folder")}).eax, 0u);
  EXPECT_EQ(CallSymbol(exists, {PlantString("missing.bin")}).eax, 0u);

  // The game can make every name exist through the table's first word.
  const game::FileFunctions table = game::EngineFiles(env());
  table.exists() = InstallFake(Cdecl<SaysTrue>);
  // Calls the replaced word itself; game::FileExists would still try to open the file and answer
  // 0.
  EXPECT_EQ(env().Call(table.exists(), PlantString("missing.bin")), 1u);
}

TEST_F(FileFunctionsGet, AReadFunctionStoredInTheTableChangesTheNextStreamRead) {
  files.Put("data.bin", std::string_view("abcd"));
  const uint32_t stream = OpenFile("data.bin", game::kStreamRead);
  const uint32_t buffer = Allocate(4);
  const uint32_t read = sym::game::StreamRead.address;
  EXPECT_EQ(CallSymbol(read, {stream, buffer, 2}).eax, 2u);
  EXPECT_EQ(GuestBytes(buffer, 2), (std::vector<uint8_t>{'a', 'b'}));

  const uint32_t table = CallSymbol(sym::game::FileFunctionsGet.address, {}).eax;
  // The stream is already open when the word changes, so the Z bytes show that the read function
  // is looked up at each read and not remembered from the opening.
  env()[Guest<game::FileFunctions>{table}].read() = InstallFake(Cdecl<ReadZs>);
  EXPECT_EQ(CallSymbol(read, {stream, buffer, 2}).eax, 2u);
  EXPECT_EQ(GuestBytes(buffer, 2), (std::vector<uint8_t>{'Z', 'Z'}));
  EXPECT_EQ(Close(stream), 1u);
}

}  // namespace
}  // namespace qv::file_functions_test
