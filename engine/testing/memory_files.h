#pragma once
// In-memory files behind fakes of the C runtime's file functions (fopen, fclose, fread,
// fwrite, fgets, fputs, feof, fseek, fflush, ftell) at their symbol-table addresses,
// optionally backed by a host folder, with scripted refused opens, short reads and
// writes, and refused seeks. A fixture installs the fakes with InstallFakes, in its SetUp;
// fakes of further C runtime file functions (formatted output) build on Open and WriteBytes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/testing/fake.h"
#include "runtime/guest.h"

namespace qv::testing {

class MemoryFiles {
 public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // The fakes at the functions' symbol-table addresses, acting on these files while they live.
  void InstallFakes();

  // Files by the name the game opens them with.
  void Put(const std::string& name, std::vector<uint8_t> bytes);
  void Put(const std::string& name, std::string_view text);
  bool Exists(const std::string& name) const;
  // The bytes of a file, as written so far; empty when there is none.
  std::vector<uint8_t> Bytes(const std::string& name) const;
  std::string Text(const std::string& name) const;

  // A host folder behind the files: a name not in memory is read from it at open, and a
  // file written to is saved there at close. The name's backslashes become folder steps.
  void UseFolder(const std::filesystem::path& folder) { folder_ = folder; }

  // Scripted failures: every open of the name gives 0; each read or write moves at most
  // the given number of bytes (without reaching the end of the file); every seek fails.
  void RefuseOpen(const std::string& name) { refused_.insert(name); }
  void LimitReads(uint32_t bytes) { read_limit_ = bytes; }
  void LimitWrites(uint32_t bytes) { write_limit_ = bytes; }
  void RefuseSeeks(bool refuse) { refuse_seeks_ = refuse; }

  // The C runtime's behaviour on handles: mode "r", "w" or "a", with "b" ignored and "+"
  // for both directions. Open gives a handle or 0.
  uint32_t Open(std::string_view name, std::string_view mode);
  int32_t Close(uint32_t handle);
  // Appends bytes at the handle's position (at the end in append mode); false for a handle
  // not open for writing.
  bool WriteBytes(uint32_t handle, std::span<const uint8_t> bytes);
  int32_t Tell(uint32_t handle) const;
  uint32_t OpenHandles() const { return static_cast<uint32_t>(open_.size()); }
  // Every name opened, in order, with its mode.
  const std::vector<std::pair<std::string, std::string>>& Opens() const { return opens_; }

  // The fakes' bodies.
  u32 Fopen(Env& g, u32 path, u32 mode);
  s32 Fclose(u32 handle);
  u32 Fread(Env& g, u32 buffer, u32 size, u32 count, u32 handle);
  u32 Fwrite(Env& g, u32 buffer, u32 size, u32 count, u32 handle);
  u32 Fgets(Env& g, u32 buffer, u32 size, u32 handle);
  s32 Fputs(Env& g, u32 string, u32 handle);
  s32 Feof(u32 handle);
  s32 Fseek(u32 handle, s32 offset, u32 origin);
  s32 Fflush(u32 handle);
  s32 Ftell(u32 handle);

 private:
  struct OpenFile {
    std::string name;
    uint64_t position = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;
    bool at_end = false;
    bool written = false;
  };
  OpenFile* Find(uint32_t handle);
  std::filesystem::path HostPath(const std::string& name) const;
  bool LoadFromFolder(const std::string& name);

  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<uint32_t, OpenFile> open_;
  std::vector<std::pair<std::string, std::string>> opens_;
  std::set<std::string> refused_;
  std::filesystem::path folder_;
  uint32_t next_handle_;
  uint32_t read_limit_ = UINT32_MAX;
  uint32_t write_limit_ = UINT32_MAX;
  bool refuse_seeks_ = false;
  FakeSet fakes_;
};

}  // namespace qv::testing
