/*
 * Calls the link, delete and device-control exports by name, as a guest would, with arguments
 * planted in guest memory by the fixture. The tests compare the returned status and then look at
 * what was left behind: guest words, the folders on the host, the path a drive letter resolves to,
 * or the captured log. Filler values around and inside the planted buffers show which bytes a call
 * wrote and which it left alone.
 */
#include "boot/fs/link_exports.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "boot/fs/testing/fs_fixture.h"

namespace qv::fs::link_exports_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;
using testing::kUntouched;

constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";
// An address the guest range check must refuse, used below both as a direct argument and as a
// pointer inside a record.
constexpr uint32_t kUncommitted = 0x20000000;

class LinkExportsTest : public testing::FsFixture {
 protected:
  uint32_t CreateLink(std::string_view link, std::string_view target) {
    return Stdcall("IoCreateSymbolicLink", {Ansi(link), Ansi(target)}).eax;
  }
  // NtOpenSymbolicLinkObject: eax, and the handle through `handle`.
  uint32_t OpenLink(std::string_view name, uint32_t& handle) {
    // The word starts as 0 and is read back whatever the status, so a failed open that writes
    // nothing yields handle 0.
    const uint32_t word = Plant<uint32_t>(0).address;
    const uint32_t status = Stdcall("NtOpenSymbolicLinkObject", {word, Attributes(name)}).eax;
    handle = Load<uint32_t>(mem, word);
    return status;
  }
  uint32_t DeleteFile(std::string_view name) {
    return Stdcall("NtDeleteFile", {Attributes(name)}).eax;
  }
};

TEST_F(LinkExportsTest, LinksAreMadeReplacedAndDeleted) {
  app::testing::LogCapture log(1);
  EXPECT_EQ(CreateLink("\\??\\T:", "\\Device\\Harddisk0\\Partition1\\t"), status::kSuccess);
  EXPECT_TRUE(log.Has("files: link \\??\\T: -> \\Device\\Harddisk0\\Partition1\\t"));
  // Lower case and trailing backslashes still name the T: link, so this call replaces its target
  // instead of adding a second link. The next check proves it: T:\x now lands in the Partition2
  // folder.
  EXPECT_EQ(CreateLink("\\??\\t:\\\\", "\\Device\\Harddisk0\\Partition2"), status::kSuccess);
  EXPECT_EQ(Resolve("T:\\x", 0).host_path, (Cache() / "C" / "x").string());
  EXPECT_EQ(Stdcall("IoDeleteSymbolicLink", {Ansi("\\??\\T:")}).eax, status::kSuccess);
  // The first deletion took the link away, so repeating it gives the same answer as a name that
  // was never linked.
  EXPECT_EQ(Stdcall("IoDeleteSymbolicLink", {Ansi("\\??\\T:")}).eax, status::kObjectNameNotFound);
  EXPECT_EQ(Stdcall("IoDeleteSymbolicLink", {Ansi("\\??\\Never:")}).eax,
            status::kObjectNameNotFound);
  EXPECT_FALSE(Resolve("T:\\x", 0).Mapped());
}

TEST_F(LinkExportsTest, ALinkObjectReadsItsTarget) {
  uint32_t handle = 0;
  // The link is found through a lower-case letter; its target is the DVD drive's device name, 14
  // characters long.
  ASSERT_EQ(OpenLink("\\??\\d:", handle), status::kSuccess);
  // The open object keeps the target it was opened with.
  CreateLink("\\??\\D:", "\\Device\\Harddisk0\\Partition1");

  const uint32_t length = Plant<uint32_t>(kUntouched).address;
  // Room for 16 bytes with a current length of 0; the call must raise the length to 14.
  const uint32_t target = PlantCounted("", 16, 0);
  EXPECT_EQ(Stdcall("NtQuerySymbolicLinkObject", {handle, target, length}).eax, status::kSuccess);
  EXPECT_EQ(Load<uint32_t>(mem, length), 14u);
  EXPECT_EQ(Length(target), 14u);
  // Reads one byte past the 14 written. It must still be the 0xCC filler, which shows that no
  // terminator was added.
  EXPECT_EQ(Bytes(ExportFixture::Buffer(target), 15), std::string("\\Device\\CdRom0\xCC", 15));

  // Ten bytes cannot hold 14, so only the returned length may change; the record keeps its length
  // of 3 and its filler.
  const uint32_t small = PlantCounted("", 10, 3);
  Store<uint32_t>(mem, length, kUntouched);
  EXPECT_EQ(Stdcall("NtQuerySymbolicLinkObject", {handle, small, length}).eax,
            status::kBufferTooSmall);
  EXPECT_EQ(Load<uint32_t>(mem, length), 14u);
  EXPECT_EQ(Length(small), 3u);
  EXPECT_EQ(Bytes(ExportFixture::Buffer(small), 1), "\xCC");
  // The returned length is optional: address 0 skips it and the query still succeeds.
  EXPECT_EQ(Stdcall("NtQuerySymbolicLinkObject", {handle, PlantCounted("", 16, 0), 0}).eax,
            status::kSuccess);

  uint32_t none = 0;
  EXPECT_EQ(OpenLink("\\??\\Z:", none), status::kObjectNameNotFound);
  WriteTextFile(E() / "f", "f");
  // This handle is open but belongs to a file, so the query must reject it by the kind of object
  // and not merely by absence.
  const uint32_t file = MustOpen(std::string(kDisk) + "f");
  EXPECT_EQ(Stdcall("NtQuerySymbolicLinkObject", {file, PlantCounted("", 16, 0), 0}).eax,
            status::kInvalidHandle);
}

TEST_F(LinkExportsTest, ALinkQueryIntoUncommittedMemoryWritesNothing) {
  uint32_t handle = 0;
  ASSERT_EQ(OpenLink("\\??\\D:", handle), status::kSuccess);
  const uint32_t length = Plant<uint32_t>(kUntouched).address;
  const uint32_t target = PlantCounted("", 16, 3);
  const uint32_t nowhere = PlantCounted("", 16, 3);
  // The buffer pointer sits at offset 4, behind the two 16-bit lengths, so the record itself stays
  // readable and only its buffer is bad.
  Store<uint32_t>(mem, nowhere + 4, kUncommitted);
  // Each case spoils one range and keeps the others usable. The last one starts two bytes below
  // the 32-bit limit, so a four-byte word there would run past the top: 0xFFFFFFFE + 4 wraps to 2.
  const struct {
    const char* what;
    uint32_t target;
    uint32_t length;
  } kCases[] = {
      {"target buffer", nowhere, length},
      {"target record", kUncommitted, length},
      {"returned length", target, kUncommitted},
      {"returned length at the top of the space", target, 0xFFFFFFFE},
  };
  // The cases share the same planted records, so a write made by one of them would also show in
  // the checks of those after it.
  for (const auto& c : kCases) {
    EXPECT_EQ(Stdcall("NtQuerySymbolicLinkObject", {handle, c.target, c.length}).eax,
              status::kAccessViolation)
        << c.what;
    EXPECT_EQ(Load<uint32_t>(mem, length), kUntouched) << c.what;
    EXPECT_EQ(Length(target), 3u) << c.what;
    EXPECT_EQ(Bytes(ExportFixture::Buffer(target), 1), "\xCC") << c.what;
    EXPECT_EQ(Length(nowhere), 3u) << c.what;
  }
  // A buffer too small is never touched, so where it lies does not matter.
  const uint32_t small_nowhere = PlantCounted("", 10, 3);
  Store<uint32_t>(mem, small_nowhere + 4, kUncommitted);
  EXPECT_EQ(Stdcall("NtQuerySymbolicLinkObject", {handle, small_nowhere, length}).eax,
            status::kBufferTooSmall);
  EXPECT_EQ(Load<uint32_t>(mem, length), 14u);
}

TEST_F(LinkExportsTest, DeleteFileRemovesOnlyWhatTheHardDiskMayLose) {
  WriteTextFile(E() / "file.sav", "f");
  WriteTextFile(E() / "full" / "inside", "i");
  stdfs::create_directories(E() / "empty");
  WriteTextFile(game_ / "game.bin", "g");
  // The order matters: the first case deletes file.sav through an upper-case name, which is why
  // the second no longer finds it. The folder with a file inside must survive, while the empty one
  // may go.
  const struct {
    std::string name;
    uint32_t status;
  } kCases[] = {
      {std::string(kDisk) + "FILE.SAV", status::kSuccess},
      {std::string(kDisk) + "file.sav", status::kObjectNameNotFound},
      {std::string(kDisk) + "full", status::kObjectNameNotFound},
      {std::string(kDisk) + "empty", status::kSuccess},
      {"D:\\game.bin", status::kObjectNameNotFound},
      {"Q:\\x", status::kObjectNameNotFound},
  };
  for (const auto& c : kCases) EXPECT_EQ(DeleteFile(c.name), c.status) << c.name;
  EXPECT_FALSE(stdfs::exists(E() / "file.sav"));
  EXPECT_FALSE(stdfs::exists(E() / "empty"));
  EXPECT_TRUE(stdfs::exists(E() / "full" / "inside"));
  EXPECT_TRUE(stdfs::exists(game_ / "game.bin"));

  xiso::fixtures::IsoBuilder builder;
  builder.Text("disc.bin", "d");
  // The same refusal is checked again with the DVD drive served from a disc image instead of the
  // game folder.
  UseImage(builder);
  EXPECT_EQ(DeleteFile("D:\\disc.bin"), status::kObjectNameNotFound);
}

TEST_F(LinkExportsTest, DeviceControlsAnswerWithoutAFile) {
  app::testing::LogCapture log(1);
  const uint32_t block = StatusBlock();
  // The handle 0x7777 was not opened by this test; the call succeeds regardless.
  EXPECT_EQ(Stdcall("NtFsControlFile", {0x7777, 0, 0, 0, block, 0x90000, 0, 0, 0, 0}).eax,
            status::kSuccess);
  EXPECT_EQ(Status(block), status::kSuccess);
  EXPECT_EQ(Information(block), 0u);

  // Only 20 of the 24 bytes are offered, too few for the geometry record: those 20 must become
  // zero and the last four keep 0xEE.
  const uint32_t short_buffer = Scratch(24, 0xEE);
  EXPECT_EQ(
      Stdcall("NtDeviceIoControlFile", {0, 0, 0, 0, block, 0x70000, 0, 0, short_buffer, 20}).eax,
      status::kSuccess);
  EXPECT_EQ(Bytes(short_buffer, 24), std::string(20, '\0') + std::string(4, '\xEE'));
  EXPECT_EQ(Information(block), 20u);

  // With 32 bytes offered, the record fills the first 24 and the remaining eight must read as
  // zero.
  const uint32_t geometry = Scratch(32, 0xEE);
  EXPECT_EQ(Stdcall("NtDeviceIoControlFile", {0, 0, 0, 0, block, 0x70000, 0, 0, geometry, 32}).eax,
            status::kSuccess);
  EXPECT_EQ(Load<int64_t>(mem, geometry), 1000);
  EXPECT_EQ(Load<uint32_t>(mem, geometry + 8), 12u);
  EXPECT_EQ(Load<uint32_t>(mem, geometry + 12), 255u);
  EXPECT_EQ(Load<uint32_t>(mem, geometry + 16), 63u);
  EXPECT_EQ(Load<uint32_t>(mem, geometry + 20), 512u);
  EXPECT_EQ(Load<uint64_t>(mem, geometry + 24), 0u);
  EXPECT_EQ(Information(block), 32u);

  // A fresh block is needed here, because the other one already holds results and could not show
  // that nothing was written.
  const uint32_t refused = StatusBlock();
  EXPECT_EQ(
      Stdcall("NtDeviceIoControlFile", {0, 0, 0, 0, refused, 0x70000, 0, 0, 0x20000000, 24}).eax,
      status::kAccessViolation);
  EXPECT_EQ(Status(refused), kUntouched);
  // Three device controls ran above, so these 20 make 23 calls; 16 are logged, which leaves the
  // last seven silent.
  for (uint32_t i = 0; i < 20; ++i)
    Stdcall("NtDeviceIoControlFile", {0, 0, 0, 0, 0, 0x2D0000 + i, 0, 0, 0, 0});
  EXPECT_EQ(log.Count("NtDeviceIoControlFile: code "), 16u);
  EXPECT_TRUE(log.Has("NtDeviceIoControlFile: code 00070000"));
}

}  // namespace
}  // namespace qv::fs::link_exports_test
