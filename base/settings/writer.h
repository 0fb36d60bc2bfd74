#pragma once
// Writing settings.toml from the record: the new text keeps whatever the old
// file held that no schema row names, and replaces the file only when whole.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/impl/forward_declarations.h>

#include "base/settings/entry.h"

namespace qv::settings {

// Writes the record to the settings file; a failure is logged and nothing else.
void Save();

// True when the new text has replaced the file at `path`.
bool WriteToml(const std::filesystem::path& path, const std::vector<Entry>& schema);

// The complete new text for the old one (which may be empty or broken).
std::string ApplyToml(const std::vector<Entry>& schema, std::string_view old_text);

// The lines of the top-level table `name` that no known "section.key" names.
std::string UnknownKeyLines(const toml::table& old_table, const std::set<std::string>& known,
                            const std::string& name);

std::string FormatValue(const Entry& entry);
std::string JsonEscape(std::string_view text);
std::string FormatTomlKey(std::string_view key);
std::string FormatTomlValue(const toml::node& value);

// The settings as they would be written, into the log header.
void LogAll();

}  // namespace qv::settings
