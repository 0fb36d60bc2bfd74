/*
 * Turns the text of the store file into a StoreContents and back, without touching the disk or any
 * shared state. Parsing goes line by line, remembers the section it is in and keeps what it can
 * use; writing puts out the sections in a fixed order from the contents and the descriptor's list.
 * The [list] section is written but not read back, so titles always come from the descriptor.
 */
#include "extras/achievements_file.h"

#include <cstdlib>

namespace qv::achievements {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kEnd = "\r\n";

bool Listed(std::string_view id, const std::vector<GameInfo::Achievement>& list) {
  for (const GameInfo::Achievement& entry : list)
    if (entry.key == id) return true;
  return false;
}

}  // namespace

// The result points into the argument's text and lives no longer than it. Once a first non-blank
// is found a last one exists too, so the length cannot wrap: " a b " has them at 1 and 3, length
// 3.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void ParseStoreText(std::string_view text, const std::vector<GameInfo::Achievement>& list,
                    StoreContents& into) {
  into = StoreContents();
  std::string_view section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    // Splits at the first equals, so "third = a = b" gives the value "a = b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (section == "[unlocked]") {
      // Assignment through [] lets a later line for the same id replace an earlier one.
      if (Listed(key, list)) into.earned[std::string(key)] = std::string(value);
    } else if (section == "[counters]") {
      // strtoull's own rules: blanks and a sign first, the first other character ends the
      // number, none gives 0, too large gives the largest value.
      into.counters[std::string(key)] = std::strtoull(std::string(value).c_str(), nullptr, 10);
    }
  }
}

std::string StoreText(const StoreContents& contents,
                      const std::vector<GameInfo::Achievement>& list) {
  std::string text;
  text.append("; Achievements earned in this game (kept by the game; Veskara shows them).")
      .append(kEnd);
  text.append("[unlocked]").append(kEnd);
  // Walking the list, not the map, gives the descriptor's order and leaves out earned ids that it
  // does not hold.
  for (const GameInfo::Achievement& entry : list) {
    const auto earned = contents.earned.find(entry.key);
    if (earned != contents.earned.end())
      text.append(entry.key).append(" = ").append(earned->second).append(kEnd);
  }
  text.append(kEnd).append("[counters]").append(kEnd);
  for (const auto& [name, value] : contents.counters)
    text.append(name).append(" = ").append(std::to_string(value)).append(kEnd);
  text.append(kEnd).append("[list]").append(kEnd);
  for (const GameInfo::Achievement& entry : list)
    text.append(entry.key)
        .append(" = ")
        .append(entry.title)
        .append(" | ")
        .append(entry.text)
        .append(kEnd);
  return text;
}

}  // namespace qv::achievements
