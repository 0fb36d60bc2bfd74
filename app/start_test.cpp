/*
 * Checks start-up and shutdown from the outside: what Main prints and leaves on disk for its text
 * commands, how OpenProcessLog names and opens the log, and which code Shutdown exits with. The
 * StartTest fixture gives a test a private executable folder, so files found there come from that
 * test. The last test calls InstallHooks directly and compares the registered slots with the
 * functions expected in them. Command line, log and hooks are process-wide state, which is why
 * tests reset what they can and rely on separate processes for the rest.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/display.h"
#include "app/game/quillby.h"
#include "app/game/quillby_hooks.h"
#include "app/handover.h"
#include "app/main.h"
#include "app/pacing.h"
#include "app/snapshot.h"
#include "app/splash.h"
#include "app/window.h"
#include "audio/mixer_report.h"
#include "audio/output_channels.h"
#include "base/game/game_info.h"
#include "base/hooks/display.h"
#include "base/hooks/fast_forward.h"
#include "base/hooks/lockstep_frame.h"
#include "base/hooks/menu_sound.h"
#include "base/hooks/online_session.h"
#include "base/hooks/pad_input.h"
#include "base/hooks/sound_output.h"
#include "base/hooks/swap.h"
#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/describe.h"
#include "boot/boot.h"
#include "boot/recent_files.h"
#include "boot/relaunch.h"
#include "boot/saved_display.h"
#include "game/common/patch_hooks.h"
#include "gpu/core/frame_stats.h"
#include "gpu/core/render_thread.h"
#include "gpu/state/backend_factory.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"
#include "input/input.h"
#include "input/xapi.h"
#include "menu/captions.h"
#include "menu/menu.h"
#include "netplay/netplay.h"
#include "netplay/xnet/guest_network.h"
#include "platform/process.h"

namespace qv::app::start_test {
namespace {

namespace fs = std::filesystem;

// Redirects the executable folder to a temporary one. The path holds the process id and the test
// name, so tests running at the same time don't share a log.
class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qv_start_" + std::to_string(platform::CurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run that had the same process id would break the checks for
    // emptiness, so it is removed first.
    fs::remove_all(root_);
    exe_ = root_ / "exe";
    fs::create_directories(exe_);
    SetExeFolderForTest(exe_);
  }
  void TearDown() override {
    // The log is reset before the folder is deleted, so no open log still refers to a file in it.
    log::ResetForTest();
    SetExeFolderForTest({});
    fs::remove_all(root_);
  }

  // Builds the argument array Main expects from plain strings, with the program name put in front
  // as the first argument.
  static int RunMain(std::vector<std::string> args) {
    args.insert(args.begin(), "QuillbyVantage");
    std::vector<char*> argv;
    // The pointers refer to the strings inside args, so args must not grow or change once this
    // loop has run.
    for (std::string& arg : args) argv.push_back(arg.data());
    // The closing null follows the C convention for argv. It isn't part of the count, which is
    // taken from args.
    argv.push_back(nullptr);
    return Main(static_cast<int>(args.size()), argv.data());
  }

  // Reads in binary so the comparison sees the bytes as written. A file that can't be opened gives
  // an empty string.
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The log path stays empty here, so OpenProcessLog derives the base name from the instance
  // number alone.
  static Paths WithInstance(int32_t instance) {
    Paths paths;
    paths.instance = instance;
    return paths;
  }

  fs::path root_;
  fs::path exe_;
};

TEST_F(StartTest, VersionPrintsTheVersionTextBeforeAnythingElseStarts) {
  ::testing::internal::CaptureStdout();
  // The instance option is there to show that the version command takes precedence over it:
  // neither the text nor the result changes.
  int result = RunMain({"--version", "--instance", "2"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "QuillbyVantage 0.1.2\n");
  EXPECT_EQ(result, 0);
  // An empty path means no log was opened, and the empty folder below shows that no logs folder
  // was created either.
  EXPECT_EQ(log::FilePath(), "");
  EXPECT_TRUE(fs::is_empty(exe_));
}

TEST_F(StartTest, DescribeSettingsPrintsTheDescriptionAndNothingElse) {
  ::testing::internal::CaptureStdout();
  int result = RunMain({"--describe-settings"});
  // Comparing with a direct call, not a fixed text, keeps this test valid when settings are added.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), settings::DescribeSettings());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log::FilePath(), "");
  EXPECT_TRUE(fs::is_empty(exe_));
}

TEST_F(StartTest, SecondInstanceLogsBesideTheExecutableUnderItsOwnName) {
  // Two is the lowest instance that gets a suffix, so "quillby" becomes "quillby-2".
  OpenProcessLog(WithInstance(2), false);
  EXPECT_EQ(log::FilePath(), (exe_ / "logs" / "quillby-2.log").string());
  EXPECT_TRUE(fs::exists(exe_ / "logs" / "quillby-2.log"));
}

TEST_F(StartTest, AGivenLogPathNamesFolderAndBaseNameWhateverTheInstance) {
  // Each test runs in a process of its own: this is its one command line.
  SetCommandLine({"QuillbyVantage", "--data", (root_ / "data").string(), "--instance=2"});
  // The paths are parsed from the command line just stored. They carry a log path under the data
  // folder, whose stem "quillby" replaces the "quillby-2" that the instance would have given.
  OpenProcessLog(GetPaths(), false);
  EXPECT_EQ(log::FilePath(), (root_ / "data" / "logs" / "quillby.log").string());
}

TEST_F(StartTest, ARelaunchAppendsToTheLogAndAPlainStartReplacesIt) {
  fs::create_directories(exe_ / "logs");
  // The temporary stream closes at the end of this statement, so the old line is on disk before
  // the log opens the file.
  std::ofstream(exe_ / "logs" / "quillby.log") << "previous process\n";
  OpenProcessLog(WithInstance(0), true);
  log::Write(log::Severity::kError, "this process");
  log::Flush();
  std::string text = ReadFile(exe_ / "logs" / "quillby.log");
  // Searching backwards from position 0 can match only at the very start, so this proves that the
  // old text is still the first thing in the file.
  EXPECT_EQ(text.rfind("previous process\n", 0), 0u) << text;
  EXPECT_NE(text.find("this process"), std::string::npos);

  // The first log has to be closed before the same process can open the file again as a plain
  // start.
  log::ResetForTest();
  OpenProcessLog(WithInstance(0), false);
  log::Flush();
  EXPECT_EQ(ReadFile(exe_ / "logs" / "quillby.log").find("previous"), std::string::npos);
}

TEST_F(StartTest, ShutdownEndsWithTheQuitPathsCodeNotTheQuitMessages) {
  OpenProcessLog(WithInstance(0), false);
  // The statement runs in a child process, so neither the stored exit code nor the exit itself
  // touches the test process.
  EXPECT_EXIT(
      {
        ExitCode().store(7);
        Shutdown();
      },
      ::testing::ExitedWithCode(7), "");
  // The child wrote this line to the shared file, and the parent reads it once the child has
  // ended.
  EXPECT_NE(ReadFile(exe_ / "logs" / "quillby.log").find("Exit (7)\n"), std::string::npos);
}

// Every slot the lower layers call upward through holds the shell's or its layer's own
// function once start-up has run.
TEST(InstallHooks, FillsEverySlotOfTheLowerLayers) {
  // Needs no window, settings or command line, so it can run outside the fixture. Many slots share
  // a signature, so two swapped functions would still compile; comparing addresses catches that.
  InstallHooks();
  const GameInfo& game = GetGameInfo();
  // The two settings callbacks live in the game's own record. Main calls settings_applied right
  // after loading the settings, so it has to be in place by then.
  EXPECT_EQ(game.settings_applied, &quillby::ApplyFrameRateCap);
  EXPECT_EQ(game.setting_changed, &quillby::ReapplyFrameRateCap);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kScaleFrameTime),
            &Hook<quillby::ScaleFrameTime>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kScaledStepA), &Hook<quillby::ScaledStepA>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kScaledStepB), &Hook<quillby::ScaledStepB>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kScaledStepC), &Hook<quillby::ScaledStepC>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kSkipIntroMovie),
            &Hook<quillby::SkipIntroMovie>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kQuitLabel), &Hook<quillby::QuitLabel>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kQuitFromPause),
            &Hook<quillby::QuitFromPause>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kQuitFromMainMenu),
            &Hook<quillby::QuitFromMainMenu>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kForceTrue), &Hook<quillby::ForceTrue>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kOptionsMenuMoveRow),
            &Hook<quillby::ScreenAdjustNavigate>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kOptionsMenuConfirm),
            &Hook<quillby::OpenRecompMenu>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kCallGuestMember),
            &Hook<quillby::CallGuestMember>);
  EXPECT_EQ(qv::game::GetPatchHook(qv::game::PatchSite::kNoDriveContinue),
            &Hook<quillby::NoDriveContinue>);

  // InstallHooks doesn't name these functions itself; it leaves the session to netplay's own
  // installer.
  const hooks::OnlineSession& session = hooks::GetOnlineSession();
  EXPECT_EQ(session.shutdown, &netplay::Shutdown);
  EXPECT_EQ(session.saves_path, &netplay::SessionSavesPath);
  EXPECT_EQ(session.settings_path, &netplay::SessionSettingsPath);
  EXPECT_EQ(session.run_setup, &netplay::RunSessionSetup);
  EXPECT_EQ(session.close_guest_sockets, &netplay::CloseGuestSockets);
  EXPECT_EQ(hooks::GetTitleExit().exit, &ExitAfterImageWrites);
  EXPECT_EQ(hooks::GetTitleExit().relaunch, &boot::Relaunch);
  EXPECT_EQ(hooks::WidescreenActive.load(), &WidescreenActive);
  EXPECT_EQ(hooks::GameAspect.load(), &GameAspect);
  EXPECT_EQ(hooks::OutputSize.load(), &OutputSize);
  EXPECT_EQ(hooks::RenderScale.load(), &RenderScale);
  EXPECT_EQ(hooks::OutputChannels.load(), &audio::OutputChannels);
  EXPECT_EQ(gpu::ShellServices().render_scale, &RenderScale);
  EXPECT_EQ(gpu::ShellServices().guest_clock_fast, &GuestClockFast);
  // Compares addresses, not values: the backend must look at the live colour setting, so that a
  // later change reaches it.
  EXPECT_EQ(gpu::ShellServices().colour_look, &ColourLook());
  EXPECT_EQ(gpu::ShellServices().texture_packs_off, &TexturePacksOff());
  // The guest services come ready-made from VulkanGuestServices(), so the test asks just that
  // these entries are filled.
  EXPECT_NE(gpu::ShellServices().guest.decode_texture, nullptr);
  EXPECT_NE(gpu::ShellServices().guest.convert_texels, nullptr);
  // The cast gives null for another backend type and for a null pointer, so one check covers both.
  // The temporary owner lives until the statement ends.
  EXPECT_NE(dynamic_cast<gpu::VkBackend*>(gpu::MakeVkBackend().get()), nullptr);

  const hooks::SwapHooks& swap = hooks::GetSwapHooks();
  EXPECT_EQ(swap.close_splash, &CloseSplash);
  EXPECT_EQ(swap.handover_pending, &HandoverPending);
  EXPECT_EQ(swap.relaunch_handover, &SignalHandover);
  // The cast fixes the signature, so it is the form of PaceFrame without arguments that is
  // compared.
  EXPECT_EQ(swap.pace_frame, static_cast<void (*)()>(&PaceFrame));
  EXPECT_EQ(swap.game_should_pause, &menu::GameShouldPause);
  EXPECT_EQ(swap.menu_frame, &menu::OnFrame);
  EXPECT_EQ(swap.online_frame, &netplay::OnFrame);
  EXPECT_EQ(swap.save_display, &boot::SaveDisplay);

  const SnapshotSources& sources = GetSnapshotSources();
  EXPECT_EQ(sources.recent_files, &qv::fs::RecentFiles);
  EXPECT_NE(sources.window_size, nullptr);
  EXPECT_EQ(sources.log_controllers, &input::LogControllers);
  EXPECT_EQ(CaptureFolderSet.load(), &CaptureFolderIsSet);

  const hooks::PadInput& pads = hooks::GetPadInput();
  EXPECT_EQ(pads.window_focused, &WindowFocused);
  EXPECT_EQ(pads.filter_pad, &menu::FilterPad);
  // This is the same object the Vulkan backend is given, which is how a request from a pad reaches
  // the code that takes the picture.
  EXPECT_EQ(pads.screenshot_request, &ScreenshotRequest());
  EXPECT_EQ(pads.menu_open, &menu::IsOpen);
  EXPECT_EQ(hooks::CatchUpPresents.load(), &gpu::Threaded::CatchUpForScreenshot);
  EXPECT_EQ(hooks::GetLockstepFrame().local_pad, &xapi::MergedPadState);
  EXPECT_EQ(hooks::GetLockstepFrame().caption, &menu::SetSubtitleMovie);
  EXPECT_EQ(hooks::FastForwardRunning.load(), &FastForwardRunning);
  EXPECT_EQ(hooks::GameWaiting.load(), &menu::GameWaiting);
  EXPECT_EQ(hooks::SoundMuted.load(), &menu::SoundMuted);
  EXPECT_EQ(sources.log_sound, &dsound::PrintStatus);
}

}  // namespace
}  // namespace qv::app::start_test
