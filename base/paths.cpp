/*
 * Turns the command line into a set of absolute paths and derives the program's folders from them.
 * SetCommandLine must run before the first GetPaths, which parses the stored arguments once and
 * keeps the result. An explicit option comes first, then a default under the data folder, and the
 * folder functions fall back to places around the program's own folder where a path is still
 * empty. SavesFolder also weighs an online session's folder, a shared folder and a local one.
 */
#include "base/paths.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/game/game_info.h"
#include "base/hooks/online_session.h"
#include "platform/process.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

std::vector<std::string>& StoredCommandLine() {
  static auto* args = new std::vector<std::string>();
  return *args;
}

struct ExeFolderOverride {
  std::mutex mutex;
  fs::path folder;
};

ExeFolderOverride& GetExeFolderOverride() {
  static auto* state = new ExeFolderOverride();
  return *state;
}

enum class Kind { Path, Number, Flag };

// One table row per option; the member pointer that matches the kind names the Paths field to set,
// and the number kind uses neither because it is clamped into instance.
struct Option {
  const char* name;
  Kind kind;
  fs::path Paths::*path;
  bool Paths::*flag;
};

constexpr Option kOptions[] = {
    {"--game", Kind::Path, &Paths::game, nullptr},
    {"--data", Kind::Path, &Paths::data, nullptr},
    {"--saves", Kind::Path, &Paths::saves, nullptr},
    {"--config", Kind::Path, &Paths::config, nullptr},
    {"--textures", Kind::Path, &Paths::textures, nullptr},
    {"--log", Kind::Path, &Paths::log, nullptr},
    {"--shader-cache", Kind::Path, &Paths::shader_cache, nullptr},
    {"--screenshots", Kind::Path, &Paths::screenshots, nullptr},
    {"--instance", Kind::Number, nullptr, nullptr},
    {"--any-release", Kind::Flag, nullptr, &Paths::any_release},
    {"--no-dialogs", Kind::Flag, nullptr, &Paths::no_dialogs},
    {"--launcher", Kind::Flag, nullptr, &Paths::launcher},
    {"--version", Kind::Flag, nullptr, &Paths::version},
    {"--describe-settings", Kind::Flag, nullptr, &Paths::describe_settings},
};

// Decimal with leading blanks and a sign, up to the first non-digit; no digits give 0.
int64_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once the value reaches 1,000,000,000 further digits are skipped, so the result is at most
    // 9,999,999,999 and cannot overflow.
    if (value < 1'000'000'000) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

fs::path MakeAbsolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return fs::path();
  fs::path normal = absolute.lexically_normal();
  // "." and ".." leave a trailing separator that the text itself never had: "saves/."
  // names the folder "saves", to which an instance number is appended.
  // Windows takes '/' as a separator as well as its own '\\'.
  const fs::path::string_type& text = path.native();
  const bool had_separator =
      !text.empty() && (text.back() == fs::path::preferred_separator || text.back() == '/');
  // "saves/." normalises to a path ending in a separator and loses it here; "saves/" keeps its
  // own, so instance 2 then names "saves/2" inside it. A root has no file name either and is left
  // alone.
  if (!had_separator && !normal.has_filename() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

// A directory that is not reached through a symbolic link of its own name.
bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::is_directory(status);
}

}  // namespace

void SetCommandLine(std::vector<std::string> args) {
  StoredCommandLine() = std::move(args);
}

const std::vector<std::string>& CommandLine() {
  return StoredCommandLine();
}

Paths ParseCommandLine(const std::vector<std::string>& args) {
  Paths paths;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::string attached;
    bool has_attached = false;
    size_t equals = arg.find('=');
    // Splits only at the first equals sign, so a value may contain others: --data=a=b gives a=b.
    if (arg.size() >= 2 && arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      attached = arg.substr(equals + 1);
      has_attached = true;
    }
    const Option* option = nullptr;
    for (const Option& candidate : kOptions) {
      if (name == candidate.name) option = &candidate;
    }
    // An unknown option is skipped alone; a separate value after it is looked at as an argument of
    // its own.
    if (option == nullptr) continue;
    if (option->kind == Kind::Flag) {
      paths.*(option->flag) = true;
      continue;
    }
    std::string value;
    if (has_attached) {
      value = attached;
    } else if (i + 1 < args.size()) {
      // Advancing i uses up the value, so the loop does not read it as an option.
      value = args[++i];
    }
    if (option->kind == Kind::Path) {
      paths.*(option->path) = value;
    } else {
      int64_t number = ParseDecimal(value);
      // Limits the instance to 0 to 8: -3 and text without digits give 0, 5 stays 5, 12 becomes 8.
      paths.instance = number < 1 ? 0 : number < 8 ? static_cast<int32_t>(number) : 8;
    }
  }

  if (paths.data.empty()) {
    const char* data = std::getenv("TIDEWRIGHT_DATA");
    if (data != nullptr && data[0] != '\0') paths.data = data;
  }

  for (fs::path Paths::*field :
       {&Paths::game, &Paths::config, &Paths::textures, &Paths::log, &Paths::saves,
        &Paths::shader_cache, &Paths::screenshots, &Paths::data}) {
    // Empty must stay empty, since it marks a path that was not given and is tested below and by
    // the folder functions.
    if (!(paths.*field).empty()) paths.*field = MakeAbsolute(paths.*field);
  }

  if (!paths.data.empty()) {
    std::error_code ec;
    fs::create_directories(paths.data, ec);
    const GameInfo& game = GetGameInfo();
    // paths.data is absolute by now, so the defaults built on it are too.
    if (paths.config.empty()) paths.config = paths.data / game.settings_file_name;
    if (paths.log.empty()) paths.log = paths.data / "logs" / (game.short_name + ".log");
    if (paths.saves.empty()) paths.saves = paths.data / "hdd";
    if (paths.shader_cache.empty()) paths.shader_cache = paths.data / "cache" / "shadercache";
    if (paths.screenshots.empty()) paths.screenshots = paths.data / "Screenshots";
  }
  return paths;
}

const Paths& GetPaths() {
  // Static initialisation parses once even when threads race; a later SetCommandLine changes
  // nothing here.
  static const Paths* paths = new Paths(ParseCommandLine(CommandLine()));
  return *paths;
}

int32_t InstanceNumber() {
  return GetPaths().instance;
}

fs::path ExeFolder() {
  {
    ExeFolderOverride& state = GetExeFolderOverride();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.folder.empty()) return state.folder;
  }
  return platform::ExecutablePath().parent_path();
}

void SetExeFolderForTest(const fs::path& folder) {
  ExeFolderOverride& state = GetExeFolderOverride();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.folder = folder;
}

fs::path TexturesFolder() {
  const Paths& paths = GetPaths();
  return paths.textures.empty() ? ExeFolder() / "textures" : paths.textures;
}

fs::path LogFolder() {
  const Paths& paths = GetPaths();
  // paths.log names a file, so its folder is the parent.
  return paths.log.empty() ? ExeFolder() / "logs" : paths.log.parent_path();
}

fs::path ScreenshotsFolder() {
  const Paths& paths = GetPaths();
  return paths.screenshots.empty() ? ExeFolder() / "Screenshots" : paths.screenshots;
}

fs::path ShaderCacheFolder() {
  const Paths& paths = GetPaths();
  return paths.shader_cache.empty() ? ExeFolder() / "shadercache" : paths.shader_cache;
}

fs::path SavesFolder() {
  fs::path session = hooks::GetOnlineSession().saves_path();
  // A session's folder is returned as it stands, without an instance number.
  if (!session.empty()) return session;

  fs::path exe = ExeFolder();
  fs::path shared = exe.parent_path() / "Xbox saves";
  fs::path local = IsRealFolder(exe / "saves") ? exe / "saves" : exe / "hdd";
  // If the shared folder exists, it wins when both folders or neither hold saves, and loses when
  // only the local one does.
  bool use_shared = IsRealFolder(shared) && (HasTitleSaves(shared) || !HasTitleSaves(local));

  const Paths& paths = GetPaths();
  fs::path result = !paths.saves.empty() ? paths.saves : use_shared ? shared : local;
  // Joins the number to the name itself: hdd becomes hdd2 for instance 2, while 0 and 1 use the
  // plain folder.
  if (paths.instance >= 2) result = fs::path(result.string() + std::to_string(paths.instance));
  return result;
}

bool HasTitleSaves(const fs::path& folder) {
  char title[16];
  std::snprintf(title, sizeof title, "%08x", GetGameInfo().title_id);
  std::error_code ec;
  // A missing folder sets ec, so the loop is skipped and the answer is false.
  fs::directory_iterator it(folder / "E" / "UDATA" / title, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) return true;
  }
  return false;
}

}  // namespace qv::app
