#include "app/memory_snapshot.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/snapshot.h"
#include "base/log.h"
#include "runtime/memory.h"

namespace qv::app {
namespace {

constexpr char kMagic[8] = {'V', 'E', 'S', 'M', 'E', 'M', '1', '\0'};
constexpr uint32_t kWritable = 1u << 0;
constexpr uint32_t kExecutable = 1u << 2;
constexpr uint64_t kPage = memory::kPageSize;

bool AllCommitted(const GuestRange& range) {
  uint64_t end = static_cast<uint64_t>(range.address) + range.length;
  if (end > memory::kSpaceSize) return false;
  for (uint64_t page = range.address & ~(kPage - 1); page < end; page += kPage) {
    if (!memory::IsCommitted(static_cast<uint32_t>(page))) return false;
  }
  return true;
}

void AppendWord(std::vector<uint8_t>& buffer, uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void AddRange(std::vector<GuestRange>& ranges, uint32_t address, uint32_t length) {
  if (!ranges.empty()) {
    GuestRange& last = ranges.back();
    uint64_t last_end = static_cast<uint64_t>(last.address) + last.length;
    if (last_end == address && last_end + length - last.address <= UINT32_MAX) {
      last.length += length;
      return;
    }
  }
  ranges.push_back({address, length});
}

std::vector<GuestRange> GameRanges(const boot::LoadedXbe* image,
                                   const std::vector<ThreadStack>& stacks) {
  std::vector<GuestRange> ranges;
  if (image != nullptr) {
    for (const boot::LoadedSection& section : image->sections) {
      if ((section.flags & kWritable) == 0 || (section.flags & kExecutable) != 0) continue;
      uint64_t size = (static_cast<uint64_t>(section.virtual_size) + kPage - 1) & ~(kPage - 1);
      if (size == 0 || size > UINT32_MAX) continue;
      AddRange(ranges, section.virtual_address, static_cast<uint32_t>(size));
    }
  }
  for (const ThreadStack& stack : stacks) {
    if (stack.top == 0 || stack.size == 0 || stack.size > stack.top) continue;
    AddRange(ranges, stack.top - stack.size, stack.size);
  }
  return ranges;
}

std::vector<GuestRange> FullRanges() {
  std::vector<GuestRange> ranges;
  for (uint64_t page = 0; page < memory::kFirstView; page += kPage) {
    if (memory::IsCommitted(static_cast<uint32_t>(page))) {
      AddRange(ranges, static_cast<uint32_t>(page), static_cast<uint32_t>(kPage));
    }
  }
  AddRange(ranges, memory::kFirstView, memory::kPhysicalSize);
  return ranges;
}

void WriteMemorySnapshot(const std::filesystem::path& path, bool full) {
  std::string name = path.filename().string();
  // The thread list is taken before the lock, as the kernel takes its own.
  std::vector<ThreadStack> stacks;
  if (!full && GetSnapshotSources().thread_stacks != nullptr) {
    stacks = GetSnapshotSources().thread_stacks();
  }
  std::vector<uint8_t> buffer;
  size_t parts = 0;
  uint64_t saved = 0;
  bool exhausted = false;
  memory::Lock();
  try {
    std::vector<GuestRange> ranges = full ? FullRanges() : GameRanges(boot::GetLoadedXbe(), stacks);
    parts = ranges.size();
    const uint8_t* base = memory::Base();
    std::vector<GuestRange> kept;
    uint64_t size = sizeof kMagic;
    for (const GuestRange& range : ranges) {
      if (base == nullptr || !AllCommitted(range)) continue;
      kept.push_back(range);
      size += 8 + static_cast<uint64_t>(range.length);
    }
    // One allocation for the whole copy, so a shortage shows before anything is copied.
    buffer.reserve(size);
    buffer.assign(kMagic, kMagic + sizeof kMagic);
    for (const GuestRange& range : kept) {
      AppendWord(buffer, range.address);
      AppendWord(buffer, range.length);
      buffer.insert(buffer.end(), base + range.address, base + range.address + range.length);
      saved += range.length;
    }
  } catch (const std::bad_alloc&) {
    exhausted = true;
  }
  memory::Unlock();
  if (exhausted) {
    log::Write(log::Severity::kAlways, "  memory: %s not saved (not enough memory to copy it)",
               name.c_str());
    return;
  }
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(buffer.data(), 1, buffer.size(), file);
  std::fclose(file);
  log::Write(log::Severity::kAlways, "  memory: %s, %.1f MB in %zu parts", name.c_str(),
             static_cast<double>(saved) / (1 << 20), parts);
}

}  // namespace qv::app
