/*
 * Finds a picture beside the executable, shows it in a centred window and holds back the main
 * window until the splash had its minimum time. ShowSplash, on the window thread, publishes the
 * window, the earliest closing time and the showing flag. CloseSplash, on the presenting thread,
 * takes the flag, waits and requests the main window; DestroySplash later takes the window itself.
 * The atomics in SplashState are all the two threads share.
 */
#include "app/splash.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <stb_image.h>

#include "app/handover.h"
#include "app/window.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/window_system.h"
#include "runtime/status.h"

namespace qv::app {
namespace {

constexpr int64_t kMinimumShowNs = 1'000'000'000;
// Keeps the millisecond count within the 32 bits SleepMilliseconds is given; a longer wait takes
// another turn of the loop.
constexpr uint64_t kLongestSleepMs = 24ull * 60 * 60 * 1000;

// The flag and the window are cleared separately: CloseSplash ends the showing, but the window
// stays until DestroySplash runs.
struct SplashState {
  std::atomic<platform::Window*> window{nullptr};
  std::atomic<bool> showing{false};
  std::atomic<int64_t> earliest_close{0};
  std::atomic<platform::HostTime*> time{nullptr};
};

// Never deleted, so a thread still presenting while the program exits finds it intact.
SplashState& State() {
  static auto* state = new SplashState();
  return *state;
}

platform::HostTime& Time() {
  platform::HostTime* time = State().time.load();
  return time != nullptr ? *time : platform::RealTime();
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 is 25600 / 255 = 100.4 and gives 100.
// Alpha 255 leaves the colour unchanged.
uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
  return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

}  // namespace

bool ReadSplashPicture(const std::filesystem::path& path, SplashPicture& picture,
                       uint32_t& status) {
  status = qv::status::kFail;  // until the picture is read and decoded
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  int width = 0, height = 0, channels = 0;
  // The 4 asks for four channels whatever the file holds; a picture without alpha comes out with
  // alpha 255.
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                        &height, &channels, 4);
  if (rgba == nullptr) return false;
  if (width <= 0 || height <= 0) {
    stbi_image_free(rgba);
    return false;
  }
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  // Widened before multiplying, so a large picture can't overflow 32 bits.
  const size_t pixels = size_t{picture.width} * picture.height;
  picture.bgra.resize(pixels * 4);
  // The decoder gives straight RGBA; the window takes premultiplied BGRA.
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* in_pixel = rgba + i * 4;
    uint8_t* out = picture.bgra.data() + i * 4;
    const uint8_t alpha = in_pixel[3];
    out[0] = Premultiply(in_pixel[2], alpha);
    out[1] = Premultiply(in_pixel[1], alpha);
    out[2] = Premultiply(in_pixel[0], alpha);
    out[3] = alpha;
  }
  stbi_image_free(rgba);
  status = 0;
  return true;
}

bool ShowSplash() {
  if (IsRelaunched()) return false;
  const GameInfo& game = GetGameInfo();
  SplashPicture picture;
  std::filesystem::path shown;
  for (const char* extension : {".bmp", ".png"}) {
    std::filesystem::path path = ExeFolder() / (game.splash_name + extension);
    std::error_code ec;
    // A missing picture is passed over in silence. Only one that exists but can't be read is
    // logged, and then the next extension gets its turn.
    if (!std::filesystem::exists(path, ec) || ec) continue;
    uint32_t status = 0;
    if (ReadSplashPicture(path, picture, status)) {
      shown = path;
      break;
    }
    log::Write(log::Severity::kWarn, "splash: %s could not be read (%08X)", path.string().c_str(),
               status);
  }
  if (shown.empty()) return false;

  platform::WindowSystem& ws = platform::Windows();
  const platform::Rect screen = ws.PrimaryScreenRect();
  // The width is made signed first, so a picture wider than the screen gives a negative position:
  // (1280 - 2000) / 2 = -360.
  const int32_t x = (screen.width() - static_cast<int32_t>(picture.width)) / 2;
  const int32_t y = (screen.height() - static_cast<int32_t>(picture.height)) / 2;
  platform::Window* window =
      ws.CreateSplashWindow(game.window_title, x, y, picture.width, picture.height, picture.bgra);
  if (window == nullptr) return false;

  SplashState& state = State();
  state.window.store(window);
  state.earliest_close.store(Time().Now() + kMinimumShowNs);
  // Stored last: once the presenting thread sees the flag, the closing time must already be there.
  state.showing.store(true);
  log::Write(log::Severity::kInfo, "splash: %s, %ux%u", shown.string().c_str(), picture.width,
             picture.height);
  return true;
}

void CloseSplash() {
  SplashState& state = State();
  // The exchange lets one call through for each splash; on later frames the function returns here.
  if (!state.showing.exchange(false)) return;
  platform::HostTime& time = Time();
  const int64_t earliest = state.earliest_close.load();
  for (int64_t now = time.Now(); now < earliest; now = time.Now()) {
    // Rounded up, as a rest below one millisecond would otherwise sleep 0 ms and spin. The clock
    // is read again after each sleep in case it ended early.
    const uint64_t remaining_ms = (static_cast<uint64_t>(earliest - now) + 999'999) / 1'000'000;
    time.SleepMilliseconds(static_cast<uint32_t>(std::min(remaining_ms, kLongestSleepMs)));
  }
  RequestShowWindow(true);
}

void DestroySplash() {
  // Taking the pointer out leaves null behind, so a second call can't destroy the same window
  // twice.
  if (platform::Window* window = State().window.exchange(nullptr))
    platform::Windows().DestroyWindow(window);
}

// Drops the window pointer without destroying the window, which stays with the window system that
// made it.
void SetSplashTimeForTest(platform::HostTime* time) {
  SplashState& state = State();
  state.time.store(time);
  state.window.store(nullptr);
  state.showing.store(false);
}

}  // namespace qv::app
