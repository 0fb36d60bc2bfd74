/*
 * Draws the menu's key list, achievement list, main buttons, hint bar and quit question with
 * ImGui, at sizes multiplied by the layout's scale. Most shapes go straight to the window's draw
 * list, which does not move the layout cursor, so invisible items reserve the space and take hover
 * and focus. DrawButtons opens the quit popup by its id and DrawQuitQuestion draws it while it is
 * open. An answer there either closes the popup or goes through Quit, which saves pending changes,
 * stores the exit code and posts the window's close message.
 */
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "base/game/game_info.h"
#include "base/hooks/menu_shell.h"
#include "base/log.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "extras/achievements.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"
#include "menu/menu_window.h"
#include "menu/widgets.h"
#include "platform/window_system.h"

namespace qv::menu {
namespace {

constexpr int kFirstButtonAction = 5;
constexpr int kButtonActions = 8;

// Actions 5 to 12 can carry the game's own label: action 7 reads control_labels[2], while action
// 13 gives index 8 and falls back to the settings' label. A short list or an empty entry falls
// back as well. The sign is tested before the cast to size_t, where a negative index would become
// huge.
std::string ActionLabel(int action) {
  const std::vector<std::string>& own = GetGameInfo().control_labels;
  const int index = action - kFirstButtonAction;
  if (index >= 0 && index < kButtonActions && static_cast<size_t>(index) < own.size() &&
      !own[index].empty())
    return own[index];
  return settings::KeyListLabel(action);
}

// Falls back to ImGui's current font, so this may only be called inside a frame.
ImFont* Or(ImFont* font) {
  return font != nullptr ? font : ImGui::GetFont();
}

// Leaves without going through Close, so it takes the changed flag and writes the settings itself;
// a later Close then finds nothing to save. The exit code is stored before the close message is
// posted, so it is in place when the window handles that message. Without a main window nothing is
// posted. `words` completes the log line and brings its own leading space, as in " to the
// desktop".
void Quit(int32_t code, const char* words) {
  if (TakeSettingsChanged()) WriteSettings();
  hooks::GetMenuShell().exit_code->store(code);
  log::Write(log::Severity::kAlways, "menu: quit%s", words);
  if (platform::Window* window = app::MainWindow(); window != nullptr)
    platform::Windows().PostMessage(window, platform::kWmClose, 0, 0);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> KeyListRows() {
  std::vector<std::pair<std::string, std::string>> rows;
  const settings::Settings& record = settings::Get();
  for (int action = 0; action < settings::kKeyListCount; ++action) {
    // An action with no keys bound gets no row, so a row's position in the list is not its action
    // number.
    std::string keys = record.keyboard_keys[action].Get();
    if (!keys.empty()) rows.emplace_back(ActionLabel(action), std::move(keys));
  }
  return rows;
}

void DrawKeyList(const Layout& l) {
  const float s = l.scale;
  if (settings::Get().keyboard_enabled) {
    SeparatorText("Keyboard and mouse");
    if (ImGui::BeginTable("##keys", 2, ImGuiTableFlags_SizingStretchProp)) {
      for (const auto& [label, keys] : KeyListRows()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(label.c_str());
        ImGui::TableNextColumn();
        // The key text goes through "%s" because TextDisabled takes a format string and a key name
        // may contain a percent sign.
        ImGui::TextDisabled("%s", keys.c_str());
      }
      ImGui::EndTable();
    }
    ImGui::TextDisabled("The keys can be changed in the launcher.");
  }
  // InvisibleButton asserts on a zero size, so the width is kept at 1 or more.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The table and text above cannot take focus. This item gives keyboard and pad navigation a
  // place to land at the end of the list, which also lets it scroll there, and it is present even
  // when the keyboard section is not.
  ImGui::InvisibleButton("##keys_end", ImVec2(width, 6 * s), ImGuiButtonFlags_EnableNav);
}

void DrawAchievementList(const Layout& l) {
  const float s = l.scale;
  const std::vector<achievements::ListRow> rows = achievements::DrawList();
  const size_t total = rows.size();
  const size_t earned = static_cast<size_t>(std::count_if(
      rows.begin(), rows.end(), [](const achievements::ListRow& row) { return row.earned; }));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float available = ImGui::GetContentRegionAvail().x;
  const ImVec2 p = ImGui::GetCursorScreenPos();

  // Two 20-digit counts with the words and the terminator need 52 bytes, so the buffer holds any
  // result.
  char count[64];
  std::snprintf(count, sizeof count, "%zu of %zu earned", earned, total);
  ImFont* heading = Or(l.fonts.heading);
  dl->AddText(heading, 32 * s, ImVec2(p.x + 12 * s, p.y + 2 * s), AccentHotColour(1), count);
  // Measured at the size it was drawn with, because the bar starts 24 scaled units after the text
  // ends.
  const float text_width = heading->CalcTextSizeA(32 * s, FLT_MAX, 0, count).x;
  const float x0 = p.x + 36 * s + text_width;
  const float x1 = p.x + available - 16 * s;
  const ImVec2 bar_min(x0, p.y + 22 * s - 4 * s);
  const ImVec2 bar_max(x1, p.y + 22 * s + 4 * s);
  dl->AddRectFilled(bar_min, bar_max, IM_COL32(0, 0, 0, 120), 4 * s);
  // The test for total keeps the division from running on zero, and with nothing earned no fill is
  // drawn at all. With 3 of 12 earned the fill covers a quarter of the way from x0 to x1.
  if (total != 0 && earned != 0) {
    const float fill = x0 + (x1 - x0) * static_cast<float>(earned) / static_cast<float>(total);
    dl->AddRectFilled(bar_min, ImVec2(fill, bar_max.y), AccentColour(1), 4 * s);
  }
  dl->AddRect(bar_min, bar_max, AccentColour(0.5f), 4 * s, 0, std::max(s, 1.0f));
  // Reserves the height of the heading and bar, which were only painted; without it the first row
  // would be drawn over them.
  ImGui::Dummy(ImVec2(available, 60 * s));

  ImFont* body = Or(l.fonts.body);
  for (size_t i = 0; i < rows.size(); ++i) {
    const achievements::ListRow& row = rows[i];
    // Every row uses the label "##deed", so the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 q = ImGui::GetCursorScreenPos();
    // The item is 116 units high and the box painted over it 108, which leaves a gap of 8 before
    // the next row. A press does nothing; the button is there for hover, focus and scrolling.
    ImGui::InvisibleButton("##deed", ImVec2(available, 116 * s), ImGuiButtonFlags_EnableNav);
    // Focus counts only while the navigation cursor shows, so a mouse user does not see a second
    // row lit beside the hovered one.
    const bool hot = ImGui::IsItemHovered() || (ImGui::IsItemFocused() && NavCursorVisible());
    const ImVec2 box_max(q.x + available, q.y + 108 * s);
    const ImU32 fill =
        row.earned ? IM_COL32(110, 84, 40, hot ? 90 : 60) : IM_COL32(255, 240, 210, hot ? 14 : 6);
    dl->AddRectFilled(q, box_max, fill, 6 * s);
    dl->AddRect(q, box_max, AccentColour(row.earned ? 0.55f : 0.2f), 6 * s, 0, std::max(s, 1.0f));

    const ImVec2 c(q.x + 50 * s, q.y + 54 * s);
    const float r = 28 * s;
    if (row.earned) {
      dl->AddCircleFilled(c, r, AccentColour(1));
      dl->AddCircle(c, r + 3 * s, AccentColour(1), 0, std::max(s, 1.0f));
      // The points are fractions of the radius around the centre: at scale 1, with r = 28, the
      // tick runs from 11.8 left, through 2.8 left and 9.5 down, to 12.6 right and 9 up.
      const ImVec2 tick[3] = {ImVec2(c.x - 0.42f * r, c.y), ImVec2(c.x - 0.1f * r, c.y + 0.34f * r),
                              ImVec2(c.x + 0.45f * r, c.y - 0.32f * r)};
      dl->AddPolyline(tick, 3, IM_COL32(60, 40, 12, 255), 0, std::max(3 * s, 2.0f));
    } else {
      dl->AddCircle(c, r, AccentColour(0.45f), 0, std::max(s, 1.0f));
      dl->AddCircle(c, 0.45f * r, AccentColour(0.25f), 0, std::max(s, 1.0f));
    }
    dl->AddText(body, 38 * s, ImVec2(q.x + 104 * s, q.y + 10 * s),
                TextColour(row.earned ? 1.0f : 0.75f), row.title.c_str());
    dl->AddText(body, 30 * s, ImVec2(q.x + 104 * s, q.y + 56 * s),
                DimTextColour(row.earned ? 1.0f : 0.8f), row.description.c_str());
    if (row.earned && !row.earned_text.empty()) {
      // The width is measured at the drawing size so that the text ends 22 units inside the box's
      // right edge, whatever its length.
      const float w = body->CalcTextSizeA(28 * s, FLT_MAX, 0, row.earned_text.c_str()).x;
      dl->AddText(body, 28 * s, ImVec2(box_max.x - 22 * s - w, q.y + 16 * s), AccentColour(0.85f),
                  row.earned_text.c_str());
    }
    ImGui::PopID();
  }
}

void DrawButtons(const Layout& l, float description_left, float description_width) {
  const float s = l.scale;
  // Both buttons are placed up from this line: the upper spans 152 to 84 units above it and the
  // lower 68 to 0, with 16 between them.
  const float bottom = l.height - 96 * s;
  ImGui::SetCursorScreenPos(ImVec2(description_left, bottom - 152 * s));
  if (MenuButton(l, "Back to the game", ImVec2(description_width, 68 * s), true) && IsOpen())
    Close();
  ImGui::SetCursorScreenPos(ImVec2(description_left, bottom - 68 * s));
  if (MenuButton(l, "Quit the game", ImVec2(description_width, 68 * s), false))
    ImGui::OpenPopup("##quit");
}

void DrawHints(const Layout& l) {
  const std::vector<Hint> hints = l.pad_connected ? std::vector<Hint>{{"A", "Choose"},
                                                                      {"B", "Back to the game"},
                                                                      {"LB", "Previous page"},
                                                                      {"RB", "Next page"},
                                                                      {"Back + Start", "Close"}}
                                                  : std::vector<Hint>{{"Enter", "Choose"},
                                                                      {"Esc", "Back to the game"},
                                                                      {"PgUp", "Previous page"},
                                                                      {"PgDn", "Next page"},
                                                                      {"F10", "Close"}};
  DrawHintBar(ImGui::GetWindowDrawList(), l, hints);
}

void DrawQuitQuestion(const Layout& l) {
  const float s = l.scale;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 size(620 * s, 250 * s);
  // Position and size are set in every frame, with the pivot at the middle, so the question stays
  // centred when the viewport or the scale changes.
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
      ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoCollapse;
  // EndPopup may be called only after a successful begin, so the closed case leaves here.
  if (!ImGui::BeginPopupModal("##quit", nullptr, kFlags)) return;
  const ImVec2 w = ImGui::GetWindowPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  DrawPanel(dl, ImVec2(w.x + 8 * s, w.y + 16 * s), ImVec2(w.x + 612 * s, w.y + 242 * s), l);
  DrawHeading(dl, l, ImVec2(w.x + 40 * s, w.y + 40 * s), "Quit the game?", 24);
  dl->AddText(Or(l.fonts.body), 30 * s, ImVec2(w.x + 40 * s, w.y + 96 * s), TextColour(0.9f),
              "Progress since the last save is lost.");
  // Closing the popup does not end this frame's drawing; the rest still runs and reaches EndPopup.
  if (IsGamepadFaceRightPressed()) ImGui::CloseCurrentPopup();

  // Puts the 54-unit buttons 34 units above the lower edge: at scale 1 they span 162 to 216 of the
  // 250.
  const float top = w.y + size.y - (34 * s + 54 * s);
  const bool launcher = app::GetPaths().launcher;
  const float width = (launcher ? 180 : 250) * s;
  ImGui::SetCursorScreenPos(ImVec2(w.x + 40 * s, top));
  if (launcher) {
    if (MenuButton(l, "To Veskara", ImVec2(width, 54 * s), false)) Quit(7, " to Veskara");
    ImGui::SetCursorScreenPos(ImVec2(w.x + 40 * s + width + 10 * s, top));
    if (MenuButton(l, "To desktop", ImVec2(width, 54 * s), false)) Quit(0, " to the desktop");
  } else if (MenuButton(l, "Quit", ImVec2(width, 54 * s), false)) {
    Quit(0, "");
  }
  ImGui::SetCursorScreenPos(ImVec2(w.x + size.x - 40 * s - width, top));
  if (MenuButton(l, "Stay", ImVec2(width, 54 * s), true)) ImGui::CloseCurrentPopup();
  // The offset -1 means the item submitted last, so this has to follow the "Stay" button directly.
  // It runs only in the frame the question appears, which makes staying the first choice without
  // taking the focus back later.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere(-1);
  ImGui::EndPopup();
}

}  // namespace qv::menu
