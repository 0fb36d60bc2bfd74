/*
 * Turns the settings record into TOML text and swaps it in for the old file. Save builds the
 * schema and hands it to WriteToml, which reads the old file, lets ApplyToml merge it with the
 * current values, and moves the finished text into place through a temporary file. ApplyToml takes
 * the values of schema rows from the record alone; the old text supplies just the keys and tables
 * that no row names. LogAll runs the same formatting without an old file, so the log shows the
 * record rather than the disk.
 */
#include "base/settings/writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <toml++/toml.h>

#include "base/log.h"
#include "base/settings/reader.h"
#include "base/settings/schema.h"

namespace qv::settings {
namespace {

bool IsBareKeyByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string FormatIntChoice(const Entry& entry) {
  int32_t value = *entry.int_target;
  for (size_t i = 0; i < entry.choices.size(); ++i) {
    // ChoiceValue gives the number that stands for choice i, so display_mode 1 is written as
    // "borderless".
    if (ChoiceValue(entry, i) == value) return JsonEscape(entry.choices[i]);
  }
  // Quoted digits match no choice, so reading this back leaves the default.
  return "\"" + std::to_string(value) + "\"";
}

std::string FormatChoice(const Entry& entry) {
  if (entry.text_target != nullptr) return JsonEscape(entry.text_target->Get());
  if (entry.bool_target != nullptr) {
    size_t index = *entry.bool_target ? 1 : 0;
    return index < entry.choices.size() ? JsonEscape(entry.choices[index]) : JsonEscape("");
  }
  if (entry.int_target != nullptr) return FormatIntChoice(entry);
  return JsonEscape("");
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  try {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    // A path that opens but cannot be read (a folder) has no old text to keep.
    return {};
  }
}

}  // namespace

std::string JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass the test for control characters
    // below 0x20; as unsigned they fall through to be copied unchanged.
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0D:
        out += "\\r";
        break;
      case 0x22:
        out += "\\\"";
        break;
      case 0x5C:
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string FormatTomlKey(std::string_view key) {
  if (key.empty()) return JsonEscape(key);
  // A dot must be quoted as well: bare a.b would read back as key b inside table a.
  for (char c : key) {
    if (!IsBareKeyByte(c)) return JsonEscape(key);
  }
  return std::string(key);
}

namespace {
// Declared ahead because it and FormatTomlValue call each other for nested tables and arrays.
void AppendLeaf(std::string_view key, const toml::node& item, const std::string& prefix,
                std::vector<std::string>& leaves);
}  // namespace

std::string FormatTomlValue(const toml::node& value) {
  if (const auto* text = value.as_string()) return JsonEscape(text->get());
  if (const auto* flag = value.as_boolean()) return flag->get() ? "true" : "false";
  if (const auto* number = value.as_integer()) return std::to_string(number->get());
  // Tables and arrays are spelled here, keys through FormatTomlKey: the library's formatter
  // leaves a key with a tab in it bare, which no reader takes back.
  if (const auto* table = value.as_table()) {
    std::vector<std::string> leaves;
    for (const auto& [key, item] : *table) AppendLeaf(key.str(), item, "", leaves);
    std::string out = "{";
    for (const std::string& leaf : leaves) {
      // A length of 1 means just the opening bracket is there, so the first leaf gets a space and
      // the later ones a comma: { m.n = 2 }, or {} when empty.
      out += out.size() == 1 ? " " : ", ";
      out += leaf;
    }
    return out + (out.size() == 1 ? "}" : " }");
  }
  if (const auto* array = value.as_array()) {
    std::string out = "[";
    for (const toml::node& item : *array) {
      out += out.size() == 1 ? " " : ", ";
      out += FormatTomlValue(item);
    }
    return out + (out.size() == 1 ? "]" : " ]");
  }
  std::ostringstream out;
  out << toml::toml_formatter(value, toml::format_flags::none);
  return out.str();
}

namespace {

// A value as `key = value`, a table's as `key.inner.key = value` for each of its own, each key
// after `prefix`. A dotted key nests no deeper than it read: written as tables inside tables,
// a key of a few hundred parts passes the reader's limit of nested values, and the next start
// could not read its own settings file.
void AppendLeaf(std::string_view key, const toml::node& item, const std::string& prefix,
                std::vector<std::string>& leaves) {
  // For sub = { q = 1 } the path is "sub", the recursion gets the prefix "sub." and the leaf comes
  // out as "sub.q = 1".
  const std::string path = prefix + FormatTomlKey(key);
  const auto* inner = item.as_table();
  // An empty table has no inner leaf to carry its name, so it is written as key = {} or it would
  // vanish on the next save.
  if (inner == nullptr || inner->empty()) {
    leaves.push_back(path + " = " + FormatTomlValue(item));
    return;
  }
  for (const auto& [inner_key, inner_item] : *inner) {
    AppendLeaf(inner_key.str(), inner_item, path + ".", leaves);
  }
}

}  // namespace

std::string FormatValue(const Entry& entry) {
  switch (entry.type) {
    case kBool:
      return entry.bool_target != nullptr && *entry.bool_target ? "true" : "false";
    case kInt:
      return entry.int_target != nullptr ? std::to_string(*entry.int_target) : "0";
    case kFloat: {
      char text[64];
      // Two decimals are kept, so 1.239 is stored as 1.24 and reads back as that.
      std::snprintf(text, sizeof text, "%.2f",
                    entry.float_target != nullptr ? static_cast<double>(*entry.float_target) : 0.0);
      return text;
    }
    case kChoice:
      return FormatChoice(entry);
    default:
      return JsonEscape(entry.text_target != nullptr ? entry.text_target->Get() : std::string());
  }
}

std::string UnknownKeyLines(const toml::table& old_table, const std::set<std::string>& known,
                            const std::string& name) {
  std::string lines;
  const auto* table = old_table.get_as<toml::table>(name);
  if (table == nullptr) return lines;
  for (const auto& [key, value] : *table) {
    // Keys with a schema row are written from the record; a second line for the same key would
    // make the file invalid TOML.
    if (known.count(name + "." + std::string(key.str())) != 0) continue;
    std::vector<std::string> leaves;
    AppendLeaf(key.str(), value, "", leaves);
    for (const std::string& leaf : leaves) lines += leaf + '\n';
  }
  return lines;
}

std::string ApplyToml(const std::vector<Entry>& schema, std::string_view old_text) {
  toml::table old_table;
  if (!old_text.empty()) {
    try {
      // A text that does not parse counts as empty: the new file then holds the schema rows alone.
      old_table = toml::parse(old_text);
    } catch (...) {
      old_table = toml::table();
    }
  }

  std::set<std::string> known;
  std::set<std::string> flat_keys;
  std::vector<std::string> sections;
  std::set<std::string> section_set;
  for (const Entry& entry : schema) {
    known.insert(std::string(entry.section) + "." + entry.key);
    if (entry.flat_key != nullptr) flat_keys.insert(entry.flat_key);
    // The set spots repeats while the vector keeps the order of first appearance, which becomes
    // the order of the sections in the file.
    if (section_set.insert(entry.section).second) sections.push_back(entry.section);
  }

  // Plain top-level values come first, since after a [section] header they would belong to that
  // section. An array of tables is not itself a table, so it goes here too, as an inline array.
  // Old flat keys are dropped because their rows write the value in a section.
  std::string text;
  for (const auto& [key, value] : old_table) {
    std::string name(key.str());
    // A plain value named like a section would clash with that section's table.
    if (value.is_table() || flat_keys.count(name) != 0 || section_set.count(name) != 0) continue;
    text += FormatTomlKey(name) + " = " + FormatTomlValue(value) + "\n";
  }
  if (!text.empty()) text += '\n';

  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string& section = sections[i];
    if (i != 0) text += '\n';
    text += "[" + section + "]\n";
    // The whole schema is searched for each section, so its rows need not stand together; TOML
    // allows a table's header just once.
    for (const Entry& entry : schema) {
      if (section != entry.section) continue;
      text += std::string(entry.key) + " = " + FormatValue(entry) + "\n";
    }
    // Unknown keys must follow before the next header to stay in this table.
    text += UnknownKeyLines(old_table, known, section);
  }

  for (const auto& [key, value] : old_table) {
    std::string name(key.str());
    if (!value.is_table() || section_set.count(name) != 0) continue;
    text += "\n[" + FormatTomlKey(name) + "]\n";
    text += UnknownKeyLines(old_table, known, name);
  }
  return text;
}

bool WriteToml(const std::filesystem::path& path, const std::vector<Entry>& schema) {
  std::string old_text = ReadWhole(path);
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);

  std::filesystem::path temporary = path;
  // Beside the target, so that the move stays in one folder and the old file is untouched until
  // the new text is complete.
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    out << ApplyToml(schema, old_text);
    // Closing flushes, so an error such as a full disk is seen by the check below instead of being
    // lost in the destructor.
    out.close();
    if (out.fail()) return false;
  }
  std::error_code move_error;
  std::filesystem::rename(temporary, path, move_error);
  if (move_error) {
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

void Save() {
  std::vector<Entry> schema;
  BuildSchema(schema);
  std::filesystem::path path = FilePath();
  if (!WriteToml(path, schema)) {
    log::Write(log::Severity::kWarn, "settings: could not write %s", PathText(path).c_str());
  }
}

void LogAll() {
  std::vector<Entry> schema;
  BuildSchema(schema);
  std::string text = ApplyToml(schema, {});
  log::Write(log::Severity::kAlways, "Settings: %s", PathText(FilePath()).c_str());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Blank lines between sections are not logged.
    if (end > start) {
      std::string line = text.substr(start, end - start);
      log::Write(log::Severity::kAlways, "  %s", line.c_str());
    }
    start = end + 1;
  }
}

}  // namespace qv::settings
