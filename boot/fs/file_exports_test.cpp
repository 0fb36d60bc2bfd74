#include "boot/fs/file_exports.h"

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

// Each export answers a call with nothing but zero words as its own Part says, and pops
// exactly its arguments (checked by the fixture).
TEST_F(FileExportsTest, EveryOrdinalReachesItsExport) {
  const struct {
    uint32_t ordinal;
    const char* name;
    uint32_t words;
    uint32_t status;
  } kCases[] = {
      {190, "NtCreateFile", 9, kStatusObjectPathNotFound},
      {202, "NtOpenFile", 6, kStatusObjectPathNotFound},
      {219, "NtReadFile", 8, kStatusInvalidHandle},
      {236, "NtWriteFile", 8, kStatusInvalidHandle},
      {220, "NtReadFileScatter", 8, kStatusInvalidHandle},
      {237, "NtWriteFileGather", 8, kStatusInvalidHandle},
      {211, "NtQueryInformationFile", 5, kStatusInvalidHandle},
      {226, "NtSetInformationFile", 5, kStatusInvalidHandle},
      {218, "NtQueryVolumeInformationFile", 5, kStatusInvalidParameter},
      {207, "NtQueryDirectoryFile", 10, kStatusInvalidHandle},
      {210, "NtQueryFullAttributesFile", 2, kStatusObjectNameNotFound},
      {195, "NtDeleteFile", 1, kStatusObjectNameNotFound},
      {198, "NtFlushBuffersFile", 2, kStatusInvalidHandle},
      {200, "NtFsControlFile", 10, kStatusSuccess},
      {196, "NtDeviceIoControlFile", 10, kStatusSuccess},
      {69, "IoDeleteSymbolicLink", 1, kStatusObjectNameNotFound},
      {203, "NtOpenSymbolicLinkObject", 2, kStatusObjectNameNotFound},
      {215, "NtQuerySymbolicLinkObject", 3, kStatusInvalidHandle},
      {67, "IoCreateSymbolicLink", 2, kStatusSuccess},
  };
  ASSERT_EQ(std::size(kCases), std::size(kFileExportOrdinals));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(exports::IsImplemented(c.ordinal));
    EXPECT_STREQ(exports::Name(c.ordinal), c.name);
    EXPECT_EQ(Stdcall(c.ordinal, std::vector<uint32_t>(c.words, 0)).eax, c.status);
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
  EXPECT_EQ(Stdcall(226, {created, StatusBlock(), record, 16, 10}).eax, kStatusSuccess);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  EXPECT_EQ(Stdcall(195, {Attributes(folder + "OTHER.DAT")}).eax, kStatusSuccess);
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
