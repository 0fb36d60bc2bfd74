/*
 * Draws the whole in-game menu as one Dear ImGui window over the viewport and applies what the
 * player changes in it. Each frame builds the settings schema anew, filters it to the live
 * entries, settles the page, draws tabs, rows and description, then destroys the entries, so
 * nothing kept between frames may point into them. A row's control writes through the entry's
 * target pointer and reports the change, which SettingChanged passes on to the mirror, the hook,
 * the log and the changed mark. The page, the selection and the page bits are shared through one
 * WindowState.
 */
#include "menu/menu_window.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <imgui_internal.h>

#include "base/game/game_info.h"
#include "base/hooks/menu_shell.h"
#include "base/log.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "base/settings/writer.h"
#include "menu/controller.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"
#include "menu/widgets.h"
#include "netplay/netplay.h"

namespace qv::menu {
namespace {

constexpr int kPages = 4;
// The order gives the page numbers. SectionPage returns 0 to 2, and the drawing code compares with
// 1 and 3 directly, so a new order here means changing those numbers too.
constexpr std::array<const char*, kPages> kPageNames{"Picture", "Controls", "Game", "Achievements"};

// Full "section.key" names. These stay live during an online game, because IsLiveSetting looks
// here before it asks about netplay. The count is part of the type: one name more without raising
// it does not compile.
constexpr std::array<std::string_view, 37> kLiveKeys{
    "display.show_fps",
    "display.vsync",
    "display.render_percent",
    "graphics.upscaler",
    "graphics.upscaler_quality",
    "graphics.anti_aliasing",
    "graphics.anisotropic_filtering",
    "graphics.lod_bias",
    "graphics.console_textures",
    "graphics.sharpening",
    "graphics.smooth_2d",
    "graphics.colour_look",
    "graphics.look_strength",
    "graphics.brightness",
    "graphics.movie_display",
    "graphics.movie_sharpening",
    "graphics.cutscene_audio_delay",
    "input.vibration",
    "input.stick_deadzone",
    "input.trigger_threshold",
    "window.pause_unfocused",
    "window.mute_unfocused",
    "window.background_input",
    "keyboard.mouse_aim",
    "keyboard.mouse_camera",
    "keyboard.mouse_sensitivity",
    "keyboard.mouse_invert_y",
    "keyboard.mouse_menus",
    "keyboard.enabled",
    "input.invert_camera_y",
    "input.invert_camera_x",
    "log.level",
    "keyboard.player",
    "achievements.notify",
    "discord.enabled",
    "system.fast_forward_speed",
    "system.fast_forward_toggle",
};

// Kept between frames, under Dear ImGui's lock.
struct WindowState {
  int page = -1;  // taken from the start page at the first draw
  // The "section.key" of the chosen row, a name rather than a pointer because the entries live for
  // one frame.
  std::string selected;
  // While false, the next draw takes the window focus and, with a pad present, shows the
  // navigation cursor.
  bool drawn_last_frame = false;
  // The page bits as of the last draw; comparing with them makes a held button turn one page.
  uint8_t page_flags = 0;
};

// Made at the first call and never deleted, so no destructor runs at exit while something might
// still ask for it.
WindowState& State() {
  static auto* state = new WindowState;
  return *state;
}

std::string FullName(const settings::Entry& entry) {
  return std::string(entry.section) + "." + entry.key;
}

// Tells how an integer target is read: true means it holds the chosen number itself, false the
// choice's position. Picking the second of "30", "60" stores 60, the second of "low", "high"
// stores 1. ChoiceIndex and StoreChoice must both ask here, or a stored choice would read back as
// another.
bool SameChoice(const settings::Entry& entry) {
  return !entry.choices.empty() && settings::ChoicesAreNumbers(entry);
}

// The arrow has a square at the right end, as wide as the control is high. For a control 50 high
// that ends at x = 500, the dividing line is at 450 and the arrow is centred on 475, reaching 9 to
// each side.
void DrawChoiceArrow(ImDrawList* dl, ImVec2 min, ImVec2 max, bool hot) {
  const float h = max.y - min.y;
  const ImU32 colour = hot ? AccentHotColour(1) : AccentColour(1);
  const float line_x = max.x - h;
  dl->AddLine(ImVec2(line_x, min.y + 0.22f * h), ImVec2(line_x, min.y + 0.78f * h), colour);
  const ImVec2 c(max.x - 0.5f * h, min.y + 0.5f * h);
  const float half = 0.18f * h;
  const ImVec2 points[3] = {ImVec2(c.x - half, c.y - 0.5f * half), ImVec2(c.x, c.y + 0.5f * half),
                            ImVec2(c.x + half, c.y - 0.5f * half)};
  // At least 1.5 pixels thick, so the arrow stays visible in a small window: a height of 20 would
  // give 1.2.
  dl->AddPolyline(points, 3, colour, 0, std::max(0.06f * h, 1.5f));
}

// The control of a row; true when it changed the value. `open` tells whether a choice's
// list is open, `focused` and `active` the control's item state.
bool DrawControl(const Layout& l, const settings::Entry& entry, float width, bool* open,
                 bool* focused, bool* active) {
  const float s = l.scale;
  bool changed = false;
  switch (entry.type) {
    case settings::kBool:
      // Without a target there is nothing to show or store. The early return leaves the caller's
      // three flags false, so such a row can still be selected by the mouse.
      if (entry.bool_target == nullptr) return false;
      changed = ToggleSwitch(l, "##v", entry.bool_target, ImVec2(width, 52 * s));
      break;
    case settings::kInt: {
      if (entry.int_target == nullptr) return false;
      // The slider edits a copy. The setting itself changes through StoreInteger, and only in a
      // frame where the slider reports an edit.
      int v = *entry.int_target;
      ImGui::SetNextItemWidth(width);
      if (ImGui::SliderInt("##v", &v, static_cast<int>(entry.lower), static_cast<int>(entry.upper),
                           "%d", ImGuiSliderFlags_AlwaysClamp)) {
        StoreInteger(entry, v);
        changed = true;
      }
      break;
    }
    case settings::kFloat: {
      if (entry.float_target == nullptr) return false;
      float v = *entry.float_target;
      ImGui::SetNextItemWidth(width);
      // The schema keeps decimal limits in hundredths: a lower of -200 is -2.00 on the slider.
      if (ImGui::SliderFloat("##v", &v, static_cast<float>(entry.lower) / 100.0f,
                             static_cast<float>(entry.upper) / 100.0f, "%.2f",
                             ImGuiSliderFlags_AlwaysClamp)) {
        StoreDecimal(entry, v);
        changed = true;
      }
      break;
    }
    case settings::kChoice: {
      if (entry.bool_target == nullptr && entry.int_target == nullptr) return false;
      // Read before the list is drawn, so a choice stored midway through the loop does not move
      // the current mark to a second row in the same frame.
      const std::optional<size_t> current = ChoiceIndex(entry);
      const std::string preview = ChoicePreview(entry);
      ImGui::SetNextItemWidth(width);
      *open = ImGui::BeginCombo("##v", preview.c_str(), ImGuiComboFlags_NoArrowButton);
      if (*open) {
        // The window scale reaches the rows only, not a list opened inside them.
        KeepPushedFontSize();
        for (size_t i = 0; i < entry.choices.size(); ++i) {
          // There may be fewer labels than choices; the rest show their raw value.
          const char* text =
              i < entry.choice_labels.size() ? entry.choice_labels[i] : entry.choices[i];
          ImGui::PushID(static_cast<int>(i));
          const bool is_current = current.has_value() && *current == i;
          // Picking the choice that is already current closes the list but is no change, so it
          // causes no hook call, log line or save.
          if (ImGui::Selectable(text, is_current) && !is_current) {
            StoreChoice(entry, i);
            changed = true;
          }
          if (is_current) ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      // Read once the list has ended: while it is open its window is the current one and
      // its own item the last, and its end gives the frame back as the last item.
      *focused = ImGui::IsItemFocused();
      *active = ImGui::IsItemActive();
      DrawChoiceArrow(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                      *open || ImGui::IsItemHovered());
      return changed;
    }
    // Other types, text among them, get no control; DrawRow still draws their label.
    default:
      return false;
  }
  *focused = ImGui::IsItemFocused();
  *active = ImGui::IsItemActive();
  return changed;
}

// One row; true when it is the selected one.
bool DrawRow(const Layout& l, settings::Entry& entry, float available, int position) {
  const float s = l.scale;
  WindowState& state = State();
  const std::string name = FullName(entry);
  // Every control is called "##v", so the section and the key on the ID stack keep them apart. The
  // tests rebuild the same chain of hashes to find a control.
  ImGui::PushID(entry.section);
  ImGui::PushID(entry.key);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The background depends on whether the row is selected, which is known only after its control
  // has been drawn. The control therefore goes into channel 1 first, the background and label into
  // channel 0 afterwards, and the merge puts channel 0 underneath.
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);

  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + available, min.y + 84 * s);
  // 42 percent of the row within fixed limits: at scale 1 a row 1000 wide gives 420, and one 1300
  // wide gives 480 instead of 546.
  const float control = std::clamp(0.42f * available, 260 * s, 480 * s);
  ImGui::SetCursorScreenPos(ImVec2(max.x - control - 10 * s, min.y + 16 * s));
  bool open = false, focused = false, active = false;
  // Called after the control has stored the value, so the hook and the log line see the new one.
  if (DrawControl(l, entry, control, &open, &focused, &active)) SettingChanged(entry);

  // The mouse selects a row only while the navigation cursor is hidden; otherwise a resting mouse
  // would win the selection back from the pad each frame. An open popup blocks it too, so moving
  // over a choice list does not select the rows behind it.
  const bool cursor = NavCursorVisible();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool pointed = !cursor && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) &&
                       ImGui::IsWindowHovered() && mouse.x >= min.x && mouse.x < max.x &&
                       mouse.y >= min.y && mouse.y < max.y;
  // When none of these holds the old name stays, so the description remains after the pointer has
  // left the rows.
  if (open || (focused && cursor) || active || pointed) state.selected = name;
  const bool selected = state.selected == name;

  splitter.SetCurrentChannel(dl, 0);
  if (selected) {
    const ImU32 left = AccentColour(0.16f);
    const ImU32 right = AccentColour(0.02f);
    dl->AddRectFilledMultiColor(min, max, left, right, right, left);
    dl->AddRectFilled(ImVec2(min.x, min.y + 8 * s), ImVec2(min.x + 3 * s, max.y - 8 * s),
                      AccentHotColour(1));
  } else if (position % 2 == 1) {
    // The position counts drawn rows, not schema entries, so the stripes alternate however many
    // entries were skipped.
    dl->AddRectFilled(min, max, IM_COL32(255, 240, 210, 6));
  }
  ImFont* font = l.fonts.body != nullptr ? l.fonts.body : ImGui::GetFont();
  const float size = 38 * s;
  const char* label = entry.label != nullptr ? entry.label : entry.key;
  // Centres the label in the row of 84 units: at scale 1 a text 38 high starts 23 below the top.
  const float y = min.y + (84 * s - font->CalcTextSizeA(size, FLT_MAX, 0, label).y) / 2;
  // The shadow goes first, one unit right and one and a half down, so that the label covers it.
  dl->AddText(font, size, ImVec2(min.x + 22 * s + s, y + 1.5f * s), IM_COL32(0, 0, 0, 160), label);
  dl->AddText(font, size, ImVec2(min.x + 22 * s, y), TextColour(selected ? 1.0f : 0.86f), label);
  splitter.Merge(dl);

  // The control is shorter than the row and leaves the layout cursor at its own end. Moving to the
  // row's bottom edge starts the next row there, and the empty item makes the full height count
  // for scrolling.
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
  ImGui::Dummy(ImVec2(available, 0));
  ImGui::PopID();
  ImGui::PopID();
  return selected;
}

// Draws and measures with the same font, size and wrap width, so the returned height is the one
// used up and callers can add it to their y.
float WrappedText(ImDrawList* dl, ImFont* font, float size, ImVec2 position, ImU32 colour,
                  float wrap, const char* text) {
  dl->AddText(font, size, position, colour, text, nullptr, wrap);
  return font->CalcTextSizeA(size, FLT_MAX, wrap, text).y;
}

// y runs down the panel, each part adding its own height. The selection is null when no row of
// this page bears the remembered name, for instance just after a page turn; then the page's own
// text is shown.
void DrawDescription(const Layout& l, ImVec2 min, ImVec2 max, int page,
                     const settings::Entry* selected) {
  const float s = l.scale;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Text too long for the panel is cut at its edge instead of running over the buttons below.
  // Every path reaches the matching pop at the end.
  dl->PushClipRect(ImVec2(min.x + 6 * s, min.y + 6 * s), ImVec2(max.x - 6 * s, max.y - 8 * s),
                   true);
  ImFont* body = l.fonts.body != nullptr ? l.fonts.body : ImGui::GetFont();
  const float x = min.x + 28 * s;
  float y = min.y + 26 * s;
  const float wrap = (max.x - min.x) - 56 * s;
  if (page == 3) {
    y += DrawHeading(dl, l, ImVec2(x, y), "Achievements", 24) + 6 * s;
    WrappedText(dl, body, 32 * s, ImVec2(x, y), DimTextColour(1), wrap,
                "Deeds done in this game, and those still ahead. They are kept with your saves.");
  } else if (selected != nullptr) {
    const char* label = selected->label != nullptr ? selected->label : selected->key;
    y += DrawHeading(dl, l, ImVec2(x, y), label, 24, wrap);
    if (selected->help != nullptr && selected->help[0] != '\0') {
      y += 6 * s;
      // The help text shrinks until it leaves 150 units below it for the value lines. At scale 1
      // it goes from 32 in steps of 1.5 and reaches the floor of 20 after eight; there it is drawn
      // whatever its height.
      float size = 32 * s;
      while (size > 20 * s &&
             body->CalcTextSizeA(size, FLT_MAX, wrap, selected->help).y > max.y - y - 150 * s)
        size = std::max(size - 1.5f * s, 20 * s);
      y += WrappedText(dl, body, size, ImVec2(x, y), TextColour(0.9f), wrap, selected->help);
    }
    y += 22 * s;
    dl->AddLine(ImVec2(x, y), ImVec2(x + wrap, y), AccentColour(0.25f), std::max(s, 1.0f));
    y += 14 * s;
    const std::string value = ValueLine(*selected);
    WrappedText(dl, body, 29 * s, ImVec2(x, y), DimTextColour(1), wrap, value.c_str());
    WrappedText(dl, body, 29 * s, ImVec2(x, y + 34 * s), DimTextColour(1), wrap,
                "Takes effect at once, and is kept when the menu closes.");
  } else {
    y += DrawHeading(dl, l, ImVec2(x, y), PageName(page), 24) + 6 * s;
    WrappedText(dl, body, 32 * s, ImVec2(x, y), DimTextColour(1), wrap,
                "These take effect at once. The rest are in the launcher.");
  }
  dl->PopClipRect();
}

// At most 255 bytes and a terminator, cut before a character rather than inside one.
std::string ClippedTitle(const std::string& title) {
  constexpr size_t kMaxBytes = 255;
  if (title.size() <= kMaxBytes) return title;
  // title[end] is the first byte left out. If it continues a UTF-8 character, the cut moves back
  // to that character's first byte: with a three-byte character at 254 to 256, end goes from 255
  // to 254 and the character is dropped whole.
  size_t end = kMaxBytes;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
  return title.substr(0, end);
}

// One page step from `page` in `step`'s direction, to the next present page.
int StepPage(int page, int step, const std::array<bool, kPages>& present) {
  int next = page;
  do {
    // Adding kPages keeps the sum from going negative: from page 0 a step of -1 gives 3, and if
    // that page is absent the next turn gives 2. Coming back to the starting page ends the loop,
    // so a lone page returns itself.
    next = (next + step + kPages) % kPages;
  } while (!present[next] && next != page);
  return next;
}

}  // namespace

bool IsLiveSetting(const char* section, const char* key) {
  const std::string name = std::string(section) + "." + key;
  if (std::find(kLiveKeys.begin(), kLiveKeys.end(), name) != kLiveKeys.end()) return true;
  // Must stay between the two lookups: the shared list holds online as well, the game's own quick
  // settings do not.
  if (netplay::IsPlaying()) return false;
  const std::vector<std::string>& own = GetGameInfo().quick_settings;
  return std::find(own.begin(), own.end(), name) != own.end();
}

int SectionPage(const char* section) {
  const std::string_view s = section;
  if (s == "display" || s == "graphics" || s == "textures") return 0;
  if (s == "input" || s == "keyboard" || s == "controls" || s == "window") return 1;
  // Every section not named above lands here, so an entry of a new section gets a row on this page
  // without a change.
  return 2;
}

const char* PageName(int page) {
  // Other numbers, the -1 from before the first draw among them, give an empty name rather than
  // reading outside the array.
  return page >= 0 && page < kPages ? kPageNames[page] : "";
}

// Clamps in 64 bits before narrowing: with limits 10 and 1000, two to the power of 40 becomes
// 1000, where a cast first would have lost its high bits.
void StoreInteger(const settings::Entry& entry, int64_t value) {
  if (entry.int_target == nullptr) return;
  *entry.int_target = static_cast<int32_t>(std::clamp(value, entry.lower, entry.upper));
}

void StoreDecimal(const settings::Entry& entry, float value) {
  if (entry.float_target == nullptr) return;
  // The limits are whole hundredths, so rounding after the clamp cannot leave the range. With an
  // upper limit of 200, 7.0 becomes 2.00; -0.125 becomes -12.5 hundredths and is stored as -0.13.
  const double lower = static_cast<double>(entry.lower) / 100.0;
  const double upper = static_cast<double>(entry.upper) / 100.0;
  // std::round goes half away from zero; the double keeps 0.456 from rounding as 0.455999.
  const double clamped = std::clamp(static_cast<double>(value), lower, upper);
  *entry.float_target = static_cast<float>(std::round(clamped * 100.0) / 100.0);
}

std::optional<size_t> ChoiceIndex(const settings::Entry& entry) {
  // A bool target goes before an integer one and knows two positions whatever the number of
  // choices: a third choice stored as true reads back as position 1.
  if (entry.bool_target != nullptr) return *entry.bool_target ? 1 : 0;
  if (entry.int_target == nullptr) return std::nullopt;
  const int64_t value = *entry.int_target;
  if (SameChoice(entry)) {
    // The loop runs to the end, so of equal numbers the last one wins: 30 among "30", "60", "30"
    // gives 2.
    std::optional<size_t> found;
    for (size_t i = 0; i < entry.choices.size(); ++i)
      if (settings::WholeNumber(entry.choices[i]) == value) found = i;
    return found;
  }
  // Here the value is the position itself; 5 among two choices, or a negative value, has no index.
  if (value >= 0 && static_cast<size_t>(value) < entry.choices.size())
    return static_cast<size_t>(value);
  return std::nullopt;
}

std::string ChoicePreview(const settings::Entry& entry) {
  // A value that matches no choice gives an empty preview, so the control is blank while ValueLine
  // still shows the number.
  const std::optional<size_t> index = ChoiceIndex(entry);
  if (!index) return {};
  if (*index < entry.choice_labels.size()) return entry.choice_labels[*index];
  if (*index < entry.choices.size()) return entry.choices[*index];
  return {};
}

// The counterpart of ChoiceIndex. For a bool target every position but the first stores true; for
// an integer one a position past the choices stores nothing. WholeNumber's result is taken
// unchecked, which rests on SameChoice having found the choices to be numbers.
void StoreChoice(const settings::Entry& entry, size_t position) {
  if (entry.bool_target != nullptr) {
    *entry.bool_target = position != 0;
  } else if (entry.int_target != nullptr && position < entry.choices.size()) {
    *entry.int_target = SameChoice(entry)
                            ? static_cast<int32_t>(*settings::WholeNumber(entry.choices[position]))
                            : static_cast<int32_t>(position);
  }
}

// Expects the new value to be in the target already. The log line comes after the hook, so it
// shows the value as the hook leaves it.
void SettingChanged(settings::Entry& entry) {
  const std::string name = FullName(entry);
  // The mirror is held to 0 to 3 while the setting keeps what was stored: 7 goes out as 3.
  if (name == "graphics.colour_look" && entry.int_target != nullptr)
    hooks::GetMenuShell().colour_look->store(std::clamp(*entry.int_target, 0, 3));
  // For a row of the menu the entry is gone at the end of the frame, so a hook must not keep the
  // pointer.
  if (void (*hook)(settings::Entry*) = GetGameInfo().setting_changed; hook != nullptr) hook(&entry);
  log::Write(log::Severity::kAlways, "menu: %s = %s", name.c_str(),
             settings::FormatValue(entry).c_str());
  MarkSettingsChanged();
}

std::string ValueLine(const settings::Entry& entry) {
  std::string line = "Now: " + settings::FormatValue(entry);
  for (size_t i = 0; i < entry.choices.size(); ++i) {
    const std::string value = entry.choices[i];
    // The formatted value may stand in quotes, so both forms are compared. The loop must end at
    // the first match, or a label that equals a later choice would be translated a second time.
    if (line == "Now: " + value || line == "Now: \"" + value + "\"") {
      line = "Now: " + std::string(i < entry.choice_labels.size() ? entry.choice_labels[i]
                                                                  : entry.choices[i]);
      break;
    }
  }
  // Takes the quotes off a text value: a line of 13 characters ending in "medium" with its quotes
  // keeps 6 from position 6. The length test makes sure that the closing quote is not the opening
  // one.
  if (line.size() > 6 && line[5] == '"' && line.back() == '"')
    line = "Now: " + line.substr(6, line.size() - 7);
  if (line == "Now: true") line = "Now: On";
  if (line == "Now: false") line = "Now: Off";
  return line;
}

int CurrentPage() {
  return State().page;
}

void ForgetMenuDrawn() {
  State().drawn_last_frame = false;
}

// The order matters: the page is settled before the tabs and rows use it, and the rows come before
// the description because drawing them finds the selected entry.
void DrawMenuWindow() {
  WindowState& state = State();
  const bool pad = AnyControllerPresent();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const Layout l = MakeLayout(viewport->Size, MenuFonts(), pad);
  const float s = l.scale;

  // Set every frame, so the menu follows the viewport when its size changes.
  ImGui::SetNextWindowPos(viewport->Pos, ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(viewport->Size, ImGuiCond_Always);
  if (!state.drawn_last_frame) ImGui::SetNextWindowFocus();
  PushMenuStyle(l);
  // The window covers everything, so it must not rise over other Dear ImGui windows when it takes
  // the focus, and its place is not worth saving since it is set each frame.
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##veskara_menu", nullptr, kFlags);
  // The font size rides on the window's font scale, so the font follows the window.
  PushFont(l.fonts.body, 34 * s);
  // Both uses of drawn_last_frame have to come before it is set below.
  if (!state.drawn_last_frame && pad) SetNavCursorVisible(true);
  state.drawn_last_frame = true;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  DrawBackdrop(dl, l);
  const GameInfo& game = GetGameInfo();
  const std::string title = ClippedTitle(game.window_title);
  const float header_bottom =
      DrawHeader(dl, l, title.c_str(), Theme() == 0 ? "The game waits" : "");

  std::vector<settings::Entry> schema;
  // The entries need DestroyEntry at the end of this function, so a return added in between would
  // skip it.
  settings::BuildSchema(schema);
  // Picture and Game appear once a live entry falls on them. Controls is also there for the key
  // list when keyboard play is on, and Achievements needs a list that is not empty.
  std::array<bool, kPages> present{false, settings::Get().keyboard_enabled, false,
                                   !game.achievements.empty()};
  std::vector<bool> live(schema.size());
  for (size_t i = 0; i < schema.size(); ++i) {
    live[i] = IsLiveSetting(schema[i].section, schema[i].key);
    if (live[i]) present[SectionPage(schema[i].section)] = true;
  }
  if (state.page < 0) state.page = std::clamp(StartPage(), 0, kPages - 1);
  // The remembered page can vanish between frames, for instance when its last live entry goes. The
  // first present page takes over.
  if (!present[state.page]) {
    for (int page = 0; page < kPages; ++page) {
      if (present[page]) {
        state.page = page;
        break;
      }
    }
  }

  const uint8_t flags = PageFlags();
  // Keeps the bits that are set now and were clear before: 0x01 followed by 0x03 gives 0x02, and
  // 0x03 held gives 0.
  const uint8_t rising = flags & ~state.page_flags;
  state.page_flags = flags;
  // Bit 0 is White (LB), bit 1 Black (RB).
  if ((rising & 0x01) != 0 || IsNamedKeyPressed(ImGuiKey_PageUp)) {
    state.page = StepPage(state.page, -1, present);
  } else if ((rising & 0x02) != 0 || IsNamedKeyPressed(ImGuiKey_PageDown)) {
    state.page = StepPage(state.page, 1, present);
  }

  const ImVec2 strip_min(l.left + 64 * s, header_bottom + 24 * s);
  const ImVec2 strip_max(l.right - 64 * s, strip_min.y + 60 * s);
  std::vector<std::string> names;
  // Maps a tab back to its page, since absent pages get no tab: without Controls, tab 1 is page 2.
  std::vector<int> pages;
  int selected_tab = 0;
  for (int page = 0; page < kPages; ++page) {
    if (!present[page]) continue;
    if (page == state.page) selected_tab = static_cast<int>(names.size());
    names.emplace_back(kPageNames[page]);
    pages.push_back(page);
  }
  const int pressed = DrawPageTabs(l, strip_min, strip_max, names, selected_tab,
                                   pad ? "LB" : "PgUp", pad ? "RB" : "PgDn");
  // The strip above was drawn with the old page; the rows below already follow the click. A result
  // outside the tabs leaves the page alone.
  if (pressed >= 0 && pressed < static_cast<int>(pages.size())) state.page = pages[pressed];

  const float top = strip_max.y + 28 * s;
  const float bottom = l.height - 96 * s;
  // 32 percent of the width inside the margins, within limits: at scale 1 a span of 1920 leaves
  // 1792, which would give 573 and is held to 520.
  const float d = std::clamp(0.32f * (l.right - l.left - 128 * s), 340 * s, 520 * s);
  const ImVec2 description_min(l.right - 64 * s - d, top);
  // Ends 180 units above the rows panel to leave room for the buttons, which get the same left
  // edge and width.
  const ImVec2 description_max(l.right - 64 * s, bottom - 180 * s);
  const ImVec2 rows_min(l.left + 64 * s, top);
  const ImVec2 rows_max(l.right - 64 * s - d - 30 * s, bottom);
  DrawPanel(dl, description_min, description_max, l);
  DrawPanel(dl, rows_min, rows_max, l);

  const settings::Entry* selected = nullptr;
  ImGui::SetCursorScreenPos(ImVec2(rows_min.x + 18 * s, rows_min.y + 18 * s));
  // Flattened navigation lets the pad move between the rows and the rest of the window without
  // entering the child first.
  BeginChildNavFlattened("##rows",
                         ImVec2(rows_max.x - rows_min.x - 36 * s, rows_max.y - rows_min.y - 36 * s),
                         false, 0);
  const float available = ImGui::GetContentRegionAvail().x;
  if (state.page == 3) {
    DrawAchievementList(l);
  } else {
    int position = 0;
    for (size_t i = 0; i < schema.size(); ++i) {
      if (!live[i] || SectionPage(schema[i].section) != state.page) continue;
      // The last row to report itself wins. When the selection moves down, the old row is drawn
      // first and still reports itself in that frame.
      if (DrawRow(l, schema[i], available, position++)) selected = &schema[i];
    }
    if (state.page == 1) DrawKeyList(l);
  }
  ImGui::EndChild();

  DrawDescription(l, description_min, description_max, state.page, selected);
  DrawButtons(l, description_min.x, d);
  DrawHints(l);
  DrawQuitQuestion(l);

  // Popped before End, because the pushed size is held on this window's font scale.
  PopFont();
  ImGui::End();
  PopMenuStyle();
  // Comes last, since the selected pointer refers into the schema until the description is drawn.
  for (settings::Entry& entry : schema) settings::DestroyEntry(entry);
}

void ResetMenuWindowForTest() {
  State() = WindowState();
}

}  // namespace qv::menu
