/*
 * Writes small disc images into a temporary folder, opens them with Image and checks the tree,
 * path lookups, reads and error messages. GameTree supplies a well-formed image that several tests
 * share, while WriteRawImage takes a hand-made root table for damaged or oversized trees. The
 * limit tests try a value that just fits and one just beyond it. Only the test of the current
 * image touches process-wide state, and it sets that back to null.
 */
#include "boot/xiso/image.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xiso/block_cache.h"

namespace qv::xiso::image_test {
namespace {

using boot::fixtures::TempFolder;
using fixtures::EncodeTable;
using fixtures::IsoBuilder;
using fixtures::IsoWriter;
using fixtures::PatternByte;
using fixtures::TableEntry;

std::vector<std::string> Names(const Entry& folder) {
  std::vector<std::string> names;
  for (const Entry& child : folder.children) names.push_back(child.name);
  return names;
}

// Names go in unsorted and in mixed case, with an empty file, an empty folder and a file of 70000
// bytes among them, so one tree serves the sorting, lookup and read tests.
IsoBuilder GameTree(uint64_t base = 0) {
  IsoBuilder builder(base);
  builder.Text("default.xbe", "XBEH and the rest")
      .Text("Media\\Sounds\\music.wma", "music")
      .Text("Media\\readme.txt", "read me")
      .File("Media\\empty.bin", {})
      .PatternFile("Media\\Movies\\intro.xmv", 70000)
      .Folder("Saves")
      .Text("zeta", "z")
      .Text("Alpha", "a")
      .Text("beta", "b");
  return builder;
}

TEST(XisoImage, OpensAndSortsTheTree) {
  TempFolder temp;
  IsoWriter writer = GameTree().Writer();
  // The halves differ, 0x01D20304 above 0x05060708, so joining them in the wrong order would show.
  writer.SetCreationTime(0x01D2030405060708);
  writer.Write(temp / "game.iso");

  Image image;
  std::string error;
  ASSERT_TRUE(image.Open(temp / "game.iso", error)) << error;
  EXPECT_EQ(image.Base(), 0u);
  EXPECT_EQ(image.CreationTime(), 0x01D2030405060708u);
  EXPECT_TRUE(image.Root().folder);
  EXPECT_EQ(Names(image.Root()),
            (std::vector<std::string>{"Alpha", "beta", "default.xbe", "Media", "Saves", "zeta"}));
  const Entry* media = FindPath(image, "Media");
  ASSERT_NE(media, nullptr);
  EXPECT_TRUE(media->folder);
  EXPECT_EQ(Names(*media),
            (std::vector<std::string>{"empty.bin", "Movies", "readme.txt", "Sounds"}));
  ASSERT_NE(image.Cache(), nullptr);
}

// Images of the whole disc keep the game partition behind the video partition;
// a descriptor at the first place with a damaged trailing magic does not count.
TEST(XisoImage, OpensAtTheSecondBase) {
  TempFolder temp;
  IsoWriter writer = GameTree(kWholeDiscBase).Writer();
  writer.AddDamagedFirstDescriptor();
  writer.Write(temp / "disc.iso");

  Image image;
  std::string error;
  ASSERT_TRUE(image.Open(temp / "disc.iso", error)) << error;
  EXPECT_EQ(image.Base(), kWholeDiscBase);
  const Entry* intro = FindPath(image, "Media\\Movies\\intro.xmv");
  ASSERT_NE(intro, nullptr);
  EXPECT_GE(intro->offset, kWholeDiscBase);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(image, "media\\movies\\INTRO.XMV", bytes));
  ASSERT_EQ(bytes.size(), 70000u);
  for (size_t i = 0; i < bytes.size(); i += 997) ASSERT_EQ(bytes[i], PatternByte(i)) << i;
}

TEST(XisoImage, FindAndRead) {
  TempFolder temp;
  GameTree().Write(temp / "game.iso");
  Image image;
  std::string error;
  ASSERT_TRUE(image.Open(temp / "game.iso", error)) << error;

  const Entry* music = FindPath(image, "Media\\Sounds\\music.wma");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(FindPath(image, "MEDIA\\sounds\\Music.WMA"), music);
  EXPECT_EQ(FindPath(image, "Media\\Sounds\\..\\Sounds\\.\\music.wma"), music);
  // The leading backslash yields an empty component, which is skipped, and ".." at the root stays
  // there.
  EXPECT_EQ(FindPath(image, "\\..\\default.xbe"), FindPath(image, "default.xbe"));
  // Rules out that the comparison above held only because both lookups gave null.
  EXPECT_NE(FindPath(image, "default.xbe"), nullptr);
  EXPECT_EQ(FindPath(image, "\\..\\.."), &image.Root());
  EXPECT_EQ(FindPath(image, "Media\\\\readme.txt"), FindPath(image, "Media\\readme.txt"));
  EXPECT_EQ(FindPath(image, "Media/readme.txt"), nullptr) << "a slash is no separator";
  // Components are resolved one by one, so the missing folder fails before ".." could take it
  // back.
  EXPECT_EQ(FindPath(image, "Media\\missing\\..\\readme.txt"), nullptr);
  EXPECT_EQ(FindPath(image, "default.xbe\\x"), nullptr);
  // The binary search for readme.tx lands on readme.txt, and the one for readme.txt2 lands on
  // Sounds; only the full name comparison turns both down.
  EXPECT_EQ(FindPath(image, "Media\\readme.tx"), nullptr);
  EXPECT_EQ(FindPath(image, "Media\\readme.txt2"), nullptr);
  EXPECT_EQ(Find(image, {"Media", "Sounds", "music.wma"}), music);

  char buffer[100];
  // music.wma holds 5 bytes: offset 5 is its end, and offset 4 leaves one byte of the 100 asked
  // for.
  EXPECT_EQ(ReadEntry(image, *music, 5, buffer, 100), 0u);
  ASSERT_EQ(ReadEntry(image, *music, 4, buffer, 100), 1u);
  EXPECT_EQ(buffer[0], 'c');
  ASSERT_EQ(ReadEntry(image, *music, 1, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "usi");
  EXPECT_EQ(ReadEntry(image, *FindPath(image, "Media"), 0, buffer, 100), 0u);

  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_TRUE(ReadWholeFile(image, "Media\\empty.bin", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(ReadWholeFile(image, "\\default.xbe", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "XBEH and the rest");
  EXPECT_FALSE(ReadWholeFile(image, "Media", bytes));
  EXPECT_FALSE(ReadWholeFile(image, "nothing", bytes));
}

// An image whose root table is given as bytes; `extra` places more bytes at sectors.
void WriteRawImage(const std::filesystem::path& path, const std::vector<uint8_t>& root,
                   uint32_t root_size,
                   const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& extra = {}) {
  // The size claimed for the root is separate from the bytes written, so a test can claim less
  // than the file holds.
  IsoWriter writer;
  uint32_t sector = writer.Allocate(root.size());
  writer.Put(sector, root);
  writer.SetRoot(sector, root_size);
  for (const auto& [at, bytes] : extra) writer.Put(at, bytes);
  writer.Write(path);
}

std::string OpenError(const std::filesystem::path& path) {
  Image image;
  std::string error;
  return image.Open(path, error) ? "" : error;
}

TEST(XisoImage, RefusesWhatIsNoImage) {
  TempFolder temp;
  EXPECT_EQ(OpenError(temp / "missing.iso"), "cannot open the file");
  EXPECT_EQ(OpenError(temp.Path()), "cannot open the file");

  // The first descriptor sector starts at 0x10000 and lacks its last byte here, so it cannot be
  // read in full.
  boot::fixtures::WriteFile(temp / "short.iso", std::vector<uint8_t>(0x10000 + 2047, 0));
  EXPECT_EQ(OpenError(temp / "short.iso"), "no Xbox disc image");

  IsoWriter damaged = GameTree().Writer();
  damaged.DamageTrailingMagic();
  damaged.Write(temp / "damaged.iso");
  EXPECT_EQ(OpenError(temp / "damaged.iso"), "no Xbox disc image");

  // A root table that the file does not hold.
  IsoWriter cut;
  cut.SetRoot(40, 4096);
  cut.Write(temp / "cut.iso");
  EXPECT_EQ(OpenError(temp / "cut.iso"), "its folders cannot be read");
}

// A damaged entry claims 4 GB of a file that ends after four bytes: the read fails at the
// first short block instead of taking the claimed size in memory first.
TEST(XisoImage, ReadWholeFileStopsWhereTheImageEnds) {
  TempFolder temp;
  // The fields are byte position, left link, right link, sector, size, attributes and name. Open
  // does not compare file sizes with the image, so this one is first noticed when reading.
  std::vector<uint8_t> table = EncodeTable({{0, 0, 0, 40, 0xFFFFFFFF, 0, "default.xbe"}}, 2048);
  WriteRawImage(temp / "claims.iso", table, 2048, {{40, {'X', 'B', 'E', 'H'}}});
  Image image;
  std::string error;
  ASSERT_TRUE(image.Open(temp / "claims.iso", error)) << error;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ReadWholeFile(image, "default.xbe", bytes));
  EXPECT_LE(bytes.capacity(), 2 * kBlockSize);
}

TEST(XisoImage, DepthLimit) {
  TempFolder temp;
  // The root is depth 0, so the 32nd nested folder sits at depth 32, the last one allowed; a 33rd
  // makes the whole open fail.
  for (int depth : {32, 33}) {
    std::string path;
    for (int i = 0; i < depth; ++i) path += "d\\";
    IsoBuilder builder;
    builder.Text(path + "file", "x");
    std::string name = "deep" + std::to_string(depth) + ".iso";
    builder.Write(temp / name);
    EXPECT_EQ(OpenError(temp / name), depth == 32 ? "" : "its folders cannot be read") << depth;
  }
}

TEST(XisoImage, TableSizeLimit) {
  TempFolder temp;
  // Both tables are written at the length they claim, so the size check is what separates them:
  // 16777216 bytes pass, 16777217 do not.
  for (uint32_t size : {kMaxTableSize, kMaxTableSize + 1}) {
    std::vector<uint8_t> table = EncodeTable({{0, 0, 0, 0, 0, 0, "only"}}, size);
    WriteRawImage(temp / "big.iso", table, size);
    Image image;
    std::string error;
    bool ok = image.Open(temp / "big.iso", error);
    EXPECT_EQ(ok, size == kMaxTableSize) << size << " " << error;
    if (ok) {
      EXPECT_EQ(Names(image.Root()), std::vector<std::string>{"only"});
    }
  }
}

// Damaged trees: cycles end, unused slots are skipped with their subtrees,
// entries running past the table are dropped.
TEST(XisoImage, DamagedTables) {
  TempFolder temp;
  struct Case {
    const char* name;
    std::vector<TableEntry> entries;
    uint32_t size;
    std::vector<std::string> expected;
  };
  // Links count 4-byte units: 4 is byte 16, 8 is byte 32. In the first case c links back to b at
  // 16, which is already visited. In the 32-byte table the fixed part at 16 ends at 30, but a
  // 4-letter name needs 34, so that entry goes. Link 0x7000 is byte 114688, far outside a table of
  // 2048 bytes.
  const Case cases[] = {
      {"cycle back to an ancestor",
       {{0, 0, 4, 0, 0, 0, "a"}, {16, 0, 8, 0, 0, 0, "b"}, {32, 4, 0, 0, 0, 0, "c"}},
       2048,
       {"a", "b", "c"}},
      {"entry pointing at itself",
       {{0, 0, 4, 0, 0, 0, "x"}, {16, 4, 4, 0, 0, 0, "y"}},
       2048,
       {"x", "y"}},
      {"unused slot with a right subtree",
       {{0, 0, 4, 0, 0, 0, "a"}, {16, kUnusedSlot, 8, 0, 0, 0, "b"}, {32, 0, 0, 0, 0, 0, "c"}},
       2048,
       {"a"}},
      {"name past the table end",
       {{0, 0, 4, 0, 0, 0, "a"}, {16, 0, 0, 0, 0, 0, "long"}},
       32,
       {"a"}},
      {"fixed part past the table end", {{0, 0, 1, 0, 0, 0, "a"}}, 18, {"a"}},
      {"subtrees out of the table", {{0, 0x7000, 0x7001, 0, 0, 0, "a"}}, 2048, {"a"}},
  };
  for (const Case& c : cases) {
    // Encoded into 2048 bytes whatever size is claimed, so the bytes behind a smaller table are in
    // the file and only the range checks keep them out.
    std::vector<uint8_t> encoded = EncodeTable(c.entries, 2048);
    WriteRawImage(temp / "raw.iso", encoded, c.size);
    Image image;
    std::string error;
    ASSERT_TRUE(image.Open(temp / "raw.iso", error)) << c.name << ": " << error;
    EXPECT_EQ(Names(image.Root()), c.expected) << c.name;
  }
}

// Entries may share one folder table; the folder then appears under each of them.
TEST(XisoImage, SharedFolderTables) {
  TempFolder temp;
  const uint32_t shared = 100;
  // The first entry takes 14 + 3 = 17 bytes, so the second starts at 20, the next multiple of 4,
  // which is link 5.
  std::vector<uint8_t> root = EncodeTable({{0, 0, 5, shared, 2048, kFolderAttribute, "one"},
                                           {20, 0, 0, shared, 2048, kFolderAttribute, "two"}},
                                          2048);
  std::vector<uint8_t> sub = EncodeTable({{0, 0, 0, 7, 3, 0, "file"}}, 2048);
  WriteRawImage(temp / "shared.iso", root, 2048, {{shared, sub}});
  Image image;
  std::string error;
  ASSERT_TRUE(image.Open(temp / "shared.iso", error)) << error;
  // The table is parsed once for each folder, giving two separate Entry objects for the same file
  // data.
  EXPECT_NE(FindPath(image, "one\\file"), nullptr);
  EXPECT_NE(FindPath(image, "two\\file"), nullptr);
}

// A table whose two folder entries both lead back to the table itself would be
// read 2^33 times; the bound on table bytes refuses it after 256 MB.
TEST(XisoImage, RefusesTablesReadWithoutEnd) {
  TempFolder temp;
  const uint32_t size = 1024 * 1024;
  // Only learns which sector a fresh writer hands out for this size; WriteRawImage allocates in
  // the same way, so the entries point at their own table.
  IsoWriter probe;
  uint32_t sector = probe.Allocate(size);
  std::vector<uint8_t> table = EncodeTable({{0, 0, 4, sector, size, kFolderAttribute, "a"},
                                            {16, 0, 0, sector, size, kFolderAttribute, "b"}},
                                           size);
  WriteRawImage(temp / "loop.iso", table, size);
  EXPECT_EQ(OpenError(temp / "loop.iso"), "its folders cannot be read");
}

// A table whose folder entries all share one subfolder multiplies its entries;
// the bounds on the whole tree count every entry and table byte taken in.
TEST(XisoImage, TreeBounds) {
  TempFolder temp;
  const uint32_t sub_sector = 200;
  auto chain = [](uint32_t count, uint32_t sector, uint32_t size) {
    std::vector<TableEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
      std::string name{char('A' + i % 26), char('A' + i / 26 % 26)};
      // Each record is 14 bytes plus a 2-letter name, 16 in all, and links right to the next one;
      // the last links to none. Link (i + 1) * 4 is byte (i + 1) * 16. A sector of 0 makes plain
      // files instead of folders.
      entries.push_back({i * 16, 0, static_cast<uint16_t>(i + 1 < count ? (i + 1) * 4 : 0), sector,
                         size, static_cast<uint8_t>(sector ? kFolderAttribute : 0), name});
    }
    return EncodeTable(entries, count * 16);
  };
  // 10 folders sharing a table of 100 files: 1,010 entries in 10 x 1,600 + 160 table bytes.
  WriteRawImage(temp / "wide.iso", chain(10, sub_sector, 1600), 160,
                {{sub_sector, chain(100, 0, 0)}});
  struct Case {
    uint64_t entries;
    uint64_t table_bytes;
    bool ok;
  };
  for (const Case& c :
       {Case{1010, 16160, true}, Case{1009, 16160, false}, Case{1010, 16159, false}}) {
    Image image;
    // Must come before Open, which copies the limits into its budget.
    image.SetTreeLimitsForTest(c.entries, c.table_bytes);
    std::string error;
    EXPECT_EQ(image.Open(temp / "wide.iso", error), c.ok) << c.entries << " " << c.table_bytes;
    if (!c.ok) {
      EXPECT_EQ(error, "its folders cannot be read");
    }
  }
}

TEST(XisoImage, CurrentImage) {
  TempFolder temp;
  GameTree().Write(temp / "game.iso");
  EXPECT_EQ(Current(), nullptr);
  // The second round replaces the image of the first, which SetCurrent then frees; until that call
  // both have the same file open.
  for (int i = 0; i < 2; ++i) {
    auto image = std::make_unique<Image>();
    std::string error;
    ASSERT_TRUE(image->Open(temp / "game.iso", error)) << error;
    Image* raw = image.get();
    SetCurrent(std::move(image));
    EXPECT_EQ(Current(), raw);
  }
  // Leaves the process-wide pointer null again, as the first check of this test expects when it is
  // repeated.
  SetCurrent(nullptr);
  EXPECT_EQ(Current(), nullptr);
}

TEST(XisoImage, NameOrder) {
  EXPECT_TRUE(NameLess("abc", "ABD"));
  EXPECT_FALSE(NameLess("ABC", "abc"));
  EXPECT_FALSE(NameLess("abc", "ABC"));
  EXPECT_TRUE(NameLess("ab", "abc"));
  // Upper-cased, 'a' (0x41) sorts below '_' (0x5F), unlike the raw bytes.
  EXPECT_TRUE(NameLess("a", "_"));
  EXPECT_FALSE(NameLess("_", "a"));
  // Bytes compare unsigned: 'z' becomes 0x5A, below 0xE9, which would be negative as a signed char
  // and sort first.
  EXPECT_TRUE(NameLess("z", "\xE9"));
}

}  // namespace
}  // namespace qv::xiso::image_test
