#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/fs/testing/fs_fixture.h"
#include "runtime/exports.h"

namespace qv::fs {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;

constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";

class FileExportsTest : public testing::FsFixture {};

// Each export answers a call of nothing but zero words with its own status for such a
// call, and pops exactly its arguments (checked by the fixture).
TEST_F(FileExportsTest, EveryOrdinalReachesItsExport) {
  const struct {
    qv::testing::ExportName function;
    uint32_t words;
    uint32_t status;
  } kCases[] = {
      {"NtCreateFile", 9, kStatusObjectPathNotFound},
      {"NtOpenFile", 6, kStatusObjectPathNotFound},
      {"NtReadFile", 8, kStatusInvalidHandle},
      {"NtWriteFile", 8, kStatusInvalidHandle},
      {"NtReadFileScatter", 8, kStatusInvalidHandle},
      {"NtWriteFileGather", 8, kStatusInvalidHandle},
      {"NtQueryInformationFile", 5, kStatusInvalidHandle},
      {"NtSetInformationFile", 5, kStatusInvalidHandle},
      {"NtQueryVolumeInformationFile", 5, kStatusInvalidParameter},
      {"NtQueryDirectoryFile", 10, kStatusInvalidHandle},
      {"NtQueryFullAttributesFile", 2, kStatusObjectNameNotFound},
      {"NtDeleteFile", 1, kStatusObjectNameNotFound},
      {"NtFlushBuffersFile", 2, kStatusInvalidHandle},
      {"NtFsControlFile", 10, kStatusSuccess},
      {"NtDeviceIoControlFile", 10, kStatusSuccess},
      {"IoDeleteSymbolicLink", 1, kStatusObjectNameNotFound},
      {"NtOpenSymbolicLinkObject", 2, kStatusObjectNameNotFound},
      {"NtQuerySymbolicLinkObject", 3, kStatusInvalidHandle},
      {"IoCreateSymbolicLink", 2, kStatusSuccess},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.function.name);
    EXPECT_EQ(Stdcall(c.function, std::vector<uint32_t>(c.words, 0)).eax, c.status);
  }
}

TEST_F(FileExportsTest, RememberedSpellingsAreDroppedOnEveryCreateRenameAndDelete) {
  WriteTextFile(E() / "Names" / "Keep.dat", "k");
  WriteTextFile(E() / "Names" / "Other.dat", "o");
  const std::string folder = std::string(kDisk) + "NAMES\\";
  const auto remember = [&] {
    ASSERT_FALSE(Resolve(folder + "KEEP.DAT", 0).host_path.empty());
    ASSERT_GT(RememberedHostNamesForTest(), 0u);
  };

  remember();
  const uint32_t created = MustOpen(folder + "new.dat", kFileCreate);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  MustOpen(folder + "newdir", kFileCreate, kFileDirectoryFile | testing::kSync);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  const uint32_t record = Allocate(16, 4);
  const uint32_t ansi = Ansi(folder + "renamed.dat");
  std::memcpy(mem + record + 8, mem + ansi, 8);
  EXPECT_EQ(Stdcall("NtSetInformationFile", {created, StatusBlock(), record, 16, 10}).eax,
            kStatusSuccess);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  EXPECT_EQ(Stdcall("NtDeleteFile", {Attributes(folder + "OTHER.DAT")}).eax, kStatusSuccess);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  const uint32_t doomed =
      MustOpen(folder + "renamed.dat", kFileOpen, testing::kSync | kFileDeleteOnClose);
  Close(doomed);
  Close(created);
  EXPECT_FALSE(stdfs::exists(E() / "Names" / "renamed.dat"));
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);
}

}  // namespace
}  // namespace qv::fs
