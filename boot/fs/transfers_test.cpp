/*
 * Exercises the transfer exports against real host files and synthetic disc images. Most tests put
 * a file on the host, open it by its guest path, run an export and then compare four things: the
 * returned status, the status block, the guest buffer and the host file. Status blocks start out
 * filled with kUntouched, which lets a test tell a refused request from a completed one. Tests
 * that look at queued APCs call the kimpl functions on a kernel thread, since the queue belongs to
 * the calling thread.
 */
#include "boot/fs/transfers.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/fs/testing/fs_fixture.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"

namespace qv::fs::transfers_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;
using testing::FileText;
using testing::kSync;
using testing::kUntouched;

// Guest prefix of the folder that E() gives on the host, so a test can reach one file from both
// sides.
constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";
// A guest address with no committed memory behind it, used for buffers that must be refused.
constexpr uint32_t kUncommitted = 0x20000000;

// Adds ready-made disk files and events to the file system fixture.
class TransfersTest : public testing::FsFixture {
 protected:
  // A file of the hard disk holding `text`, opened synchronously unless asked otherwise.
  uint32_t DiskFile(const std::string& name, const std::string& text, uint32_t options = kSync) {
    // The content is planted from the host, so tests of reading do not depend on the write export.
    WriteTextFile(E() / name, text);
    return MustOpen(kDisk + name, kFileOpen, options);
  }
  // Gives both the handle to pass to an export and the object to inspect. Manual reset keeps the
  // signal up until the test looks at it.
  uint32_t Event(std::shared_ptr<kernel::Object>& event) {
    event = std::make_shared<kernel::Object>(kernel::ObjectKind::kEvent);
    event->manual_reset = 1;
    return kernel::InsertHandle(event);
  }
};

// Separates what the export returns from what the status block holds. An asynchronous file answers
// kPending even at the end of the file, and only its block says kEndOfFile. A length of 0 at the
// end is a success, not an end of file.
TEST_F(TransfersTest, ReadOutcomes) {
  const struct {
    const char* what;
    uint32_t options;
    uint32_t length;
    int64_t offset;  // -1: none
    uint32_t status;
    uint32_t io_status;
    uint32_t information;
    const char* bytes;
  } kCases[] = {
      {"whole", kSync, 10, -1, status::kSuccess, status::kSuccess, 10, "0123456789"},
      {"short at the end", kSync, 100, 6, status::kSuccess, status::kSuccess, 4, "6789"},
      {"at the end", kSync, 4, 10, status::kEndOfFile, status::kEndOfFile, 0, ""},
      {"past the end", kSync, 4, 1000, status::kEndOfFile, status::kEndOfFile, 0, ""},
      {"nothing", kSync, 0, 10, status::kSuccess, status::kSuccess, 0, ""},
      {"asynchronous", 0, 3, 2, status::kPending, status::kSuccess, 3, "234"},
      {"asynchronous at the end", 0, 3, 10, status::kPending, status::kEndOfFile, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites and reopens the file, so its position starts at 0.
    const uint32_t handle = DiskFile("ten.bin", "0123456789", c.options);
    std::shared_ptr<kernel::Object> event;
    const uint32_t event_handle = Event(event);
    const uint32_t block = StatusBlock();
    const uint32_t buffer = Scratch(128);
    // A guest address of 0 means no offset was given, which differs from a pointer to the offset
    // 0.
    const uint32_t offset = c.offset < 0 ? 0 : Offset(c.offset);
    EXPECT_EQ(Read(handle, block, buffer, c.length, offset, event_handle), c.status);
    EXPECT_EQ(Status(block), c.io_status);
    EXPECT_EQ(Information(block), c.information);
    EXPECT_EQ(Bytes(buffer, c.information), c.bytes);
    // Both the event and the file object are signalled in every case, including those that end in
    // kEndOfFile.
    EXPECT_EQ(event->signal_state, 1);
    EXPECT_EQ(kernel::LookupHandle(handle)->signal_state, 1);
    Close(handle);
  }
}

// The position runs 0, 3, 5 over the first two reads. The read at offset 0 then leaves it at 1 and
// the next at 3, so the write with offset -1 replaces "de" rather than appending.
TEST_F(TransfersTest, TheCurrentPositionIsUsedWithoutAnOffsetOrWithANegativeOne) {
  const uint32_t handle = DiskFile("abc.bin", "abcdefgh");
  EXPECT_EQ(ReadText(handle, 3), "abc");
  EXPECT_EQ(ReadText(handle, 2, Offset(-2)), "de");  // 0xFFFFFFFF:0xFFFFFFFE
  EXPECT_EQ(ReadText(handle, 1, Offset(0)), "a");
  EXPECT_EQ(ReadText(handle, 2), "bc");  // an explicit offset moves the position too
  EXPECT_EQ(WriteText(handle, "XY", Offset(-1)), status::kSuccess);
  EXPECT_EQ(FileText(E() / "abc.bin"), "abcXYfgh");
}

TEST_F(TransfersTest, ScatterAndGatherFollowTheSegmentPages) {
  // The committed range covers both pages used below.
  ASSERT_TRUE(memory::Commit(0x01000000, 0x10000));
  const uint32_t kFirst = 0x01003000;
  const uint32_t kSecond = 0x01001000;  // below the first: not adjacent
  std::string text(8192, '\0');
  // The pattern repeats every 23 characters, which does not divide 4096: the second page starts
  // with 'c', not 'a', so swapped pages would show.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  const uint32_t handle = DiskFile("pages.bin", text);
  // Each segment element takes two words, the page's address and a zero.
  const uint32_t segments = PlantWords({kFirst, 0, kSecond, 0});
  const uint32_t block = StatusBlock();
  EXPECT_EQ(Stdcall("NtReadFileScatter", {handle, 0, 0, 0, block, segments, 8192, Offset(0)}).eax,
            status::kSuccess);
  EXPECT_EQ(Information(block), 8192u);
  EXPECT_EQ(Bytes(kFirst, 4096), text.substr(0, 4096));
  EXPECT_EQ(Bytes(kSecond, 4096), text.substr(4096));

  // Gathered back in the other order of pages.
  const uint32_t swapped = PlantWords({kSecond, 0, kFirst, 0});
  // 6000 bytes take all of kSecond and the first 1904 of kFirst. The file therefore starts with
  // its old second half, goes on with 1904 bytes of the first, and keeps its old content from 6000
  // on.
  EXPECT_EQ(Stdcall("NtWriteFileGather", {handle, 0, 0, 0, block, swapped, 6000, Offset(0)}).eax,
            status::kSuccess);
  EXPECT_EQ(Information(block), 6000u);
  EXPECT_EQ(FileText(E() / "pages.bin"),
            text.substr(4096) + text.substr(0, 6000 - 4096) + text.substr(6000));
}

// The read runs on a kernel thread because the test's own thread may have no APC queue.
// OnKernelThread hands back the queued records without running them.
TEST_F(TransfersTest, TheApcIsQueuedOnTheReadingThread) {
  const uint32_t handle = DiskFile("apc.bin", "data");
  const uint32_t block = StatusBlock();
  const uint32_t buffer = Scratch(4);
  uint32_t status = 0;
  const std::vector<kernel::ApcRecord> queued = OnKernelThread([&] {
    // The export is called directly here, so the thread needs a context and Env of its own.
    X86Context thread_ctx{};
    Env g{thread_ctx, mem};
    status = kernel::kimpl_NtReadFile(g, handle, 0, 0x00ABC000, 0x1234, Guest<IoStatusBlock>{block},
                                      buffer, 4, {});
  });
  EXPECT_EQ(status, status::kSuccess);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].routine, 0x00ABC000u);
  EXPECT_EQ(queued[0].context, 0x1234u);
  // The routine finds the outcome through its first argument, the address of the status block.
  EXPECT_EQ(queued[0].argument1, block);
  EXPECT_EQ(queued[0].argument2, 0u);
}

// The host read runs without the gate; the statistics and the read hook learn of it.
std::vector<std::string>& ReadsSeen() {
  // The hook is a plain function pointer and can capture nothing, so what it sees is kept in a
  // static.
  static std::vector<std::string> seen;
  return seen;
}
void NoteRead(const char* name) {
  // Records whether the gate was held at the moment of the call along with the guest path.
  ReadsSeen().push_back(std::string(name) + (kernel::Locals().gate_held ? " gated" : " free"));
}
// Each call is 500 later than the one before, so a timed read has a positive duration however fast
// the host is.
int64_t SteppingClock() {
  static int64_t now = 0;
  return now += 500;
}

// Two reads are made: one moves 6 bytes, the other none. Both count as reads, but only the first
// reaches the hook.
TEST_F(TransfersTest, AReadGivesTheGateUpAndFeedsTheStatistics) {
  Info().file_read = &NoteRead;
  ReadsSeen().clear();
  clock::SetHostSourceForTest(&SteppingClock);
  perf::WaitStats frame, other;
  std::string slowest;
  double slowest_ms = 0;
  // Taken once beforehand, so that the totals below cover only this test's reads.
  perf::TakeStats(frame, other, slowest, slowest_ms);

  const uint32_t handle = DiskFile("stats.bin", "0123456789");
  // Pretends that the test thread holds the gate. The entry "free" below then proves that the read
  // gave it up and had not yet taken it back when the hook ran.
  kernel::Locals().gate_held = 1;
  EXPECT_EQ(ReadText(handle, 6), "012345");
  kernel::Locals().gate_held = 0;
  EXPECT_EQ(ReadText(handle, 6, Offset(10)), "");  // nothing moved: no hook
  clock::SetHostSourceForTest(nullptr);

  const std::vector<std::string> expected = {std::string(kDisk) + "stats.bin free"};
  EXPECT_EQ(ReadsSeen(), expected);
  perf::TakeStats(frame, other, slowest, slowest_ms);
  // Summed over both groups, as the test does not depend on which one a read is booked under.
  EXPECT_EQ(frame.file_reads + other.file_reads, 2u);
  EXPECT_EQ(frame.file_read_bytes + other.file_read_bytes, 6u);
  EXPECT_EQ(slowest, std::string(kDisk) + "stats.bin");
}

// The host file is read through a separate stream while the guest handle is still open, so bytes
// held back in a buffer would be missing. The second write carries on at position 5.
TEST_F(TransfersTest, WritesReachTheHostBeforeTheExportReturns) {
  const uint32_t handle = DiskFile("save.dat", "");
  EXPECT_EQ(WriteText(handle, "first"), status::kSuccess);
  EXPECT_EQ(FileText(E() / "save.dat"), "first");
  EXPECT_EQ(WriteText(handle, "+more"), status::kSuccess);
  EXPECT_EQ(FileText(E() / "save.dat"), "first+more");
}

// On Linux /dev/full can be opened but fails writes for lack of space. The link makes it appear as
// an ordinary file of the hard disk; where it is absent the test is skipped.
TEST_F(TransfersTest, AFailedHostWriteIsReportedAsDiskFull) {
  std::error_code error;
  stdfs::create_symlink("/dev/full", E() / "full.bin", error);
  if (error || !stdfs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const uint32_t handle = MustOpen(std::string(kDisk) + "full.bin");
  const uint32_t block = StatusBlock();
  const uint32_t buffer = PlantBytes("save", 4);
  EXPECT_EQ(Write(handle, block, buffer, 4), status::kDiskFull);
  EXPECT_EQ(Status(block), status::kDiskFull);
  EXPECT_EQ(Information(block), 0u);
}

// Covers both forms of the DVD drive, the game folder and a disc image, then folders and an
// unknown handle. All five refusals must leave the status block and the event alone.
TEST_F(TransfersTest, TheDvdDriveRefusesWritesAndFoldersRefuseTransfers) {
  WriteTextFile(game_ / "game.bin", "game");
  // Opened before UseImage, because afterwards D: is served from the image. The handle goes on
  // referring to the file in the game folder.
  const uint32_t folder_file = MustOpen("D:\\game.bin");
  stdfs::create_directories(E() / "dir");
  const uint32_t folder = MustOpen(std::string(kDisk) + "dir");
  xiso::fixtures::IsoBuilder builder;
  builder.Text("disc.bin", "disc");
  UseImage(builder);
  const uint32_t image_file = MustOpen("D:\\disc.bin");
  // Shows that the image handle works for reading, so the refusal below is about writing.
  EXPECT_EQ(ReadText(image_file, 10), "disc");

  const struct {
    const char* what;
    uint32_t handle;
    bool write;
    uint32_t status;
  } kCases[] = {
      {"write to the game folder", folder_file, true, status::kAccessDenied},
      {"write to the disc image", image_file, true, status::kAccessDenied},
      {"read of a folder", folder, false, status::kInvalidHandle},
      {"write to a folder", folder, true, status::kInvalidHandle},
      {"read of no handle", 0x7777, false, status::kInvalidHandle},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<kernel::Object> event;
    const uint32_t event_handle = Event(event);
    const uint32_t block = StatusBlock();
    const uint32_t buffer = PlantBytes("XXXX", 4);
    const uint32_t status = Stdcall(c.write ? qv::testing::ExportName("NtWriteFile")
                                            : qv::testing::ExportName("NtReadFile"),
                                    {c.handle, event_handle, 0, 0, block, buffer, 4, 0})
                                .eax;
    EXPECT_EQ(status, c.status);
    // A refused request is never completed: the caller learns of it from the returned status
    // alone.
    EXPECT_EQ(Status(block), kUntouched);
    EXPECT_EQ(event->signal_state, 0);
  }
  EXPECT_EQ(FileText(game_ / "game.bin"), "game");
}

// Checks plain buffers, segment arrays and the pages they name. The range starting at 0xFFFFFFF0
// with 0x20 bytes would wrap to 0x10 in 32-bit arithmetic, so the check has to notice the
// overflow.
TEST_F(TransfersTest, BuffersOutsideCommittedMemoryAreRefusedUntouched) {
  const uint32_t handle = DiskFile("data.bin", std::string(8192, 'd'));
  const uint32_t good = Scratch(4096);
  // The first page is good and only the second is not. A check made page by page during the
  // transfer would already have moved 4096 bytes.
  const uint32_t bad_segments = PlantWords({good, 0, kUncommitted, 0});
  const struct {
    const char* what;
    qv::testing::ExportName function;
    uint32_t buffer;
    uint32_t length;
  } kCases[] = {
      {"read into nothing", "NtReadFile", kUncommitted, 16},
      {"read across the end of the heap", "NtReadFile", qv::testing::kHeapEnd - 8, 16},
      {"read past 4 GB", "NtReadFile", 0xFFFFFFF0, 0x20},
      {"write from nothing", "NtWriteFile", kUncommitted, 16},
      {"scatter into a page of nothing", "NtReadFileScatter", bad_segments, 8192},
      {"scatter past its segment array", "NtReadFileScatter", qv::testing::kHeapEnd - 8, 8192},
      {"gather from a page of nothing", "NtWriteFileGather", bad_segments, 8192},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<kernel::Object> event;
    const uint32_t event_handle = Event(event);
    const uint32_t block = StatusBlock();
    uint32_t status = 0;
    // A kernel thread has an APC queue, so finding it empty afterwards means that nothing was
    // queued.
    const std::vector<kernel::ApcRecord> queued = OnKernelThread([&] {
      X86Context thread_ctx{};
      Env g{thread_ctx, mem};
      const Guest<IoStatusBlock> io_status{block};
      // The same table column serves as the segment array's address in the scatter and gather
      // cases.
      const Guest<SegmentElement> segments{c.buffer};
      if (c.function == "NtReadFile") {
        status = kernel::kimpl_NtReadFile(g, handle, event_handle, 0x00ABC000, 0, io_status,
                                          c.buffer, c.length, {});
      } else if (c.function == "NtWriteFile") {
        status = kernel::kimpl_NtWriteFile(g, handle, event_handle, 0x00ABC000, 0, io_status,
                                           c.buffer, c.length, {});
      } else if (c.function == "NtReadFileScatter") {
        status = kernel::kimpl_NtReadFileScatter(g, handle, event_handle, 0x00ABC000, 0, io_status,
                                                 segments, c.length, {});
      } else {
        status = kernel::kimpl_NtWriteFileGather(g, handle, event_handle, 0x00ABC000, 0, io_status,
                                                 segments, c.length, {});
      }
    });
    EXPECT_EQ(status, status::kAccessViolation);
    EXPECT_EQ(Status(block), kUntouched);
    EXPECT_EQ(event->signal_state, 0);
    EXPECT_TRUE(queued.empty());
  }
  // The gather case would have written the 0xCC bytes of the good page over the file's start, had
  // it begun.
  EXPECT_EQ(FileText(E() / "data.bin"), std::string(8192, 'd'));
}

// A disc image entry has no host stream to flush and still succeeds. The unknown handle fails, yet
// its status block is written, unlike with a refused transfer.
TEST_F(TransfersTest, FlushAnswersForEveryKindOfHandle) {
  const uint32_t disk = DiskFile("f.bin", "f");
  xiso::fixtures::IsoBuilder builder;
  builder.Text("disc.bin", "disc");
  UseImage(builder);
  const uint32_t image_file = MustOpen("D:\\disc.bin");
  for (const auto& [handle, status] :
       {std::pair{disk, status::kSuccess}, std::pair{image_file, status::kSuccess},
        std::pair{0x7777u, status::kInvalidHandle}}) {
    const uint32_t block = StatusBlock();
    EXPECT_EQ(Stdcall("NtFlushBuffersFile", {handle, block}).eax, status);
    EXPECT_EQ(Status(block), status);
    EXPECT_EQ(Information(block), 0u);
  }
}

TEST_F(TransfersTest, ReadWholeFileReadsHostFilesAndImageEntries) {
  // Larger than one 64 KB block, so the host loop has to go round twice.
  WriteTextFile(E() / "whole.bin", std::string(100000, 'w'));
  stdfs::create_directories(E() / "dir");
  std::vector<uint8_t> bytes = {1, 2, 3};
  // The name differs in case from the host file and must still be found.
  EXPECT_TRUE(ReadWholeFile(std::string(kDisk) + "WHOLE.BIN", bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>(100000, 'w'));
  // A marker to show that the three failures below, a missing file, a folder and an unknown drive,
  // leave the vector alone.
  bytes = {1, 2, 3};
  EXPECT_FALSE(ReadWholeFile(std::string(kDisk) + "none.bin", bytes));
  EXPECT_FALSE(ReadWholeFile(std::string(kDisk) + "dir", bytes));
  EXPECT_FALSE(ReadWholeFile("Q:\\x", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));

  xiso::fixtures::IsoBuilder builder;
  builder.Text("media\\fx.bin", "effects").Folder("media\\sub");
  UseImage(builder);
  // Drive letter and entry path both differ in case from what the image was built with.
  EXPECT_TRUE(ReadWholeFile("d:\\MEDIA\\FX.BIN", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "effects");
  // A folder entry exists in the image but has no content to read, so it fails just as a missing
  // name does.
  EXPECT_FALSE(ReadWholeFile("D:\\media\\sub", bytes));
  EXPECT_FALSE(ReadWholeFile("D:\\media\\none", bytes));
}

}  // namespace
}  // namespace qv::fs::transfers_test
