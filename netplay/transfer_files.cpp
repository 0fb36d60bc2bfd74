/*
 * Decides which file names and settings sections may pass between the two PCs, and does the disk
 * reading for it. Names are checked component by component against fixed lists. Settings texts are
 * cut into sections, each is classed by its header, and the merge takes one class from each
 * player. Reading goes through one opening helper, and the folder walk tests each entry for a link
 * before it lists or enters it. Nothing is kept between calls, and a failed open or walk comes
 * back as a null or a shorter result.
 */
#include "netplay/transfer_files.h"

#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qv::netplay {
namespace {

constexpr std::string_view kSettingsName = "settings.toml";
constexpr std::string_view kSavesPrefix = "saves/";
// The slash is absent because names are cut at it before this list is used. The backslash and
// colon matter on Windows, where they separate folders and mark drives or streams.
constexpr std::string_view kForbidden = ":\\*?\"<>|";
// Entries must be upper case, as the name is upper-cased before comparing. The size must match the
// list: a spare entry would be an empty view and would reject ".x", whose part before the dot is
// empty.
constexpr std::array<std::string_view, 24> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
// Here a spare empty entry would match the headerless section, whose header is empty.
constexpr std::array<std::string_view, 9> kKeptHeaders = {
    "[audio]",  "[input]",    "[display]",  "[network]",     "[discord]",
    "[window]", "[controls]", "[keyboard]", "[achievements]"};

bool IsSafeComponent(std::string_view component) {
  if (component.empty() || component == "." || component == "..") return false;
  for (char c : component) {
    if (kForbidden.find(c) != std::string_view::npos) return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  // Windows drops a trailing space or dot, so "x." would end up as the file "x".
  if (component.back() == ' ' || component.back() == '.') return false;
  // Windows looks for a device name before the extension: "nul.x" gives NUL and is refused, while
  // "com10" gives COM10 and passes.
  std::string stem(component.substr(0, component.find('.')));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string_view device : kDeviceNames) {
    if (stem == device) return false;
  }
  return true;
}

}  // namespace

bool IsSafeFileName(const std::string& name) {
  if (name == kSettingsName) return true;
  // The prefix alone is refused too, as it names no file.
  if (name.size() <= kSavesPrefix.size() ||
      name.compare(0, kSavesPrefix.size(), kSavesPrefix) != 0) {
    return false;
  }
  std::string_view rest = std::string_view(name).substr(kSavesPrefix.size());
  // Empty components fail as well, so "a//b" and a trailing slash are refused. In "d/nul.x" the
  // first round passes "d" and the second refuses "nul.x".
  for (;;) {
    const size_t slash = rest.find('/');
    if (!IsSafeComponent(rest.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

std::vector<SettingsSection> SplitSettingsSections(const std::string& text) {
  // Holds the text before the first header and keeps back() valid from the first line on.
  std::vector<SettingsSection> sections(1);
  size_t at = 0;
  while (at < text.size()) {
    const size_t feed = text.find('\n', at);
    // The line feed stays with its line, so all the bodies joined give back the text unchanged.
    const size_t end = feed == std::string::npos ? text.size() : feed + 1;
    const std::string_view line(text.data() + at, end - at);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '[') {
      const size_t close = line.find(']', first);
      // For "  [y] # note" the brackets are at 2 and 4, so the header is "[y]"; the body still
      // gets the whole line.
      const size_t header_end = close == std::string_view::npos ? line.size() : close + 1;
      sections.push_back({std::string(line.substr(first, header_end - first)), {}});
    }
    sections.back().body.append(line);
    at = end;
  }
  return sections;
}

bool FilterSettings(const SettingsSection& section) {
  for (std::string_view kept : kKeptHeaders) {
    if (section.header == kept) return true;
  }
  return false;
}

std::string MergeSettings(const std::string& player1_text, const std::string& player2_text) {
  std::string merged;
  for (const SettingsSection& section : SplitSettingsSections(player1_text)) {
    if (!FilterSettings(section)) merged += section.body;
  }
  for (const SettingsSection& section : SplitSettingsSections(player2_text)) {
    if (!FilterSettings(section)) continue;
    // A text may end without a line feed; without this, "a = 1" and "[audio]" would run together
    // on one line.
    if (!merged.empty() && merged.back() != '\n') merged += '\n';
    merged += section.body;
  }
  return merged;
}

OpenedFile OpenFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  std::wstring wide_mode;
  // Mode letters are plain ASCII, so widening them one by one is enough. The path is already wide
  // on Windows.
  for (const char* c = mode; *c != '\0'; ++c) wide_mode += static_cast<wchar_t>(*c);
  return OpenedFile(_wfopen(path.c_str(), wide_mode.c_str()));
#else
  return OpenedFile(std::fopen(path.c_str(), mode));
#endif
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::vector<uint8_t> content;
  OpenedFile file = OpenFile(path, "rb");
  if (!file) return content;
  std::array<uint8_t, 4096> block;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), file.get());
    // Zero means the end or a read error; either way the bytes read so far are returned.
    if (got == 0) break;
    content.insert(content.end(), block.begin(), block.begin() + got);
  }
  return content;
}

namespace {

bool IsLink(const std::filesystem::path& path) {
#if defined(_WIN32)
  // The standard library here takes links and junctions for what they point at.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The failure value has every bit set, so it would pass the reparse test if it were not ruled
  // out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
#endif
}

}  // namespace

std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  // A folder that cannot be opened sets the error, and the loop never runs. An error further on
  // ends the walk with the files found so far.
  fs::recursive_directory_iterator it(folder, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code attributes;
    const fs::file_status status = it->symlink_status(attributes);
    if (attributes || fs::is_symlink(status) || IsLink(it->path())) {
      // Must come before the loop's increment, which would otherwise descend into the entry.
      // Entries whose status cannot be read are skipped the same way.
      it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(status)) continue;
    files.push_back(it->path());
  }
  return files;
}

}  // namespace qv::netplay
