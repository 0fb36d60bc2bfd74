/*
 * Takes the process from its command line to its exit. InstallHooks first fills the function slots
 * through which lower layers call up into the shell. Main then answers the commands that just
 * print text, opens the log, loads the settings, locates the game, creates the window and boots
 * the executable. After a successful boot the message loop runs until it ends, and Shutdown saves
 * state and leaves with the code held in ExitCode(). Order matters in Main: paths come from the
 * stored command line, and the log opens before the steps that report to it.
 */
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/capture_folder.h"
#include "app/display.h"
#include "app/game/quillby.h"
#include "app/handover.h"
#include "app/launcher.h"
#include "app/log_header.h"
#include "app/main.h"
#include "app/pacing.h"
#include "app/snapshot.h"
#include "app/splash.h"
#include "app/vulkan_guest.h"
#include "app/window.h"
#include "audio/output_channels.h"
#include "base/fatal_exit.h"
#include "base/game/game_info.h"
#include "base/hooks/display.h"
#include "base/hooks/fast_forward.h"
#include "base/hooks/lockstep_frame.h"
#include "base/hooks/menu_shell.h"
#include "base/hooks/menu_sound.h"
#include "base/hooks/pad_input.h"
#include "base/hooks/swap.h"
#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/describe.h"
#include "base/settings/reader.h"
#include "boot/boot.h"
#include "boot/game_location.h"
#include "boot/relaunch.h"
#include "boot/saved_display.h"
#include "d3d/device_creation.h"
#include "extras/achievements.h"
#include "extras/discord.h"
#include "gpu/core/frame_stats.h"
#include "gpu/core/render_thread.h"
#include "gpu/up/image_writer.h"
#include "gpu/vulkan/shell_services.h"
#include "input/input.h"
#include "input/xapi.h"
#include "menu/captions.h"
#include "menu/draw.h"
#include "menu/frame_start.h"
#include "menu/look.h"
#include "menu/menu.h"
#include "netplay/coop_window.h"
#include "netplay/netplay.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window_system.h"

namespace qv::app {
namespace {

constexpr char kXbeName[] = "default.xbe";
constexpr char kOtherVersionText[] =
    "This copy of the game is a different version from the US release this port was made from, "
    "so it can't start. Only the US version is supported for now (Veskara's language packs "
    "work on top of it).";
constexpr char kBootFailedText[] = "The game failed to start, see the log in the logs folder.";
// A picture taken in the last frames (a screenshot) is still being written at the exit.
constexpr std::chrono::seconds kImageWritesWait{5};

// A zero and a negative result both end the loop, and Main then goes straight on to Shutdown.
void RunMessageLoop() {
  platform::WindowSystem& ws = platform::Windows();
  platform::Message message;
  while (ws.GetMessage(message) > 0) ws.DispatchMessage(message);
}

}  // namespace

// An explicit log path wins over the instance number: its stem becomes the base name and no suffix
// is added. Without one, instance 2 gives "quillby-2", while 0 and 1 share the plain name.
void OpenProcessLog(const Paths& paths, bool relaunch) {
  std::string base_name = GetGameInfo().short_name;
  if (paths.instance >= 2) base_name += "-" + std::to_string(paths.instance);
  if (!paths.log.empty()) base_name = paths.log.stem().string();
  log::Open(LogFolder().string(), base_name, relaunch);
}

void InstallHooks() {
  netplay::InstallSessionHooks();
  // Leaving from the game's title goes through the same bounded wait for pictures as Shutdown
  // does.
  hooks::SetTitleExit({&ExitAfterImageWrites, &boot::Relaunch});
  audio::InstallOutputChannels();
  hooks::WidescreenActive.store(&WidescreenActive);
  hooks::GameAspect.store(&GameAspect);
  hooks::OutputSize.store(&OutputSize);
  hooks::RenderScale.store(&RenderScale);
  InstallSnapshotSources();
  hooks::SetSwapHooks({
      .close_splash = &CloseSplash,
      .handover_pending = &HandoverPending,
      .relaunch_handover = &SignalHandover,
      .pace_frame = &PaceFrame,
      .game_should_pause = &menu::GameShouldPause,
      .menu_frame = &menu::OnFrame,
      .online_frame = &netplay::OnFrame,
      .save_display = &boot::SaveDisplay,
  });
  hooks::SetLockstepFrame({&xapi::MergedPadState, &menu::SetSubtitleMovie});
  // Pad input and the Vulkan backend below receive the address of the same ScreenshotRequest()
  // object, so a request stored through one is visible to the other.
  hooks::SetPadInput({&WindowFocused, &menu::FilterPad, &ScreenshotRequest(), &menu::IsOpen});
  hooks::CatchUpPresents.store(&gpu::Threaded::CatchUpForScreenshot);
  hooks::FastForwardRunning.store(&FastForwardRunning);
  hooks::GameWaiting.store(&menu::GameWaiting);
  hooks::SoundMuted.store(&menu::SoundMuted);
  hooks::ToggleFastForward.store(&ToggleFastForward);
  // The lambda reads vulkanFallback at each call, so a value set after installation is still seen.
  // The other three entries are addresses of shared state, not copies of it.
  hooks::SetMenuShell(
      {&ExitCode(), &TexturePacksOff(), &ColourLook(), [] { return d3d::vulkanFallback; }});
  quillby::InstallGameHooks();
  gpu::InstallVulkanBackend({
      .render_scale = &RenderScale,
      .guest_clock_fast = &GuestClockFast,
      .colour_look = &ColourLook(),
      .sharpening_off = &SharpeningOff(),
      .texture_packs_off = &TexturePacksOff(),
      .guest = VulkanGuestServices(),
      .menu = {&menu::BeginImGuiFrame, &menu::Draw, &menu::OverlayScale},
      .screenshot_request = &ScreenshotRequest(),
      .comparison_request = &ComparisonRequest(),
      .take_pictures_folder = &TakePendingPicturesFolder,
      .new_capture_folder = &gpu::NewCaptureFolder,
  });
}

// The wait is bounded by kImageWritesWait, so a stuck picture write delays the exit by about five
// seconds at most.
void ExitAfterImageWrites(int32_t code) {
  gpu::FinishImageWrites(kImageWritesWait);
  boot::Exit(code);
}

// Everything that must be kept is saved before the last call, because that call ends the process.
// The log is flushed after the achievements are saved, so lines written during that save are
// included.
void Shutdown() {
  RestoreDisplayAtShutdown();
  achievements::Save();
  log::Flush();
  ExitAfterImageWrites(ExitCode().load());
}

// Returns 0 when a text command or the launcher handover did the job, 2 when the game can't be
// located and 1 when booting fails. An executable of another version leaves through FatalExit with
// 3.
int Main(int argc, char** argv) {
  InstallHooks();
  std::vector<std::string> args(argv, argv + argc);
  // On behalf of another process: nothing else of the program runs.
  if (IsSnapshotDumpCommand(args)) return RunSnapshotDump(args);
  // GetPaths works from the stored command line, so this has to come before its first use.
  SetCommandLine(std::move(args));
  const Paths& paths = GetPaths();
  const GameInfo& game = GetGameInfo();

  // Both text commands return before the log is opened, so they leave no log file behind.
  if (paths.version) {
    platform::WriteStandardOutput(game.version_text + "\n");
    return 0;
  }
  if (paths.describe_settings) {
    platform::WriteStandardOutput(settings::DescribeSettings());
    return 0;
  }
  // StartLauncher is tried only if the handover is wanted. If it fails, start-up carries on in
  // this process.
  if (WantsLauncherHandover(std::getenv("TIDEWRIGHT"), paths.launcher, CommandLine().size()) &&
      StartLauncher(game.title_id, LauncherKeys()))
    return 0;

  InstallCrashFilter();
  // The host's sleeps and timers are already fine-grained and its windows count
  // real pixels: no timer resolution or DPI awareness to ask for.
  const bool relaunch = IsRelaunched();
  OpenProcessLog(paths, relaunch);
  netplay::SetCoopWindowCallbacks(
      {&netplay::CoopWindowShow, &netplay::CoopWindowCancelled, &netplay::CoopWindowFailed});
  settings::Load();
  if (game.settings_applied != nullptr) game.settings_applied();
  // A relaunched process appends to its predecessor's log, so one line marks the boundary in place
  // of a second header.
  if (relaunch) {
    log::Write(log::Severity::kAlways, "Relaunched: %s", kXbeName);
  } else {
    log::WriteHeader();
  }

  boot::GameFiles files;
  if (!boot::LocateGame(files)) return 2;

  const bool splash = ShowSplash();
  const bool handover = OpenHandover();
  platform::Window* window = CreateMainWindow();
  // With a handover the display mode is applied but the window isn't shown here. With a splash and
  // no handover, neither happens at this point.
  if (handover) {
    ApplyDisplayMode();
  } else if (!splash) {
    ApplyDisplayMode();
    platform::Windows().ShowWindow(window, platform::ShowCommand::kShow);
  }

  StartImGui();
  menu::Setup();
  input::Start();
  achievements::Load();
  discord::Start();
  if (game.window_ready != nullptr) game.window_ready(window);
  // Any nonzero instance is shown in the title, so instance 1 is tagged here although its log name
  // has no suffix.
  if (paths.instance != 0)
    platform::Windows().SetWindowTitle(
        window, game.window_title + " [" + std::to_string(paths.instance) + "]");

  const std::filesystem::path saves = SavesFolder();
  // The executable's contents are moved into the call, so files.xbe must not be read afterwards.
  if (!boot::BootXbe(std::move(files.xbe), kXbeName, files.folder.string(), saves.string())) {
    // The version mismatch is tested first because it has its own text and exit code. The
    // no_dialogs setting suppresses just the message box for other failures; the result stays 1.
    if (boot::WrongExecutable()) FatalExit(3, kOtherVersionText);
    if (!paths.no_dialogs) {
      platform::MessageBoxRequest request;
      request.caption = game.dialog_caption;
      request.text = kBootFailedText;
      request.icon = platform::MessageBoxIcon::kError;
      platform::ShowMessageBox(request);
    }
    return 1;
  }

  RunMessageLoop();
  Shutdown();
}

}  // namespace qv::app
