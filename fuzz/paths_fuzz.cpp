// Fuzz target: guest path resolution (device table, links, normalisation, the host's
// spelling of names in another case) against a temporary tree mounted as the title's
// drives. Every host path a name resolves to, taken as the host would open it (cut at its
// first NUL), must lie inside the folder of one device and step no "." or "..".
//
// Input: lines separated by '\n', each an operation letter and its text:
//   L<link>\t<target>  make a link        U<link>  remove a link
//   R<guest path>      the root folder    r<name>  resolve relative to the root folder
//   F                  forget remembered spellings
//   any other letter   resolve the rest of the line as a full name

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "fuzz/scratch_file.h"
#include "runtime/kernel/objects.h"

namespace {

namespace fs = qv::fs;

constexpr uint32_t kTitleId = 0x4D530004;
constexpr char kDriveLink[] = "\\??\\D:";
constexpr char kDriveTarget[] = "\\Device\\CdRom0";

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Mount {
  std::filesystem::path tree = qv::fuzz::ScratchFile("paths");
  std::filesystem::path game = tree / "game";
  std::filesystem::path saves = tree / "saves";
  std::vector<std::filesystem::path> device_folders;
  std::shared_ptr<fs::FileObject> root = std::make_shared<fs::FileObject>();
  uint32_t root_handle = 0;

  Mount() {
    std::filesystem::remove_all(tree);
    // Names that differ from each other only in case, so that lookups have to choose.
    WriteText(game / "default.xbe", "XBEH");
    WriteText(game / "Media" / "Intro.XMV", "movie");
    WriteText(game / "MEDIA" / "other.bin", "other");
    WriteText(game / "Media" / "Sub" / "deep.txt", "deep");
    std::filesystem::create_directories(game / "Media" / "sub");
    fs::MountTitle(game.string(), saves.string(), kTitleId);
    WriteText(saves / "E" / "UDATA" / "4d530004" / "SaveMeta.xbx", "meta");
    WriteText(saves / "E" / "TDATA" / "4D530004" / "settings.dat", "data");
    const std::filesystem::path cache = saves / "cache" / "4d530004";
    device_folders = {game, saves / "E", cache / "C", cache / "X", cache / "Y", cache / "Z"};
    root->is_folder = true;
    root_handle = qv::kernel::InsertHandle(root);
  }
};

Mount& GetMount() {
  static Mount* mount = new Mount();
  return *mount;
}

// The path below `folder` when it lies there: its components one by one, none of them
// empty, "." or "..".
bool CleanlyInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto at = path.begin();
  for (const std::filesystem::path& part : folder) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  for (; at != path.end(); ++at) {
    if (at->empty() || *at == "." || *at == "..") return false;
  }
  return true;
}

void Check(const fs::Resolved& resolved) {
  if (!resolved.OnHost()) return;
  const std::string& host = resolved.host_path;
  const std::filesystem::path opened(host.substr(0, host.find('\0')));
  const Mount& mount = GetMount();
  for (size_t i = 0; i < mount.device_folders.size(); ++i) {
    // The game folder is the DVD drive: read-only, and the hard-disk folders are not.
    if (CleanlyInside(mount.device_folders[i], opened)) {
      if (resolved.read_only != (i == 0)) __builtin_trap();
      return;
    }
  }
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mount& mount = GetMount();
  std::vector<std::string> touched_links;
  std::string_view lines(reinterpret_cast<const char*>(data), size);
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.empty()) continue;
    const char operation = line.front();
    const std::string text(line.substr(1));
    switch (operation) {
      case 'L': {
        const size_t tab = std::min(text.find('\t'), text.size());
        touched_links.push_back(text.substr(0, tab));
        fs::CreateSymbolicLink(touched_links.back(), text.substr(std::min(tab + 1, text.size())));
        break;
      }
      case 'U':
        touched_links.push_back(text);
        fs::DeleteSymbolicLink(text);
        break;
      case 'R':
        mount.root->guest_path = text;
        break;
      case 'F':
        fs::ForgetHostNames();
        break;
      case 'r':
        Check(fs::Resolve(text, mount.root_handle));
        break;
      default:
        Check(fs::Resolve(text, 0));
        break;
    }
  }
  // Back to the title's own links for the next input.
  for (const std::string& link : touched_links) fs::DeleteSymbolicLink(link);
  if (fs::LookupSymbolicLink(kDriveLink).empty()) fs::CreateSymbolicLink(kDriveLink, kDriveTarget);
  mount.root->guest_path.clear();
  return 0;
}
