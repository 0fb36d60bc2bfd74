/*
 * Runs NtQueryDirectoryFile as a game would, over host folders and disc image folders, and checks
 * order, masks, scan state and the exact bytes of each record. Next makes one call with a fresh
 * buffer and status block, and All restarts a scan and collects names until a call fails. The
 * position of a scan belongs to the handle, so calls on one handle build on each other and their
 * order matters. Only the completion test calls the kernel function directly, on a kernel thread,
 * to see the event and the queued APC.
 */
#include "boot/fs/directory.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "boot/fs/testing/fs_fixture.h"
#include "platform/host_files.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"

namespace qv::fs::directory_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;
using testing::kUntouched;

constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";
constexpr uint32_t kNoMask = 0xFFFFFFFF;  // pass no mask pointer at all

// status is the call's return value and io_status what the status block holds afterwards. The two
// can differ, as at the end of an empty scan.
struct Entry {
  uint32_t status = 0;
  uint32_t io_status = 0;
  uint32_t information = 0;
  std::string name;
};

class DirectoryTest : public testing::FsFixture {
 protected:
  // Makes the folder even for an empty list and returns an open handle to it. Each file contains
  // its own name.
  uint32_t Folder(const std::vector<std::string>& files) {
    stdfs::create_directories(E() / "list");
    for (const std::string& file : files) WriteTextFile(E() / "list" / file, file);
    return MustOpen(std::string(kDisk) + "list");
  }
  uint32_t Mask(std::string_view mask) { return Ansi(mask); }

  Entry Next(uint32_t handle, uint32_t mask = kNoMask, bool restart = false,
             uint32_t length = 512) {
    // The 0xEE filling shows afterwards which bytes the call wrote. Length 0 still gets one byte,
    // so there is an address to pass.
    record_ = Scratch(length == 0 ? 1 : length, 0xEE);
    const uint32_t block = StatusBlock();
    Entry entry;
    // Bits above the low byte of the restart word are set on purpose, as only the low byte may
    // decide: 0x101 restarts and 0x100 does not.
    entry.status =
        Stdcall("NtQueryDirectoryFile", {handle, 0, 0, 0, block, record_, length, 1,
                                         mask == kNoMask ? 0 : mask, restart ? 0x101u : 0x100u})
            .eax;
    entry.io_status = Status(block);
    entry.information = Information(block);
    // After a failure the record still holds the filling, so its length field would be
    // meaningless.
    if (entry.status == status::kSuccess) {
      entry.name = Bytes(record_ + 64, Load<uint32_t>(mem, record_ + 60));
    }
    return entry;
  }
  std::vector<std::string> All(uint32_t handle, uint32_t mask = kNoMask) {
    std::vector<std::string> names;
    // The mask goes only with the restarting call; the later calls rely on the listing made then.
    for (Entry e = Next(handle, mask, true); e.status == status::kSuccess; e = Next(handle)) {
      names.push_back(e.name);
    }
    return names;
  }

  uint8_t GuestByte(uint32_t address) { return mem[address]; }

  // The record buffer of the latest Next call, kept for checks on its raw bytes.
  uint32_t record_ = 0;
};

TEST_F(DirectoryTest, HostFoldersListInUtf16Order) {
  // U+1F600 is a surrogate pair in UTF-16 and so comes before U+FF41, unlike in UTF-8.
  const std::string emoji = "\xF0\x9F\x98\x80.sav";
  const std::string wide_a = "\xEF\xBD\x81.sav";
  // The files are created out of order. Upper case comes before lower case, and a.sav before
  // a.sav2 because it is the shorter of two names with the same start. The emoji begins with unit
  // D83D, below FF41.
  const uint32_t handle = Folder({"b.sav", "A.sav", "a.sav", wide_a, emoji, "a.sav2"});
  const std::vector<std::string> expected = {"A.sav", "a.sav", "a.sav2", "b.sav", emoji, wide_a};
  EXPECT_EQ(All(handle), expected);
}

TEST_F(DirectoryTest, MasksChooseTheEntriesOfAScan) {
  const uint32_t handle = Folder({"sav", "x.sav", "save01", "SaveGame", "a", "b1", "y.SAV"});
  // "*.*" needs a real dot, so sav and a are left out. SaveGame comes before save01 because masks
  // ignore case while the sort order does not.
  const struct {
    const char* mask;
    std::vector<std::string> names;
  } kCases[] = {
      {"*.sav", {"x.sav", "y.SAV"}},
      {"?", {"a"}},
      {"SAVE*", {"SaveGame", "save01"}},
      {"*.*", {"x.sav", "y.SAV"}},
      {"*", {"SaveGame", "a", "b1", "sav", "save01", "x.sav", "y.SAV"}},
      {"?1", {"b1"}},
      {"s*v*", {"SaveGame", "sav", "save01"}},
      {"*a*e*", {"SaveGame", "save01"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(All(handle, Mask(c.mask)), c.names) << c.mask;
  EXPECT_EQ(All(handle).size(), 7u);  // no mask pointer: everything

  // A mask record with lengths of 16 and a null buffer is not the same as a null mask pointer: it
  // matches none of these files instead of all of them.
  const uint32_t no_buffer = PlantWords({0x00100010, 0});
  const Entry none = Next(handle, no_buffer, true);
  EXPECT_EQ(none.status, status::kNoSuchFile);
}

// A mask has to cover the whole name, so "abc" does not match "abcd", and each "?" needs a
// character to stand for.
TEST(WildcardMatch, FollowsTheConsoleRules) {
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } kCases[] = {
      {"*", "anything", true},    {"*.*", "nodot", false},    {"*.*", "a.b", true},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"*b", "abab", true},
      {"A?C", "abc", true},       {"abc", "abcd", false},     {"abc*", "ABC", true},
      {"", "a", false},           {"**", "", true},           {"?", "", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
  }
}

TEST_F(DirectoryTest, AScanEndsAndStartsAgainWithItsNewMask) {
  const uint32_t empty = Folder({});
  const Entry first = Next(empty);
  // The return value tells an empty scan from a finished one, while the status block says
  // kNoMoreFiles for both.
  EXPECT_EQ(first.status, status::kNoSuchFile);
  EXPECT_EQ(first.io_status, status::kNoMoreFiles);
  EXPECT_EQ(first.information, 0u);

  WriteTextFile(E() / "two" / "one.sav", "1");
  WriteTextFile(E() / "two" / "two.dat", "2");
  const uint32_t handle = MustOpen(std::string(kDisk) + "two");
  EXPECT_EQ(Next(handle).name, "one.sav");
  // The mask of a call without RestartScan changes nothing.
  EXPECT_EQ(Next(handle, Mask("*.sav")).name, "two.dat");
  const Entry end = Next(handle);
  EXPECT_EQ(end.status, status::kNoMoreFiles);
  EXPECT_EQ(end.io_status, status::kNoMoreFiles);
  // A restart works after the end was reached and takes the new mask, which leaves a single entry.
  EXPECT_EQ(Next(handle, Mask("*.dat"), true).name, "two.dat");
  EXPECT_EQ(Next(handle).status, status::kNoMoreFiles);
}

TEST_F(DirectoryTest, AShortBufferKeepsTheEntryForTheNextCall) {
  const uint32_t handle = Folder({"game.sav", "other.sav"});
  // The record takes 64 bytes plus the 8 of "game.sav", so 71 is one byte short.
  const Entry small = Next(handle, kNoMask, false, 64 + 8 - 1);
  EXPECT_EQ(small.status, status::kBufferTooSmall);
  // A refused call leaves both the status block and the buffer as they were.
  EXPECT_EQ(small.io_status, kUntouched);
  EXPECT_EQ(GuestByte(record_), 0xEE);
  const Entry fits = Next(handle, kNoMask, false, 64 + 8);
  EXPECT_EQ(fits.status, status::kSuccess);
  EXPECT_EQ(fits.name, "game.sav");
  EXPECT_EQ(fits.information, 72u);

  // A record in memory the game cannot use is refused, and the entry stays too.
  const uint32_t block = StatusBlock();
  EXPECT_EQ(Stdcall("NtQueryDirectoryFile", {handle, 0, 0, 0, block, 0x20000000, 512, 1, 0, 0}).eax,
            status::kAccessViolation);
  EXPECT_EQ(Status(block), kUntouched);
  // The refused call did not step past other.sav, or this one would report the end.
  EXPECT_EQ(Next(handle).name, "other.sav");
}

TEST_F(DirectoryTest, OnlyFolderHandlesAndTheDirectoryClassAreServed) {
  app::testing::LogCapture log(1);
  WriteTextFile(E() / "file.bin", "f");
  const uint32_t file = MustOpen(std::string(kDisk) + "file.bin");
  // A valid handle to a plain file is refused just like the unknown handle below.
  EXPECT_EQ(Next(file).status, status::kInvalidHandle);
  EXPECT_EQ(Next(0x7777).status, status::kInvalidHandle);
  const uint32_t folder = Folder({"a"});
  // Ten calls are all refused with the same status, but only the first eight are logged.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Stdcall("NtQueryDirectoryFile",
                      {folder, 0, 0, 0, StatusBlock(), Scratch(512), 512, 2, 0, 0})
                  .eax,
              status::kInvalidParameter);
  }
  EXPECT_EQ(log.Count("NtQueryDirectoryFile: class 2"), 8u);
}

TEST_F(DirectoryTest, RecordsAreByteExactForHostAndImageEntries) {
  WriteTextFile(E() / "rec" / "five.bin", std::string(5000, 'x'));
  stdfs::create_directories(E() / "rec" / "sub");
  uint64_t t = 0, ts = 0;
  // The times are read back from the host after the files are written, as the test cannot know
  // them beforehand.
  ASSERT_TRUE(platform::HostWriteTime(E() / "rec" / "five.bin", t));
  ASSERT_TRUE(platform::HostWriteTime(E() / "rec" / "sub", ts));
  const uint32_t handle = MustOpen(std::string(kDisk) + "rec");

  auto expect_record = [&](uint64_t time, uint64_t size, uint64_t allocation, uint32_t attributes,
                           const std::string& name) {
    EXPECT_EQ(Load<uint32_t>(mem, record_), 0u);
    EXPECT_EQ(Load<uint32_t>(mem, record_ + 4), 0u);
    // The four time fields all carry the same value, the host's write time or the image's volume
    // time.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Load<uint64_t>(mem, record_ + 8 + 8 * i), time);
    EXPECT_EQ(Load<uint64_t>(mem, record_ + 40), size);
    EXPECT_EQ(Load<uint64_t>(mem, record_ + 48), allocation);
    EXPECT_EQ(Load<uint32_t>(mem, record_ + 56), attributes);
    EXPECT_EQ(Load<uint32_t>(mem, record_ + 60), name.size());
    EXPECT_EQ(Bytes(record_ + 64, static_cast<uint32_t>(name.size())), name);
    // The byte behind the name is still filling, so no terminator is written.
    EXPECT_EQ(GuestByte(record_ + 64 + static_cast<uint32_t>(name.size())), 0xEE);
  };
  EXPECT_EQ(Next(handle).information, 64u + 8);
  // The allocation is rounded up to whole units of 4096, so 5000 bytes take two of them, 8192.
  expect_record(t, 5000, 8192, 0x80, "five.bin");
  EXPECT_EQ(Next(handle).information, 64u + 3);
  expect_record(ts, 0, 0, 0x10, "sub");

  xiso::fixtures::IsoBuilder builder;
  // Added in the order b.bin, Sub, A.bin, yet the scan returns A.bin first: image entries come in
  // an order of their own that ignores case.
  builder.PatternFile("media\\b.bin", 10).Folder("media\\Sub").PatternFile("media\\A.bin", 4096);
  UseImage(builder);
  const uint32_t image_folder = MustOpen("D:\\media");
  constexpr uint64_t kVolumeTime = 0x01C5D2A3B4C5D6E7;
  EXPECT_EQ(Next(image_folder).status, status::kSuccess);
  // A size of exactly 4096 needs no further unit, while the 10 bytes of b.bin still take a full
  // one.
  expect_record(kVolumeTime, 4096, 4096, 0x80, "A.bin");
  EXPECT_EQ(Next(image_folder).status, status::kSuccess);
  expect_record(kVolumeTime, 10, 4096, 0x80, "b.bin");
  EXPECT_EQ(Next(image_folder).status, status::kSuccess);
  expect_record(kVolumeTime, 0, 0, 0x10, "Sub");
  EXPECT_EQ(Next(image_folder).status, status::kNoMoreFiles);
}

TEST_F(DirectoryTest, AnEntrySignalsTheEventAndQueuesTheApcButTheEndDoesNot) {
  const uint32_t handle = Folder({"only"});
  auto event = std::make_shared<kernel::Object>(kernel::ObjectKind::kEvent);
  const uint32_t event_handle = kernel::InsertHandle(event);
  const uint32_t record = Scratch(512);
  // Runs one query on a kernel thread and returns the APCs it queued; the call's status comes back
  // through the reference.
  const auto query = [&](uint32_t& status) {
    return OnKernelThread([&] {
      X86Context thread_ctx{};
      Env g{thread_ctx, mem};
      status = kernel::kimpl_NtQueryDirectoryFile(
          g, handle, event_handle, 0x00ABC000, 7, Guest<IoStatusBlock>{StatusBlock()},
          Guest<FileDirectoryInformation>{record}, 512, 1, {}, 0);
    });
  };
  // The variable does not hide the namespace of the same name, because a name before :: is looked
  // up only among namespaces, types and templates.
  uint32_t status = 0;
  std::vector<kernel::ApcRecord> queued = query(status);
  EXPECT_EQ(status, status::kSuccess);
  EXPECT_EQ(event->signal_state, 1);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].context, 7u);
  // Cleared by hand, so that a signal from the second query would show.
  event->signal_state = 0;
  queued = query(status);
  EXPECT_EQ(status, status::kNoMoreFiles);
  EXPECT_EQ(event->signal_state, 0);
  EXPECT_TRUE(queued.empty());
}

}  // namespace
}  // namespace qv::fs::directory_test
