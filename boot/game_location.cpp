/*
 * Settles which default.xbe the title starts from, or ends the process. LocateGame first fixes a
 * folder or a single image file, then offers candidates to CheckRelease one by one: default.xbe in
 * the folder, then the disc images in path order, until one is accepted. The ReleaseSearch shared
 * by those calls also holds what was seen of another release or another game, and that decides how
 * a search without a match ends. The caller's GameFiles is written just once, at the end, so it
 * holds nothing from a search that failed.
 */
#include "boot/game_location.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fatal_exit.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "runtime/dispatch.h"

namespace qv::boot {
namespace {

namespace fs = std::filesystem;

constexpr char kXbeName[] = "default.xbe";
constexpr int kAncestorsSearched = 5;
constexpr int kNotFoundCode = 2;
constexpr int kOtherReleaseCode = 3;

constexpr char kNotFound[] = "The game files couldn't be found: ";
constexpr char kOtherReleaseText[] =
    " is a different release of the game than this build was made from (only the US release is "
    "supported for now), and will most likely crash.";

// The error_code overload makes a missing or unreadable path count as "no" instead of throwing.
bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool ReadHostFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  // Some platforms let a stream open a folder, so the type is checked first. On false, bytes keeps
  // its old contents.
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Looks at the folder's own entries without descending. The compare ignores case, so c.ISO counts,
// while a.iso.bak has the extension .bak and doesn't. An error ends the walk and keeps the images
// found so far.
std::vector<fs::path> DiscImagesIn(const fs::path& folder) {
  std::vector<fs::path> images;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string extension = it->path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".iso" && IsRegularFile(it->path())) images.push_back(it->path());
  }
  return images;
}

// Turns the remembered release into the result. Without a held image, the current one is left as
// it is.
void AcceptOtherRelease(ReleaseSearch& search) {
  search.result = std::move(search.other_release_files);
  if (search.other_release_image) xiso::SetCurrent(std::move(search.other_release_image));
}

}  // namespace

LocateSettings DefaultLocateSettings() {
  const app::Paths& paths = app::GetPaths();
  LocateSettings settings;
  settings.game = paths.game;
  settings.exe_folder = app::ExeFolder();
  settings.any_release = paths.any_release;
  settings.no_dialogs = paths.no_dialogs;
  // The translated image's descriptor holds the release's header hash; a build without one has
  // none.
  uint64_t header_hash = 0;
  if (const dispatch::Image* image = dispatch::RegisteredImage()) {
    const uint32_t* identity = image->descriptor.release_identity;
    // The first word is the low half: {0x89ABCDEF, 0x01234567} gives 0x0123456789ABCDEF. The
    // widening must come before the shift, since shifting a 32-bit value by 32 is undefined.
    header_hash = uint64_t{identity[1]} << 32 | identity[0];
  }
  settings.expected = BuildRelease(header_hash);
  return settings;
}

fs::path FindGameFolder(const fs::path& exe_folder) {
  fs::path folder = exe_folder.lexically_normal();
  // A trailing separator leaves an empty file name, and the first parent_path() would then only
  // drop the separator and use up a level.
  if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
  // Level 0 is the executable's folder, so at most six folders are tried: from a/b/c/d/e/f/g the
  // last is a/b.
  for (int level = 0; level <= kAncestorsSearched; ++level) {
    fs::path assets = folder / "assets";
    if (IsFolder(assets)) {
      std::ifstream redirect(assets / "redirect.txt");
      std::string line;
      if (redirect && std::getline(redirect, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        // A line that names no existing folder is ignored, and the assets folder itself is used.
        if (!line.empty() && IsFolder(line)) return fs::path(line);
      }
      return assets;
    }
    fs::path parent = folder.parent_path();
    // The root is its own parent, and a one-part relative path has an empty one; both end the
    // climb.
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
  return {};
}

bool LocateGame(GameFiles& files) {
  return LocateGame(files, DefaultLocateSettings());
}

bool LocateGame(GameFiles& files, const LocateSettings& settings) {
  fs::path game_folder;
  std::vector<fs::path> images;
  if (!settings.game.empty()) {
    if (IsFolder(settings.game)) {
      game_folder = settings.game;
    } else if (IsRegularFile(settings.game)) {
      // A file named outright is taken as an image whatever its extension.
      images.push_back(settings.game);
    } else {
      app::FatalExit(kNotFoundCode, kNotFound + settings.game.string() + " does not exist.");
    }
  } else {
    game_folder = FindGameFolder(settings.exe_folder);
  }
  if (!game_folder.empty()) {
    std::vector<fs::path> found = DiscImagesIn(game_folder);
    images.insert(images.end(), found.begin(), found.end());
  }
  // Directory order is unspecified; sorting makes the choice repeatable.
  std::sort(images.begin(), images.end());

  ReleaseSearch search;
  search.expected = settings.expected;
  bool accepted = false;
  std::vector<uint8_t> bytes;
  if (!game_folder.empty() && ReadHostFile(game_folder / kXbeName, bytes))
    accepted = CheckRelease(search, game_folder, std::move(bytes), nullptr);

  for (size_t i = 0; !accepted && i < images.size(); ++i) {
    const std::string path = images[i].string();
    auto image = std::make_unique<xiso::Image>();
    std::string error;
    if (!image->Open(images[i], error)) {
      log::Write(log::Severity::kWarn, "game: %s: %s", path.c_str(), error.c_str());
      continue;
    }
    if (!xiso::ReadWholeFile(*image, kXbeName, bytes)) {
      log::Write(log::Severity::kWarn, "game: %s has no %s", path.c_str(), kXbeName);
      continue;
    }
    accepted = CheckRelease(search, images[i], std::move(bytes), std::move(image));
  }

  if (!accepted) {
    // Another release outranks another game, because it can still be started.
    if (!search.other_release.empty()) {
      std::string message = search.other_release.string() + kOtherReleaseText;
      // Tested before no_dialogs, so with both set the title starts.
      if (settings.any_release) {
        log::Write(log::Severity::kWarn, "game: another release, started anyway (--any-release)");
      } else if (settings.no_dialogs) {
        app::FatalExit(kOtherReleaseCode, message);
      } else {
        platform::MessageBoxRequest request;
        request.caption = GetGameInfo().window_title;
        request.text = message + "\n\nStart it anyway?";
        request.icon = platform::MessageBoxIcon::kWarning;
        request.buttons = platform::MessageBoxButtons::kYesNo;
        request.default_no = true;
        if (platform::ShowMessageBox(request) != platform::MessageBoxAnswer::kYes) {
          log::Write(log::Severity::kAlways, "Exit (%d): another release, not started",
                     kOtherReleaseCode);
          // Flushed first, so the line is out before the process ends.
          log::Flush();
          platform::ExitProcessNow(kOtherReleaseCode);
        }
      }
      AcceptOtherRelease(search);
    } else if (!search.other_game.empty()) {
      app::FatalExit(kNotFoundCode,
                     kNotFound + search.other_game.string() + " holds another game.");
    } else if (settings.game.empty()) {
      app::FatalExit(kNotFoundCode, GetGameInfo().asset_hint);
    } else {
      app::FatalExit(kNotFoundCode, kNotFound + settings.game.string() + " has no " + kXbeName +
                                        " and no disc image with one.");
    }
  }
  files = std::move(search.result);
  return true;
}

}  // namespace qv::boot
