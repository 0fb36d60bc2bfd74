#pragma once
// What the settings and saves transfer needs of file names and files: the check every
// name off the network passes before anything is stored, the settings text cut into
// sections and merged so that each PC keeps its own PC sections, the walk of a save folder,
// and whole-file reading.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::netplay {

// "settings.toml", or "saves/" and a relative path of plain components: nothing that
// leaves the saves folder or names a Windows device.
bool IsSafeFileName(const std::string& name);

struct SettingsSection {
  std::string header;  // "[" through the first "]"; empty before the first header
  std::string body;    // every line of the section, the header line included, as written
};
// In text order; the first, headerless section is always there.
std::vector<SettingsSection> SplitSettingsSections(const std::string& text);
// True for the sections that stay each PC's own (display, window, sound, controls,
// keyboard, network, Discord, achievements and input).
bool FilterSettings(const SettingsSection& section);
// Player 1's game-play sections, then player 2's own kept sections.
std::string MergeSettings(const std::string& player1_text, const std::string& player2_text);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenedFile = std::unique_ptr<std::FILE, FileCloser>;
// Null when the file cannot be opened; the mode is fopen's ("rb", "wb").
OpenedFile OpenFile(const std::filesystem::path& path, const char* mode);
// Empty when the file cannot be opened.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Every file below the folder, never through a link inside it: a link (a symbolic link; on
// Windows also a junction, any entry marked as a reparse point) is neither listed nor
// entered, so nothing outside the folder is reached.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder);

}  // namespace qv::netplay
