#include "boot/fs/device_map.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/log.h"
#include "boot/fs/file_object.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/guest_types.h"

namespace qv::fs {
namespace {

constexpr char kHardDiskPrefix[] = "\\DEVICE\\HARDDISK0\\";
constexpr size_t kHardDiskPrefixLength = sizeof kHardDiskPrefix - 1;
constexpr int kMaxLinkPasses = 8;
// Folders of a game seldom hold this many names together; past it the memory starts over.
constexpr size_t kMaxRememberedNames = 1 << 16;

// Both tables and the remembered spellings, under the file-system lock.
struct Tables {
  std::mutex lock;
  std::map<std::string, std::filesystem::path> devices;
  std::map<std::string, std::string> links;
  // Host folder + '\0' + upper-cased name -> the first host name of that spelling in the
  // folder's listing order.
  std::unordered_map<std::string, std::string> host_names;
};

// Made once and never destroyed: guest threads may still resolve while the process ends.
Tables& GetTables() {
  static auto* tables = new Tables();
  return *tables;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// `path` begins with `prefix`, which ends at the end of the path or before a "\".
bool BeginsWithComponents(const std::string& path, const std::string& prefix) {
  return path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// A name the host could misread: a drive or stream separator, or a control byte such as the
// NUL a counted guest string may hold (the host would end the name there).
bool RefusedComponent(std::string_view component) {
  for (const char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ':' || byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string NameKey(const std::filesystem::path& folder, std::string_view upper_name) {
  std::string key = platform::NarrowFromPath(folder);
  key.push_back('\0');
  key.append(upper_name);
  return key;
}

// The host's spelling of `name` in `folder` when only the ASCII case differs: the first
// match in the folder's listing order. Under the file-system lock.
std::optional<std::string> FindOtherCase(Tables& t, const std::filesystem::path& folder,
                                         const std::string& name) {
  const std::string upper = Upper(name);
  const std::string key = NameKey(folder, upper);
  const auto remembered = t.host_names.find(key);
  if (remembered != t.host_names.end()) {
    if (platform::QueryHostEntry(folder / platform::PathFromNarrow(remembered->second)).exists) {
      return remembered->second;
    }
    t.host_names.erase(remembered);
  }

  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  const std::filesystem::directory_iterator end;
  std::optional<std::string> match;
  std::vector<std::pair<std::string, std::string>> listed;
  for (; !error && it != end; it.increment(error)) {
    std::string host_name = platform::NarrowFromPath(it->path().filename());
    std::string host_upper = Upper(host_name);
    if (!match && host_upper == upper) match = host_name;
    listed.emplace_back(std::move(host_upper), std::move(host_name));
  }
  // A listing cut short by an error is not remembered.
  if (error) return match;
  if (t.host_names.size() + listed.size() > kMaxRememberedNames) t.host_names.clear();
  std::string prefix = NameKey(folder, "");
  // Walked backwards so that the first name of each spelling in listing order stays.
  for (auto at = listed.rbegin(); at != listed.rend(); ++at) {
    t.host_names[prefix + at->first] = std::move(at->second);
  }
  return match;
}

// The host path of the components below a device's folder. Under the file-system lock.
std::filesystem::path HostWalk(Tables& t, const std::filesystem::path& device_folder,
                               const std::vector<std::string>& components) {
  std::vector<std::filesystem::path> walked{device_folder};
  for (const std::string& component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (walked.size() > 1) walked.pop_back();
      continue;
    }
    const std::filesystem::path& current = walked.back();
    std::filesystem::path next = current / platform::PathFromNarrow(component);
    if (!platform::QueryHostEntry(next).exists) {
      if (std::optional<std::string> host_name = FindOtherCase(t, current, component)) {
        next = current / platform::PathFromNarrow(*host_name);
      }
    }
    walked.push_back(std::move(next));
  }
  return walked.back();
}

}  // namespace

std::string NormalizePath(std::string_view name) {
  std::string path;
  path.reserve(name.size());
  for (char c : name) {
    if (c == '/') c = '\\';
    if (c == '\\' && !path.empty() && path.back() == '\\') continue;
    path.push_back(c);
  }
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

void MountTitle(const std::string& game_folder, const std::string& saves_folder, u32 title_id) {
  char title[9];
  std::snprintf(title, sizeof title, "%08x", title_id);
  const std::filesystem::path saves = platform::PathFromNarrow(saves_folder);
  const std::filesystem::path cache = saves / "cache" / title;
  Tables& t = GetTables();
  {
    std::lock_guard<std::mutex> lock(t.lock);
    t.devices[kCdRomDevice] = platform::PathFromNarrow(game_folder);
    t.devices["\\DEVICE\\HARDDISK0\\PARTITION1"] = saves / "E";
    t.devices["\\DEVICE\\HARDDISK0\\PARTITION2"] = cache / "C";
    t.devices["\\DEVICE\\HARDDISK0\\PARTITION3"] = cache / "X";
    t.devices["\\DEVICE\\HARDDISK0\\PARTITION4"] = cache / "Y";
    t.devices["\\DEVICE\\HARDDISK0\\PARTITION5"] = cache / "Z";
    for (const auto& [device, folder] : t.devices) {
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
    }
    t.links["\\??\\D:"] = "\\Device\\CdRom0";
    t.host_names.clear();
  }
  const xiso::Image* image = xiso::Current();
  const std::string disc = image != nullptr ? platform::NarrowFromPath(image->Path()) : game_folder;
  log::Write(log::Severity::kInfo, "files: D: is %s, hard disk under %s", disc.c_str(),
             saves_folder.c_str());
}

void Unmount() {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  for (const auto& [device, folder] : t.devices) {
    if (device.size() > kHardDiskPrefixLength && device.starts_with(kHardDiskPrefix)) {
      RemoveEmptyTree(folder);
    }
  }
  t.host_names.clear();
}

bool RemoveEmptyTree(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return false;
  const std::filesystem::directory_iterator end;
  bool empty = true;
  for (; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    const std::filesystem::file_status status = it->symlink_status(status_error);
    // Files, links (to folders too) and anything else keep the folder.
    if (status_error || status.type() != std::filesystem::file_type::directory) {
      empty = false;
      continue;
    }
    if (!RemoveEmptyTree(it->path())) empty = false;
  }
  if (error || !empty) return false;
  return std::filesystem::remove(folder, error) && !error;
}

bool CreateSymbolicLink(const std::string& link_name, const std::string& target) {
  Tables& t = GetTables();
  {
    std::lock_guard<std::mutex> lock(t.lock);
    t.links[Upper(NormalizePath(link_name))] = NormalizePath(target);
  }
  log::Write(log::Severity::kInfo, "files: link %s -> %s", link_name.c_str(), target.c_str());
  return true;
}

bool DeleteSymbolicLink(const std::string& link_name) {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  return t.links.erase(Upper(NormalizePath(link_name))) != 0;
}

std::string LookupSymbolicLink(const std::string& link_name) {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  const auto found = t.links.find(Upper(NormalizePath(link_name)));
  return found != t.links.end() ? found->second : std::string();
}

Resolved Resolve(const std::string& name, u32 root_directory) {
  Resolved resolved;
  resolved.guest_path = NormalizePath(name);
  std::string path = resolved.guest_path;
  if (root_directory != 0) {
    // Taken, and let go, before the lock: the last reference may close the file.
    std::optional<std::string> root_path;
    if (std::shared_ptr<FileObject> root = LookupFile(root_directory)) {
      root_path = root->guest_path;
    }
    // The join, not the name, is normalised here: a root of "\\" or an empty name leaves a
    // doubled or trailing separator.
    if (root_path) path = NormalizePath(*root_path + "\\" + path);
  }
  if (path.size() > 1 && path[1] == ':') path = "\\??\\" + path;

  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  for (int pass = 0; pass < kMaxLinkPasses; ++pass) {
    const std::string upper = Upper(path);
    const auto link = std::find_if(t.links.begin(), t.links.end(), [&](const auto& row) {
      return BeginsWithComponents(upper, row.first);
    });
    if (link == t.links.end()) break;
    path = link->second + path.substr(link->first.size());
  }

  const std::string upper = Upper(path);
  const std::pair<const std::string, std::filesystem::path>* device = nullptr;
  for (const auto& row : t.devices) {
    if (BeginsWithComponents(upper, row.first) &&
        (device == nullptr || row.first.size() > device->first.size())) {
      device = &row;
    }
  }
  if (device == nullptr) return resolved;

  const std::vector<std::string> components =
      SplitComponents(std::string_view(path).substr(device->first.size()));
  for (const std::string& component : components) {
    if (RefusedComponent(component)) return resolved;
  }

  resolved.device = device->first;
  const bool dvd = device->first == kCdRomDevice;
  if (dvd) {
    if (const xiso::Image* image = xiso::Current()) {
      resolved.in_image = true;
      resolved.image_entry = xiso::Find(*image, components);
      return resolved;
    }
  }
  resolved.host_path = platform::NarrowFromPath(HostWalk(t, device->second, components));
  resolved.read_only = dvd;
  return resolved;
}

void ForgetHostNames() {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  t.host_names.clear();
}

void ResetDeviceMapForTest() {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  t.devices.clear();
  t.links.clear();
  t.host_names.clear();
}

size_t RememberedHostNamesForTest() {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.lock);
  return t.host_names.size();
}

}  // namespace qv::fs
