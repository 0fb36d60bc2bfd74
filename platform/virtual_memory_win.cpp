#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include <windows.h>

#include "platform/virtual_memory.h"

namespace qv::platform {
namespace {

// Windows maps a view only into free space, so a reservation that is to hold views is
// given back and reserved again in pieces around each view. The pieces and views of all
// reservations, sorted by address.
struct Piece {
  uint8_t* begin;
  uint8_t* end;
  bool view;
};

std::mutex& PieceMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::vector<Piece>& Pieces() {
  static auto* pieces = new std::vector<Piece>();
  return *pieces;
}

// A few sections live for the whole run; the index is what callers hold.
constexpr int kMaxSections = 8;
HANDLE g_sections[kMaxSections] = {};
size_t g_section_sizes[kMaxSections] = {};

bool ReserveExactly(uint8_t* begin, uint8_t* end) {
  if (begin == end) return true;
  void* p = VirtualAlloc(begin, end - begin, MEM_RESERVE, PAGE_NOACCESS);
  return p == begin;
}

// Calls fn(begin, end, view) for each part of [address, address + size) inside one piece.
template <typename Fn>
void ForEachPart(uint8_t* address, size_t size, Fn fn) {
  uint8_t* end = address + size;
  for (const Piece& piece : Pieces()) {
    uint8_t* from = std::max(address, piece.begin);
    uint8_t* to = std::min(end, piece.end);
    if (from < to) fn(from, to, piece.view);
  }
}

}  // namespace

uint8_t* ReserveAddressSpace(uintptr_t hint, size_t size) {
  void* p = VirtualAlloc(reinterpret_cast<void*>(hint), size, MEM_RESERVE, PAGE_NOACCESS);
  if (p == nullptr) return nullptr;
  auto* base = static_cast<uint8_t*>(p);
  if (hint != 0 && reinterpret_cast<uintptr_t>(base) != hint) {
    VirtualFree(p, 0, MEM_RELEASE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(PieceMutex());
  std::vector<Piece>& pieces = Pieces();
  Piece piece{base, base + size, false};
  pieces.insert(std::upper_bound(pieces.begin(), pieces.end(), piece,
                                 [](const Piece& a, const Piece& b) { return a.begin < b.begin; }),
                piece);
  return base;
}

void ReleaseAddressSpace(uint8_t* base, size_t size) {
  std::lock_guard<std::mutex> lock(PieceMutex());
  std::vector<Piece>& pieces = Pieces();
  uint8_t* end = base + size;
  auto first = std::remove_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
    if (piece.begin < base || piece.end > end) return false;
    if (piece.view) {
      UnmapViewOfFile(piece.begin);
    } else {
      VirtualFree(piece.begin, 0, MEM_RELEASE);
    }
    return true;
  });
  pieces.erase(first, pieces.end());
}

bool CommitPages(uint8_t* address, size_t size) {
  std::lock_guard<std::mutex> lock(PieceMutex());
  bool ok = true;
  size_t covered = 0;
  // Committing committed pages keeps their contents, as on Linux; views always are.
  ForEachPart(address, size, [&](uint8_t* from, uint8_t* to, bool view) {
    covered += to - from;
    if (!view && VirtualAlloc(from, to - from, MEM_COMMIT, PAGE_READWRITE) == nullptr) ok = false;
  });
  // Space outside every reservation is not ours to commit.
  return ok && covered == size;
}

void DecommitPages(uint8_t* address, size_t size) {
  std::lock_guard<std::mutex> lock(PieceMutex());
  // A page committed again after this reads zero, as after madvise on Linux.
  ForEachPart(address, size, [](uint8_t* from, uint8_t* to, bool view) {
    if (!view) VirtualFree(from, to - from, MEM_DECOMMIT);
  });
}

int CreateSection(size_t size) {
  for (int i = 0; i < kMaxSections; ++i) {
    if (g_sections[i] != nullptr) continue;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(uint64_t{size} >> 32),
                                        static_cast<DWORD>(size), nullptr);
    if (section == nullptr) return -1;
    g_sections[i] = section;
    g_section_sizes[i] = size;
    return i;
  }
  return -1;
}

bool MapSectionAt(int section, uint8_t* address, size_t size) {
  if (section < 0 || section >= kMaxSections || g_sections[section] == nullptr ||
      size > g_section_sizes[section]) {
    return false;
  }
  std::lock_guard<std::mutex> lock(PieceMutex());
  std::vector<Piece>& pieces = Pieces();
  uint8_t* end = address + size;
  auto holder = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
    return !piece.view && piece.begin <= address && end <= piece.end;
  });
  if (holder == pieces.end()) return false;
  const Piece whole = *holder;
  // Committed pages of the piece would be lost: only untouched reservations take views.
  if (VirtualFree(whole.begin, 0, MEM_RELEASE) == 0) return false;
  // Between the release and the reservations below no other thread may map anything:
  // the guest space is set up before any other thread runs.
  bool ok = ReserveExactly(whole.begin, address);
  void* view =
      ok ? MapViewOfFileEx(g_sections[section], FILE_MAP_ALL_ACCESS, 0, 0, size, address) : nullptr;
  ok = view == address && ReserveExactly(end, whole.end);
  if (!ok) {
    // Back to the one reservation it was, so the caller may release it as before.
    if (view != nullptr) UnmapViewOfFile(view);
    if (whole.begin != address) VirtualFree(whole.begin, 0, MEM_RELEASE);
    ReserveExactly(whole.begin, whole.end);
    return false;
  }
  const size_t at = static_cast<size_t>(std::distance(pieces.begin(), holder));
  pieces.erase(pieces.begin() + at);
  std::vector<Piece> parts;
  if (whole.begin != address) parts.push_back({whole.begin, address, false});
  parts.push_back({address, end, true});
  if (end != whole.end) parts.push_back({end, whole.end, false});
  pieces.insert(pieces.begin() + at, parts.begin(), parts.end());
  return true;
}

}  // namespace qv::platform
