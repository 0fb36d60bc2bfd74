/*
 * Calls the file system's exports through the export table, as a game does. One test sends zero
 * words to each export and compares the status, which shows that a name leads to the right
 * function with the right number of arguments. The other checks that changes made through the
 * exports empty the store of remembered host spellings, which Resolve fills.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/fs/testing/fs_fixture.h"
#include "runtime/exports.h"

namespace qv::fs::file_exports_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;

constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";

class FileExportsTest : public testing::FsFixture {};

// Each export answers a call of nothing but zero words with its own status for such a
// call, and pops exactly its arguments (checked by the fixture).
TEST_F(FileExportsTest, EveryOrdinalReachesItsExport) {
  // IoCreateSymbolicLink stands last because it succeeds even with zero words and could leave a
  // link behind, while the delete and open rows before it expect to find none.
  const struct {
    qv::testing::ExportName function;
    uint32_t words;
    uint32_t status;
  } kCases[] = {
      {"NtCreateFile", 9, status::kObjectPathNotFound},
      {"NtOpenFile", 6, status::kObjectPathNotFound},
      {"NtReadFile", 8, status::kInvalidHandle},
      {"NtWriteFile", 8, status::kInvalidHandle},
      {"NtReadFileScatter", 8, status::kInvalidHandle},
      {"NtWriteFileGather", 8, status::kInvalidHandle},
      {"NtQueryInformationFile", 5, status::kInvalidHandle},
      {"NtSetInformationFile", 5, status::kInvalidHandle},
      {"NtQueryVolumeInformationFile", 5, status::kInvalidParameter},
      {"NtQueryDirectoryFile", 10, status::kInvalidHandle},
      {"NtQueryFullAttributesFile", 2, status::kObjectNameNotFound},
      {"NtDeleteFile", 1, status::kObjectNameNotFound},
      {"NtFlushBuffersFile", 2, status::kInvalidHandle},
      {"NtFsControlFile", 10, status::kSuccess},
      {"NtDeviceIoControlFile", 10, status::kSuccess},
      {"IoDeleteSymbolicLink", 1, status::kObjectNameNotFound},
      {"NtOpenSymbolicLinkObject", 2, status::kObjectNameNotFound},
      {"NtQuerySymbolicLinkObject", 3, status::kInvalidHandle},
      {"IoCreateSymbolicLink", 2, status::kSuccess},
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
  // Resolving a name in the wrong case fills the store. The second check makes sure of that, as a
  // count of 0 after the next step would otherwise prove nothing.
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
  // The new name is an 8-byte string record, copied to offset 8 of the 16-byte rename record.
  std::memcpy(mem + record + 8, mem + ansi, 8);
  EXPECT_EQ(Stdcall("NtSetInformationFile", {created, StatusBlock(), record, 16, 10}).eax,
            status::kSuccess);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  EXPECT_EQ(Stdcall("NtDeleteFile", {Attributes(folder + "OTHER.DAT")}).eax, status::kSuccess);
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);

  remember();
  const uint32_t doomed =
      MustOpen(folder + "renamed.dat", kFileOpen, testing::kSync | kFileDeleteOnClose);
  // Both handles belong to the same file, since created was renamed to renamed.dat above. The
  // file's absence is checked only after both are closed.
  Close(doomed);
  Close(created);
  EXPECT_FALSE(stdfs::exists(E() / "Names" / "renamed.dat"));
  EXPECT_EQ(RememberedHostNamesForTest(), 0u);
}

}  // namespace
}  // namespace qv::fs::file_exports_test
