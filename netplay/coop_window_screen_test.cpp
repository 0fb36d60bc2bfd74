/*
 * Drives the co-op window through SDL on a real X server: it shows texts, waits until the server
 * holds the expected pixels, posts a click, reads the clipboard and sends a close request. The
 * window runs on a thread of its own, so each step waits for its effect before the next begins.
 * The close comes after all the shows, since it cancels the window. A second window with its own
 * message loop then checks that message handling still works in the process.
 */
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "base/game/game_info.h"
#include "netplay/coop_window.h"
#include "platform/testing/eventually.h"
#include "platform/testing/xvfb.h"
#include "platform/window_system.h"

namespace qv::netplay::coop_window_screen_test {
namespace {

// As the server shows them.
constexpr uint32_t kBackground = 0xFF000000u | kCoopBackground;
constexpr uint32_t kGold = 0xFF000000u | kCoopGold;

// Two addresses with ports: the test expects the first on the clipboard, not the home network's.
const char kWaiting[] =
    "Online co-op: waiting for player 2 to join.\n\nYour friend types 203.0.113.7:3074 on their "
    "Network tab.\n\nA friend on the same home network types 192.168.1.20:3074 instead.";
const char kRefusal[] =
    "Online co-op can't start.\n\nThis build of the game can't play online co-op.\n\nClose this "
    "window to quit.";

// Packs the point as mouse messages carry it, y above the low 16 bits and x in them. The rectangle
// 274,142 to 444,176 gives y 159 and x 359. The coordinates must not be negative, as x is not
// masked.
int64_t Centre(const platform::Rect& r) {
  return (static_cast<int64_t>((r.top + r.bottom) / 2) << 16) | ((r.left + r.right) / 2);
}

// Adds to what is already there, so the picture comes out whole in however many pieces the writer
// hands it over.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data),
              static_cast<unsigned char*>(data) + size);
}

// Writes what the server showed (0xFFRRGGBB) as a PNG into the build's netplay folder.
void WritePicture(const char* name, const std::vector<uint32_t>& pixels, uint32_t width,
                  uint32_t height) {
  std::vector<unsigned char> rgba;
  // One pixel becomes four bytes in the order red, green, blue, alpha: 0xFF102030 gives 10 20 30
  // FF in hex.
  for (uint32_t p : pixels) {
    rgba.push_back((p >> 16) & 0xFF);
    rgba.push_back((p >> 8) & 0xFF);
    rgba.push_back(p & 0xFF);
    rgba.push_back(0xFF);
  }
  std::vector<unsigned char> png;
  // The rows are packed without padding, so the stride is width * 4. A failed assertion leaves
  // only this function; the calling test goes on.
  ASSERT_NE(
      stbi_write_png_to_func(&AppendBytes, &png, static_cast<int>(width), static_cast<int>(height),
                             4, rgba.data(), static_cast<int>(width * 4)),
      0);
  std::ofstream file(std::string(QV_NETPLAY_BUILD_DIR) + "/" + name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  ASSERT_TRUE(file.good());
}

// The reply of 40 plus wparam shows that this very procedure answered. Destroying the window posts
// the quit that ends the loop of the thread below; without it the join would wait for ever.
int64_t MainProcedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  if (message == 0x8002) return 40 + static_cast<int64_t>(wparam);
  if (message == platform::kWmDestroy) platform::Windows().PostQuitMessage(0);
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

// The pointer is a copy taken under the lock; the window's thread can let the window go right
// after.
platform::Window* CurrentWindow() {
  std::lock_guard<std::mutex> lock(CoopWindowState().mutex);
  return CoopWindowState().window;
}

int32_t ClientHeight() {
  std::lock_guard<std::mutex> lock(CoopWindowState().mutex);
  return CoopWindowState().client_height;
}

// The SDL window system on an X server of the test's own.
class CoopWindowOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where no X server starts the test is skipped, not failed. Display and driver have to be set
    // before SDL starts its video, so they come before the first show.
    std::string error;
    if (!server_.Start(error)) GTEST_SKIP() << error;
    setenv("DISPLAY", server_.display().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  // SDL lets the display go before the server does, or Xlib would end the process.
  void TearDown() override { SDL_Quit(); }

  platform::testing::XvfbServer server_;
};

TEST_F(CoopWindowOnScreen, ShowsCopiesClosesAndLeavesTheMainWindowWorking) {
  platform::testing::XvfbServer& server = server_;
  CoopWindowShow("Online co-op: getting ready (asking your router to open the game's port)...");
  ASSERT_NE(CurrentWindow(), nullptr);
  const unsigned long shown =
      platform::testing::WaitForShownWindow(server.display(), GetGameInfo().window_title, 10000);
  ASSERT_NE(shown, 0u);
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // Looks at the left frame column of each button, 40 rows above the bottom: for 600 x 178 that is
  // row 138, column 456 for Cancel and 274 for Copy address. The height is compared first, so a
  // picture from before a resize does not count.
  auto cancel_alone = [&](const std::vector<uint32_t>& p, uint32_t w, uint32_t h) {
    return w == 600 && h == static_cast<uint32_t>(ClientHeight()) &&
           p[(h - 40) * w + (w - 144)] == kGold && p[(h - 40) * w + (w - 326)] == kBackground;
  };
  ASSERT_TRUE(platform::testing::WaitForWindowPixels(server.display(), shown, cancel_alone, &width,
                                                     &height, &pixels))
      << width << "x" << height;
  EXPECT_EQ(height, 178u);

  CoopWindowShow(kWaiting);
  // Both button frames now, and the window's outer gold frame at column 6.
  auto both_buttons = [](const std::vector<uint32_t>& p, uint32_t w, uint32_t h) {
    return w == 600 && h == static_cast<uint32_t>(ClientHeight()) &&
           p[(h - 40) * w + (w - 144)] == kGold && p[(h - 40) * w + (w - 326)] == kGold &&
           p[100 * w + 6] == kGold;
  };
  ASSERT_TRUE(platform::testing::WaitForWindowPixels(server.display(), shown, both_buttons, &width,
                                                     &height, &pixels))
      << width << "x" << height;
  WritePicture("coop_window_waiting.png", pixels, width, height);

  platform::Window* window = CurrentWindow();
  const int64_t copy = Centre(CoopCopyRect(600, ClientHeight()));
  platform::Windows().PostMessage(window, platform::kWmLButtonDown, 1, copy);
  platform::Windows().PostMessage(window, platform::kWmLButtonUp, 0, copy);
  ASSERT_TRUE(qv::testing::Eventually([] { return CoopWindowState().copied.load(); }));
  // The clipboard is polled apart from the flag. SDL hands out a string of the caller's, which has
  // to be freed on each try.
  EXPECT_TRUE(qv::testing::Eventually([] {
    char* text = SDL_GetClipboardText();
    const bool copied = text != nullptr && std::string(text) == "203.0.113.7:3074";
    SDL_free(text);
    return copied;
  }));

  // The refusal holds no address, so Copy address has to disappear again and the first predicate
  // fits once more.
  CoopWindowShow(kRefusal);
  ASSERT_TRUE(platform::testing::WaitForWindowPixels(server.display(), shown, cancel_alone, &width,
                                                     &height, &pixels))
      << width << "x" << height;
  WritePicture("coop_window_failure.png", pixels, width, height);

  ASSERT_TRUE(platform::testing::SendCloseRequest(server.display(), shown));
  ASSERT_TRUE(qv::testing::Eventually([] { return CurrentWindow() == nullptr; }));
  EXPECT_TRUE(CoopWindowCancelled());

  // The co-op loop ended on its own thread: a main window made later still answers.
  std::atomic<platform::Window*> main{nullptr};
  // Messages go to the thread that made the window, so creation and loop share this thread. The
  // pointer is published through the atomic only after creation.
  std::thread loop([&] {
    platform::Window* made =
        platform::Windows().CreateWindow({"main", &MainProcedure, 0, 0, 64, 64});
    main = made;
    if (made == nullptr) return;
    platform::Message message;
    while (platform::Windows().GetMessage(message) > 0)
      platform::Windows().DispatchMessage(message);
  });
  ASSERT_TRUE(qv::testing::Eventually([&] { return main.load() != nullptr; }));
  EXPECT_EQ(platform::Windows().SendMessage(main, 0x8002, 2, 0), 42);
  // The close has to lead on to the destroy message and its quit, so that GetMessage gives 0 and
  // the thread can be joined.
  platform::Windows().PostMessage(main, platform::kWmClose, 0, 0);
  loop.join();
}

}  // namespace
}  // namespace qv::netplay::coop_window_screen_test
