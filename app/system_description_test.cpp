/*
 * Tests the launch description, profile masking, adapter list and core choice with hand-made data,
 * then writes one real log header and matches it against a pattern. The table-driven cases feed
 * DescribeLaunch and MaskProfilePath directly, so they don't depend on the host. The tests that
 * set environment variables, and the last one, which also changes the working folder, alter state
 * of the whole process.
 */
#include "app/system_description.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/log_header.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/process.h"

namespace qv::app::system_description_test {
namespace {

// Follows the started-by text in the cases without the launcher flag; the one case with the flag
// expects no such suffix.
constexpr const char* kNotThroughVeskara = " (not through Veskara: --launcher missing)";

// An empty path or a creation time of 0 stands for a detail the host couldn't supply, and
// DescribeLaunch has a fallback for each.
ProcessInfo Process(uint32_t id, uint32_t parent, std::string name, std::string path,
                    uint64_t created) {
  ProcessInfo p;
  p.process_id = id;
  p.parent_id = parent;
  p.executable_name = std::move(name);
  p.image_path = std::move(path);
  p.creation_time = created;
  return p;
}

// One process table with the two lines expected from it. The process described is always id 100,
// whether or not the table lists it.
struct LaunchCase {
  const char* what;
  std::vector<ProcessInfo> table;
  bool launcher_flag;
  std::vector<std::string> environment;
  std::string started_by;
  std::string started_from;
};

TEST(LaunchContext, NamesTheLauncherAndTheChainOfAncestors) {
  // In the Steam case bash and reaper have no label, so Steam is found at the third step and
  // appears after "under"; reaper has no path and is shown by name. In the four-ancestor case ids
  // 5, 4, 3 and 2 are listed and the walk stops before id 1. In the Lutris case the label comes
  // from the name although the path shows Python.
  const std::vector<LaunchCase> cases = {
      {"desktop double-click",
       {Process(100, 50, "game", "/opt/game/game", 500),
        Process(50, 1, "explorer.exe", "C:\\Windows\\explorer.exe", 100),
        Process(1, 0, "init", "/sbin/init", 1)},
       false,
       {},
       std::string("Started by: Windows Explorer (a double-click)") + kNotThroughVeskara,
       "Started from: C:\\Windows\\explorer.exe <- /sbin/init"},
      {"unlisted parent under Steam, with Steam's variable",
       {Process(100, 60, "game", "/opt/game/game", 500),
        Process(60, 40, "bash", "/usr/bin/bash", 300), Process(40, 30, "reaper", "", 200),
        Process(30, 1, "steam", "/home/u/.steam/steam", 100),
        Process(1, 0, "systemd", "/usr/lib/systemd/systemd", 1)},
       false,
       {"Steam"},
       std::string("Started by: something other than Veskara's launcher, under Steam") +
           kNotThroughVeskara,
       "Started from: /usr/bin/bash <- reaper <- /home/u/.steam/steam <- "
       "/usr/lib/systemd/systemd; environment: Steam"},
      {"a parent younger than the game took an ended parent's id",
       {Process(100, 70, "game", "/opt/game/game", 500),
        Process(70, 1, "steam", "/usr/bin/steam", 900)},
       false,
       {},
       std::string("Started by: something other than Veskara's launcher") + kNotThroughVeskara,
       "Started from: (ended)"},
      {"a parent missing from the table, after a named one",
       {Process(100, 80, "game", "/opt/game/game", 500),
        Process(80, 75, "lutris", "/usr/bin/python3", 400)},
       false,
       {"Lutris", "a Flatpak"},
       std::string("Started by: Lutris") + kNotThroughVeskara,
       "Started from: /usr/bin/python3 <- (ended); environment: Lutris, a Flatpak"},
      {"--launcher given; the walk stops after four ancestors",
       {Process(100, 5, "game", "/g", 600), Process(5, 4, "Veskara.exe", "/v", 500),
        Process(4, 3, "a", "/a", 400), Process(3, 2, "b", "/b", 300), Process(2, 1, "c", "/c", 200),
        Process(1, 0, "d", "/d", 100)},
       true,
       {},
       "Started by: Veskara's launcher",
       "Started from: /v <- /a <- /b <- /c"},
      {"a process that is its own parent ends the walk",
       {Process(100, 9, "game", "/g", 600), Process(9, 9, "PowerShell.exe", "", 0)},
       false,
       {},
       std::string("Started by: PowerShell") + kNotThroughVeskara,
       "Started from: PowerShell.exe"},
      {"the game itself is not in the table",
       {Process(7, 1, "steam", "/s", 1)},
       false,
       {},
       std::string("Started by: something other than Veskara's launcher") + kNotThroughVeskara,
       "Started from: (unknown)"},
  };
  for (const LaunchCase& c : cases) {
    LaunchLines lines = DescribeLaunch(c.table, 100, c.launcher_flag, c.environment);
    // The case's description is attached to a failure, since the loop reports the same source line
    // for each case.
    EXPECT_EQ(lines.started_by, c.started_by) << c.what;
    EXPECT_EQ(lines.started_from, c.started_from) << c.what;
  }
}

TEST(LaunchContext, LauncherTableIsSearchedInOrderOnTheLowerCasedName) {
  EXPECT_STREQ(LauncherLabel("SteamRecompHelper"), "Tidewright");  // "recomp" before "steam"
  EXPECT_STREQ(LauncherLabel("BigBox.exe"), "LaunchBox (Big Box)");
  EXPECT_STREQ(LauncherLabel("es-de"), "ES-DE");
  // The needle has to occur in the name, not the other way round, so a name that is just the
  // beginning of "pwsh" finds nothing.
  EXPECT_EQ(LauncherLabel("pws"), nullptr);
  EXPECT_EQ(LauncherLabel(""), nullptr);
}

TEST(LaunchContext, EnvironmentVariablesCountWhenDefinedEvenEmpty) {
  // The variables are cleared first because the machine running the test may itself have been
  // started from one of these launchers.
  for (const char* name : {"SteamAppId", "STEAM_COMPAT_DATA_PATH", "LUTRIS_GAME_UUID",
                           "HEROIC_APP_NAME", "BOTTLE_NAME", "FLATPAK_ID"}) {
    ::unsetenv(name);
  }
  ::setenv("FLATPAK_ID", "", 1);
  ::setenv("STEAM_COMPAT_DATA_PATH", "/x", 1);
  // Table order decides, not the order in which the variables were set: the Proton row stands
  // before the Flatpak row. The empty Flatpak value counts as defined.
  EXPECT_EQ(EnvironmentLabels(), (std::vector<std::string>{"Proton", "a Flatpak"}));
}

// Pairs of text and profile, including the ones that must come back unchanged: a difference in
// letter case, an empty profile and one that is too long.
TEST(ProfileMask, ReplacesEveryOccurrenceOnceLeftToRight) {
  struct Case {
    const char* text;
    const char* profile;
    const char* masked;
  };
  // Exactly 520 bytes, the shortest profile that is refused.
  const std::string overlong(520, 'a');
  // With the profile "USER", the text "USERPROFILE" has its first four letters replaced and
  // "PROFILE" follows from the source. The inserted mark contains "USER" as well, so a second pass
  // over the output would have changed it again.
  const Case cases[] = {
      {"/home/ann/game <- /home/ann/x", "/home/ann", "%USERPROFILE%/game <- %USERPROFILE%/x"},
      // The inserted text holds the profile itself: no endless rescanning.
      {"a%USERPROFILE%b", "%USERPROFILE%", "a%USERPROFILE%b"},
      {"PROFILEPROFILE", "PROFILE", "%USERPROFILE%%USERPROFILE%"},
      {"USERPROFILE", "USER", "%USERPROFILE%PROFILE"},
      {"/Home/ann", "/home/ann", "/Home/ann"},
      {"/home/ann", "", "/home/ann"},
      {"aaa", overlong.c_str(), "aaa"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskProfilePath(c.text, c.profile), c.masked) << c.text << " / " << c.profile;
  }
  // At 519 bytes the profile is the longest one still masked, so the two lengths together pin the
  // limit.
  std::string just_short(519, 'b');
  EXPECT_EQ(MaskProfilePath(just_short + "/x", just_short), "%USERPROFILE%/x");
}

TEST(ProfileMask, UsesTheHomeFolder) {
  ::setenv("HOME", "/home/%USERPROFILE%", 1);
  // The home folder's own name contains the mark here. The whole folder is replaced by a single
  // mark and nothing inside that mark is replaced again.
  EXPECT_EQ(MaskUserProfile("cd /home/%USERPROFILE%/game"), "cd %USERPROFILE%/game");
  ::unsetenv("HOME");
  // With HOME unset there is no profile to look for, so the path stays readable as given.
  EXPECT_EQ(MaskUserProfile("/home/ann"), "/home/ann");
}

TEST(GpuLines, ListsEachDescriptionOnceNumberedFromOne) {
  // The second entry repeats the first and is dropped. An empty description counts like any other:
  // it becomes number 2, and its repeat at the end is dropped together with its primary mark.
  std::vector<platform::DisplayAdapter> adapters = {
      {"amdgpu (PCI 1002:73bf)", true},
      {"amdgpu (PCI 1002:73bf)", false},
      {"", false},
      {"i915 (PCI 8086:4680)", false},
      {"", true},
  };
  EXPECT_EQ(GpuLines(adapters),
            (std::vector<std::string>{"GPU 1: amdgpu (PCI 1002:73bf) (primary)",
                                      "GPU 2: ", "GPU 3: i915 (PCI 8086:4680)"}));
}

TEST(OneCore, PicksTheFirstOfTheHighestClassBelowSixtyFour) {
  using Cpus = std::vector<platform::CpuRecord>;
  // Equal classes leave the first listed CPU in place, here index 2, even though it is neither bit
  // 0 nor the last one.
  EXPECT_EQ(OneCoreMaskOf(Cpus{{2, 0}, {3, 0}, {5, 0}}), 1ull << 2);
  // Indexes 1 and 2 share the highest class; the earlier one is taken.
  EXPECT_EQ(OneCoreMaskOf(Cpus{{0, 0}, {1, 1}, {2, 1}, {3, 0}}), 1ull << 1);
  // Index 64 has the higher class but doesn't fit the mask, so the last usable bit, 63, is chosen.
  EXPECT_EQ(OneCoreMaskOf(Cpus{{64, 1}, {63, 0}}), 1ull << 63);
  EXPECT_EQ(OneCoreMaskOf(Cpus{}), 1u);
  // A list with nothing below 64 ends in the same fallback as an empty list, bit 0.
  EXPECT_EQ(OneCoreMaskOf(Cpus{{70, 0}}), 1u);
  uint64_t host = OneCoreMask();
  EXPECT_NE(host, 0u);
  // Clearing the lowest set bit must leave nothing, which together with the check above proves
  // that exactly one bit is set.
  EXPECT_EQ(host & (host - 1), 0u);
}

TEST(LogHeader, WritesTheLinesInOrderWithTheProfileMaskedOutsideThePathLine) {
  namespace fs = std::filesystem;
  fs::path folder =
      fs::temp_directory_path() / ("qv_header_" + std::to_string(platform::CurrentProcessId()));
  fs::remove_all(folder);
  fs::create_directories(folder / "logs");
  SetExeFolderForTest(folder);
  // The working folder and HOME are both set to this folder, so the working folder line must
  // shrink to the bare mark while the path line still shows the full path.
  fs::current_path(folder);
  ::setenv("HOME", folder.c_str(), 1);
  // Opens the log directly under a fixed name, so neither the instance number nor the command line
  // affects which file is read back.
  log::Open((folder / "logs").string(), "test", false);
  log::WriteHeader();
  log::Flush();
  std::ifstream in(folder / "logs" / "test.log");
  std::stringstream text;
  text << in.rdbuf();
  // Values that differ between machines are matched by shape alone. The adapter group may repeat
  // or be absent, so a host without a listed adapter passes too.
  const std::string expected =
      R"(\] Quillby Vantage \(default\.xbe\), \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)"
      R"(.*\] Path: )" +
      folder.string() +
      R"(\n)"
      R"(.*\] Started by: .*\n)"
      R"(.*\] Started from: .*\n)"
      R"(.*\] Working folder: %USERPROFILE%\n)"
      R"(.*\] Command line: .*\n)"
      R"(.*\] OS: .+\n)"
      R"(.*\] CPU: .+ \(\d+ threads\)\n)"
      R"(.*\] Build: x64\n)"
      R"(.*\] RAM: \d+\.\d GB\n)"
      R"((.*\] GPU \d+: .*\n)*)";
  EXPECT_TRUE(std::regex_search(text.str(), std::regex(expected))) << text.str();
  // The process leaves the folder before deleting it, so its working folder keeps existing.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::app::system_description_test
