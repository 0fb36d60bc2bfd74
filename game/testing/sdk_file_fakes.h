#pragma once
// Fakes of the console library's file and sleep routines over the game fixture's in-memory
// files: CreateFile, GetFileSize, ReadFile, ReadFileEx, SleepEx and CloseHandle at their
// table entries, with scripted failed opens and refused reads. A read queued with a
// completion routine takes its bytes and runs its routine (through the dispatcher,
// stdcall, 12 bytes) only in a later alertable sleep, as the kernel's asynchronous
// procedure calls do on the thread that queued them (a test has one).

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/testing/memory_files.h"
#include "game/testing/fake.h"

namespace qv::game::testing {

class SdkFileFakes {
 public:
  static constexpr u32 kInvalidHandle = 0xFFFFFFFF;
  static constexpr u32 kIoCompletion = 0xC0;  // what an alertable sleep gives after routines ran

  explicit SdkFileFakes(qv::testing::MemoryFiles& files);
  ~SdkFileFakes();
  SdkFileFakes(const SdkFileFakes&) = delete;
  SdkFileFakes& operator=(const SdkFileFakes&) = delete;

  // Every open of the name fails.
  void RefuseOpen(const std::string& name) { refused_opens_.insert(name); }
  // Every read (plain or queued) fails to start.
  void RefuseReads(bool refuse) { refuse_reads_ = refuse; }

  struct Open {
    std::string name;
    u32 access, share, disposition, flags;
  };
  struct Read {
    u32 handle, buffer, offset, length;
    bool queued;  // through ReadFileEx
  };
  const std::vector<Open>& opens() const { return opens_; }
  const std::vector<Read>& reads() const { return reads_; }
  struct Sleep {
    u32 milliseconds;
    bool alertable;
    friend bool operator==(const Sleep&, const Sleep&) = default;
  };
  const std::vector<Sleep>& sleeps() const { return sleeps_; }
  u32 OpenHandles() const { return static_cast<u32>(handles_.size()); }
  u32 PendingCompletions() const { return static_cast<u32>(pending_.size()); }

 private:
  struct Handle {
    u32 id;
    std::string name;
    u32 position;
  };
  struct Pending {
    u32 handle, buffer, length, overlapped, routine;
  };
  Handle* Find(u32 handle);
  // Copies what the file holds from `offset` (at most `length` bytes); the count copied.
  u32 Transfer(Env& g, const Handle& h, u32 offset, u32 buffer, u32 length);

  u32 CreateFile(Env& g, u32 path, u32 access, u32 share, u32 security, u32 disposition, u32 flags,
                 u32 templ);
  u32 GetFileSize(Env& g, u32 handle, u32 high);
  u32 ReadFile(Env& g, u32 handle, u32 buffer, u32 length, u32 read, u32 overlapped);
  u32 ReadFileEx(Env& g, u32 handle, u32 buffer, u32 length, u32 overlapped, u32 routine);
  u32 SleepEx(Env& g, u32 milliseconds, u32 alertable);
  u32 CloseHandle(u32 handle);

  qv::testing::MemoryFiles& files_;
  std::set<std::string> refused_opens_;
  bool refuse_reads_ = false;
  std::vector<Handle> handles_;
  std::vector<Pending> pending_;
  std::vector<Open> opens_;
  std::vector<Read> reads_;
  std::vector<Sleep> sleeps_;
  u32 next_handle_ = 0x4000;

  template <class Signature>
  using StdFake = std::unique_ptr<Fake<Signature, Convention::kStdcall>>;
  StdFake<u32(u32, u32, u32, u32, u32, u32, u32)> create_;
  StdFake<u32(u32, u32)> size_;
  StdFake<u32(u32, u32, u32, u32, u32)> read_;
  StdFake<u32(u32, u32, u32, u32, u32)> read_ex_;
  StdFake<u32(u32, u32)> sleep_;
  StdFake<u32(u32)> close_;
};

}  // namespace qv::game::testing
