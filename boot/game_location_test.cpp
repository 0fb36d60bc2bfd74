/*
 * Runs the search against real files in a temporary folder, with generated executables and disc
 * images standing for this release, another release and another game. The fixture sets the
 * expected identity and routes message boxes to Dialogs, which records them and gives a preset
 * answer. Searches that succeed are checked through the returned files, the current disc image and
 * the log; those that end the process run as death tests, checked by exit code and stderr text.
 */
#include "boot/game_location.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "boot/testing/temp_folder.h"
#include "boot/testing/xbe_writer.h"
#include "boot/testing/xiso_writer.h"
#include "platform/message_box.h"
#include "runtime/crypto/sha1.h"
#include "runtime/dispatch.h"

namespace qv::boot::game_location_test {
namespace {

namespace fs = std::filesystem;
using fixtures::TempFolder;
using fixtures::WriteFile;
using fixtures::WriteTextFile;

// Fatal exits read --no-dialogs from the process's command line.
const bool kCommandLine = [] {
  // The initializer of a namespace-scope constant runs before the tests start, so the option is
  // already set when the first death test forks.
  app::SetCommandLine({"boot_tests", "--no-dialogs"});
  return true;
}();

// Repeats the wording of kOtherReleaseText, which is local to its own source file; a change there
// must be made here and in the refusal test's pattern too.
constexpr char kOtherRelease[] =
    " is a different release of the game than this build was made from (only the US release is "
    "supported for now), and will most likely crash.";

std::vector<uint8_t> OurXbe() {
  return fixtures::BuildXbe(fixtures::TypicalXbe());
}

// Flips the lowest bit of one section byte. The title ID stays the same but the SHA-1 doesn't,
// which makes this the same game in another release.
std::vector<uint8_t> OtherRelease() {
  fixtures::XbeSpec spec = fixtures::TypicalXbe();
  spec.sections[0].data[0] ^= 1;
  return fixtures::BuildXbe(spec);
}

// Differs from OurXbe in the title ID alone, which no longer equals the expected 0x51560001.
std::vector<uint8_t> OtherGame() {
  fixtures::XbeSpec spec = fixtures::TypicalXbe();
  spec.title_id = 0x41430005;
  return fixtures::BuildXbe(spec);
}

void WriteImage(const fs::path& path, const std::vector<uint8_t>& xbe) {
  xiso::fixtures::IsoBuilder builder;
  builder.File("default.xbe", xbe).Text("media\\a.txt", "a");
  builder.Write(path);
}

// The message boxes the search showed, answered with `answer`.
struct Dialogs {
  // SetUp clears `shown` but not this, so the answer carries over between tests; a test that leads
  // to a box sets it first.
  static inline platform::MessageBoxAnswer answer = platform::MessageBoxAnswer::kNo;
  static inline std::vector<platform::MessageBoxRequest> shown;
  static platform::MessageBoxAnswer Show(const platform::MessageBoxRequest& request) {
    shown.push_back(request);
    return answer;
  }
};

// The executable's folder is temp_/bin and holds no assets, so the search finds temp_/assets one
// level up. Tests that set settings_.game skip that climb.
class LocateGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dialogs::shown.clear();
    platform::SetMessageBoxHook(&Dialogs::Show);
    settings_.exe_folder = temp_ / "bin";
    fs::create_directories(settings_.exe_folder);
    // The expected release is known by the SHA-1 of the whole file and the title ID; the header
    // hash is filled in just by the test that needs it.
    settings_.expected.sha1 = crypto::Sha1Hex(crypto::Sha1Of(OurXbe()));
    settings_.expected.title_id = 0x51560001;
  }
  void TearDown() override {
    // The hook and the current image are process-wide, so they would leak into the next test.
    // TearDown runs before temp_ is destroyed, so the image is released before its file is
    // removed.
    platform::SetMessageBoxHook(nullptr);
    xiso::SetCurrent(nullptr);
  }

  GameFiles Locate() {
    GameFiles files;
    EXPECT_TRUE(LocateGame(files, settings_));
    return files;
  }

  TempFolder temp_;
  LocateSettings settings_;
};

// The assets folders are made from the farthest to the nearest, so each new one must win over
// those already there. The one in "a" stays on disk throughout and is out of reach.
TEST(FindGameFolder, LooksUpToFiveFoldersAbove) {
  TempFolder temp;
  const fs::path exe = temp / "a/b/c/d/e/f/g";
  fs::create_directories(exe);
  EXPECT_EQ(FindGameFolder(exe), fs::path());

  fs::create_directories(temp / "a/assets");  // the sixth ancestor
  EXPECT_EQ(FindGameFolder(exe), fs::path());
  fs::create_directories(temp / "a/b/assets");  // the fifth
  EXPECT_EQ(FindGameFolder(exe), temp / "a/b/assets");
  fs::create_directories(temp / "a/b/c/d/e/assets");  // the grandparent
  EXPECT_EQ(FindGameFolder(exe), temp / "a/b/c/d/e/assets");
  fs::create_directories(exe / "assets");
  EXPECT_EQ(FindGameFolder(exe), exe / "assets");
  EXPECT_EQ(FindGameFolder(exe.string() + "/"), exe / "assets");

  // A plain file called assets doesn't stop the climb, which goes on to the folders above; the
  // empty result also needs those to have no assets folder.
  WriteTextFile(temp / "x/assets", "a file, not a folder");
  EXPECT_EQ(FindGameFolder(temp / "x"), fs::path());
  EXPECT_EQ(FindGameFolder("/"), fs::path());
}

TEST(DefaultLocateSettings, TakeTheHeaderHashFromTheTranslatedImage) {
  // This has to come before RegisterImage, as nothing here takes the registration back. The image
  // is static so that it stays valid for later RegisteredImage calls.
  EXPECT_EQ(DefaultLocateSettings().expected.header_hash, 0u);
  static const dispatch::Image image{
      {0x11000, 0x12000, 0x10000, 0x10000, 0x11000, 0x18000, {0x89ABCDEF, 0x01234567}},
      nullptr,
      false};
  dispatch::RegisterImage(image);
  EXPECT_EQ(DefaultLocateSettings().expected.header_hash, 0x0123456789ABCDEFull);
}

TEST(FindGameFolder, Redirect) {
  TempFolder temp;
  const fs::path target = temp / "elsewhere";
  fs::create_directories(target);
  fs::create_directories(temp / "assets");
  struct Case {
    const char* name;
    std::string text;
    fs::path expected;
  };
  // Just the text before the first line feed counts. The first case loses its CR and then its
  // three blanks; "  \r\r  " shrinks to nothing. The last case names redirect.txt itself, which
  // exists but is no folder.
  const Case cases[] = {
      {"blanks and CR", target.string() + "   \r\nsecond line\n", target},
      {"no line end", target.string(), target},
      {"missing folder", (temp / "missing").string() + "\n", temp / "assets"},
      {"empty first line", "\n" + target.string() + "\n", temp / "assets"},
      {"only blanks", "  \r\r  \n", temp / "assets"},
      {"a file, not a folder", (temp / "assets/redirect.txt").string(), temp / "assets"},
  };
  for (const Case& c : cases) {
    WriteTextFile(temp / "assets/redirect.txt", c.text);
    EXPECT_EQ(FindGameFolder(temp.Path()), c.expected) << c.name;
  }
}

// Both candidates match, so the empty current image shows that default.xbe in the folder was taken
// without going on to the disc image.
TEST_F(LocateGameTest, AcceptsTheFolderFirst) {
  WriteFile(temp_ / "assets/default.xbe", OurXbe());
  WriteImage(temp_ / "assets/game.iso", OurXbe());
  GameFiles files = Locate();
  EXPECT_EQ(files.folder, temp_ / "assets");
  EXPECT_EQ(files.xbe, OurXbe());
  EXPECT_EQ(xiso::Current(), nullptr);
}

// The folder 0.iso and the file a.iso.bak are filtered out, which leaves 1.iso, 2.iso, b.iso and
// c.ISO. The first doesn't open, the second has no default.xbe, the third is another release and
// is only remembered, and the fourth matches. A match found later means that no question is asked
// about b.iso.
TEST_F(LocateGameTest, TriesDiscImagesInOrder) {
  const fs::path assets = temp_ / "assets";
  WriteImage(assets / "b.iso", OtherRelease());
  WriteImage(assets / "c.ISO", OurXbe());
  WriteImage(assets / "a.iso.bak", OurXbe());
  fs::create_directories(assets / "0.iso");
  WriteTextFile(assets / "1.iso", "no image at all");
  xiso::fixtures::IsoBuilder empty;
  empty.Text("readme.txt", "nothing to start");
  empty.Write(assets / "2.iso");

  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  GameFiles files = Locate();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(files.folder, assets);
  EXPECT_EQ(files.xbe, OurXbe());
  ASSERT_NE(xiso::Current(), nullptr);
  EXPECT_EQ(xiso::Current()->Path(), assets / "c.ISO");
  EXPECT_TRUE(Dialogs::shown.empty());

  EXPECT_NE(log.find("game: " + (assets / "1.iso").string() + ": no Xbox disc image"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("game: " + (assets / "2.iso").string() + " has no default.xbe"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Game: default.xbe in " + (assets / "b.iso").string()), std::string::npos)
      << log;
  // Neither name may turn up in the log, since both are dropped before anything is opened.
  EXPECT_EQ(log.find("0.iso"), std::string::npos) << log;
  EXPECT_EQ(log.find("a.iso.bak"), std::string::npos) << log;
}

TEST_F(LocateGameTest, AcceptsTheSameHeadersUnderAnotherCertificate) {
  fixtures::XbeSpec spec = fixtures::TypicalXbe();
  // The changed region alters the file, so its SHA-1 is no longer the expected one and the match
  // has to come from the header hash set below.
  spec.region = 2;
  std::vector<uint8_t> recertified = fixtures::BuildXbe(spec);
  WriteFile(temp_ / "game/default.xbe", recertified);
  settings_.game = temp_ / "game";
  settings_.expected.header_hash = HashXbeHeaders(OurXbe());
  GameFiles files = Locate();
  EXPECT_EQ(files.folder, temp_ / "game");
  EXPECT_EQ(files.xbe, recertified);
  EXPECT_TRUE(Dialogs::shown.empty());
}

// The .img extension would be skipped in a folder listing but is accepted for a path given
// outright. The reported folder is the one that holds the image.
TEST_F(LocateGameTest, GamePathMayNameAnImageFile) {
  WriteImage(temp_ / "disc.img", OurXbe());
  settings_.game = temp_ / "disc.img";
  GameFiles files = Locate();
  EXPECT_EQ(files.folder, temp_.Path());
  ASSERT_NE(xiso::Current(), nullptr);
  EXPECT_EQ(xiso::Current()->Path(), temp_ / "disc.img");
}

// default.xbe is tried first and is another game, yet the question is about the other release. Of
// the two images a.iso is tried first although it was written last, and it stays the one offered;
// the player is asked once.
TEST_F(LocateGameTest, AnotherReleaseStartsWhenThePlayerSaysYes) {
  WriteImage(temp_ / "assets/b.iso", OtherRelease());
  WriteImage(temp_ / "assets/a.iso", OtherRelease());
  WriteFile(temp_ / "assets/default.xbe", OtherGame());
  Dialogs::answer = platform::MessageBoxAnswer::kYes;
  GameFiles files = Locate();
  EXPECT_EQ(files.xbe, OtherRelease());
  ASSERT_NE(xiso::Current(), nullptr);
  EXPECT_EQ(xiso::Current()->Path(), temp_ / "assets/a.iso");
  ASSERT_EQ(Dialogs::shown.size(), 1u);
  const platform::MessageBoxRequest& box = Dialogs::shown[0];
  EXPECT_EQ(box.text, (temp_ / "assets/a.iso").string() + kOtherRelease + "\n\nStart it anyway?");
  EXPECT_EQ(box.caption, GetGameInfo().window_title);
  EXPECT_EQ(box.buttons, platform::MessageBoxButtons::kYesNo);
  EXPECT_TRUE(box.default_no);
  EXPECT_EQ(box.icon, platform::MessageBoxIcon::kWarning);
}

// The release comes from a folder here, so it is taken over without any disc image.
TEST_F(LocateGameTest, AnotherReleaseStartsWithAnyRelease) {
  WriteFile(temp_ / "assets/default.xbe", OtherRelease());
  settings_.any_release = true;
  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  GameFiles files = Locate();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(files.folder, temp_ / "assets");
  EXPECT_EQ(files.xbe, OtherRelease());
  EXPECT_TRUE(Dialogs::shown.empty());
  EXPECT_NE(log.find("game: another release, started anyway (--any-release)"), std::string::npos)
      << log;
}

// The death tests fork (no image is open then, so no read-ahead thread runs), and
// the parent alone removes the test's folder.
TEST_F(LocateGameTest, AnotherReleaseRefused) {
  WriteImage(temp_ / "assets/a.iso", OtherRelease());
  GameFiles files;
  Dialogs::answer = platform::MessageBoxAnswer::kNo;
  // The statement runs in a child process, so the box it shows isn't recorded in this process's
  // Dialogs::shown.
  EXPECT_EXIT(LocateGame(files, settings_), ::testing::ExitedWithCode(3),
              "Exit \\(3\\): another release, not started");
  // Now the refusal goes through FatalExit, which prints the whole message; after a No in the box
  // just the short exit line is logged. The exit code is 3 both ways.
  settings_.no_dialogs = true;
  EXPECT_EXIT(LocateGame(files, settings_), ::testing::ExitedWithCode(3),
              "Exit \\(3\\): .*a\\.iso is a different release of the game than this build was made "
              "from \\(only the US release is supported for now\\), and will most likely crash\\.");
}

TEST_F(LocateGameTest, NothingUsableEndsWithCodeTwo) {
  // Each step reaches a different exit with code 2: no folder found, a path that doesn't exist, a
  // folder without candidates, and candidates of another game alone.
  GameFiles files;
  // Nothing beside the executable.
  EXPECT_EXIT(LocateGame(files, settings_), ::testing::ExitedWithCode(2), "Exit \\(2\\): ");

  settings_.game = temp_ / "missing";
  EXPECT_EXIT(LocateGame(files, settings_), ::testing::ExitedWithCode(2),
              "Exit \\(2\\): The game files couldn't be found: .*missing does not exist\\.");

  fs::create_directories(temp_ / "empty");
  settings_.game = temp_ / "empty";
  EXPECT_EXIT(LocateGame(files, settings_), ::testing::ExitedWithCode(2),
              "Exit \\(2\\): The game files couldn't be found: .*empty has no default\\.xbe and no "
              "disc image with one\\.");

  // z.iso is written first, but the message names y.iso, the first in sorted order.
  WriteImage(temp_ / "games/z.iso", OtherGame());
  WriteImage(temp_ / "games/y.iso", OtherGame());
  settings_.game = temp_ / "games";
  EXPECT_EXIT(LocateGame(files, settings_), ::testing::ExitedWithCode(2),
              "Exit \\(2\\): The game files couldn't be found: .*y\\.iso holds another game\\.");
}

}  // namespace
}  // namespace qv::boot::game_location_test
