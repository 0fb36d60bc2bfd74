/*
 * Drives the four information exports by guest call and compares what lands in guest memory byte
 * by byte. A test prepares files in the hard disk folder, the game folder or a built disc image,
 * opens them by guest name where a handle is needed, and passes a record buffer and usually a
 * fresh status block. Expected records are spelled byte by byte, so a wrong offset, width or
 * padding shows up. Class numbers are literals here, independent of the constants in the code
 * under test.
 */
#include "boot/fs/information.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "boot/fs/testing/fs_fixture.h"
#include "platform/host_files.h"
#include "runtime/kernel/lockstep.h"

namespace qv::fs::information_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;
using testing::FileText;
using testing::kSync;
using testing::kUntouched;

// Guest prefix for files that the tests create in the host folder E().
constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";
// A guest address with no committed page behind it, which the range check has to refuse.
constexpr uint32_t kUncommitted = 0x20000000;
constexpr uint64_t kVolumeTime = 0x01C5D2A3B4C5D6E7;  // the image writer's stamp

// Little-endian record bytes as a test spells them.
class Bytes64 {
 public:
  Bytes64& U64(uint64_t v) { return Put(v, 8); }
  Bytes64& U32(uint32_t v) { return Put(v, 4); }
  Bytes64& U8(uint8_t v) { return Put(v, 1); }
  // The terminating zero is not added, which matches the four bare bytes of the file system name
  // in the volume record.
  Bytes64& Text(const char* text) {
    for (; *text; ++text) bytes.push_back(static_cast<uint8_t>(*text));
    return *this;
  }
  std::vector<uint8_t> bytes;

 private:
  // The lowest byte goes first: U32(0x12345678) appends 78 56 34 12. Nothing is aligned
  // automatically, so padding in a record has to be spelled out as zero bytes.
  Bytes64& Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
};

class InformationTest : public testing::FsFixture {
 protected:
  std::vector<uint8_t> GuestBytes(uint32_t address, uint32_t size) {
    return std::vector<uint8_t>(mem + address, mem + address + size);
  }
  // NtQueryInformationFile into a buffer of `length` bytes of 0xEE; eax.
  uint32_t Query(uint32_t handle, uint32_t klass, uint32_t length, uint32_t& record,
                 uint32_t& block) {
    // The 0xEE filling tells bytes the export wrote or zeroed from bytes it left alone.
    record = Scratch(length, 0xEE);
    block = StatusBlock();
    return Stdcall("NtQueryInformationFile", {handle, block, record, length, klass}).eax;
  }
  // The length is 8 for all classes, even for the 16-byte rename record; this works because the
  // export ignores it.
  uint32_t SetInfo(uint32_t handle, uint32_t klass, uint32_t record, uint32_t block) {
    return Stdcall("NtSetInformationFile", {handle, block, record, 8, klass}).eax;
  }
  uint32_t SetU64(uint32_t handle, uint32_t klass, uint64_t value) {
    const uint32_t record = Allocate(8, 8);
    Store<uint64_t>(mem, record, value);
    return SetInfo(handle, klass, record, StatusBlock());
  }
  // Builds the rename record by hand: the root handle at offset 4, and at offset 8 a copy of the
  // 8-byte string descriptor that Ansi made. The characters stay where Ansi placed them, and the
  // copied descriptor points there.
  uint32_t Rename(uint32_t handle, const std::string& name, uint32_t root = 0) {
    const uint32_t record = Allocate(16, 4);
    const uint32_t ansi = Ansi(name);
    Store<uint32_t>(mem, record + 4, root);
    std::memcpy(mem + record + 8, mem + ansi, 8);
    return SetInfo(handle, 10, record, StatusBlock());
  }
  // Expected times are read back from the host, since a file just written has no time known in
  // advance.
  uint64_t HostTime(const stdfs::path& path) {
    uint64_t time = 0;
    EXPECT_TRUE(platform::HostWriteTime(path, time));
    return time;
  }
};

TEST_F(InformationTest, FileRecordsOfAHostFileAreByteExact) {
  // 5000 bytes need two blocks of 4096, so the allocation size expected below is 8192.
  WriteTextFile(E() / "five.bin", std::string(5000, 'f'));
  const uint32_t handle = MustOpen(std::string(kDisk) + "five.bin");
  // Reading 3 bytes moves the position to the 3 that class 14 has to report.
  EXPECT_EQ(ReadText(handle, 3), "fff");
  const uint64_t t = HostTime(E() / "five.bin");
  const std::string guest_path = std::string(kDisk) + "five.bin";
  const struct {
    uint32_t klass;
    std::vector<uint8_t> record;
  } kCases[] = {
      {4, Bytes64().U64(t).U64(t).U64(t).U64(t).U32(0x80).U32(0).bytes},
      {5, Bytes64().U64(8192).U64(5000).U32(1).U8(0).U8(0).U8(0).U8(0).bytes},
      {6, Bytes64().U64(IndexNumber(guest_path)).bytes},
      {14, Bytes64().U64(3).bytes},
      {16, Bytes64().U32(0).bytes},
      {22, Bytes64().U32(0).bytes},
      {34, Bytes64().U64(t).U64(t).U64(t).U64(t).U64(8192).U64(5000).U32(0x80).U32(0).bytes},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("class " + std::to_string(c.klass));
    uint32_t record = 0, block = 0;
    const auto size = static_cast<uint32_t>(c.record.size());
    // Zeroed to the length given, beyond the record too.
    ASSERT_EQ(Query(handle, c.klass, size + 8, record, block), status::kSuccess);
    EXPECT_EQ(GuestBytes(record, size), c.record);
    EXPECT_EQ(GuestBytes(record + size, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(Status(block), status::kSuccess);
    // The status block counts the record alone, not the 8 extra bytes of the buffer.
    EXPECT_EQ(Information(block), size);
  }
}

// Each kind of backing has its own sizes, times and attributes: folders show size 0 and attribute
// 0x10, disc entries carry the image's stamp, and a memory file carries its fixed time. The
// 4097-byte disc file is one byte over a block and so shows an allocation of 8192, while the
// 10-byte memory file shows 4096.
TEST_F(InformationTest, FoldersDiscImageAndMemoryFilesFollowTheirOwnRules) {
  stdfs::create_directories(E() / "dir");
  const uint32_t folder = MustOpen(std::string(kDisk) + "dir");
  SetMemoryFileProvider([](const std::string& path) -> MemoryBuffer {
    // The test opens D:\mem.bin, yet the match is on lower case: the provider is handed a
    // lower-cased path.
    if (path != "d:\\mem.bin") return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(10, uint8_t{1});
  });
  xiso::fixtures::IsoBuilder builder;
  builder.PatternFile("disc.bin", 4097).Folder("sub");
  UseImage(builder);
  const uint32_t disc = MustOpen("D:\\disc.bin");
  const uint32_t sub = MustOpen("D:\\sub");
  const uint32_t memory_file = MustOpen("D:\\mem.bin");
  const struct {
    const char* what;
    uint32_t handle;
    uint32_t klass;
    std::vector<uint8_t> record;
  } kCases[] = {
      {"host folder", folder, 5, Bytes64().U64(0).U64(0).U32(1).U8(0).U8(1).U8(0).U8(0).bytes},
      {"disc file", disc, 5, Bytes64().U64(8192).U64(4097).U32(1).U8(0).U8(0).U8(0).U8(0).bytes},
      {"disc folder", sub, 34,
       Bytes64()
           .U64(kVolumeTime)
           .U64(kVolumeTime)
           .U64(kVolumeTime)
           .U64(kVolumeTime)
           .U64(0)
           .U64(0)
           .U32(0x10)
           .U32(0)
           .bytes},
      {"disc file", disc, 4,
       Bytes64()
           .U64(kVolumeTime)
           .U64(kVolumeTime)
           .U64(kVolumeTime)
           .U64(kVolumeTime)
           .U32(0x80)
           .U32(0)
           .bytes},
      {"memory file", memory_file, 34,
       Bytes64()
           .U64(kMemoryFileTime)
           .U64(kMemoryFileTime)
           .U64(kMemoryFileTime)
           .U64(kMemoryFileTime)
           .U64(4096)
           .U64(10)
           .U32(0x80)
           .U32(0)
           .bytes},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    uint32_t record = 0, block = 0;
    ASSERT_EQ(Query(c.handle, c.klass, static_cast<uint32_t>(c.record.size()), record, block),
              status::kSuccess);
    EXPECT_EQ(GuestBytes(record, static_cast<uint32_t>(c.record.size())), c.record);
  }
}

// Opening the same spelling twice has to give the same number, while another case of the drive
// letter gives a different one, although both names reach the same file.
TEST_F(InformationTest, TheIndexNumberHashesTheGuestPathAsGiven) {
  WriteTextFile(game_ / "x.bin", "x");
  const auto index = [&](uint32_t handle) {
    uint32_t record = 0, block = 0;
    Query(handle, 6, 8, record, block);
    return Load<uint64_t>(mem, record);
  };
  const uint64_t first = index(MustOpen("D:\\x.bin"));
  EXPECT_EQ(first, index(MustOpen("D:\\x.bin")));
  EXPECT_EQ(first, IndexNumber("D:\\x.bin"));
  EXPECT_EQ(IndexNumber(""), 0xCBF29CE484222325ull);
  EXPECT_NE(first, index(MustOpen("d:\\x.bin")));
}

// Checks a host file and a disc file by handle, then the host file by name, since both routes must
// report the fixed time.
TEST_F(InformationTest, LockstepModeFixesEveryHostAndImageTime) {
  // The mode outlives this test's objects, so it is switched back at the end for the tests that
  // follow.
  kernel::SetLockstepModeForTest(true);
  WriteTextFile(E() / "t.bin", "t");
  const uint32_t host = MustOpen(std::string(kDisk) + "t.bin");
  xiso::fixtures::IsoBuilder builder;
  builder.Text("disc.bin", "d");
  UseImage(builder);
  const uint32_t disc = MustOpen("D:\\disc.bin");
  for (uint32_t handle : {host, disc}) {
    uint32_t record = 0, block = 0;
    ASSERT_EQ(Query(handle, 4, 40, record, block), status::kSuccess);
    // The basic record begins with its four 8-byte times, at offsets 0, 8, 16 and 24.
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Load<uint64_t>(mem, record + 8 * i), kLockstepFileTime);
  }
  const uint32_t full = Scratch(56);
  ASSERT_EQ(
      Stdcall("NtQueryFullAttributesFile", {Attributes(std::string(kDisk) + "t.bin"), full}).eax,
      status::kSuccess);
  EXPECT_EQ(Load<uint64_t>(mem, full), kLockstepFileTime);
  kernel::SetLockstepModeForTest(false);
}

// Each step works on the size left by the one before: 10 bytes stay 10, then become 4, 6 and 0.
TEST_F(InformationTest, SizesChangeAsTheClassesSay) {
  WriteTextFile(E() / "size.bin", "0123456789");
  const uint32_t handle = MustOpen(std::string(kDisk) + "size.bin");
  EXPECT_EQ(SetU64(handle, 19, 100), status::kSuccess);  // allocation above the size
  EXPECT_EQ(stdfs::file_size(E() / "size.bin"), 10u);
  EXPECT_EQ(SetU64(handle, 19, 4), status::kSuccess);  // allocation below it cuts
  EXPECT_EQ(FileText(E() / "size.bin"), "0123");
  EXPECT_EQ(SetU64(handle, 20, 6), status::kSuccess);  // end of file grows with zeros
  // The explicit length of 6 keeps the two zero bytes in the expected string, which would
  // otherwise end at the first of them.
  EXPECT_EQ(FileText(E() / "size.bin"), std::string("0123\0\0", 6));
  EXPECT_EQ(SetU64(handle, 20, 0), status::kSuccess);
  EXPECT_EQ(stdfs::file_size(E() / "size.bin"), 0u);
  // The file is empty by now, so this also shows that a position past the end is stored as given.
  EXPECT_EQ(SetU64(handle, 14, 2), status::kSuccess);
  uint32_t record = 0, block = 0;
  Query(handle, 14, 8, record, block);
  EXPECT_EQ(Load<uint64_t>(mem, record), 2u);
}

TEST_F(InformationTest, RenameReplacesAndRefusesWhatHasNoHostPath) {
  WriteTextFile(E() / "old.sav", "new contents");
  WriteTextFile(E() / "target.sav", "old contents");
  const uint32_t handle = MustOpen(std::string(kDisk) + "old.sav");
  // The upper-case name has to find the existing target.sav and replace it, not create a second
  // file beside it.
  EXPECT_EQ(Rename(handle, std::string(kDisk) + "TARGET.SAV"), status::kSuccess);
  EXPECT_FALSE(stdfs::exists(E() / "old.sav"));
  EXPECT_EQ(FileText(E() / "target.sav"), "new contents");
  // The rename leaves the position at 0, so these three bytes overwrite the start of the moved
  // file and the other nine stay.
  EXPECT_EQ(WriteText(handle, "NEW"), status::kSuccess);  // still the same open file
  EXPECT_EQ(FileText(E() / "target.sav"), "NEW contents");

  // Q: leads nowhere and D: is read-only, so both targets are refused before any move, and the
  // handle can be used again for the next attempt.
  EXPECT_EQ(Rename(handle, "Q:\\nowhere"), status::kObjectPathNotFound);
  EXPECT_EQ(Rename(handle, "D:\\onto_the_dvd"), status::kObjectPathNotFound);
  EXPECT_FALSE(stdfs::exists(game_ / "onto_the_dvd"));

  xiso::fixtures::IsoBuilder builder;
  builder.Text("disc.bin", "d");
  UseImage(builder);
  // The same drive must refuse a target when a disc image backs it instead of the game folder.
  EXPECT_EQ(Rename(handle, "D:\\onto_the_disc"), status::kObjectPathNotFound);
  const uint32_t disc = MustOpen("D:\\disc.bin");
  // Here the source is the read-only side, so the class is refused before the new name is even
  // read, and the status differs from the cases above.
  EXPECT_EQ(Rename(disc, std::string(kDisk) + "copy.bin"), status::kAccessDenied);
}

TEST_F(InformationTest, TheDvdDriveAcceptsOnlyTheHarmlessClasses) {
  WriteTextFile(game_ / "game.bin", "game data");
  const uint32_t handle = MustOpen("D:\\game.bin");
  const uint32_t record = Allocate(16, 8);
  // Class 99 does not exist, but it gets access denied like the others because the read-only test
  // comes before the choice of class.
  for (uint32_t klass : {10u, 13u, 19u, 20u, 99u}) {
    // A value of 1 would mark the file for deletion under class 13 and cut it to one byte under 19
    // or 20, so a class that slipped through would show in the final comparison.
    Store<uint64_t>(mem, record, 1);
    const uint32_t block = StatusBlock();
    EXPECT_EQ(SetInfo(handle, klass, record, block), status::kAccessDenied) << klass;
    EXPECT_EQ(Status(block), kUntouched);
  }
  // Offset 5 in "game data" is the d of "data", so the read below proves that the position really
  // moved.
  EXPECT_EQ(SetU64(handle, 14, 5), status::kSuccess);
  EXPECT_EQ(ReadText(handle, 4), "data");
  EXPECT_EQ(SetU64(handle, 4, 0), status::kSuccess);
  // Closing before the comparison gives a wrongly set delete mark the chance to act, so that it
  // would be noticed.
  Close(handle);
  EXPECT_EQ(FileText(game_ / "game.bin"), "game data");
}

TEST_F(InformationTest, TheDispositionClassDeletesAtTheLastClose) {
  WriteTextFile(E() / "gone.sav", "x");
  const uint32_t handle = MustOpen(std::string(kDisk) + "gone.sav");
  // The class reads a single byte; stored in little-endian order, the 1 lies at the record's first
  // address.
  const uint32_t record = Plant<uint32_t>(1).address;
  EXPECT_EQ(SetInfo(handle, 13, record, StatusBlock()), status::kSuccess);
  // Setting the mark must not remove the file while the handle is open.
  EXPECT_TRUE(stdfs::exists(E() / "gone.sav"));
  Close(handle);
  EXPECT_FALSE(stdfs::exists(E() / "gone.sav"));
}

// Each export gets its own unknown class number, so its log lines can be counted apart from those
// of the others.
TEST_F(InformationTest, UnknownClassesAreRefusedWithALimitedLine) {
  app::testing::LogCapture log(1);
  WriteTextFile(E() / "f.bin", "f");
  const uint32_t handle = MustOpen(std::string(kDisk) + "f.bin");
  // Ten rounds go past the budget of 8 lines, so the counts below show both that lines appear and
  // that they stop, while the refusal itself goes on.
  for (int i = 0; i < 10; ++i) {
    uint32_t record = 0, block = 0;
    EXPECT_EQ(Query(handle, 99, 16, record, block), status::kInvalidParameter);
    // The buffer is zeroed before the class is looked at, so even a refused query clears it,
    // though the status block stays untouched.
    EXPECT_EQ(GuestBytes(record, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(Status(block), kUntouched);
    EXPECT_EQ(SetU64(handle, 98, 0), status::kInvalidParameter);
    const uint32_t volume = Scratch(16, 0xEE);
    block = StatusBlock();
    EXPECT_EQ(Stdcall("NtQueryVolumeInformationFile", {0, block, volume, 16, 97}).eax,
              status::kInvalidParameter);
    EXPECT_EQ(GuestBytes(volume, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(Status(block), kUntouched);
  }
  EXPECT_EQ(log.Count("NtQueryInformationFile: class 99"), 8u);
  EXPECT_EQ(log.Count("NtSetInformationFile: class 98"), 8u);
  EXPECT_EQ(log.Count("NtQueryVolumeInformationFile: class 97"), 8u);
  // The class and buffer are valid in these two calls, which leaves the unknown handle as the
  // reason for the refusal.
  EXPECT_EQ(Stdcall("NtQueryInformationFile", {0x7777, 0, Scratch(8), 8, 6}).eax,
            status::kInvalidHandle);
  EXPECT_EQ(Stdcall("NtSetInformationFile", {0x7777, 0, Scratch(8), 8, 14}).eax,
            status::kInvalidHandle);
}

TEST_F(InformationTest, EveryVolumeAnswersTheSameRecords) {
  const struct {
    uint32_t klass;
    std::vector<uint8_t> record;
  } kCases[] = {
      {1, Bytes64().U64(0).U32(0x12345678).U32(0).U8(0).U8(0).U8(0).U8(0).U32(0).bytes},
      {3, Bytes64().U64(0x100000).U64(0x80000).U32(32).U32(512).bytes},
      {5, Bytes64().U32(0).U32(42).U32(4).Text("FATX").bytes},
      {7, Bytes64().U64(0x100000).U64(0x80000).U64(0x80000).U32(32).U32(512).bytes},
  };
  for (const auto& c : kCases) {
    // Neither value comes from opening a file: the answer must not depend on the handle.
    for (uint32_t handle : {0u, 0x1234u}) {
      SCOPED_TRACE("class " + std::to_string(c.klass));
      const auto size = static_cast<uint32_t>(c.record.size());
      const uint32_t record = Scratch(size, 0xEE);
      const uint32_t block = StatusBlock();
      EXPECT_EQ(Stdcall("NtQueryVolumeInformationFile", {handle, block, record, size, c.klass}).eax,
                status::kSuccess);
      EXPECT_EQ(GuestBytes(record, size), c.record);
      EXPECT_EQ(Information(block), size);
    }
  }
}

// The first name differs in case from the file on the host and must still be found. Names that do
// not exist must leave all 52 bytes as they were, not zeroed.
TEST_F(InformationTest, FullAttributesByName) {
  app::testing::LogCapture log(1);
  WriteTextFile(E() / "five.bin", std::string(5000, 'f'));
  stdfs::create_directories(E() / "dir");
  const uint64_t t = HostTime(E() / "five.bin");
  const uint64_t td = HostTime(E() / "dir");
  const struct {
    std::string name;
    uint32_t status;
    std::vector<uint8_t> record;  // the 52 bytes written
  } kCases[] = {
      {std::string(kDisk) + "FIVE.bin", status::kSuccess,
       Bytes64().U64(t).U64(t).U64(t).U64(t).U64(8192).U64(5000).U32(0x80).bytes},
      {std::string(kDisk) + "dir", status::kSuccess,
       Bytes64().U64(td).U64(td).U64(td).U64(td).U64(0).U64(0).U32(0x10).bytes},
      {std::string(kDisk) + "none", status::kObjectNameNotFound, std::vector<uint8_t>(52, 0xEE)},
      {"Q:\\none", status::kObjectNameNotFound, std::vector<uint8_t>(52, 0xEE)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The buffer has the record's full 56 bytes, so the 4 behind the written part can be checked
    // as well.
    const uint32_t record = Scratch(56, 0xEE);
    EXPECT_EQ(Stdcall("NtQueryFullAttributesFile", {Attributes(c.name), record}).eax, c.status);
    EXPECT_EQ(GuestBytes(record, 52), c.record);
    EXPECT_EQ(GuestBytes(record + 52, 4), std::vector<uint8_t>(4, 0xEE));  // nothing zeroed
  }
  // The log gives a missing name in full, as the game passed it.
  EXPECT_TRUE(log.Has(std::string("missing ") + kDisk + "none"));
  EXPECT_TRUE(log.Has("missing Q:\\none"));

  xiso::fixtures::IsoBuilder builder;
  builder.PatternFile("disc.bin", 10);
  UseImage(builder);
  const uint32_t record = Scratch(56, 0xEE);
  // The upper-case name has to match the lower-case entry of the image too, and its 10 bytes show
  // an allocation of 4096.
  EXPECT_EQ(Stdcall("NtQueryFullAttributesFile", {Attributes("D:\\DISC.BIN"), record}).eax,
            status::kSuccess);
  EXPECT_EQ(GuestBytes(record, 52), Bytes64()
                                        .U64(kVolumeTime)
                                        .U64(kVolumeTime)
                                        .U64(kVolumeTime)
                                        .U64(kVolumeTime)
                                        .U64(4096)
                                        .U64(10)
                                        .U32(0x80)
                                        .bytes);
}

TEST_F(InformationTest, RecordsOutsideCommittedMemoryAreRefusedUntouched) {
  WriteTextFile(E() / "f.bin", "0123456789");
  const uint32_t handle = MustOpen(std::string(kDisk) + "f.bin");
  // Just 16 usable bytes remain from here, so the given lengths of 8 and 4 would fit while the
  // records do not: class 34 needs 56 bytes and volume class 7 needs 32. The by-name case leaves
  // 40 bytes for the 52 it writes.
  const uint32_t straddling = qv::testing::kHeapEnd - 16;
  const struct {
    const char* what;
    qv::testing::ExportName function;
    std::vector<uint32_t> args;
  } kCases[] = {
      {"query into nothing", "NtQueryInformationFile", {handle, 0, kUncommitted, 8, 14}},
      {"query record longer than the length",
       "NtQueryInformationFile",
       {handle, 0, straddling, 8, 34}},
      {"set from nothing", "NtSetInformationFile", {handle, 0, kUncommitted, 8, 20}},
      {"volume into nothing", "NtQueryVolumeInformationFile", {0, 0, straddling, 4, 7}},
      {"full attributes into nothing",
       "NtQueryFullAttributesFile",
       {Attributes(std::string(kDisk) + "f.bin"), qv::testing::kHeapEnd - 40}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> args = c.args;
    uint32_t block = 0;
    // The by-name export takes no status block. For the others it is the second argument, planted
    // anew for each case so that an earlier one cannot hide a write.
    if (c.function != "NtQueryFullAttributesFile") {
      block = StatusBlock();
      args[1] = block;
    }
    EXPECT_EQ(Stdcall(c.function, args).eax, status::kAccessViolation);
    if (block != 0) {
      EXPECT_EQ(Status(block), kUntouched);
    }
  }
  // The set case asks for a new end of file from an unreadable record, so unchanged contents show
  // that it was refused before the file was resized.
  EXPECT_EQ(FileText(E() / "f.bin"), "0123456789");
}

}  // namespace
}  // namespace qv::fs::information_test
