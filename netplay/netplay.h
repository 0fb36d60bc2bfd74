#pragma once
// Online co-op as the rest of the program sees it. This game's build is not
// lockstep-capable, so no online session ever starts; the calls answer as idle.

#include <filesystem>

namespace qv::netplay {

// Leaves the online game once per process; safe from any thread at any time.
void Shutdown();
bool IsPlaying();
std::filesystem::path SessionSavesPath();
std::filesystem::path SessionSettingsPath();
// Sets up an online session when the settings ask for one; none here, so it
// returns at once.
void RunSessionSetup();

}  // namespace qv::netplay
