// The PACK archive layer over in-memory files, with the engine's file-function table and
// string functions as engine initialisation leaves them.

#include "game/common/pack_archive.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/file_functions.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/testing/engine_fixture.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/testing/pack_fixture.h"
#include "runtime/guest_strings.h"
#include "runtime/memory.h"
#include "symbols/engine/core.h"
#include "symbols/game/common.h"

namespace qv::game::pack_archive_test {
namespace {

struct File {
  std::string name;
  std::string bytes;
};

// An archive: the header, the files' data, then the directory (entries in the order given).
std::vector<u8> Archive(const std::vector<File>& files, s32 length_adjust = 0,
                        u32 directory_cut = 0) {
  // Room for the header, written last because the directory's offset is known only after the
  // files' data.
  std::vector<u8> out(12, 0);
  std::vector<u8> directory;
  for (const File& f : files) {
    std::vector<u8> entry(64, 0);
    for (size_t i = 0; i < f.name.size() && i < 56; ++i) entry[i] = static_cast<u8>(f.name[i]);
    const u32 offset = static_cast<u32>(out.size());
    const u32 size = static_cast<u32>(f.bytes.size());
    for (int i = 0; i < 4; ++i) {
      entry[56 + i] = static_cast<u8>(offset >> (8 * i));
      entry[60 + i] = static_cast<u8>(size >> (8 * i));
    }
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    directory.insert(directory.end(), entry.begin(), entry.end());
  }
  const u32 directory_offset = static_cast<u32>(out.size());
  // length_adjust changes the length the header claims, and directory_cut the bytes really
  // present, so the two can be made to disagree: three entries with an adjustment of 63 claim 255
  // bytes and hold 192.
  const u32 length = static_cast<u32>(static_cast<s32>(directory.size()) + length_adjust);
  directory.resize(directory.size() - directory_cut);
  out.insert(out.end(), directory.begin(), directory.end());
  const u32 header[3] = {kPackMagic, directory_offset, length};
  for (int w = 0; w < 3; ++w) {
    for (int i = 0; i < 4; ++i) out[4 * w + i] = static_cast<u8>(header[w] >> (8 * i));
  }
  return out;
}

// Mounting and unmounting call the routines by name, while files are opened, read and closed
// through whatever functions the engine's table holds at that moment, so the tests cover the
// replaced slots too.
class Pack : public testing::PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    files.Put("loose.txt", std::string_view("loose"));
  }

  u32 Call(std::string_view name, const std::vector<u32>& words) { return CallNamed(name, words); }
  u32 Mount(const std::vector<u8>& bytes, std::string_view prefix = "pak\\") {
    files.Put("game.pak", bytes);
    return Call("game::PackMount",
                {PlantString("game.pak"), prefix.empty() ? 0 : PlantString(prefix)});
  }
  FileFunctions Table() { return EngineFiles(env()); }
  // Through the engine table's slots, as the engine's streams call them.
  u32 Open(std::string_view name) {
    return env().Call(Table().open(), PlantString(name), PlantString("rb"));
  }
  s32 CloseFile(u32 handle) { return env().Call(Table().close(), handle); }
  std::string Read(u32 handle, u32 n) {
    const u32 buffer = PlantBytes(std::string(n + 1, '\x7F').data(), n + 1);
    const u32 got = env().Call(Table().read(), buffer, 1, n, handle);
    EXPECT_LE(got, n);
    return std::string(reinterpret_cast<const char*>(mem + buffer), got);
  }
  u32 ReadLine(u32 handle, u32 buffer, u32 maximum) {
    return env().Call(Table().read_line(), buffer, maximum, handle);
  }
  s32 AtEnd(u32 handle) { return env().Call(Table().end_test(), handle); }
  s32 Seek(u32 handle, s32 offset, u32 origin) {
    return env().Call(Table().seek(), handle, offset, origin);
  }
  // A view of guest memory rather than a copy: fields read later show the state of that moment, as
  // open_files does in the first test.
  PackArchive Mounted() { return env()[Guest<PackArchive>{env().Load<u32>(kPackState)}]; }
  PackFile FileAt(u32 handle) { return env()[Guest<PackFile>{handle}]; }
};

// Out of order and with both separators, so that sorting and rewriting have work to do. The data
// follow the 12-byte header: b.txt at 12 with 5 bytes, a.txt at 17 with 6, c.txt at 23 with 20.
// The directory starts at 43 and the archive is 235 bytes long.
const std::vector<File> kFiles = {
    {"levels/b.txt", "bravo"},
    {"a.txt", "alpha!"},
    {"levels\\c.txt", "line one\r\nline two\nx"},
};

TEST_F(Pack, PackMountServesPrefixedNamesAndUnmountRestoresTheTable) {
  std::vector<u32> before;
  for (u32 i = 0; i < 11; ++i) before.push_back(env().Load<u32>(kFileFunctions + 4 * i));
  ASSERT_EQ(Mount(Archive(kFiles)), 1u);
  EXPECT_EQ(env().Load<u32>(kPackHooksInstalled), 1u);
  for (u32 i = 0; i < 11; ++i)
    EXPECT_EQ(env().Load<u32>(kPackSavedFileFunctions + 4 * i), before[i]);
  EXPECT_EQ(env().Load<u32>(kFileFunctions + 0x04), sym::game::PackOpen.address);
  EXPECT_EQ(env().Load<u32>(kFileFunctions + 0x20), sym::game::PackSeek.address);
  EXPECT_EQ(env().Load<u32>(kFileFunctions + 0x10), before[4]) << "writes are not the layer's";

  // Sorted by the engine's compare, separators turned to the console's.
  const PackArchive archive = Mounted();
  ASSERT_EQ(archive.count(), 3);
  EXPECT_EQ(ReadGuestCString(mem, archive.directory(), 56), "a.txt");
  EXPECT_EQ(ReadGuestCString(mem, archive.directory() + 64, 56), "levels\\b.txt");
  EXPECT_EQ(ReadGuestCString(mem, archive.directory() + 128, 56), "levels\\c.txt");

  const u32 a = Open("pak\\a.txt");
  const u32 b = Open("pak\\levels\\b.txt");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(FileAt(a).magic(), kPackMagic);
  EXPECT_EQ(archive.open_files(), 2);
  // After the mount the archive stands at its directory, so this read has to move it back to 12,
  // where b's data begin.
  EXPECT_EQ(Read(b, 5), "bravo");
  EXPECT_EQ(Read(a, 6), "alpha!") << "the archive is positioned for each file";
  EXPECT_EQ(AtEnd(a), -1);

  // Outside the prefix, or not in the directory: the displaced open.
  const u32 loose = Open("loose.txt");
  ASSERT_NE(loose, 0u);
  // The hooks tell their files from others by this word, so a displaced handle must not begin with
  // it.
  EXPECT_NE(env().Load<u32>(loose), kPackMagic);
  EXPECT_EQ(Read(loose, 5), "loose");
  EXPECT_EQ(CloseFile(loose), 0);
  EXPECT_EQ(Open("pak\\missing.txt"), 0u);

  EXPECT_EQ(Call("game::PackUnmount", {}), 0u) << "files are open";
  EXPECT_EQ(CloseFile(a), 0);
  EXPECT_EQ(CloseFile(b), 0);
  EXPECT_EQ(Call("game::PackUnmount", {}), 1u);
  EXPECT_EQ(env().Load<u32>(kPackState), 0u);
  for (u32 i = 0; i < 11; ++i) EXPECT_EQ(env().Load<u32>(kFileFunctions + 4 * i), before[i]);
  EXPECT_EQ(files.OpenHandles(), 0u);
  EXPECT_EQ(Call("game::PackUnmount", {}), 0u) << "nothing mounted";
}

TEST_F(Pack, PackMountFailuresLeaveNothingMounted) {
  const u32 live = LiveBlocks();
  ASSERT_EQ(Mount(Archive(kFiles)), 1u);
  EXPECT_EQ(Call("game::PackMountByName", {PlantString("game.pak")}), 0u) << "one at a time";
  EXPECT_EQ(Call("game::PackUnmount", {}), 1u);

  EXPECT_EQ(Call("game::PackMount", {PlantString("absent.pak"), 0}), 0u);
  std::vector<u8> wrong = Archive(kFiles);
  wrong[0] = 'X';
  // The earlier mount has set the installed flag, so this failure closes the archive through the
  // saved functions; the next test covers the other branch.
  EXPECT_EQ(Mount(wrong), 0u);
  EXPECT_EQ(env().Load<u32>(kPackState), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

// Before any mount took the table, a failed one closes its archive through the table.
TEST_F(Pack, PackMountFirstFailureClosesThroughTheTable) {
  std::vector<u8> wrong = Archive(kFiles);
  wrong[0] = 'X';
  ASSERT_EQ(env().Load<u32>(kPackHooksInstalled), 0u);
  EXPECT_EQ(Mount(wrong), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST_F(Pack, PackMountByNameMakesThePrefixFromTheStem) {
  files.Put("data.pak", Archive(kFiles));
  ASSERT_EQ(Call("game::PackMountByName", {PlantString("data.pak")}), 1u);
  EXPECT_EQ(ReadGuestCString(mem, Mounted().prefix().Address(), 260), "data/");
  const u32 a = Open("data/a.txt");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(Read(a, 6), "alpha!");
  CloseFile(a);
}

TEST_F(Pack, PackMountDirectoryLengthsAndNames) {
  // A remainder under 64 is lost; under 64 in all, nothing is found.
  ASSERT_EQ(Mount(Archive(kFiles, 63)), 1u);
  EXPECT_EQ(Mounted().count(), 3);
  EXPECT_EQ(Call("game::PackUnmount", {}), 1u);
  ASSERT_EQ(Mount(Archive({{"a.txt", "alpha"}}, -1)), 1u);
  // 64 - 1 = 63 holds no whole entry, yet the mount succeeds; the lookup answers -1 for a count of
  // 0 and the displaced open finds no such file.
  EXPECT_EQ(Mounted().count(), 0);
  EXPECT_EQ(Open("pak\\a.txt"), 0u);
  EXPECT_EQ(Call("game::PackUnmount", {}), 1u);

  // A directory shorter than its length: only the whole entries read.
  ASSERT_EQ(Mount(Archive(kFiles, 0, 10)), 1u);
  // The header claims 192 bytes, but 182 are there: 182 / 64 gives 2.
  EXPECT_EQ(Mounted().count(), 2);
  EXPECT_EQ(Call("game::PackUnmount", {}), 1u);

  // A name filling its 56 bytes is cut at its last byte.
  const std::string full(56, 'n');
  ASSERT_EQ(Mount(Archive({{full, "long"}})), 1u);
  // The read may run to 64 bytes, so a missing terminator would bring the offset's bytes into the
  // text.
  EXPECT_EQ(ReadGuestCString(mem, Mounted().directory(), 64), full.substr(0, 55));
  const u32 f = Open("pak\\" + full.substr(0, 55));
  ASSERT_NE(f, 0u);
  EXPECT_EQ(Read(f, 4), "long");
  CloseFile(f);
}

// A length claiming far more entries than the archive holds takes a directory of the entries
// there are, and a negative one fails the mount as a refused allocation does.
TEST_F(Pack, PackMountDirectoryLengthPastTheArchive) {
  ASSERT_EQ(Mount(Archive(kFiles, 0x40000000)), 1u);
  // 0x40000000 + 192 bytes claim 0x1000003 entries; the 192 bytes after the directory's start cut
  // that to 3.
  EXPECT_EQ(Mounted().count(), 3);
  EXPECT_EQ(BlockSize(Mounted().directory()), 3u * PackEntry::kSize);
  const u32 b = Open("pak\\levels\\b.txt");
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Read(b, 5), "bravo");
  CloseFile(b);
  EXPECT_EQ(Call("game::PackUnmount", {}), 1u);

  const u32 live = LiveBlocks();
  // 192 - 0x10000000 is still negative after division by 64. The mount fails when the archive, its
  // pool and its handle already exist, and the counts below show that they are given back.
  EXPECT_EQ(Mount(Archive(kFiles, -0x10000000)), 0u);
  EXPECT_EQ(env().Load<u32>(kPackState), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

// The search's last probe accepts an entry the name is the start of.
TEST_F(Pack, PackFindEntryFinalPrefixTest) {
  // With one entry the first probe is also the last, so the prefix test runs at once: the first
  // three characters of alpha.txt equal alp, while beta differs at its first.
  ASSERT_EQ(Mount(Archive({{"alpha.txt", "x"}})), 1u);
  const u32 archive = env().Load<u32>(kPackState);
  EXPECT_EQ(static_cast<s32>(Call("game::PackFindEntry", {archive, PlantString("alp")})), 0);
  EXPECT_EQ(static_cast<s32>(Call("game::PackFindEntry", {archive, PlantString("beta")})), -1);
  EXPECT_EQ(static_cast<s32>(Call("game::PackFindEntry", {0, PlantString("alpha.txt")})), -1);
}

TEST_F(Pack, PackReadFindsTheEndWithOneMoreByte) {
  ASSERT_EQ(Mount(Archive(kFiles)), 1u);
  const u32 a = Open("pak\\a.txt");
  EXPECT_EQ(Read(a, 6), "alpha!");
  EXPECT_EQ(AtEnd(a), -1) << "exactly the remaining bytes";
  EXPECT_EQ(Read(a, 1), "");
  const u32 b = Open("pak\\levels\\b.txt");
  // Leaves 2 of 5 bytes. The next request, for 100, is cut to 3, reads the byte after the file as
  // well and reports 2.
  EXPECT_EQ(Read(b, 3), "bra");
  EXPECT_EQ(AtEnd(b), 0);
  EXPECT_EQ(Read(b, 100), "vo");
  EXPECT_EQ(AtEnd(b), -1);
  // A seek back leaves the end flag.
  EXPECT_EQ(Seek(b, 0, 0), 0);
  EXPECT_EQ(FileAt(b).position(), 0u);
  EXPECT_EQ(Read(b, 5), "");
  CloseFile(a);
  CloseFile(b);
}

TEST_F(Pack, PackReadLineTurnsCrLfIntoLf) {
  ASSERT_EQ(Mount(Archive(kFiles)), 1u);
  const u32 c = Open("pak\\levels\\c.txt");
  const u32 buffer = PlantBytes(std::string(64, '\0').data(), 64);
  // Takes 10 bytes from the archive and gives 9, so the second line starts at 10; that one ends in
  // LF alone and takes 9. The last, x, brings the position to 20, the file's size, and sets the
  // flag.
  EXPECT_EQ(ReadLine(c, buffer, 64), buffer);
  EXPECT_EQ(ReadGuestCString(mem, buffer, 64), "line one\n");
  EXPECT_EQ(ReadLine(c, buffer, 64), buffer);
  EXPECT_EQ(ReadGuestCString(mem, buffer, 64), "line two\n");
  EXPECT_EQ(ReadLine(c, buffer, 64), buffer);
  EXPECT_EQ(ReadGuestCString(mem, buffer, 64), "x") << "a line of one character";
  EXPECT_EQ(AtEnd(c), -1);
  EXPECT_EQ(ReadLine(c, buffer, 64), 0u);
  CloseFile(c);
}

TEST_F(Pack, PackSeekOriginsAndClamps) {
  const std::vector<u8> bytes = Archive(kFiles);
  ASSERT_EQ(Mount(bytes), 1u);
  const u32 b = Open("pak\\levels\\b.txt");
  const PackFile file = FileAt(b);
  EXPECT_EQ(Seek(b, 2, 0), 0);
  EXPECT_EQ(Read(b, 2), "av");
  EXPECT_EQ(Seek(b, 0, 3), 1) << "no such origin";
  // 5 + 12 + 0 = 17 gives a position equal to the size and so not past the end. The read below
  // does take the byte at 17, the first of a.txt, but subtracts it again and gives nothing.
  EXPECT_EQ(Seek(b, 0, 2), 0);
  EXPECT_EQ(file.position(), 5u);
  EXPECT_EQ(Read(b, 4), "") << "the byte after the file's data";
  CloseFile(b);

  const u32 a = Open("pak\\a.txt");
  // 17 + 6 + 0x100000 is far past the archive, so the position stops at 234.
  EXPECT_EQ(Seek(a, 0x100000, 2), 0);
  EXPECT_EQ(Mounted().position(), bytes.size() - 1) << "the archive's last byte";
  CloseFile(a);
}

// Past the entry's end (a seek may go there) nothing is read and nothing is written.
TEST_F(Pack, PackReadAndReadLineAnswerNothingPastTheEnd) {
  ASSERT_EQ(Mount(Archive(kFiles)), 1u);
  // The offsets pass the end from each origin: in a.txt, 6 bytes long, 10 lands at 10, 10 and 16.
  // The files are opened anew each round because a set end flag would answer the read by itself.
  for (const u32 origin : {0u, 1u, 2u}) {
    SCOPED_TRACE(origin);
    const u32 a = Open("pak\\a.txt");
    EXPECT_EQ(Seek(a, 10, origin), 0);
    ASSERT_GT(FileAt(a).position(), 6u);
    EXPECT_EQ(Read(a, 4), "");
    EXPECT_EQ(AtEnd(a), -1);
    CloseFile(a);

    const u32 c = Open("pak\\levels\\c.txt");
    EXPECT_EQ(Seek(c, 40, origin), 0);
    const u32 buffer = PlantBytes(std::string(8, 'k').data(), 8);
    EXPECT_EQ(ReadLine(c, buffer, 8), 0u);
    EXPECT_EQ(AtEnd(c), -1);
    CloseFile(c);
  }
}

// An engine stream of a name under the prefix reads the file out of the archive.
TEST_F(Pack, PackOpenServesEngineFileStreams) {
  ASSERT_EQ(Mount(Archive(kFiles)), 1u);
  // The stream's calls go through the table to PackOpen, PackRead and PackClose. Closing it must
  // bring open_files back to 0, or the archive could not be unmounted.
  const u32 stream = OpenFile("pak\\levels\\b.txt", kStreamRead);
  ASSERT_NE(stream, 0u);
  const u32 buffer = PlantBytes(std::string(5, '\0').data(), 5);
  EXPECT_EQ(env().Call(sym::game::StreamRead, stream, buffer, 5), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + buffer), 5), "bravo");
  EXPECT_EQ(Close(stream), 1u);
  EXPECT_EQ(Mounted().open_files(), 0);
}

}  // namespace
}  // namespace qv::game::pack_archive_test
