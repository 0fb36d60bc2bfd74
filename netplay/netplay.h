#pragma once
// Online co-op as the rest of the program sees it. This game's build is not
// lockstep-capable, so no online session ever starts; the calls answer as idle.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/hooks/swap.h"
#include "base/pad_state.h"

namespace qv::netplay {

// Leaves the online game once per process, safe from any thread at any time: tells a
// connected partner three times and gives back the router's port mapping. Shutdown is
// the exit routines' name for it.
void SendLeave();
void Shutdown();
bool IsPlaying();
// The pad of a player at the current lockstep frame: ports 0 and 1 during an online game;
// an absent, all-zero state otherwise and for every higher port.
void PadForPort(input::PadState* out, uint32_t port);
// 0 on player 1's PC, 1 on player 2's.
uint32_t LocalPort();
// Test hook: pretends an online game runs, or not.
void SetPlayingForTest(bool playing);
std::filesystem::path SessionSavesPath();
std::filesystem::path SessionSettingsPath();
// Sets up an online session when the settings ask for one; none here, so it
// returns at once.
void RunSessionSetup();

// The session's step of each presented frame, with the swap's redraw for the waits;
// nothing to do while no session runs.
void OnFrame(hooks::Redraw redraw);

// Hands the calls above to the layers below (the fatal exit, the paths, the settings
// reader, the boot's exit and relaunch). At start-up, before anything reads the paths.
void InstallSessionHooks();

// What online co-op calls while it sets a game up: show or update the waiting
// window with a text, whether the player cancelled, whether making the window failed.
struct CoopWindowCallbacks {
  void (*show)(const std::string& text) = nullptr;
  bool (*cancelled)() = nullptr;
  bool (*failed)() = nullptr;
};
void SetCoopWindowCallbacks(const CoopWindowCallbacks& callbacks);
CoopWindowCallbacks GetCoopWindowCallbacks();

}  // namespace qv::netplay
