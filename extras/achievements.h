#pragma once
// The player's achievements across runs: which of the descriptor's achievements are
// earned and when, kept in achievements.txt beside the log file (or the program), the
// "Achievement earned" note and the list for the menu's page. A file that cannot be read
// costs nothing while the program runs: earned ones stay in memory, nothing is written,
// and the file is read again later and merged.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::achievements {

// One achievement of the descriptor as the menu lists it.
struct ListRow {
  std::string title;
  std::string description;
  bool earned = false;
  std::string earned_text;  // "%Y-%m-%d %H:%M"; empty when not earned
};

// One queued announcement.
struct Note {
  std::string title;
  std::string description;
  double start = -1.0;  // Dear ImGui time of its first drawn frame; below 0 before
};

// Start-up's first read (written at once when the list is not empty).
void Load();
// The exit's write, whenever the file was read or something is held.
void Save();
// Records a listed achievement once: the file rewritten, the line logged, the note queued
// when achievements.notify is on. An unknown id changes nothing.
void Earn(std::string_view id);

// The front note, if any, inside the current Dear ImGui frame; the caller holds
// app::ImGuiMutex (which the store itself never takes).
void DrawToast(float scale);
// One row per achievement of the descriptor, in its order; retries an unreadable file at
// most once per 5 s.
std::vector<ListRow> DrawList();

std::filesystem::path FilePath();

// Test hooks: the store as at start; the test switch's 20-s sleep (null sleeps); a copy
// of the queued notes.
void ResetForTest();
using SleepFunction = void (*)(uint32_t milliseconds);
void SetTestSleepForTest(SleepFunction sleep);
std::vector<Note> QueuedNotesForTest();

}  // namespace qv::achievements
