/*
 * Keeps files as byte vectors by name and serves the game's C file calls from them. Open makes a
 * handle with its own position and flags, while the bytes stay in the shared map, so two handles
 * on one name see each other's writes. The fakes read their arguments from guest memory and work
 * on the handle's entry; Fwrite and Fputs both end in WriteBytes. With a folder set, missing files
 * are loaded at open and changed ones saved at close, so a handle left open saves nothing.
 */
#include "engine/testing/memory_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "runtime/guest_strings.h"
#include "symbols/image.h"

namespace qv::testing {
namespace {

// Handles are opaque to the engine: values no guest memory of the tests uses.
constexpr uint32_t kFirstHandle = 0x7E000010;
constexpr uint32_t kHandleStep = 0x10;
constexpr uint32_t kLongestName = 1024;
constexpr s32 kEof = -1;

}  // namespace

MemoryFiles::MemoryFiles() : next_handle_(kFirstHandle) {}

MemoryFiles::~MemoryFiles() = default;

// The fakes are bound to this object's address, so it must outlive the game calls that reach them.
void MemoryFiles::InstallFakes() {
  fakes_.MethodAt(sym::game::CrtFopen.address, this, &MemoryFiles::Fopen);
  fakes_.MethodAt(sym::game::CrtFclose.address, this, &MemoryFiles::Fclose);
  fakes_.MethodAt(sym::game::CrtFread.address, this, &MemoryFiles::Fread);
  fakes_.MethodAt(sym::game::CrtFwrite.address, this, &MemoryFiles::Fwrite);
  fakes_.MethodAt(sym::game::CrtFgets.address, this, &MemoryFiles::Fgets);
  fakes_.MethodAt(sym::game::CrtFputs.address, this, &MemoryFiles::Fputs);
  fakes_.MethodAt(sym::game::CrtFeof.address, this, &MemoryFiles::Feof);
  fakes_.MethodAt(sym::game::CrtFseek.address, this, &MemoryFiles::Fseek);
  fakes_.MethodAt(sym::game::CrtFflush.address, this, &MemoryFiles::Fflush);
  fakes_.MethodAt(sym::game::CrtFtell.address, this, &MemoryFiles::Ftell);
}

// Replaces the contents even while the name is open; open handles keep their position and go on in
// the new bytes.
void MemoryFiles::Put(const std::string& name, std::vector<uint8_t> bytes) {
  files_[name] = std::move(bytes);
}

void MemoryFiles::Put(const std::string& name, std::string_view text) {
  Put(name, std::vector<uint8_t>(text.begin(), text.end()));
}

bool MemoryFiles::Exists(const std::string& name) const {
  return files_.count(name) != 0;
}

// Returns a copy. A missing file and an empty one look the same here; Exists tells them apart.
std::vector<uint8_t> MemoryFiles::Bytes(const std::string& name) const {
  const auto at = files_.find(name);
  return at == files_.end() ? std::vector<uint8_t>{} : at->second;
}

std::string MemoryFiles::Text(const std::string& name) const {
  const std::vector<uint8_t> bytes = Bytes(name);
  return std::string(bytes.begin(), bytes.end());
}

std::filesystem::path MemoryFiles::HostPath(const std::string& name) const {
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // Without relative_path a name with a leading slash would count as absolute, and joining it
  // would discard the folder.
  return folder_ / std::filesystem::path(relative).relative_path();
}

bool MemoryFiles::LoadFromFolder(const std::string& name) {
  if (folder_.empty()) return false;
  std::ifstream in(HostPath(name), std::ios::binary);
  if (!in) return false;
  files_[name] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  return true;
}

uint32_t MemoryFiles::Open(std::string_view name_view, std::string_view mode) {
  const std::string name(name_view);
  // Logged before the checks, so Opens() also lists refused and failed opens.
  opens_.emplace_back(name, std::string(mode));
  if (refused_.count(name) != 0 || mode.empty()) return 0;
  const bool both = mode.find('+') != std::string_view::npos;
  OpenFile file{name};
  switch (mode[0]) {
    case 'r':
      // Memory wins over the folder: the host file is read only while the name is not yet held.
      if (!Exists(name) && !LoadFromFolder(name)) return 0;
      file.readable = true;
      file.writable = both;
      break;
    case 'w':
      files_[name].clear();
      file.writable = true;
      file.readable = both;
      // Set at open, so a file opened for writing and closed with nothing written still reaches
      // the folder as an empty one.
      file.written = true;
      break;
    case 'a':
      if (!Exists(name)) LoadFromFolder(name);
      // Creates an empty entry when neither memory nor the folder has the file. `written` stays
      // false, so an append handle that writes nothing saves nothing.
      files_[name];
      file.writable = true;
      file.readable = both;
      file.append = true;
      file.position = files_[name].size();
      break;
    default:
      return 0;
  }
  // Handles are not reused after a close, so a stale one is not found instead of reaching another
  // file.
  const uint32_t handle = next_handle_;
  next_handle_ += kHandleStep;
  open_[handle] = file;
  return handle;
}

MemoryFiles::OpenFile* MemoryFiles::Find(uint32_t handle) {
  const auto at = open_.find(handle);
  return at == open_.end() ? nullptr : &at->second;
}

int32_t MemoryFiles::Close(uint32_t handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) {
    ADD_FAILURE() << "fclose of " << std::hex << handle << ", which is not open";
    return kEof;
  }
  // Saves the whole file as it is now, including what other handles wrote to it; a handle that
  // wrote nothing leaves the host file alone.
  if (file->written && !folder_.empty()) {
    const std::filesystem::path path = HostPath(file->name);
    std::filesystem::create_directories(path.parent_path());
    const std::vector<uint8_t>& bytes = files_[file->name];
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  open_.erase(handle);
  return 0;
}

bool MemoryFiles::WriteBytes(uint32_t handle, std::span<const uint8_t> bytes) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->writable) return false;
  std::vector<uint8_t>& data = files_[file->name];
  // In append mode each write goes to the current end, whatever an earlier seek set.
  if (file->append) file->position = data.size();
  // Grows but never shrinks, so an overwrite in the middle keeps the tail. A gap left by a seek is
  // filled with zeros: 4 bytes held and 2 written at position 10 make 12, with bytes 4 to 9 zero.
  if (data.size() < file->position + bytes.size()) data.resize(file->position + bytes.size());
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<ptrdiff_t>(file->position));
  file->position += bytes.size();
  file->written = true;
  return true;
}

int32_t MemoryFiles::Tell(uint32_t handle) const {
  const auto at = open_.find(handle);
  return at == open_.end() ? -1 : static_cast<int32_t>(at->second.position);
}

u32 MemoryFiles::Fopen(Env& g, u32 path, u32 mode) {
  return Open(ReadGuestCString(g.mem, path, kLongestName),
              ReadGuestCString(g.mem, mode, kLongestName));
}

s32 MemoryFiles::Fclose(u32 handle) {
  return Close(handle);
}

u32 MemoryFiles::Fread(Env& g, u32 buffer, u32 size, u32 count, u32 handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->readable) {
    ADD_FAILURE() << "fread from " << std::hex << handle << ", which is not open for reading";
    return 0;
  }
  if (size == 0 || count == 0) return 0;
  const std::vector<uint8_t>& data = files_[file->name];
  // Taken in 64 bits, since the product of two 32-bit values can overflow 32.
  const uint64_t wanted = uint64_t{size} * count;
  // A seek may leave the position past the end; the test keeps the unsigned subtraction from
  // wrapping.
  const uint64_t left = file->position < data.size() ? data.size() - file->position : 0;
  uint64_t moved = std::min<uint64_t>({wanted, left, read_limit_});
  moved -= moved % size;  // whole elements only
  if (!InSpace(buffer, moved)) {
    ADD_FAILURE() << "fread past the top of the guest space";
    return 0;
  }
  // An empty file's bytes may have no address at all.
  if (moved != 0) std::memcpy(g.mem + buffer, data.data() + file->position, moved);
  file->position += moved;
  // The end is reached when the data ran out, not when the read limit cut the read. With 10 bytes
  // left, three elements of 4 ask for 12 and move 8, all the whole elements there are, so the flag
  // is set; a limit of 4 moves 4 and leaves it clear.
  if (moved < wanted && left < wanted && moved == left - left % size) file->at_end = true;
  return static_cast<u32>(moved / size);
}

u32 MemoryFiles::Fwrite(Env& g, u32 buffer, u32 size, u32 count, u32 handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->writable) {
    ADD_FAILURE() << "fwrite to " << std::hex << handle << ", which is not open for writing";
    return 0;
  }
  if (size == 0 || count == 0) return 0;
  // A limit below the element size moves nothing and gives 0. With a limit of 10, three elements
  // of 4 become 8 bytes and the result is 2.
  uint64_t moved = std::min<uint64_t>(uint64_t{size} * count, write_limit_);
  moved -= moved % size;
  if (!InSpace(buffer, moved)) {
    ADD_FAILURE() << "fwrite past the top of the guest space";
    return 0;
  }
  WriteBytes(handle, std::span<const uint8_t>(g.mem + buffer, moved));
  return static_cast<u32>(moved / size);
}

u32 MemoryFiles::Fgets(Env& g, u32 buffer, u32 size, u32 handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->readable || size == 0) return 0;
  const std::vector<uint8_t>& data = files_[file->name];
  std::string line;
  // One byte of `size` is kept for the terminator: size 8 takes at most 7 characters, a newline
  // included.
  while (line.size() + 1 < size && file->position < data.size()) {
    const char c = static_cast<char>(data[file->position++]);
    line += c;
    if (c == '\n') break;
  }
  // Only a call that finds nothing left reports the end. A last line without a newline is still
  // returned, and the next call gives 0.
  if (file->position >= data.size() && line.empty()) {
    file->at_end = true;
    return 0;
  }
  WriteGuestCString(g, buffer, line);
  return buffer;
}

s32 MemoryFiles::Fputs(Env& g, u32 string, u32 handle) {
  const std::string text = ReadGuestCString(g.mem, string, UINT32_MAX);
  const bool done = WriteBytes(
      handle, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return done ? 0 : kEof;
}

// Reports the flag, not the position: a read that takes exactly the last byte leaves it at 0 until
// a further read falls short.
s32 MemoryFiles::Feof(u32 handle) {
  OpenFile* file = Find(handle);
  return file != nullptr && file->at_end ? 1 : 0;
}

// Origins 0, 1 and 2 count from the start, the position and the end. A target before the start
// fails and leaves the position as it was; one past the end is accepted. Success clears the end
// flag.
s32 MemoryFiles::Fseek(u32 handle, s32 offset, u32 origin) {
  OpenFile* file = Find(handle);
  if (file == nullptr || refuse_seeks_) return -1;
  int64_t base = 0;
  if (origin == 1) {
    base = static_cast<int64_t>(file->position);
  } else if (origin == 2) {
    base = static_cast<int64_t>(files_[file->name].size());
  } else if (origin != 0) {
    return -1;
  }
  const int64_t to = base + offset;
  if (to < 0) return -1;
  file->position = static_cast<uint64_t>(to);
  file->at_end = false;
  return 0;
}

// Writes go straight into the map, so there is nothing to flush and only the handle is checked.
s32 MemoryFiles::Fflush(u32 handle) {
  return Find(handle) != nullptr ? 0 : kEof;
}

s32 MemoryFiles::Ftell(u32 handle) {
  return Tell(handle);
}

}  // namespace qv::testing
