/*
 * Checks how a guest file name becomes a host path or a disc image entry: the name is normalised,
 * links are followed, a device is matched and the host's own spelling is looked up. Most tests
 * call Resolve on the title the fixture has mounted, where a game folder serves as the disc until
 * UseImage puts an image in its place. The link table, the mounted folders and the remembered host
 * spellings outlive a single call, so several tests depend on the order in which links are made,
 * files change and names are resolved. The last tests cover mounting, unmounting and clearing out
 * empty folders.
 */
#include "boot/fs/device_map.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "boot/fs/testing/fs_fixture.h"
#include "boot/testing/temp_folder.h"
#include "boot/xiso/image.h"

namespace qv::fs::device_map_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;
using namespace std::string_literals;

class DeviceMapTest : public testing::FsFixture {
 protected:
  std::string Host(const stdfs::path& path) { return path.string(); }
  // Root 0 means that the name is not relative to an open folder handle.
  Resolved At(const std::string& name) { return Resolve(name, 0); }
};

// Only the shape of a name changes here, not its case. The second row has runs of two, three and
// two backslashes and ends as \a\b, while a name made of separators alone keeps one. "." and ".."
// pass through untouched, since resolution deals with them.
TEST(NormalizePath, TurnsSlashesCollapsesRunsAndDropsTrailingSeparators) {
  const struct {
    const char* name;
    const char* normalised;
  } kCases[] = {
      {"d:/A//B.BIN", "d:\\A\\B.BIN"},
      {"\\\\a\\\\\\b\\\\", "\\a\\b"},
      {"\\", "\\"},
      {"//", "\\"},
      {"a\\.\\..\\b", "a\\.\\..\\b"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(NormalizePath(c.name), c.normalised) << c.name;
}

TEST_F(DeviceMapTest, EveryFormOfANameReachesTheSameHostFile) {
  WriteTextFile(game_ / "a" / "b.bin", "x");
  for (const char* name : {"D:\\a\\b.bin", "d:/A//B.BIN", "\\Device\\CdRom0\\a\\b.bin",
                           "\\??\\D:\\a\\B.bin", "\\DEVICE\\CDROM0\\A\\b.BIN\\"}) {
    const Resolved resolved = At(name);
    EXPECT_EQ(resolved.host_path, Host(game_ / "a" / "b.bin")) << name;
    EXPECT_TRUE(resolved.read_only) << name;
    EXPECT_FALSE(resolved.in_image);
  }
}

TEST_F(DeviceMapTest, EveryFormOfANameReachesTheSameImageEntry) {
  xiso::fixtures::IsoBuilder builder;
  builder.Text("a\\b.bin", "x").Text("other.bin", "y");
  UseImage(builder);
  // The entry is a pointer into the mounted image, so equal pointers prove that a name reached
  // this very entry and not one that looks like it.
  const xiso::Entry* expected = xiso::FindPath(*xiso::Current(), "a\\b.bin");
  ASSERT_NE(expected, nullptr);
  for (const char* name : {"D:\\a\\b.bin", "d:/A//B.BIN", "\\Device\\CdRom0\\a\\b.bin"}) {
    const Resolved resolved = At(name);
    EXPECT_TRUE(resolved.in_image) << name;
    EXPECT_TRUE(resolved.host_path.empty()) << name;
    EXPECT_EQ(resolved.image_entry, expected) << name;
  }
  // A name that is absent from the image still counts as in the image, with a null entry. That
  // keeps "not on the disc" apart from "no such device".
  const Resolved missing = At("D:\\a\\none.bin");
  EXPECT_TRUE(missing.in_image);
  EXPECT_EQ(missing.image_entry, nullptr);
}

TEST_F(DeviceMapTest, ResolutionTable) {
  const std::string not_mapped;
  // Partition10 must not match Partition1 as a mere prefix. ".." stops at the partition's root:
  // a\..\..\..\b goes down one level and up three, and still gives b directly under E(). A colon,
  // a NUL or a tab in the path leaves the name unmapped. The s suffix on two rows keeps the text
  // after the embedded NUL, where a plain literal would end.
  const struct {
    std::string name;
    std::string host;  // empty: not mapped
  } kCases[] = {
      {"\\Device\\Harddisk0\\Partition1", Host(E())},
      {"\\device\\harddisk0\\partition1\\save\\game.sav", Host(E() / "save" / "game.sav")},
      {"\\Device\\Harddisk0\\Partition10\\x", not_mapped},
      {"\\Device\\Harddisk0\\Partition1\\..\\..\\x", Host(E() / "x")},
      {"\\Device\\Harddisk0\\Partition1\\a\\..\\..\\..\\b", Host(E() / "b")},
      {"\\Device\\Harddisk0\\Partition1\\.\\x", Host(E() / "x")},
      {"\\Device\\Harddisk0\\Partition1\\a:b", not_mapped},
      {"\\Device\\Harddisk0\\Partition1\\x\\a:b", not_mapped},
      {"\\Device\\Harddisk0\\Partition1\\..\0\\x"s, not_mapped},
      {"\\Device\\Harddisk0\\Partition1\\na\0me"s, not_mapped},
      {"\\Device\\Harddisk0\\Partition1\\tab\there", not_mapped},
      {"\\Device\\Harddisk0\\Partition2\\t", Host(Cache() / "C" / "t")},
      {"\\Device\\Harddisk0\\Partition5", Host(Cache() / "Z")},
      {"\\Device\\Harddisk1\\Partition1\\x", not_mapped},
      {"X:\\file", not_mapped},
      {"file", not_mapped},
      {"", not_mapped},
  };
  for (const auto& c : kCases) {
    const Resolved resolved = At(c.name);
    EXPECT_EQ(resolved.host_path, c.host) << c.name;
    EXPECT_FALSE(resolved.in_image) << c.name;
    EXPECT_FALSE(resolved.read_only) << c.name;
  }
}

TEST_F(DeviceMapTest, OneResolutionCarriesEverythingAnOpenNeeds) {
  xiso::fixtures::IsoBuilder builder;
  builder.Text("a\\b.bin", "x");
  UseImage(builder);
  const xiso::Entry* entry = xiso::FindPath(*xiso::Current(), "a\\b.bin");
  ASSERT_NE(entry, nullptr);
  CreateSymbolicLink("\\??\\T:", "\\Device\\Harddisk0\\Partition1\\TDATA");
  WriteTextFile(E() / "TDATA" / "Save.dat", "s");
  stdfs::create_directories(E() / "Dir");
  // This open folder is the root for the relative name in the third row.
  const uint32_t dir = MustOpen("\\Device\\Harddisk0\\Partition1\\Dir", kFileOpen,
                                testing::kSync | kFileDirectoryFile);

  // guest_path is the normalised name as the game gave it, with its case kept and links not
  // followed, and it is filled in even when nothing is mapped (Q:). device is the upper-case
  // device reached after the links, so t:/save.DAT reports partition 1. A relative name keeps only
  // its own part in guest_path, while host includes the root folder.
  const struct {
    std::string name;
    uint32_t root;
    std::string guest_path;
    std::string device;
    std::string host;
    const xiso::Entry* image_entry;
  } kCases[] = {
      {"\\device\\harddisk0\\partition1\\", 0, "\\device\\harddisk0\\partition1",
       "\\DEVICE\\HARDDISK0\\PARTITION1", Host(E()), nullptr},
      {"t:/save.DAT", 0, "t:\\save.DAT", "\\DEVICE\\HARDDISK0\\PARTITION1",
       Host(E() / "TDATA" / "Save.dat"), nullptr},
      {"Sub//new.bin", dir, "Sub\\new.bin", "\\DEVICE\\HARDDISK0\\PARTITION1",
       Host(E() / "Dir" / "Sub" / "new.bin"), nullptr},
      {"d:/A//B.BIN", 0, "d:\\A\\B.BIN", kCdRomDevice, "", entry},
      {"Q://x", 0, "Q:\\x", "", "", nullptr},
  };
  for (const auto& c : kCases) {
    const Resolved resolved = Resolve(c.name, c.root);
    EXPECT_EQ(resolved.guest_path, c.guest_path) << c.name;
    EXPECT_EQ(resolved.device, c.device) << c.name;
    EXPECT_EQ(resolved.host_path, c.host) << c.name;
    EXPECT_EQ(resolved.in_image, c.device == kCdRomDevice) << c.name;
    EXPECT_EQ(resolved.image_entry, c.image_entry) << c.name;
    // read_only stays false for the image entry too; in_image is what tells the two kinds of disc
    // apart.
    EXPECT_FALSE(resolved.read_only) << c.name;
  }
  Close(dir);
}

TEST_F(DeviceMapTest, LinksArePassedAtMostEightTimes) {
  // L1: -> L2: -> ... -> L9: -> partition 1; eight passes end on L9:.
  for (int i = 1; i <= 8; ++i) {
    CreateSymbolicLink("\\??\\L" + std::to_string(i) + ":",
                       "\\??\\L" + std::to_string(i + 1) + ":");
  }
  CreateSymbolicLink("\\??\\L9:", "\\Device\\Harddisk0\\Partition1");
  // From L2: there are seven passes to L9: and an eighth to the partition, which is just allowed.
  // L1: would need a ninth.
  EXPECT_EQ(At("\\??\\L2:\\x").host_path, Host(E() / "x"));
  EXPECT_EQ(At("\\??\\L1:\\x").host_path, "");

  // Two links that name each other would never reach a device. The name has to come back unmapped
  // instead of being followed for ever.
  CreateSymbolicLink("\\??\\Q:", "\\??\\R:");
  CreateSymbolicLink("\\??\\R:", "\\??\\Q:");
  const Resolved loop = At("Q:\\x");
  EXPECT_FALSE(loop.Mapped());
}

TEST_F(DeviceMapTest, AGameLinkToAFolderOfPartitionOneReachesItsFilesInAnyCase) {
  // The link leads to a folder below the partition, so the rest of the name has to be matched
  // inside that folder.
  CreateSymbolicLink("\\??\\T:", "\\Device\\Harddisk0\\Partition1\\TDATA\\4D530004");
  WriteTextFile(E() / "TDATA" / "4D530004" / "Save.dat", "s");
  const std::string expected = Host(E() / "TDATA" / "4D530004" / "Save.dat");
  EXPECT_EQ(At("T:\\Save.dat").host_path, expected);
  EXPECT_EQ(At("t:\\SAVE.DAT").host_path, expected);
  EXPECT_EQ(At("\\??\\t:\\save.dat").host_path, expected);
}

TEST_F(DeviceMapTest, TheHostSpellingWinsAndMissingNamesKeepTheGameSpelling) {
  WriteTextFile(game_ / "Media" / "Intro.XMV", "m");
  EXPECT_EQ(At("D:\\MEDIA\\intro.xmv").host_path, Host(game_ / "Media" / "Intro.XMV"));
  // Media exists and takes the host's spelling; New and File.TXT do not, so they keep the game's,
  // which is the spelling a newly created file would get.
  EXPECT_EQ(At("D:\\media\\New\\File.TXT").host_path, Host(game_ / "Media" / "New" / "File.TXT"));
}

TEST_F(DeviceMapTest, ARememberedSpellingNeverHidesAFileThatExists) {
  WriteTextFile(E() / "Data.BIN", "1");
  // This failure must not be remembered, or the same name would stay unmapped once the link
  // exists.
  EXPECT_EQ(At("E:\\data.bin").host_path, "");  // no E: link yet
  CreateSymbolicLink("\\??\\E:", "\\Device\\Harddisk0\\Partition1");
  EXPECT_EQ(At("E:\\data.bin").host_path, Host(E() / "Data.BIN"));
  // Proves that a spelling was really stored; without it the checks below could pass with nothing
  // remembered.
  EXPECT_GT(RememberedHostNamesForTest(), 0u);

  // Changed behind the file system's back: the remembered spelling is checked.
  stdfs::remove(E() / "Data.BIN");
  // The remembered Data.BIN is gone and only DATA.bin is left, so the folder has to be searched
  // again.
  WriteTextFile(E() / "DATA.bin", "2");
  EXPECT_EQ(At("E:\\data.bin").host_path, Host(E() / "DATA.bin"));
  // A file in the exact spelling is always taken first.
  WriteTextFile(E() / "data.bin", "3");
  EXPECT_EQ(At("E:\\data.bin").host_path, Host(E() / "data.bin"));
}

TEST_F(DeviceMapTest, LinkNamesIgnoreCaseAndSeparators) {
  CreateSymbolicLink("\\??\\q:\\", "\\Device\\Harddisk0\\Partition2");
  EXPECT_EQ(LookupSymbolicLink("\\??\\Q:"), "\\Device\\Harddisk0\\Partition2");
  // The \? escape keeps the compiler from seeing the trigraph formed by two question marks and a
  // slash. The name equals the one linked above once normalised, so this call replaces the target,
  // and the target is stored normalised as well.
  CreateSymbolicLink("//?\?//Q:", "/Device/Harddisk0//Partition3/");
  EXPECT_EQ(LookupSymbolicLink("\\??\\q:"), "\\Device\\Harddisk0\\Partition3");
  EXPECT_TRUE(DeleteSymbolicLink("\\??\\Q:\\\\"));
  // The link went with the first call, so a second delete reports that there was nothing to
  // remove.
  EXPECT_FALSE(DeleteSymbolicLink("\\??\\Q:"));
  EXPECT_EQ(LookupSymbolicLink("\\??\\Q:"), "");
  EXPECT_EQ(LookupSymbolicLink("\\??\\D:"), "\\Device\\CdRom0");
}

TEST(MountTitle, MakesTheSixFoldersAndLogsWhereTheyAre) {
  app::testing::LogCapture log(1);
  boot::fixtures::TempFolder temp;
  // This test runs without the fixture, so it clears the shared map itself before mounting.
  ResetDeviceMapForTest();
  // The title id names the cache folder as lower-case hex, abcd0001, while E has no id in its
  // path.
  MountTitle((temp / "game").string(), (temp / "saves").string(), 0xABCD0001);
  for (const char* folder : {"saves/E", "saves/cache/abcd0001/C", "saves/cache/abcd0001/X",
                             "saves/cache/abcd0001/Y", "saves/cache/abcd0001/Z", "game"}) {
    EXPECT_TRUE(stdfs::is_directory(temp / folder)) << folder;
  }
  EXPECT_TRUE(log.Has("files: D: is " + (temp / "game").string() + ", hard disk under " +
                      (temp / "saves").string()));
  EXPECT_EQ(Resolve("D:\\x", 0).host_path, (temp / "game" / "x").string());
}

TEST_F(DeviceMapTest, UnmountRemovesOnlyTheEmptyPartsOfTheHardDisk) {
  // These folders hold no file at any depth, so the whole branch has to go, deepest folder first.
  stdfs::create_directories(Cache() / "C" / "empty" / "deeper");
  stdfs::create_directories(E() / "empty");
  WriteTextFile(E() / "kept" / "save.dat", "s");
  stdfs::create_directories(E() / "kept" / "empty");
  stdfs::create_directories(E() / "linked");
  stdfs::create_symlink(E() / "linked", E() / "link");
  Unmount();
  EXPECT_FALSE(stdfs::exists(Cache() / "C"));
  EXPECT_FALSE(stdfs::exists(Cache() / "X"));
  EXPECT_TRUE(stdfs::exists(E() / "kept" / "save.dat"));
  // An empty folder goes even when its parent stays because of a file next to it.
  EXPECT_FALSE(stdfs::exists(E() / "kept" / "empty"));
  EXPECT_FALSE(stdfs::exists(E() / "empty"));
  // A link keeps its folder; the folder it names is an empty branch of its own.
  EXPECT_TRUE(stdfs::is_symlink(E() / "link"));
  // The game folder is not part of the hard disk and stays, although this test put nothing in it.
  EXPECT_TRUE(stdfs::exists(game_));
}

TEST(RemoveEmptyTree, AnswersWhetherTheFolderWent) {
  boot::fixtures::TempFolder temp;
  stdfs::create_directories(temp / "a" / "b" / "c");
  EXPECT_TRUE(RemoveEmptyTree(temp / "a"));
  EXPECT_FALSE(stdfs::exists(temp / "a"));
  WriteTextFile(temp / "f" / "g" / "file", "x");
  // One file deep down keeps each folder above it, and the answer is false because the top folder
  // is still there.
  EXPECT_FALSE(RemoveEmptyTree(temp / "f"));
  EXPECT_TRUE(stdfs::exists(temp / "f" / "g" / "file"));
  // False also covers a folder that never existed, so it does not prove that something was kept.
  EXPECT_FALSE(RemoveEmptyTree(temp / "missing"));
}

}  // namespace
}  // namespace qv::fs::device_map_test
