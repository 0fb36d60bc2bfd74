#pragma once
// Where settings.toml lives, and reading it into the settings record through
// the schema: once at start-up, with the repair of the old flat layout.

#include <filesystem>
#include <string>
#include <vector>

#include <toml++/impl/forward_declarations.h>

#include "base/settings/entry.h"

namespace qv::settings {

// The online session's file, else the command line's, else the descriptor's
// file name beside the executable.
std::filesystem::path FilePath();

// True when the file is missing or was read; false with `error` set when it
// exists but does not parse or cannot be read. `rewrite` is set when the file
// still uses the old flat layout. Values go straight through the targets.
bool ParseToml(const std::filesystem::path& path, const std::vector<Entry>& schema,
               std::string& error, bool* rewrite = nullptr);

// Applies the values of a parsed file; whatever a row does not accept is skipped.
void ApplyTable(const toml::table& table, const std::vector<Entry>& schema, bool* rewrite);

// The first read, before an online session may switch the file.
void LoadBeforeSession();

// The start-up read: ends the process with code 5 when the file is broken.
void Load();

// The path as UTF-8, for messages and the log.
std::string PathText(const std::filesystem::path& path);

// Test hook: lets the next `Load` run its first step again.
void ResetLoadForTest();

}  // namespace qv::settings
