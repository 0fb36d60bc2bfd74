/*
 * Copies the game's look and title once at start, loads the fonts and sets a base style, then
 * answers the drawing code from that stored state. For drawing, MakeLayout turns the viewport size
 * into measures, and PushMenuStyle lays the look's values over the base style until PopMenuStyle
 * takes them off. The style and the colour functions choose through LookOne, so a theme other than
 * 1 gets look 0. The theme and start page are atomics, while the title and fonts are plain objects
 * handed out by reference.
 */
#include "menu/look.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/game/game_info.h"
#include "base/hooks/imgui_mutex.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"

namespace qv::menu {
namespace {

// PopMenuStyle pops by these two counts, so they must match what PushMenuStyle pushes. The colour
// count also sizes its table: with too few rows the rest are zero, and each would push a
// transparent ImGuiCol_Text.
constexpr int kStyleValues = 13;
constexpr int kStyleColours = 25;

std::atomic<uint32_t> g_theme{0};
std::atomic<int> g_start_page{0};

std::string& Title() {
  static std::string title = "Veskara";
  return title;
}

Fonts& LoadedFonts() {
  static Fonts fonts;
  return fonts;
}

// The channels run from 0 to 255, but the opacity from 0 to 1.
ImVec4 Rgb(int r, int g, int b, float a = 1.0f) {
  return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a);
}

ImU32 Packed(int r, int g, int b, float a) {
  const float clamped = a >= 0.0f ? std::min(a, 1.0f) : 0.0f;  // NaN too
  // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 0.1 gives 26.
  const auto alpha = static_cast<uint32_t>(clamped * 255.0f + 0.5f);
  return IM_COL32(r, g, b, alpha);
}

struct Rgb3 {
  int r, g, b;
};

ImU32 ThemeColour(Rgb3 look1, Rgb3 look0, float a) {
  const Rgb3& c = LookOne() ? look1 : look0;
  return Packed(c.r, c.g, c.b, a);
}

void BaseStyle() {
  // Fills the whole colour table, so it must come before the changes below; colours not named
  // there keep the dark defaults.
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 6;
  style.WindowBorderSize = 1;
  style.FrameRounding = 4;
  style.GrabRounding = 4;
  ImVec4* c = style.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.07f, 0.06f, 0.05f, 0.94f);
  c[ImGuiCol_Border] = ImVec4(0.55f, 0.45f, 0.25f, 0.6f);
  c[ImGuiCol_FrameBg] = ImVec4(0.2f, 0.17f, 0.12f, 1);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.32f, 0.26f, 0.16f, 1);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.4f, 0.32f, 0.18f, 1);
  const ImVec4 plain(0.26f, 0.21f, 0.13f, 1);
  const ImVec4 hovered(0.42f, 0.33f, 0.18f, 1);
  const ImVec4 active(0.52f, 0.4f, 0.2f, 1);
  // The unary plus turns the library's enumerators into int, so that the list has one element
  // type. ImGuiCol_TabSelected further down is an ImGuiCol constant, an int already, and needs
  // none.
  for (ImGuiCol col : {+ImGuiCol_TitleBgActive, +ImGuiCol_Button, +ImGuiCol_Header, +ImGuiCol_Tab})
    c[col] = plain;
  for (ImGuiCol col : {+ImGuiCol_ButtonHovered, +ImGuiCol_HeaderHovered, +ImGuiCol_TabHovered})
    c[col] = hovered;
  for (ImGuiCol col : {+ImGuiCol_ButtonActive, +ImGuiCol_HeaderActive, ImGuiCol_TabSelected})
    c[col] = active;
  c[ImGuiCol_CheckMark] = ImVec4(0.85f, 0.7f, 0.4f, 1);
  c[ImGuiCol_SliderGrab] = ImVec4(0.85f, 0.7f, 0.4f, 1);
  c[ImGuiCol_SliderGrabActive] = ImVec4(0.95f, 0.8f, 0.5f, 1);
  c[ImGuiCol_Separator] = ImVec4(0.55f, 0.45f, 0.25f, 0.5f);
  c[ImGuiCol_NavCursor] = ImVec4(0.95f, 0.8f, 0.45f, 1);
}

}  // namespace

// Without a Dear ImGui context only the switches, the theme and the title are set. With one, it
// must run before the font atlas is built, since it adds fonts.
void Setup() {
  if (const char* open = std::getenv("XBE_MENU_OPEN"); open != nullptr && open[0] == '1')
    OpenAtStart();
  // Only the first character counts: "2" selects page 2, and so does "25". Other values leave the
  // page as it was.
  if (const char* page = std::getenv("XBE_MENU_PAGE");
      page != nullptr && page[0] >= '0' && page[0] <= '3')
    g_start_page.store(page[0] - '0');

  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  const GameInfo& game = GetGameInfo();
  ImFont* default_font = nullptr;
  const bool context = ImGui::GetCurrentContext() != nullptr;
  if (context) {
    ImGuiIO& io = ImGui::GetIO();
    // Added before the look's fonts, because LoadFonts looks up this font's data in the atlas to
    // merge it into them and falls back to it.
    default_font = AddDefaultFont(io.Fonts);
    io.FontDefault = default_font;
  }
  // Stored before LoadFonts runs, which asks LookOne whether to try the Comic Sans MS files.
  g_theme.store(game.menu_look);
  Title() = game.menu_title.empty() ? "Veskara" : game.menu_title;
  if (!context) return;
  ImGuiIO& io = ImGui::GetIO();
  LoadedFonts() = LoadFonts(io.Fonts, default_font);
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  BaseStyle();
}

uint32_t Theme() {
  return g_theme.load();
}

bool LookOne() {
  return g_theme.load() == 1;
}

const std::string& MenuTitle() {
  return Title();
}

int StartPage() {
  return g_start_page.load();
}

const Fonts& MenuFonts() {
  return LoadedFonts();
}

// The notes are 20 pixels high on a 720 line viewport and grow with it, but never go below 16:
// 1080 lines give 30 / 48 = 0.625. Without a context the height counts as 0, which gives the
// minimum.
float OverlayScale() {
  const float height =
      ImGui::GetCurrentContext() != nullptr ? ImGui::GetMainViewport()->Size.y : 0.0f;
  return std::max(16.0f, height / 720.0f * 20.0f) / 48.0f;
}

Layout MakeLayout(ImVec2 viewport_size, const Fonts& fonts, bool pad_connected) {
  Layout l;
  l.width = viewport_size.x;
  l.height = viewport_size.y;
  // The scale follows the height alone and stops shrinking below 540 lines.
  l.scale = std::max(l.height / 1080.0f, 0.5f);
  // At 2560x1080 the column is 1920 wide, from 320 to 2240. At 1280x1024 a 16:9 column would be
  // wider than the window, so it takes the full 1280 and left is 0.
  const float content = std::min(l.height * 16.0f / 9.0f, l.width);
  l.left = std::floor((l.width - content) / 2.0f);
  l.top = 0;
  l.right = l.left + content;
  l.bottom = l.height;
  l.pad_connected = pad_connected;
  l.fonts = fonts;
  return l;
}

void PushMenuStyle(const Layout& layout) {
  const float s = layout.scale;
  // Read once, so that a theme change halfway through cannot mix the two looks.
  const bool one = LookOne();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14 * s, 8 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10 * s, 6 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, (one ? 14 : 4) * s);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, (one ? 14 : 4) * s);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 10 * s);
  // A border keeps at least one pixel: at scale 0.5 look 1 gets 1.25, while look 0 is raised from
  // 0.5 to 1.
  const float border = one ? std::max(1.0f, 2.5f * s) : std::max(1.0f, s);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, border);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, border);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 10 * s);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 22 * s);

  struct Row {
    ImGuiCol col;
    ImVec4 look1, look0;
  };
  // Hides Dear ImGui's own window and child fills and its navigation highlight while this style is
  // pushed; the base style's highlight colour returns after the pop.
  const ImVec4 clear(0, 0, 0, 0);
  const Row rows[kStyleColours] = {
      {ImGuiCol_WindowBg, clear, clear},
      {ImGuiCol_ChildBg, clear, clear},
      {ImGuiCol_NavCursor, clear, clear},
      {ImGuiCol_PopupBg, Rgb(18, 70, 170, 0.98f), Rgb(18, 15, 11, 0.98f)},
      {ImGuiCol_Text, Rgb(255, 255, 255), Rgb(236, 226, 204)},
      {ImGuiCol_TextDisabled, Rgb(170, 200, 240), Rgb(120, 110, 94)},
      {ImGuiCol_Border, Rgb(8, 28, 92), Rgb(184, 144, 78, 0.55f)},
      {ImGuiCol_FrameBg, Rgb(12, 56, 150, 0.95f), Rgb(22, 19, 15, 0.95f)},
      {ImGuiCol_FrameBgHovered, Rgb(24, 96, 210), Rgb(48, 40, 28)},
      {ImGuiCol_FrameBgActive, Rgb(30, 120, 235), Rgb(64, 52, 34)},
      {ImGuiCol_Button, Rgb(24, 96, 210), Rgb(40, 34, 26)},
      {ImGuiCol_ButtonHovered, Rgb(40, 130, 240), Rgb(70, 56, 34)},
      {ImGuiCol_ButtonActive, Rgb(255, 150, 24), Rgb(110, 80, 36)},
      {ImGuiCol_CheckMark, Rgb(255, 220, 60), Rgb(232, 196, 112)},
      {ImGuiCol_SliderGrab, Rgb(255, 206, 48), Rgb(222, 186, 104)},
      {ImGuiCol_SliderGrabActive, Rgb(255, 240, 120), Rgb(240, 210, 140)},
      {ImGuiCol_Header, Rgb(255, 160, 24, 0.75f), Rgb(110, 84, 40, 0.55f)},
      {ImGuiCol_HeaderHovered, Rgb(255, 180, 40, 0.9f), Rgb(140, 104, 50, 0.75f)},
      {ImGuiCol_HeaderActive, Rgb(255, 132, 20), Rgb(166, 124, 60)},
      {ImGuiCol_Separator, Rgb(255, 255, 255, 0.35f), Rgb(184, 144, 78, 0.35f)},
      {ImGuiCol_ScrollbarBg, Rgb(0, 0, 51, 0.15f), Rgb(0, 0, 0, 0.15f)},
      {ImGuiCol_ScrollbarGrab, Rgb(120, 190, 255), Rgb(90, 72, 44)},
      {ImGuiCol_ScrollbarGrabHovered, Rgb(190, 226, 255), Rgb(150, 118, 60)},
      {ImGuiCol_ScrollbarGrabActive, Rgb(255, 206, 48), Rgb(206, 166, 78)},
      {ImGuiCol_ModalWindowDimBg, ImVec4(0, 0.05f, 0.25f, 0.55f), Rgb(0, 0, 0, 0.55f)},
  };
  for (const Row& row : rows) ImGui::PushStyleColor(row.col, one ? row.look1 : row.look0);
}

void PopMenuStyle() {
  // The counts are the same in both looks, so the stacks stay balanced even if the theme changes
  // between push and pop.
  ImGui::PopStyleColor(kStyleColours);
  ImGui::PopStyleVar(kStyleValues);
}

ImU32 AccentColour(float a) {
  return ThemeColour({255, 206, 48}, {206, 166, 78}, a);
}

ImU32 AccentHotColour(float a) {
  return ThemeColour({255, 150, 24}, {236, 204, 128}, a);
}

ImU32 TextColour(float a) {
  return ThemeColour({255, 255, 255}, {236, 226, 204}, a);
}

ImU32 DimTextColour(float a) {
  return ThemeColour({196, 226, 255}, {170, 154, 126}, a);
}

// Changes the choice of colours and style at once, but loads no fonts.
void SetThemeForTest(uint32_t theme) {
  g_theme.store(theme);
}

void ResetLookForTest() {
  g_theme.store(0);
  g_start_page.store(0);
  Title() = "Veskara";
  // Only the pointers are dropped here; the fonts themselves belong to the atlas.
  LoadedFonts() = Fonts();
}

}  // namespace qv::menu
