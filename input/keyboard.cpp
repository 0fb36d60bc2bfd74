/*
 * Turns the key lists of the settings into virtual-key codes and plays keyboard and mouse as one
 * controller port. Window messages add to atomics in one process-wide Keyboard: the press latch,
 * the wheel counts and the raw motion. KeyboardPad drains them at a poll, joins them with the live
 * key state, maps codes to actions and writes the actions onto a pad state that may already hold
 * other input. IgnoreHeldKeys masks keys that are down until a poll finds them released. Bindings
 * sit behind a mutex and are rebuilt when the text they came from changes.
 */
#include "input/keyboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>

#include "base/game/game_info.h"
#include "base/hooks/pad_input.h"
#include "base/log.h"
#include "base/main_window.h"
#include "base/settings/settings.h"
#include "input/input.h"

namespace qv::keys {

const std::vector<KeyName>& KeyNames() {
  // Built once at the first call and never freed, so the returned reference stays good during
  // static destruction too.
  static const auto* names = [] {
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                           "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                           "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const kNumpad[] = {"Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
                                          "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
    auto* list = new std::vector<KeyName>();
    // Letters and digits have virtual-key codes equal to their ASCII values, so "C" becomes 0x41 +
    // 2 = 0x43.
    for (int i = 0; i < 26; ++i) list->push_back({kLetters[i], static_cast<uint8_t>(0x41 + i)});
    for (int i = 0; i < 10; ++i) list->push_back({kDigits[i], static_cast<uint8_t>(0x30 + i)});
    const KeyName kFixed[] = {
        {"F1", 0x70},     {"F2", 0x71},        {"F4", 0x73},       {"F5", 0x74},
        {"F6", 0x75},     {"F7", 0x76},        {"F8", 0x77},       {"F11", 0x7A},
        {"F12", 0x7B},    {"Space", 0x20},     {"Enter", 0x0D},    {"Esc", 0x1B},
        {"Tab", 0x09},    {"Backspace", 0x08}, {"CapsLock", 0x14}, {"LShift", 0xA0},
        {"RShift", 0xA1}, {"LCtrl", 0xA2},     {"RCtrl", 0xA3},    {"LAlt", 0xA4},
        {"RAlt", 0xA5},   {"Up", 0x26},        {"Down", 0x28},     {"Left", 0x25},
        {"Right", 0x27},  {"Insert", 0x2D},    {"Delete", 0x2E},   {"Home", 0x24},
        {"End", 0x23},    {"PageUp", 0x21},    {"PageDown", 0x22},
    };
    list->insert(list->end(), std::begin(kFixed), std::end(kFixed));
    for (int i = 0; i < 10; ++i) list->push_back({kNumpad[i], static_cast<uint8_t>(0x60 + i)});
    const KeyName kRest[] = {
        {"NumpadStar", 0x6A},  {"NumpadPlus", 0x6B},      {"NumpadMinus", 0x6D},
        {"NumpadDot", 0x6E},   {"NumpadSlash", 0x6F},     {"Minus", 0xBD},
        {"Equals", 0xBB},      {"Comma", 0xBC},           {"Period", 0xBE},
        {"Slash", 0xBF},       {"Semicolon", 0xBA},       {"Apostrophe", 0xDE},
        {"Grave", 0xC0},       {"Mouse1", 0x01},          {"Mouse2", 0x02},
        {"Mouse3", 0x04},      {"Mouse4", 0x05},          {"Mouse5", 0x06},
        {"WheelUp", kWheelUp}, {"WheelDown", kWheelDown},
    };
    list->insert(list->end(), std::begin(kRest), std::end(kRest));
    return list;
  }();
  return *names;
}

namespace {

// Ignores case for ASCII letters only and does not depend on the locale; the lengths must match,
// so a prefix is no match.
bool SameName(std::string_view a, const char* b) {
  const std::string_view other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(other[i])) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const Bindings> BuildBindings(const std::array<std::string, kActionCount>& lists) {
  auto bindings = std::make_shared<Bindings>();
  for (int action = 0; action < kActionCount; ++action) {
    const std::string& list = lists[action];
    size_t start = 0;
    // With <= the piece after a last comma is visited too, and an empty list gives one empty
    // piece. That ends the loop, because start becomes size + 1.
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string_view piece(list.data() + start, end - start);
      while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece.remove_prefix(1);
      while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
        piece.remove_suffix(1);
      start = end + 1;
      // Empty pieces are skipped without a warning, so "Q,,E" binds two keys and an empty list
      // leaves the action unbound.
      if (piece.empty()) continue;
      bool found = false;
      for (const KeyName& key : KeyNames()) {
        if (!SameName(piece, key.name)) continue;
        bindings->keys[action].push_back(key.code);
        found = true;
      }
      if (!found) {
        // The view points into the middle of the list and has no terminator of its own; %s needs
        // this copy.
        const std::string name(piece);
        log::Write(log::Severity::kWarn, "keyboard: unknown key \"%s\" for %s", name.c_str(),
                   settings::kKeyListKeys[action]);
      }
    }
  }
  return bindings;
}

}  // namespace qv::keys

namespace qv::input {
namespace {

constexpr uint8_t kMouseButtons[] = {0x01, 0x02, 0x04, 0x05, 0x06};
constexpr int kWheelNotch = 120;
// One notch holds its pseudo-key for this many polls, long enough to be seen as a press and not as
// a single-poll flicker.
constexpr int32_t kWheelHoldPolls = 3;
// Applied per poll, not per unit of time. From full deflection a still mouse gives 0.6, 0.36 and
// so on; the eighth step, about 0.017, falls under kFloor and becomes 0.
constexpr float kDecay = 0.6f;
constexpr float kFloor = 0.02f;
constexpr float kDiagonal = 0.7071067690849304f;
constexpr float kDefaultWalk = 0.5f;
constexpr int64_t kNeverPolled = INT64_MIN;

// 256 bits as four atomic words.
class KeySet {
 public:
  // The upper bits of the code pick the word and the low six the bit: 0xA0 (160) is word 2, bit
  // 32. Codes must be below 256, as the index is not checked.
  void Add(uint32_t code) { words_[code >> 6].fetch_or(Bit(code)); }
  void Remove(uint32_t code) { words_[code >> 6].fetch_and(~Bit(code)); }
  bool Has(uint32_t code) const { return (words_[code >> 6].load() & Bit(code)) != 0; }
  // Each word is swapped out atomically, but not the four as one. A key added meanwhile lands in
  // this result or in the next one and is not lost.
  std::array<uint64_t, 4> Take() {
    std::array<uint64_t, 4> taken{};
    for (int i = 0; i < 4; ++i) taken[i] = words_[i].exchange(0);
    return taken;
  }
  void Clear() { Take(); }

 private:
  static uint64_t Bit(uint32_t code) { return uint64_t{1} << (code & 63); }
  std::array<std::atomic<uint64_t>, 4> words_{};
};

bool Has(const std::array<uint64_t, 4>& set, uint32_t code) {
  return (set[code >> 6] >> (code & 63) & 1) != 0;
}

int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// State shared by the message handlers and the poll. The atomics let both sides touch it without a
// lock; only the bindings and their source text need the mutex, since they must change together.
struct Keyboard {
  KeySet latch;
  KeySet ignore;
  std::atomic<int32_t> dx{0}, dy{0}, wheel{0};
  std::atomic<bool> raw_registered{false};
  std::atomic<int32_t> wheel_up_hold{0}, wheel_down_hold{0};
  std::atomic<float> aim_x{0}, aim_y{0}, camera_x{0}, camera_y{0};
  std::atomic<int64_t> last_poll{kNeverPolled};
  std::atomic<bool> first_press_logged{false};
  std::atomic<KeyboardClock> clock{&SteadyNow};

  std::mutex bindings_mutex;
  std::shared_ptr<const keys::Bindings> bindings;
  std::array<std::string, keys::kActionCount> built_from;
};

Keyboard& State() {
  // Never deleted, so a message or poll that comes late in shutdown still finds it.
  static auto* state = new Keyboard();
  return *state;
}

bool IsMouseButton(uint32_t code) {
  return std::find(std::begin(kMouseButtons), std::end(kMouseButtons), code) !=
         std::end(kMouseButtons);
}

// The current bindings, rebuilt when a key list changed since the last build.
std::shared_ptr<const keys::Bindings> CurrentBindings() {
  // The lists are compared as text, so an edit that yields the same codes still rebuilds and logs.
  // The caller gets a shared pointer and keeps its bindings alive even if another call replaces
  // them.
  Keyboard& k = State();
  const settings::Settings& s = settings::Get();
  std::array<std::string, keys::kActionCount> lists;
  for (int i = 0; i < keys::kActionCount; ++i) lists[i] = s.keyboard_keys[i].Get();
  std::lock_guard<std::mutex> lock(k.bindings_mutex);
  if (k.bindings == nullptr || lists != k.built_from) {
    k.bindings = keys::BuildBindings(lists);
    log::Write(log::Severity::kAlways, "keyboard: %s, player %u", "on",
               static_cast<uint32_t>(s.keyboard_player));
    k.built_from = lists;
  }
  return k.bindings;
}

// The new value of one mouse stick axis: decay when the mouse did not move it, then the
// floor and the clamp.
float StickAxis(float moved, float previous) {
  float v = moved == 0.0f ? previous * kDecay : moved;
  if (std::fabs(v) < kFloor) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

// Expects v within -1 to 1, so the result stays within -32767 to 32767. Halves round away from
// zero: 0.5 gives 16383.5 and so 16384.
int16_t StickValue(float v) {
  return static_cast<int16_t>(std::round(v * 32767.0f));
}

}  // namespace

void LatchKeyDown(uint32_t virtual_key) {
  KeySet& latch = State().latch;
  switch (virtual_key) {
    case 0x10:
      latch.Add(0xA0);
      latch.Add(0xA1);
      break;
    case 0x11:
      latch.Add(0xA2);
      latch.Add(0xA3);
      break;
    case 0x12:
      latch.Add(0xA4);
      latch.Add(0xA5);
      break;
    default:
      // Larger codes would index past the four words of the set.
      if (virtual_key < 256) latch.Add(virtual_key);
      break;
  }
}

void OnRawInputMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                       int64_t lparam) {
  Keyboard& k = State();
  platform::WindowSystem& ws = platform::Windows();
  // A failed registration is tried again at the next such message.
  if (window != nullptr && !k.raw_registered.load())
    k.raw_registered.store(ws.RegisterRawMouse(window));
  if (message == platform::kWmMouseWheel) {
    // The wheel delta is the signed upper half of the low 32 bits: 0xFF88 there is -120. Deltas
    // add up until a poll takes them.
    k.wheel.fetch_add(static_cast<int16_t>(static_cast<uint16_t>(wparam >> 16)));
  } else if (message == platform::kWmInput) {
    platform::RawMouse raw;
    // Absolute reports carry positions, not movement, so adding them would throw the stick about.
    if (ws.ReadRawMouse(lparam, &raw) && !raw.absolute) {
      k.dx.fetch_add(raw.dx);
      k.dy.fetch_add(raw.dy);
    }
  }
}

void IgnoreHeldKeys() {
  Keyboard& k = State();
  // Without this, a press latched just before would still be played at the next poll.
  k.latch.Clear();
  platform::WindowSystem& ws = platform::Windows();
  for (const keys::KeyName& key : keys::KeyNames()) {
    if (ws.AsyncKeyDown(key.code)) k.ignore.Add(key.code);
  }
}

bool KeyboardPlaysPort(uint32_t port) {
  const settings::Settings& s = settings::Get();
  // Players count from 1 and ports from 0. The sum is made in 64 bits so that the largest port
  // cannot wrap round to player 0.
  return s.keyboard_enabled && static_cast<int64_t>(s.keyboard_player) == int64_t{port} + 1;
}

bool CursorInClient() {
  platform::Window* main = app::MainWindow();
  if (main == nullptr) return false;
  platform::WindowSystem& ws = platform::Windows();
  if (ws.ForegroundWindow() != main) return false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (!ws.CursorClientPosition(main, &x, &y) || !ws.ClientSize(main, &width, &height)) return false;
  // The right and bottom edges are outside: at a width of 640, x = 639 counts and 640 does not.
  return x >= 0 && x < width && y >= 0 && y < height;
}

// Only ever adds to what the pad holds, apart from the left stick, which movement or aim
// overwrites. Each call consumes the latch and the motion and advances the clock, so it should run
// once per poll of the port.
void KeyboardPad(uint32_t port, PadState* pad) {
  if (!KeyboardPlaysPort(port)) return;
  const std::shared_ptr<const keys::Bindings> bindings = CurrentBindings();
  // Set before the focus test, so that the port does not look unplugged while the window is behind
  // or the menu is open.
  pad->present = true;
  Keyboard& k = State();
  platform::WindowSystem& ws = platform::Windows();
  const hooks::PadInput& hooks = hooks::GetPadInput();
  platform::Window* main = app::MainWindow();
  const bool menu_open = hooks.menu_open != nullptr && hooks.menu_open();
  if (main == nullptr || ws.ForegroundWindow() != main || menu_open) {
    // Motion made meanwhile is dropped rather than applied later.
    k.dx.store(0);
    k.dy.store(0);
    k.wheel.store(0);
    k.wheel_up_hold.store(0);
    k.wheel_down_hold.store(0);
    // last_poll is not updated here, so the first poll afterwards sees a long gap; the clamp on dt
    // limits its effect.
    return;
  }

  const settings::Settings& s = settings::Get();
  const GameInfo& game = GetGameInfo();
  const bool in_client = CursorInClient();
  const bool in_menu = game.menu_query != nullptr && game.menu_query();
  // A game without a menu query but with a camera query counts as in menus while the camera is not
  // active. This only steers the mouse; the Start and A changes below need in_menu itself.
  const bool menus_mode = in_menu || (game.menu_query == nullptr && game.camera_query != nullptr &&
                                      !game.camera_query());
  const bool mouse_menus = menus_mode && s.keyboard_mouse_menus;

  std::array<uint64_t, 4> latched = k.latch.Take();
  const int32_t dx = k.dx.exchange(0);
  const int32_t dy = k.dy.exchange(0);
  const int32_t wheel = k.wheel.exchange(0);

  bool notch_up = false, notch_down = false;
  if (in_client) {
    const int32_t rest = wheel % kWheelNotch;
    // The remainder keeps its sign and goes back for slow wheels: 150 plays one notch and leaves
    // 30. It is added, not stored, so that a message arriving meanwhile is kept.
    if (rest != 0) k.wheel.fetch_add(rest);
    if (wheel >= kWheelNotch) {
      // Several notches in one poll still make one hold: 360 gives three polls, not nine.
      k.wheel_up_hold.store(kWheelHoldPolls);
      notch_up = true;
    } else if (wheel <= -kWheelNotch) {
      k.wheel_down_hold.store(kWheelHoldPolls);
      notch_down = true;
    }
    // Marks the pseudo-key in this poll's copy of the latch, so it goes through the bindings like
    // a real key. The poll that sees the notch uses up the first of the three.
    auto hold = [&latched](std::atomic<int32_t>& left, uint8_t code) {
      if (left.load() <= 0) return;
      latched[code >> 6] |= uint64_t{1} << (code & 63);
      left.fetch_sub(1);
    };
    hold(k.wheel_up_hold, keys::kWheelUp);
    hold(k.wheel_down_hold, keys::kWheelDown);
  } else {
    k.wheel_up_hold.store(0);
    k.wheel_down_hold.store(0);
  }

  auto pressed = [&](uint8_t code) {
    if (IsMouseButton(code) && !in_client) return false;
    const bool down = ws.AsyncKeyDown(code);
    const bool in_latch = Has(latched, code);
    // An ignored key stays silent while it is down or latched. The poll that finds it released
    // only lifts the mark; the next press counts.
    if (k.ignore.Has(code)) {
      if (!down && !in_latch) k.ignore.Remove(code);  // released
      return false;
    }
    return down || in_latch;
  };
  std::array<bool, keys::kActionCount> action{};
  bool right_click = false;
  for (int a = 0; a < keys::kActionCount; ++a) {
    for (uint8_t code : bindings->keys[a]) {
      // Evaluated before the || below, which would otherwise skip it once the action is down and
      // leave ignore marks of further keys in place.
      const bool p = pressed(code);
      // In menus the right button gives up its own binding and plays B instead.
      if (mouse_menus && code == 0x02) {
        right_click = right_click || p;
        continue;
      }
      action[a] = action[a] || p;
    }
  }
  if (mouse_menus) {
    if (right_click) action[keys::kB] = true;
    if (notch_up) action[keys::kDpadUp] = true;
    if (notch_down) action[keys::kDpadDown] = true;
  }

  const int64_t now = k.clock.load()();
  const int64_t last = k.last_poll.exchange(now);
  // The step is measured in sixtieths of a second: 1 at 60 polls a second, 2 at 30. The first poll
  // has no predecessor and counts as 1.
  float dt = last == kNeverPolled
                 ? 1.0f
                 : static_cast<float>(static_cast<double>(now - last) / 1e9 * 60.0);
  dt = std::clamp(dt, 0.25f, 4.0f);

  // At sensitivity 100, 40 counts in a sixtieth of a second are full deflection; at 50 it takes
  // 80.
  const float scale = static_cast<float>(s.keyboard_mouse_sensitivity) / 100.0f / 40.0f;
  const auto fdx = static_cast<float>(dx);
  const auto fdy = static_cast<float>(dy);
  if (s.keyboard_mouse_aim && !in_menu && action[keys::kLeftTrigger]) {
    k.aim_x.store(StickAxis(fdx / dt * scale, k.aim_x.load()));
    // Raw motion is positive downwards and the stick positive upwards, hence the minus in the
    // uninverted case.
    k.aim_y.store(StickAxis((s.keyboard_mouse_invert_y ? fdy : -fdy) / dt * scale, k.aim_y.load()));
  } else {
    // Cleared rather than decayed, so that the next aim does not begin with the rest of the last
    // one.
    k.aim_x.store(0.0f);
    k.aim_y.store(0.0f);
  }
  if (game.mouse_camera && s.keyboard_mouse_camera && !in_menu && !action[keys::kLeftTrigger] &&
      (game.camera_query == nullptr || game.camera_query())) {
    // Here != works as exclusive or, so two inversions cancel each other.
    const bool invert_x =
        game.mouse_horizontal_reversed != (game.camera_inversion && s.input_invert_camera_x);
    const bool invert_y = (s.keyboard_mouse_invert_y != game.mouse_vertical_reversed) !=
                          (game.camera_inversion && s.input_invert_camera_y);
    k.camera_x.store(StickAxis((invert_x ? -fdx : fdx) / dt * scale, k.camera_x.load()));
    k.camera_y.store(StickAxis((invert_y ? fdy : -fdy) / dt * scale, k.camera_y.load()));
  } else {
    k.camera_x.store(0.0f);
    k.camera_y.store(0.0f);
  }
  const float aim_x = k.aim_x.load(), aim_y = k.aim_y.load();
  const float camera_x = k.camera_x.load(), camera_y = k.camera_y.load();

  const bool any = std::find(action.begin(), action.end(), true) != action.end();
  // Leaves the pad untouched when nothing is played, and keeps the first-press line for real
  // input.
  if (!any && aim_x == 0.0f && aim_y == 0.0f && camera_x == 0.0f && camera_y == 0.0f) return;
  if (!k.first_press_logged.exchange(true))
    log::Write(log::Severity::kAlways, "keyboard: first key press");

  if (in_menu) {
    // Read before the branches overwrite it, because the Start key itself acts as B in a menu.
    const bool start = action[keys::kStart];
    if (game.a_starts_in_menus) {
      action[keys::kStart] = action[keys::kA];
      action[keys::kA] = false;
    } else if (game.a_may_start_in_menus && action[keys::kA]) {
      // A stays pressed as A here; Start is added unless the game's query says no.
      action[keys::kStart] = game.start_query == nullptr || game.start_query();
    } else {
      action[keys::kStart] = false;
    }
    action[keys::kB] = action[keys::kB] || start;
  }

  const int h = int{action[keys::kMoveRight]} - int{action[keys::kMoveLeft]};
  const int v = int{action[keys::kMoveUp]} - int{action[keys::kMoveDown]};
  // Opposite keys cancel to 0, and with both axes at 0 the mouse aim may take the stick. Otherwise
  // movement wins over aim and writes both axes.
  if (h != 0 || v != 0) {
    const bool own_walk = action[keys::kWalk] && game.walk_deflection != 0.0f;
    float speed = 1.0f;
    if (action[keys::kWalk]) speed = own_walk ? game.walk_deflection : kDefaultWalk;
    // Diagonals are shortened to keep their length: 0.7071 * 32767 gives 23170 on each axis. A
    // game's own walk deflection is applied to each axis in full.
    const float f = (h != 0 && v != 0 && !own_walk) ? speed * kDiagonal : speed;
    pad->left_x = StickValue(static_cast<float>(h) * f);
    pad->left_y = StickValue(static_cast<float>(v) * f);
  } else if (aim_x != 0.0f || aim_y != 0.0f) {
    pad->left_x = StickValue(aim_x);
    pad->left_y = StickValue(aim_y);
  }
  if (camera_x != 0.0f || camera_y != 0.0f) {
    const int16_t rx = StickValue(camera_x), ry = StickValue(camera_y);
    // The stronger deflection wins on each axis, so a resting mouse does not cancel a controller's
    // stick. The widening to int keeps -32768 representable once negated.
    if (std::abs(int{rx}) > std::abs(int{pad->right_x})) pad->right_x = rx;
    if (std::abs(int{ry}) > std::abs(int{pad->right_y})) pad->right_y = ry;
  }

  constexpr std::array<std::pair<int, int>, 8> kAnalog = {{{keys::kA, kA},
                                                           {keys::kB, kB},
                                                           {keys::kX, kX},
                                                           {keys::kY, kY},
                                                           {keys::kBlack, kBlack},
                                                           {keys::kWhite, kWhite},
                                                           {keys::kLeftTrigger, kLeftTrigger},
                                                           {keys::kRightTrigger, kRightTrigger}}};
  // The keys:: names index actions, the plain ones the pad's analog array. A key is all or
  // nothing, so it gives 255 and otherwise leaves the pad's value alone.
  for (const auto& [from, to] : kAnalog) {
    if (action[from]) pad->analog[to] = 255;
  }
  constexpr std::array<std::pair<int, uint16_t>, 8> kButtons = {
      {{keys::kDpadUp, kDpadUp},
       {keys::kDpadDown, kDpadDown},
       {keys::kDpadLeft, kDpadLeft},
       {keys::kDpadRight, kDpadRight},
       {keys::kStart, kStart},
       {keys::kBack, kBack},
       {keys::kLeftStick, kLeftStickClick},
       {keys::kRightStick, kRightStickClick}}};
  for (const auto& [from, bit] : kButtons) {
    if (action[from]) pad->buttons = static_cast<uint16_t>(pad->buttons | bit);
  }
}

void SetKeyboardClockForTest(KeyboardClock clock) {
  State().clock.store(clock != nullptr ? clock : &SteadyNow);
}

void ResetKeyboardForTest() {
  Keyboard& k = State();
  k.latch.Clear();
  k.ignore.Clear();
  k.dx.store(0);
  k.dy.store(0);
  k.wheel.store(0);
  k.raw_registered.store(false);
  k.wheel_up_hold.store(0);
  k.wheel_down_hold.store(0);
  k.aim_x.store(0);
  k.aim_y.store(0);
  k.camera_x.store(0);
  k.camera_y.store(0);
  k.last_poll.store(kNeverPolled);
  k.first_press_logged.store(false);
  k.clock.store(&SteadyNow);
  std::lock_guard<std::mutex> lock(k.bindings_mutex);
  // Without bindings the next poll has to build them again, which also writes the "keyboard: on"
  // line again.
  k.bindings.reset();
  k.built_from = {};
}

}  // namespace qv::input
