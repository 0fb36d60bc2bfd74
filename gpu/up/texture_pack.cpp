/*
 * Turns a folder of replacement files into a list searched by texture hash. ScanTexturePack walks
 * the folder, PackNameHash decides from a file's name alone whether it belongs and under which
 * hash, and the final sort sets up the order that Find's binary search relies on. File contents
 * are never read. Nothing locks the index, so a scan must not overlap a search.
 */
#include "gpu/up/texture_pack.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>

namespace qv::gpu {
namespace {

constexpr size_t kHashDigits = 16;

bool IsSeparator(char c) {
  return c == ' ' || c == '-' || c == '_';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Sixteen digits fill the 64 bits exactly. More would push the first ones out and an empty view
// would give 0, so callers pass exactly 16.
std::optional<uint64_t> HexDigits(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    int v = HexValue(c);
    if (v < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(v);
  }
  return value;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsPackExtension(std::string_view extension) {
  if (extension.size() != 4) return false;
  std::string lower(extension);
  for (char& c : lower) c = Lower(c);
  return lower == ".png" || lower == ".dds";
}

std::string Utf8Name(const std::filesystem::path& path) {
  std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::string HexName(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIX64, value);
  return text;
}

std::string PackFileName(uint32_t width, uint32_t height, uint64_t hash) {
  // The longest name takes 42 characters (10 + 1 + 10 + 1 + 16 + 4), so it fits with its
  // terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%ux%u_%016" PRIx64 ".png", width, height, hash);
  return text;
}

std::optional<uint64_t> PackNameHash(std::string_view file_name) {
  // As the file system splits names: a leading full stop starts no extension.
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (!IsPackExtension(file_name.substr(dot))) return std::nullopt;
  const std::string_view stem = file_name.substr(0, dot);
  if (stem.size() < kHashDigits) return std::nullopt;
  const size_t tail = stem.size() - kHashDigits;
  // In "256x128_00c0ffee12345678" the stem has 24 characters, tail is 8 and stem[7] is the '_'.
  // The size test comes first because a tail of 0 would make tail - 1 wrap.
  if (stem.size() == kHashDigits || IsSeparator(stem[tail - 1])) {
    if (auto hash = HexDigits(stem.substr(tail))) return hash;
  }
  if (stem.size() == kHashDigits || IsSeparator(stem[kHashDigits])) {
    return HexDigits(stem.substr(0, kHashDigits));
  }
  return std::nullopt;
}

const std::filesystem::path* PackIndex::Find(uint64_t hash) const {
  // Finds the first entry not below the hash. When several files carry one hash, the first in the
  // index is returned, and the sort does not fix which file that is.
  auto it = std::lower_bound(entries.begin(), entries.end(), hash,
                             [](const Entry& e, uint64_t h) { return e.hash < h; });
  return it != entries.end() && it->hash == hash ? &it->path : nullptr;
}

void ScanTexturePack(PackIndex& index, const std::filesystem::path& folder,
                     const std::string& skipped) {
  namespace fs = std::filesystem;
  // Cleared before the folder is checked, so a missing folder leaves an empty index and not the
  // previous contents.
  index.entries.clear();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  const fs::recursive_directory_iterator end;
  // An error anywhere ends the walk; what was found stays.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = Utf8Name(entry.path());
    // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code type_ec;
    if (entry.is_directory(type_ec)) {
      if (!name.empty() && name[0] == '.') {
        it.disable_recursion_pending();
      } else if (it.depth() == 0 && name == skipped) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!entry.is_regular_file(type_ec)) continue;
    if (auto hash = PackNameHash(name)) index.entries.push_back({*hash, entry.path()});
  }
  std::sort(index.entries.begin(), index.entries.end(),
            [](const PackIndex::Entry& a, const PackIndex::Entry& b) { return a.hash < b.hash; });
}

}  // namespace qv::gpu
