#pragma once
// Opening the in-game menu from any thread (the game's Screen Adjustment entry
// does). Until the menu is built, opening only sets its open flag and logs it.

namespace qv::menu {

// Does nothing more when the menu is already open.
void Open();

// Test hook: the menu closed again.
void ResetOpenForTest();

}  // namespace qv::menu
