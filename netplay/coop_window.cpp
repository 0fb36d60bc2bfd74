/*
 * Runs the co-op waiting window on a detached thread and lets the setup's thread drive it through
 * one shared state. A show starts the thread if none runs, waits until the window is published,
 * stores the text and its address under the mutex, then posts a message that makes the window
 * procedure resize and repaint. Input goes the other way: clicks and keys set atomic flags that
 * the setup can read without the lock. Painting first copies the state into a look and draws from
 * that copy, so the mutex is not held while drawing. Closing ends the message loop, after which
 * the thread clears the state and wakes whoever waits.
 */
#include "netplay/coop_window.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/game/game_info.h"
#include "netplay/coop_window_fonts.h"
#include "netplay/coop_window_text.h"

namespace qv::netplay {
namespace {

constexpr std::u16string_view kPrefix = u"Online co-op: ";
constexpr std::u16string_view kWaitingText = u"Waiting for player 2";
constexpr std::u16string_view kHomeNetworkLine = u"A friend on the same home network";

// Invalid UTF-8 becomes U+FFFD, one for each byte that starts no sequence.
std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the sequence length; a stray continuation byte (0x80 to 0xBF)
    // matches none and gets 0.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. It rejects overlong
    // forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
      valid = false;
    if (!valid) {
      out.push_back(u'\uFFFD');
      // Only one byte is skipped, so a good character after a broken lead survives: E2 41 becomes
      // U+FFFD and then A.
      ++i;
      continue;
    }
    // Above the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into
    // D83D and DE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  // Each branch puts the high bits in the lead byte and six bits in each following byte: U+00E9
  // becomes C3 A9.
  ForEachCodePoint(text, [&](char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  });
  return out;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsDigitOrDot(char16_t c) {
  return IsDigit(c) || c == u'.';
}

// Sizes the window for the client height and centres it on the primary screen, leaving its
// activation and z-order alone.
void PlaceCoopWindow(platform::Window* window, int32_t client_height, bool visible) {
  platform::WindowSystem& ws = platform::Windows();
  // Centring uses the outer size, caption and borders included, while the caller gives only the
  // client height.
  const platform::Rect outer = ws.WindowRectForClient(
      window, {0, 0, kCoopWindowWidth, client_height}, platform::WindowStyle::kFixedCaption);
  const platform::Rect screen = ws.PrimaryScreenRect();
  const int32_t x = screen.left + (screen.width() - outer.width()) / 2;
  const int32_t y = screen.top + (screen.height() - outer.height()) / 2;
  ws.PlaceWindow(window, platform::WindowStyle::kFixedCaption, visible,
                 {x, y, x + outer.width(), y + outer.height()});
}

void Paint(platform::Window* window) {
  CoopWindow& state = CoopWindowState();
  CoopWindowLook look;
  {
    // The lock covers just the shared fields. The hovered and pressed buttons belong to the
    // window's thread, on which this runs, and copied is atomic.
    std::lock_guard<std::mutex> lock(state.mutex);
    look.height = state.client_height;
    look.message = state.message;
    look.has_address = !state.address.empty();
  }
  look.copied = state.copied.load();
  look.hovered = state.hovered;
  look.pressed = state.pressed;
  const CoopPicture picture = PaintCoopWindow(look);
  platform::Windows().SetClientPicture(window, picture.width, picture.height, picture.bgra);
}

void Cancel(platform::Window* window) {
  // Set before the window goes, so that a thread that sees the loop ended also sees the
  // cancellation.
  CoopWindowState().cancelled = true;
  platform::Windows().DestroyWindow(window);
}

// False when there is no address to copy.
bool CopyAddress() {
  CoopWindow& state = CoopWindowState();
  std::u16string address;
  {
    // The address is copied out so that the clipboard call runs without the mutex.
    std::lock_guard<std::mutex> lock(state.mutex);
    address = state.address;
  }
  if (address.empty()) return false;
  CopyToClipboard(address);
  state.copied = true;
  return true;
}

// A line of text centred vertically in the rectangle, at x.
void DrawLine(CoopPicture& picture, const CoopFace& face, std::u16string_view text, int32_t x,
              const platform::Rect& rect, Rgb colour) {
  // In a rectangle from 20 to 60, a face with ascent 15 and descent 5 gets top 30 and baseline 45.
  // The rectangle is also the clip.
  const int32_t top = rect.top + (rect.height() - (face.ascent + face.descent)) / 2;
  DrawRun(picture, face, text, x, top + face.ascent, colour, rect);
}

void DrawButton(CoopPicture& picture, const CoopWindowLook& look, int button,
                const platform::Rect& rect, std::u16string_view label) {
  const bool hovered = look.hovered == button;
  // A press decides the fill before hovering does, but the frame and label follow hovering alone.
  FillRect(picture, rect,
           look.pressed == button ? kCoopBronze
           : hovered              ? kCoopHoveredFill
                                  : kCoopButtonFill);
  FrameRect(picture, rect, hovered ? kCoopHoveredGold : kCoopGold);
  const CoopFace& face = CoopWindowFaces().button;
  DrawLine(picture, face, label, rect.left + (rect.width() - face.Width(label)) / 2, rect,
           hovered ? kCoopHoveredGold : kCoopText);
}

}  // namespace

CoopWindow& CoopWindowState() {
  // Never deleted, so static destruction at exit cannot take the mutex away from the detached
  // thread.
  static auto* state = new CoopWindow();
  return *state;
}

std::u16string CoopWindowAddress(std::u16string_view message) {
  // The match is exact, so CoopWindowShow must strip the prefix and capitalise the first letter
  // before calling this.
  if (message.substr(0, kWaitingText.size()) != kWaitingText) return {};
  // When the home-network line is absent, find gives npos and the whole message is searched.
  const std::u16string_view text = message.substr(0, message.find(kHomeNetworkLine));
  for (size_t start = 0; start < text.size(); ++start) {
    // A candidate starts only at the head of a run of digits and dots, so the tail of a longer run
    // is not tried as an address. The 2 in "player 2" is tried and fails for want of dots.
    if (!IsDigit(text[start]) || (start > 0 && IsDigitOrDot(text[start - 1]))) continue;
    size_t end = start;
    int dots = 0;
    for (; end < text.size() && IsDigitOrDot(text[end]); ++end) dots += text[end] == u'.';
    // The bounds test comes before both reads, so a run that reaches the end of the text is turned
    // down without reading past it.
    if (dots != 3 || end + 1 >= text.size() || text[end] != u':' || !IsDigit(text[end + 1]))
      continue;
    size_t port = end + 1;
    while (port < text.size() && IsDigit(text[port])) ++port;
    return std::u16string(text.substr(start, port - start));
  }
  return {};
}

void CoopWindowShow(const std::string& text) {
  CoopWindow& state = CoopWindowState();
  platform::WindowSystem& ws = platform::Windows();
  platform::Window* window = nullptr;
  std::u16string message;
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    // A window system that never answers must not hold the setup for ever.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kCoopWindowWaitSeconds);
    if (text.empty()) {
      if (!state.running) return;
      // A window still being made is closed once it exists.
      state.changed.wait_until(lock, deadline,
                               [&] { return state.window != nullptr || !state.running; });
      if (state.window != nullptr) ws.PostMessage(state.window, kWmCoopWindowClose, 0, 0);
      state.changed.wait_until(lock, deadline, [&] { return !state.running; });
      return;
    }
    // Neither flag is ever cleared, so after a cancel or a failure no later show opens a window.
    if (state.cancelled || state.failed) return;
    if (!state.running) {
      // Set here under the lock rather than by the new thread, so a second show cannot start
      // another one.
      state.running = true;
      std::thread(&CoopWindowThread).detach();
    }
    // An update finds the window already there and passes straight through; the first show sleeps
    // until the thread publishes a window or reports failure.
    state.changed.wait_until(lock, deadline,
                             [&] { return state.window != nullptr || state.failed; });
    if (state.window == nullptr) return;
    message = Utf16FromUtf8(text);
    if (message.substr(0, kPrefix.size()) == kPrefix) {
      message.erase(0, kPrefix.size());
      // Cutting the prefix can leave a small letter in front: "Online co-op: waiting for player 2"
      // becomes "Waiting for player 2". Only ASCII letters are raised.
      if (!message.empty() && message[0] >= u'a' && message[0] <= u'z') message[0] -= 0x20;
    }
    std::u16string address = CoopWindowAddress(message);
    // Compared before the new address is stored. A show that repeats the same address leaves the
    // "Copied" label standing.
    if (address != state.address) state.copied = false;
    state.message = message;
    state.address = std::move(address);
    window = state.window;
  }
  // With no picture the text is only measured. The width must equal the w - 48 that
  // PaintCoopWindow wraps to, or the measured height would not fit the drawn lines.
  const int32_t height = DrawWrappedText(CoopWindowFaces(), nullptr, message, 0, 0,
                                         kCoopWindowWidth - 48, false, kCoopText);
  // The text starts at 78 and the buttons 58 above the bottom, which leaves 18 pixels between
  // them. The floor of 24 gives 178, the same as kCoopWindowMinHeight.
  const int32_t client_height = 154 + std::max(height, 24);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.client_height = client_height;
  }
  // Posted after the height is stored, because the window's thread reads it when it handles the
  // message.
  ws.PostMessage(window, kWmCoopWindowPlace, 0, 0);
}

bool CoopWindowCancelled() {
  return CoopWindowState().cancelled.load();
}

bool CoopWindowFailed() {
  CoopWindow& state = CoopWindowState();
  // Unlike cancelled, this flag is a plain bool and needs the mutex.
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.failed;
}

void CoopWindowThread() {
  CoopWindow& state = CoopWindowState();
  platform::WindowSystem& ws = platform::Windows();
  CoopWindowFaces();
  platform::WindowSpec spec;
  spec.title = GetGameInfo().window_title;
  spec.procedure = &CoopWindowProc;
  spec.width = kCoopWindowWidth;
  spec.height = 200;
  spec.main_window = false;
  platform::Window* window = ws.CreateWindow(spec);
  if (window == nullptr) {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The waiting show tests this flag, so it returns at once instead of sitting out the deadline.
    state.failed = true;
    state.running = false;
    state.changed.notify_all();
    return;
  }
  PlaceCoopWindow(window, kCoopWindowMinHeight, false);
  ws.ShowWindow(window, platform::ShowCommand::kShow);
  ws.SetForegroundWindow(window);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Publishing the window releases the waiting show. The button state is reset because an
    // earlier window may have left a button hovered or pressed.
    state.window = window;
    state.client_height = kCoopWindowMinHeight;
    state.hovered = kNoButton;
    state.pressed = kNoButton;
    state.changed.notify_all();
  }
  Paint(window);
  platform::Message message;
  while (ws.GetMessage(message) > 0) ws.DispatchMessage(message);
  // Held to the end of the function. Clearing running lets a waiting close return, and lets a
  // later show start a fresh thread if the player did not cancel.
  std::lock_guard<std::mutex> lock(state.mutex);
  state.window = nullptr;
  state.running = false;
  state.changed.notify_all();
}

int64_t CoopWindowProc(platform::Window* window, uint32_t message, uint64_t wparam,
                       int64_t lparam) {
  CoopWindow& state = CoopWindowState();
  platform::WindowSystem& ws = platform::Windows();
  switch (message) {
    case platform::kWmPaint:
      Paint(window);
      return 0;
    case platform::kWmMouseMove: {
      const int hit = CoopWindowHitTest(lparam);
      // Repaints only when the pointer crosses a button's edge, not on every move.
      if (hit != state.hovered) {
        state.hovered = hit;
        Paint(window);
      }
      ws.RequestMouseLeave(window);
      return 0;
    }
    case platform::kWmMouseLeave:
      // The press is dropped too, so a release that comes later activates nothing.
      state.hovered = kNoButton;
      state.pressed = kNoButton;
      Paint(window);
      return 0;
    case platform::kWmLButtonDown: {
      const int hit = CoopWindowHitTest(lparam);
      if (hit != kNoButton) {
        // The window system keeps the pointer while a button is down, so the release
        // arrives even outside the window.
        state.pressed = hit;
        Paint(window);
      }
      return 0;
    }
    case platform::kWmLButtonUp: {
      // A button acts only when press and release both land on it; sliding off before letting go
      // calls it off.
      const int released = state.pressed;
      state.pressed = kNoButton;
      if (released != kNoButton && released == CoopWindowHitTest(lparam)) {
        if (released == kCancelButton) {
          // Returns without the paint below, since the window has just been destroyed.
          Cancel(window);
          return 0;
        }
        CopyAddress();
      }
      // After the copy, so that the label already reads "Copied".
      Paint(window);
      return 0;
    }
    case platform::kWmKeyDown:
      if (wparam == platform::kVkEscape) {
        // The checks run left to right, so the address is copied only with Control held, and the
        // repaint follows only when there was one to copy.
        Cancel(window);
      } else if (wparam == platform::kVkC && ws.AsyncKeyDown(platform::kVkControl) &&
                 CopyAddress()) {
        Paint(window);
      }
      return 0;
    case platform::kWmClose:
      // Closing from the caption counts as cancelling, unlike the setup's own close message.
      Cancel(window);
      return 0;
    case kWmCoopWindowPlace: {
      // The lock ends before placing and painting: Paint takes the same mutex, which is not
      // recursive, and would deadlock.
      int32_t client_height = kCoopWindowMinHeight;
      {
        std::lock_guard<std::mutex> lock(state.mutex);
        client_height = state.client_height;
      }
      PlaceCoopWindow(window, client_height, true);
      Paint(window);
      return 0;
    }
    case kWmCoopWindowClose:
      ws.DestroyWindow(window);
      return 0;
    case platform::kWmDestroy:
      // This makes GetMessage return 0, which ends the loop in CoopWindowThread.
      ws.PostQuitMessage(0);
      return 0;
    default:
      return ws.DefWindowProc(window, message, wparam, lparam);
  }
}

platform::Rect CoopCancelRect(int32_t width, int32_t height) {
  // A button of 120 by 34, set 24 in from the right and bottom. Painting and hit testing both use
  // this rectangle, so what is drawn is what can be clicked.
  return {width - 144, height - 58, width - 24, height - 24};
}

platform::Rect CoopCopyRect(int32_t width, int32_t height) {
  // 170 wide, ending 12 pixels left of Cancel: in a 600-wide window it spans 274 to 444 and Cancel
  // starts at 456.
  return {width - 326, height - 58, width - 156, height - 24};
}

int CoopWindowHitTest(int64_t lparam) {
  // Each coordinate is a signed 16-bit half. A pointer 5 pixels left of the window arrives as
  // 0xFFFB and must read as -5, not 65531.
  const int32_t x = static_cast<int16_t>(lparam & 0xFFFF);
  const int32_t y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
  CoopWindow& state = CoopWindowState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto inside = [&](const platform::Rect& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  if (inside(CoopCancelRect(kCoopWindowWidth, state.client_height))) return kCancelButton;
  // Without an address the button is not drawn, so its place must not answer either.
  if (!state.address.empty() && inside(CoopCopyRect(kCoopWindowWidth, state.client_height)))
    return kCopyButton;
  return kNoButton;
}

void CopyToClipboard(const std::u16string& text) {
  // A refused clipboard stays as it was; nothing to tell the player.
  platform::Windows().SetClipboardText(Utf8FromUtf16(text));
}

CoopPicture PaintCoopWindow(const CoopWindowLook& look) {
  // Apart from the faces, everything drawn comes from the look, so no lock is needed here. Order
  // matters: the background goes first and later shapes cover it.
  const CoopFonts& fonts = CoopWindowFaces();
  const int32_t w = look.width, h = look.height;
  CoopPicture picture = MakePicture(w, h, kCoopBackground);
  FrameRect(picture, {6, 6, w - 6, h - 6}, kCoopGold);
  FrameRect(picture, {10, 10, w - 10, h - 10}, kCoopBronze);
  DrawLine(picture, fonts.title, u"Online Co-op", 24, {24, 20, w - 24, 60}, kCoopGold);
  HorizontalLine(picture, 24, w - 24, 64, kCoopBronze);
  DrawWrappedText(fonts, &picture, look.message, 24, 78, w - 48, true, kCoopText);
  if (look.has_address)
    DrawButton(picture, look, kCopyButton, CoopCopyRect(w, h),
               look.copied ? u"Copied" : u"Copy address");
  DrawButton(picture, look, kCancelButton, CoopCancelRect(w, h), u"Cancel");
  return picture;
}

}  // namespace qv::netplay
