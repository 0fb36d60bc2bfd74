/*
 * Answers the game's file calls from in-memory files and records each open, read and sleep, failed
 * ones included. An open gives a handle with its own position, which plain reads advance. A queued
 * read only joins a pending list; an alertable sleep later copies its bytes and calls its
 * completion routine. Both kinds of read share one copying step, which clips at the end of the
 * file.
 */
#include "game/testing/sdk_file_fakes.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_strings.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr u32 kPathLimit = 260;
constexpr u32 kNoError = 0;
// Where the overlapped record keeps the low word of the file offset; the high word is not read.
constexpr u32 kOverlappedOffset = 8;

template <class Signature>
auto MakeStd(u32 entry, auto body) {
  return std::make_unique<Fake<Signature, Convention::kStdcall>>(entry, std::move(body));
}

}  // namespace

// The fakes' bodies capture this, so the object must stay at one address. It refers to the files
// rather than copying them, so files put in later can be opened too.
SdkFileFakes::SdkFileFakes(qv::testing::MemoryFiles& files) : files_(files) {
  create_ = MakeStd<u32(u32, u32, u32, u32, u32, u32, u32)>(
      sym::game::SdkCreateFile.address,
      [this](Env& g, u32 path, u32 access, u32 share, u32 security, u32 disposition, u32 flags,
             u32 templ) {
        return CreateFile(g, path, access, share, security, disposition, flags, templ);
      });
  size_ =
      MakeStd<u32(u32, u32)>(sym::game::SdkGetFileSize.address,
                             [this](Env& g, u32 h, u32 high) { return GetFileSize(g, h, high); });
  read_ = MakeStd<u32(u32, u32, u32, u32, u32)>(
      sym::game::SdkReadFile.address,
      [this](Env& g, u32 h, u32 buffer, u32 length, u32 read, u32 o) {
        return ReadFile(g, h, buffer, length, read, o);
      });
  read_ex_ = MakeStd<u32(u32, u32, u32, u32, u32)>(
      sym::game::SdkReadFileEx.address,
      [this](Env& g, u32 h, u32 buffer, u32 length, u32 o, u32 routine) {
        return ReadFileEx(g, h, buffer, length, o, routine);
      });
  sleep_ = MakeStd<u32(u32, u32)>(
      sym::game::SdkSleepEx.address,
      [this](Env& g, u32 ms, u32 alertable) { return SleepEx(g, ms, alertable); });
  close_ = MakeStd<u32(u32)>(sym::game::SdkCloseHandle.address,
                             [this](u32 h) { return CloseHandle(h); });
}

SdkFileFakes::~SdkFileFakes() = default;

// The pointer holds only until the next open or close, which may move the vector's elements.
SdkFileFakes::Handle* SdkFileFakes::Find(u32 handle) {
  for (Handle& h : handles_) {
    if (h.id == handle) return &h;
  }
  return nullptr;
}

u32 SdkFileFakes::Transfer(Env& g, const Handle& h, u32 offset, u32 buffer, u32 length) {
  const std::vector<uint8_t> bytes = files_.Bytes(h.name);
  // Must come before the subtraction below, which would wrap for an offset past the end. With 6
  // bytes, offset 4 and length 4, the count is 2.
  if (offset >= bytes.size()) return 0;
  const u32 count = std::min<u32>(length, static_cast<u32>(bytes.size() - offset));
  std::memcpy(g.mem + buffer, bytes.data() + offset, count);
  return count;
}

u32 SdkFileFakes::CreateFile(Env& g, u32 path, u32 access, u32 share, u32, u32 disposition,
                             u32 flags, u32) {
  const std::string name = ReadGuestCString(g.mem, path, kPathLimit);
  // Recorded before the outcome is known, so refused and missing files show up in opens() too.
  opens_.push_back({name, access, share, disposition, flags});
  if (refused_opens_.count(name) != 0 || !files_.Exists(name)) return kInvalidHandle;
  handles_.push_back({next_handle_, name, 0});
  // Ids run 0x4000, 0x4004 and so on; closing a handle does not free its id for reuse.
  next_handle_ += 4;
  return handles_.back().id;
}

u32 SdkFileFakes::GetFileSize(Env& g, u32 handle, u32 high) {
  const Handle* h = Find(handle);
  if (h == nullptr) return kInvalidHandle;
  if (high != 0) g.Store<u32>(high, 0);
  return static_cast<u32>(files_.Bytes(h->name).size());
}

u32 SdkFileFakes::ReadFile(Env& g, u32 handle, u32 buffer, u32 length, u32 read, u32 overlapped) {
  Handle* h = Find(handle);
  // An overlapped record supplies the offset and leaves the handle's position alone; without one
  // the read starts at the position and moves it on by the count copied.
  const u32 offset = overlapped != 0 ? g.Load<u32>(overlapped + kOverlappedOffset)
                                     : (h != nullptr ? h->position : 0);
  reads_.push_back({handle, buffer, offset, length, false});
  if (h == nullptr || refuse_reads_) return 0;
  const u32 count = Transfer(g, *h, offset, buffer, length);
  if (overlapped == 0) h->position += count;
  if (read != 0) g.Store<u32>(read, count);
  return 1;
}

u32 SdkFileFakes::ReadFileEx(Env& g, u32 handle, u32 buffer, u32 length, u32 overlapped,
                             u32 routine) {
  const u32 offset = overlapped != 0 ? g.Load<u32>(overlapped + kOverlappedOffset) : 0;
  reads_.push_back({handle, buffer, offset, length, true});
  // Without an overlapped record there is no offset to read from later, so nothing is queued.
  if (Find(handle) == nullptr || refuse_reads_ || overlapped == 0) return 0;
  pending_.push_back({handle, buffer, length, overlapped, routine});
  return 1;
}

u32 SdkFileFakes::SleepEx(Env& g, u32 milliseconds, u32 alertable) {
  sleeps_.push_back({milliseconds, alertable != 0});
  if (alertable == 0 || pending_.empty()) return 0;
  // The list is taken over before any routine runs, so a read queued by a routine lands in
  // pending_ and waits for the next alertable sleep.
  const std::vector<Pending> due = std::move(pending_);
  pending_.clear();
  for (const Pending& p : due) {
    // Handle and offset are looked up now, not when the read was queued. If the handle has been
    // closed, the routine still runs, with a count of 0.
    const Handle* h = Find(p.handle);
    const u32 offset = g.Load<u32>(p.overlapped + kOverlappedOffset);
    const u32 count = h != nullptr ? Transfer(g, *h, offset, p.buffer, p.length) : 0;
    g.Call<CallContract::kRestoreGeneral>(
        GuestFn<void(u32, u32, u32), Convention::kStdcall>{p.routine}, kNoError, count,
        p.overlapped);
  }
  return kIoCompletion;
}

u32 SdkFileFakes::CloseHandle(u32 handle) {
  const auto it = std::find_if(handles_.begin(), handles_.end(),
                               [handle](const Handle& h) { return h.id == handle; });
  if (it == handles_.end()) return 0;
  handles_.erase(it);
  return 1;
}

}  // namespace qv::game::testing
