#pragma once
// The co-op waiting window's functions, handed to online co-op at start-up. For
// now no window is made: no session ever starts in this build, so nothing calls them.

#include <string>

namespace qv::netplay {

void ShowCoopWindow(const std::string& text);
bool CoopWindowCancelled();
// True: there is no waiting window.
bool CoopWindowFailed();

}  // namespace qv::netplay
