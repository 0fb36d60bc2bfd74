/*
 * Checks the name filter, the settings split and merge, and the file reading and folder walk.
 * Names and settings are tested on plain strings. The disk tests share a fixture that gives each
 * one an empty folder of its own and removes it afterwards.
 */
#include "netplay/transfer_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::netplay::transfer_files_test {
namespace {

TEST(TransferNames, OnlyTheSettingsAndPlainPathsUnderSavesPass) {
  // Near misses that must pass: "com10" is no device, "..x" only begins like the parent folder,
  // and a space inside a component is allowed.
  const std::string accepted[] = {
      "settings.toml",     "saves/E/UDATA/0000/save.dat",
      "saves/CONSOLE.dat", "saves/com10",
      "saves/..x",         "saves/a b/c.d",
  };
  for (const std::string& name : accepted) EXPECT_TRUE(IsSafeFileName(name)) << name;

  // The name with a zero byte is built with its length of 9; as a plain literal it would end at
  // "saves/a", which is an accepted name. "Settings.toml" fails on case alone.
  const std::string rejected[] = {
      "Settings.toml", "saves/",
      "saves//x",      "saves/a/",
      "saves/../x",    "saves/./x",
      "saves/a:b",     "saves/a\\b",
      "saves/x.",      "saves/x ",
      "saves/con",     "saves/Com1.txt",
      "saves/conout$", "saves/a\tb",
      "saves/a\nb",    "saves/LPT9",
      "saves/d/nul.x", "saves/a*",
      "saves/a?",      "saves/a\"",
      "saves/a<",      "saves/a>",
      "saves/a|",      "saves",
      "/saves/x",      std::string("saves/a\0b", 9),
      "save/x",        "",
      "saves/a/..",
  };
  for (const std::string& name : rejected) EXPECT_FALSE(IsSafeFileName(name)) << name;
}

TEST(SettingsMerge, SplitsAtEveryHeaderLine) {
  // The last header is indented and followed by a note: the header text is trimmed to the
  // brackets, while the body keeps the line as written, along with the missing final line feed.
  const auto sections = SplitSettingsSections("a=1\n[x]\nb=2\n  [y] # note\nc=3");
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].header, "");
  EXPECT_EQ(sections[0].body, "a=1\n");
  EXPECT_EQ(sections[1].header, "[x]");
  EXPECT_EQ(sections[1].body, "[x]\nb=2\n");
  EXPECT_EQ(sections[2].header, "[y]");
  EXPECT_EQ(sections[2].body, "  [y] # note\nc=3");

  // A header without its closing bracket runs to the end of its line.
  const auto open = SplitSettingsSections("[open\r\nk=1\n");
  ASSERT_EQ(open.size(), 2u);
  // The line end is part of this header, so it can match none of the kept names.
  EXPECT_EQ(open[1].header, "[open\r\n");
  // Even an empty text gives the headerless section.
  EXPECT_EQ(SplitSettingsSections("").size(), 1u);
}

TEST(SettingsMerge, EachPcKeepsItsOwnPcSections) {
  const std::string kept[] = {"[audio]",  "[input]",    "[display]",  "[network]",     "[discord]",
                              "[window]", "[controls]", "[keyboard]", "[achievements]"};
  for (const std::string& header : kept) EXPECT_TRUE(FilterSettings({header, ""})) << header;
  // Headers match byte for byte: another case or a missing bracket makes a section part of player
  // 1's game-play settings.
  for (const std::string header : {"", "[Audio]", "[graphics]", "[game]", "[audio"}) {
    EXPECT_FALSE(FilterSettings({header, ""})) << header;
  }

  // This text ends without a line feed, so the merge has to add one before player 2's first
  // section.
  const std::string player1 =
      "# p1\n[graphics]\nwidescreen = true\n[audio]\nvolume = 1\n[game]\nskip_intro = true";
  // Only three sections should survive from here: both [audio] ones, separately and in their
  // order, and [network]. The opening note, [Audio] and [graphics] are dropped, so widescreen
  // stays as player 1 has it.
  const std::string player2 =
      "# p2\n[audio]\nvolume = 9\n[Audio]\nx = 1\n[graphics]\nwidescreen = false\n"
      "[network]\nonline_port = 5000\n[audio]\nsecond = 2\n";
  EXPECT_EQ(MergeSettings(player1, player2),
            "# p1\n[graphics]\nwidescreen = true\n[game]\nskip_intro = true\n"
            "[audio]\nvolume = 9\n[network]\nonline_port = 5000\n[audio]\nsecond = 2\n");
  // Player 1's [Audio] is not a kept header, so it travels.
  EXPECT_EQ(MergeSettings("[Audio]\nx = 1\n", ""), "[Audio]\nx = 1\n");
}

class OwnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("qv_transfer_" + std::to_string(platform::CurrentProcessId()));
    // Clears what an earlier process with the same id may have left; a missing folder is no error
    // here.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  // Links inside are removed as links, without touching what they point at.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(OwnFile, AnUnreadableOwnFileLeavesPlayer1sGamePlaySections) {
  const std::filesystem::path missing = folder_ / "settings.toml";
  EXPECT_TRUE(ReadWholeFile(missing).empty());
  EXPECT_TRUE(ReadWholeFile(folder_).empty());  // a folder reads nothing
  const std::vector<uint8_t> own = ReadWholeFile(missing);
  // The missing file becomes an empty text with no sections to keep. Player 1's [display] is still
  // left out and does not fill the gap.
  EXPECT_EQ(
      MergeSettings("[game]\na = 1\n[display]\nmode = 2\n", std::string(own.begin(), own.end())),
      "[game]\na = 1\n");
}

TEST_F(OwnFile, ReadsTheWholeFileInBlocks) {
  std::string content;
  // 10000 bytes make two full blocks of 4096 and a rest of 1808. Steps of 7 run through all 256
  // byte values, so zero bytes and line ends are included and a text-mode read on Windows would
  // show.
  for (int i = 0; i < 10000; ++i) content += static_cast<char>(i * 7);
  const std::filesystem::path path = folder_ / "s\xC3\xA9ttings.toml";  // UTF-8 name
  // The stream is a temporary and closes at the end of this statement, so the content is on disk
  // before it is read.
  std::ofstream(path, std::ios::binary) << content;
  const std::vector<uint8_t> read = ReadWholeFile(path);
  EXPECT_EQ(std::string(read.begin(), read.end()), content);
  EXPECT_TRUE(OpenFile(path, "rb"));
  EXPECT_FALSE(OpenFile(folder_ / "missing", "rb"));
}

// A save folder with a link to a folder outside it. Under Wine links cannot be made from
// inside, so the Windows run is handed a tree made outside with a Unix link, which Wine
// shows as a reparse point ("QV_LINKED_SAVES"); elsewhere the test makes its own, with a
// link to a file outside too.
class SaveWalk : public OwnFile {};

TEST_F(SaveWalk, NothingOutsideTheFolderIsListedThroughALink) {
  namespace fs = std::filesystem;
  fs::path saves;
  if (const char* planted = std::getenv("QV_LINKED_SAVES")) {
    // A planted tree must have the same files as the one built below, because the same list is
    // expected of both.
    saves = planted;
  } else {
    saves = folder_ / "saves";
    fs::create_directories(saves / "sub");
    fs::create_directories(folder_ / "outside");
    std::ofstream(saves / "a.dat") << "a";
    std::ofstream(saves / "sub" / "b.dat") << "b";
    std::ofstream(folder_ / "outside" / "secret.dat") << "x";
    // The target lies beside the save folder, inside the fixture's own folder, so it is cleaned up
    // with the rest.
    fs::create_directory_symlink(folder_ / "outside", saves / "outside");
    fs::create_symlink(folder_ / "outside" / "secret.dat", saves / "secret.dat");
  }
  // This check follows the link. With a broken link the walk would find nothing outside anyway,
  // and the test would prove nothing.
  ASSERT_TRUE(fs::exists(saves / "outside" / "secret.dat")) << "the link leads outside";
  std::vector<std::string> names;
  for (const fs::path& path : FilesUnder(saves)) {
    // Relative names with forward slashes let one expected list serve every platform.
    names.push_back(path.lexically_relative(saves).generic_string());
  }
  // A directory walk comes in no set order.
  std::sort(names.begin(), names.end());
  // Neither link appears, not even under its own name, while the real folder "sub" is entered.
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "sub/b.dat"}));
  // A missing folder gives an empty list and no exception.
  EXPECT_TRUE(FilesUnder(saves / "missing").empty());
}

}  // namespace
}  // namespace qv::netplay::transfer_files_test
