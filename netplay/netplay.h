#pragma once
// Online co-op as the rest of the program sees it. A session runs only in a
// lockstep-capable build; in this game's build the start refuses, and the calls answer as
// idle.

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
// Ends the process for the reason given (logged): the co-op window closed, the partner
// told, the log and the C streams flushed, exit code 0.
[[noreturn]] void QuitSession(const std::string& reason);
// True while an online two-player game runs; the first call starts the session once.
bool IsPlaying();
// The pad of a player at the current lockstep frame: during a session ports 0 and 1 are
// present (all zero before the first frame with inputs, and on a gone partner's port);
// every higher port, and every port while no session runs, is absent and all zero.
void PadForPort(input::PadState* out, uint32_t port);
// 0 on player 1's PC, 1 on player 2's; 0 while no session runs.
uint32_t LocalPort();
// Test hook: pretends an online game runs, or not.
void SetPlayingForTest(bool playing);
// The session folder's saves folder and settings file on player 2's PC once the transfer
// wrote them; empty before that and on player 1's PC.
std::filesystem::path SessionSavesPath();
std::filesystem::path SessionSettingsPath();
// Once per process, in the first settings load: when the settings or XBE_NETPLAY ask for
// a session, the join, the input delay and the transfer; returns once the game may boot,
// and ends the program on any failure.
void RunSessionSetup();

// The session's step of each presented frame, with the swap's redraw (may be null) for
// the waits; nothing to do while no session runs or before the partner is there.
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
