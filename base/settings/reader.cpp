/*
 * Parses the settings TOML file and writes the values it accepts through the target pointers of
 * the schema rows. ParseToml hands the parsed table to ApplyTable, which picks one node per row
 * and passes it to ApplyValue, and from there to ApplyChoice for choice rows. The first Load reads
 * twice: a first pass, then the online session's setup, then a fresh FilePath, as the setup may
 * have changed which file counts. A refused value leaves its target alone, so what the record held
 * before the read stays.
 */
#include "base/settings/reader.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <system_error>

#include <toml++/toml.h>

#include "base/fatal_exit.h"
#include "base/game/game_info.h"
#include "base/hooks/online_session.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "base/settings/writer.h"

namespace qv::settings {
namespace {

std::atomic<bool> g_before_session_done{false};

// A string, or an integer as its decimal text: the forms a choice is given in.
std::optional<std::string> ChoiceText(const toml::node& node) {
  if (const auto* text = node.as_string()) return text->get();
  if (const auto* number = node.as_integer()) return std::to_string(number->get());
  return std::nullopt;
}

std::optional<size_t> FindChoice(const Entry& entry, const std::string& text) {
  for (size_t i = 0; i < entry.choices.size(); ++i) {
    if (text == entry.choices[i]) return i;
  }
  return std::nullopt;
}

// A text target takes any non-empty text, listed or not. Otherwise the text has to match a choice
// exactly: "mid" in low, mid, high stores index 1, while "120" in a list of numbers stores 120. A
// boolean is refused for a list of numbers, where 0 or 1 need not be a listed value.
void ApplyChoice(const Entry& entry, const toml::node& node) {
  if (entry.text_target != nullptr) {
    std::optional<std::string> text = ChoiceText(node);
    if (text && !text->empty()) entry.text_target->Set(std::move(*text));
    return;
  }
  if (const auto* flag = node.as_boolean()) {
    if (entry.bool_target != nullptr) {
      *entry.bool_target = flag->get();
    } else if (entry.int_target != nullptr && !ChoicesAreNumbers(entry)) {
      *entry.int_target = flag->get() ? 1 : 0;
    }
    return;
  }
  std::optional<std::string> text = ChoiceText(node);
  if (!text) return;
  std::optional<size_t> index = FindChoice(entry, *text);
  if (!index) return;
  if (entry.bool_target != nullptr) {
    *entry.bool_target = *index == 1;
  } else if (entry.int_target != nullptr) {
    *entry.int_target = static_cast<int32_t>(ChoiceValue(entry, *index));
  }
}

void ApplyValue(const Entry& entry, const toml::node& node) {
  switch (entry.type) {
    case kBool:
      if (const auto* flag = node.as_boolean(); flag && entry.bool_target) {
        *entry.bool_target = flag->get();
      }
      break;
    case kInt:
      if (const auto* number = node.as_integer(); number && entry.int_target) {
        int64_t value = number->get();
        // Compared in 64 bits before narrowing: 4294967346 cast first would become 50 and pass an
        // upper limit of 100.
        if (entry.lower <= value && value <= entry.upper) {
          *entry.int_target = static_cast<int32_t>(value);
        }
      }
      break;
    case kFloat: {
      if (entry.float_target == nullptr) break;
      std::optional<double> value;
      if (const auto* real = node.as_floating_point()) value = real->get();
      if (const auto* number = node.as_integer()) value = static_cast<double>(number->get());
      if (!value || !std::isfinite(*value)) break;
      // The slack lets through a value that binary rounding leaves a hair outside a limit: with
      // upper at 300, 3.0000000001 passes and 3.01 does not.
      double lower = static_cast<double>(entry.lower) / 100.0 - 0.000000001;
      double upper = static_cast<double>(entry.upper) / 100.0 + 0.000000001;
      if (lower <= *value && *value <= upper) *entry.float_target = static_cast<float>(*value);
      break;
    }
    case kChoice:
      ApplyChoice(entry, node);
      break;
    case kString:
      if (const auto* text = node.as_string(); text && entry.text_target) {
        entry.text_target->Set(text->get());
      }
      break;
    default:
      break;
  }
}

toml::table ParseFile(const std::filesystem::path& path) {
  // The native form keeps the whole path on every host.
  return toml::parse_file(path.native());
}

}  // namespace

// In C++20 u8string yields char8_t text, which does not convert to std::string, so the bytes are
// copied over one by one.
std::string PathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path FilePath() {
  std::filesystem::path session = hooks::GetOnlineSession().settings_path();
  if (!session.empty()) return session;
  const app::Paths& paths = app::GetPaths();
  if (!paths.config.empty()) return paths.config;
  return app::ExeFolder() / GetGameInfo().settings_file_name;
}

void ApplyTable(const toml::table& table, const std::vector<Entry>& schema, bool* rewrite) {
  for (const Entry& entry : schema) {
    const toml::node* sectioned = nullptr;
    if (const auto* section = table.get_as<toml::table>(entry.section)) {
      sectioned = section->get(entry.key);
    }
    const toml::node* flat = nullptr;
    // An old key asks for a rewrite even when the sectioned value wins or the old value is
    // refused, since the file still has the old layout either way.
    if (entry.flat_key != nullptr) {
      flat = table.get(entry.flat_key);
      if (flat != nullptr && flat->is_table()) flat = nullptr;
      if (flat != nullptr && rewrite != nullptr) *rewrite = true;
    }
    const toml::node* value = sectioned != nullptr ? sectioned : flat;
    if (value != nullptr) ApplyValue(entry, *value);
  }
}

bool ParseToml(const std::filesystem::path& path, const std::vector<Entry>& schema,
               std::string& error, bool* rewrite) {
  if (rewrite != nullptr) *rewrite = false;
  std::error_code status_error;
  std::filesystem::file_status status = std::filesystem::status(path, status_error);
  if (status_error || !std::filesystem::exists(status)) return true;
  try {
    // The whole file is parsed before the first target is touched, so a syntax error leaves the
    // settings unchanged.
    toml::table table = ParseFile(path);
    ApplyTable(table, schema, rewrite);
  } catch (const toml::parse_error& parse_error) {
    error = std::string(parse_error.description()) + " (line " +
            std::to_string(parse_error.source().begin.line) + ")";
    return false;
  } catch (...) {
    error = "the file could not be read";
    return false;
  }
  return true;
}

void LoadBeforeSession() {
  std::vector<Entry> schema;
  BuildSchema(schema);
  std::string ignored;
  // The error is dropped because Load parses whichever file FilePath names after the setup and
  // reports a failure there.
  ParseToml(FilePath(), schema, ignored);
  hooks::GetOnlineSession().run_setup();
}

void Load() {
  if (!g_before_session_done.exchange(true)) LoadBeforeSession();

  std::filesystem::path path = FilePath();
  std::error_code exists_error;
  // Taken before Save can create the file; the hook's table and the decision to write a new file
  // both depend on it.
  bool existed = std::filesystem::exists(path, exists_error);

  std::vector<Entry> schema;
  BuildSchema(schema);
  std::string error;
  bool rewrite = false;
  if (!ParseToml(path, schema, error, &rewrite)) {
    app::FatalExit(5, "The settings file " + PathText(path) + " could not be read: " + error +
                          "\n\nFix it, or delete it to start again with the defaults.");
  }

  const GameInfo& info = GetGameInfo();
  if (info.after_settings_load != nullptr) {
    toml::table table;
    if (existed) {
      try {
        table = ParseFile(path);
      } catch (...) {
        // It parsed a moment ago; a file changed under us counts as empty.
      }
    }
    info.after_settings_load(table);
  }

  log::SetLevel(Get().log_level);

  // A missing file is created only if the command line named a config; without one, nothing is
  // written.
  if (!existed && !app::GetPaths().config.empty()) {
    Save();
  } else if (rewrite) {
    log::Write(log::Severity::kAlways, "settings: %s rewritten in sections, values kept",
               PathText(path).c_str());
    Save();
  }
}

void ResetLoadForTest() {
  g_before_session_done.store(false);
}

}  // namespace qv::settings
