#pragma once
// The menu window drawn over the frozen game while the menu is open: the header, the page
// tabs, the live setting rows of the page, the description of the chosen row, the key and
// achievements lists, the two big buttons, the hint bar and the quit question. Every change
// a row makes is written into the settings record at once, logged and saved at close.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "base/settings/entry.h"
#include "menu/look.h"

namespace qv::menu {

// A setting the player may change while the game runs; the descriptor's own keys only
// outside an online game.
bool IsLiveSetting(const char* section, const char* key);
// 0 "Picture", 1 "Controls" or 2 "Game".
int SectionPage(const char* section);
// The tab names by page number.
const char* PageName(int page);

// With app::ImGuiMutex held, inside the Dear ImGui frame, while the menu is open.
void DrawMenuWindow();
// The page the window shows; -1 before its first draw.
int CurrentPage();
// The menu was not drawn this frame: the next draw takes the focus again.
void ForgetMenuDrawn();

// What a row stores, as its controls store it.
void StoreInteger(const settings::Entry& entry, int64_t value);
void StoreDecimal(const settings::Entry& entry, float value);
// The position of the current value among the choices, if any.
std::optional<size_t> ChoiceIndex(const settings::Entry& entry);
std::string ChoicePreview(const settings::Entry& entry);
void StoreChoice(const settings::Entry& entry, size_t position);
// The effects of a change: the colour-look mirror, the descriptor's hook, the line and
// the changed byte.
void SettingChanged(settings::Entry& entry);
// "Now: " and the value as the description shows it.
std::string ValueLine(const settings::Entry& entry);

// The key list's rows, label and keys, for the actions that have keys.
std::vector<std::pair<std::string, std::string>> KeyListRows();

// Parts of the window (menu_lists.cpp).
void DrawKeyList(const Layout& layout);
void DrawAchievementList(const Layout& layout);
void DrawButtons(const Layout& layout, float description_left, float description_width);
void DrawHints(const Layout& layout);
void DrawQuitQuestion(const Layout& layout);

// Test hook: the page, the selection and the page flags as at start.
void ResetMenuWindowForTest();

}  // namespace qv::menu
