/*
 * Drives NtCreateFile and NtOpenFile with guest paths and checks both what the guest receives and
 * what is left on the host. Helpers of the fixture make the calls and return the status, the
 * handle and the two words of the status block as an OpenResult. The hard disk path in kDisk lands
 * in the host folder E(), while D: is served from game_ until a test calls UseImage, so files must
 * be planted before the open that looks for them. The larger tests walk a table of cases, and the
 * later ones install hooks through Info() or a memory provider and then read the captured log.
 */
#include "boot/fs/open_files.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/testing/log_capture.h"
#include "boot/fs/testing/fs_fixture.h"
#include "boot/recent_files.h"

namespace qv::fs::open_files_test {
namespace {

namespace stdfs = std::filesystem;
using boot::fixtures::WriteTextFile;
using testing::FileText;
using testing::kSync;
using testing::kUntouched;
using testing::OpenResult;

// Guest prefix of the hard disk. A file planted as E() / "file" is opened as this prefix followed
// by "file".
constexpr char kDisk[] = "\\Device\\Harddisk0\\Partition1\\";

class OpenFilesTest : public testing::FsFixture {};

// What a row leaves on the host.
enum class After { kUnchanged, kEmptied, kNewFile, kNewFolder, kAbsent };

// One open and its full outcome. The status is expected both as the return value and in the status
// block, unless information is kUntouched, in which case neither word of the block may have been
// written.
struct CreateCase {
  uint32_t disposition;
  uint32_t options;
  const char* target;  // "file" holds "data", "dir" is a folder, others do not exist
  uint32_t status;
  uint32_t information;  // kUntouched: the status block is left as it was
  After after;
};

// The hard disk is writable, so each disposition is tried on an existing and on a missing file,
// then on folders and on bad paths.
TEST_F(OpenFilesTest, CreateDispositionsOnTheHardDisk) {
  const uint32_t kDir = kFileDirectoryFile | kSync;
  const uint32_t kNonDir = kFileNonDirectoryFile | kSync;
  // Less obvious rows: disposition 6 lies past kFileOverwriteIf (5) and is refused before the
  // status block is written, whether or not the file exists. A missing parent folder gives
  // Information 0, not kFileDoesNotExist. Overwriting a folder only opens it and reports
  // kFileOpened, and kFileDirectoryFile does not reject a plain file. With that option kFileOpenIf
  // also creates the missing parents, as in a\b\new, which a file open does not do for nodir\new.
  const CreateCase kCases[] = {
      {kFileSupersede, kSync, "file", status::kSuccess, kFileOverwritten, After::kEmptied},
      {kFileOpen, kSync, "file", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileCreate, kSync, "file", status::kObjectNameCollision, kFileExists, After::kUnchanged},
      {kFileOpenIf, kSync, "file", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileOverwrite, kSync, "file", status::kSuccess, kFileOverwritten, After::kEmptied},
      {kFileOverwriteIf, kSync, "file", status::kSuccess, kFileOverwritten, After::kEmptied},
      {6, kSync, "file", status::kInvalidParameter, kUntouched, After::kUnchanged},
      {kFileSupersede, kSync, "new", status::kSuccess, kFileCreated, After::kNewFile},
      {kFileOpen, kSync, "new", status::kObjectNameNotFound, kFileDoesNotExist, After::kAbsent},
      {kFileCreate, kSync, "new", status::kSuccess, kFileCreated, After::kNewFile},
      {kFileOpenIf, kSync, "new", status::kSuccess, kFileCreated, After::kNewFile},
      {kFileOverwrite, kSync, "new", status::kObjectNameNotFound, kFileDoesNotExist,
       After::kAbsent},
      {kFileOverwriteIf, kSync, "new", status::kSuccess, kFileCreated, After::kNewFile},
      {6, kSync, "new", status::kInvalidParameter, kUntouched, After::kAbsent},
      {kFileOpenIf, kSync, "nodir\\new", status::kObjectPathNotFound, 0, After::kAbsent},
      {kFileCreate, kSync, "file\\new", status::kObjectPathNotFound, 0, After::kAbsent},
      {kFileCreate, kDir, "dir", status::kObjectNameCollision, kFileExists, After::kUnchanged},
      {kFileOpen, kNonDir, "dir", status::kFileIsADirectory, 0, After::kUnchanged},
      {kFileOpen, kSync, "dir", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileOverwriteIf, kSync, "dir", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileOpen, kDir, "file", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileOpen, kDir, "new", status::kObjectNameNotFound, kFileDoesNotExist, After::kAbsent},
      {kFileOverwrite, kDir, "new", status::kObjectNameNotFound, kFileDoesNotExist, After::kAbsent},
      {kFileCreate, kDir, "new", status::kSuccess, kFileCreated, After::kNewFolder},
      {kFileOpenIf, kDir, "a\\b\\new", status::kSuccess, kFileCreated, After::kNewFolder},
  };
  int row = 0;
  for (const CreateCase& c : kCases) {
    // Each row works in its own folder, row0, row1 and so on, because many rows empty or create
    // files and would otherwise change the starting state of the next one.
    const std::string folder = "row" + std::to_string(row++);
    WriteTextFile(E() / folder / "file", "data");
    stdfs::create_directories(E() / folder / "dir");
    std::string relative = c.target;
    // The host path needs forward slashes, since a backslash is an ordinary name character on some
    // hosts: a\b\new becomes a/b/new.
    for (char& ch : relative) ch = ch == '\\' ? '/' : ch;
    const stdfs::path host = E() / folder / relative;
    const std::string name = kDisk + folder + "\\" + c.target;
    SCOPED_TRACE(name + " disposition " + std::to_string(c.disposition));

    const OpenResult result = Create(name, c.disposition, c.options);
    EXPECT_EQ(result.status, c.status);
    if (c.information == kUntouched) {
      // Both words must still hold the fill value, which shows that the block was not even partly
      // written.
      EXPECT_EQ(result.io_status, kUntouched);
      EXPECT_EQ(result.information, kUntouched);
    } else {
      EXPECT_EQ(result.io_status, c.status);
      EXPECT_EQ(result.information, c.information);
    }
    // A handle comes back exactly when the open succeeds, so a failed row must leave the handle
    // word at 0.
    EXPECT_EQ(result.handle != 0, c.status == status::kSuccess);
    if (result.status == status::kSuccess) Close(result.handle);
    switch (c.after) {
      case After::kUnchanged:
        // Both planted items are checked whatever the target was, so a row aimed at "dir" also
        // proves that "file" kept its four bytes.
        EXPECT_EQ(FileText(E() / folder / "file"), "data");
        EXPECT_TRUE(stdfs::is_directory(E() / folder / "dir"));
        break;
      case After::kEmptied:
        EXPECT_TRUE(stdfs::exists(host));
        // The file held "data", so a size of 0 shows that the overwrite really truncated it and
        // did not just report so.
        EXPECT_EQ(stdfs::file_size(host), 0u);
        break;
      case After::kNewFile:
        EXPECT_TRUE(stdfs::is_regular_file(host));
        break;
      case After::kNewFolder:
        EXPECT_TRUE(stdfs::is_directory(host));
        break;
      case After::kAbsent:
        EXPECT_FALSE(stdfs::exists(host));
        // A refused open must not leave the parent folder behind either, which matters for the
        // nodir\new row. For file\new the check above is simply false, because a path below a
        // plain file does not exist.
        EXPECT_FALSE(stdfs::exists(E() / folder / "nodir"));
        break;
    }
  }
}

// The DVD drive cannot be written, whether a disc image or the game folder serves it.
TEST_F(OpenFilesTest, TheDvdDriveGivesTheSameAnswersFromAnImageAndFromTheGameFolder) {
  const uint32_t kDir = kFileDirectoryFile | kSync;
  const uint32_t kNonDir = kFileNonDirectoryFile | kSync;
  // On an existing file only kFileOpen and kFileOpenIf succeed; the rest are denied, even
  // disposition 6, which the hard disk answers with kInvalidParameter. On a missing file kFileOpen
  // and kFileOverwrite, which never create, report it as not found, and the creating dispositions
  // are denied. The last row asks for deletion on close, and the file must survive it.
  const CreateCase kCases[] = {
      {kFileOpen, kSync, "file", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileOpenIf, kSync, "file", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileSupersede, kSync, "file", status::kAccessDenied, 0, After::kUnchanged},
      {kFileCreate, kSync, "file", status::kAccessDenied, 0, After::kUnchanged},
      {kFileOverwrite, kSync, "file", status::kAccessDenied, 0, After::kUnchanged},
      {kFileOverwriteIf, kSync, "file", status::kAccessDenied, 0, After::kUnchanged},
      {6, kSync, "file", status::kAccessDenied, 0, After::kUnchanged},
      {kFileOpen, kSync, "new", status::kObjectNameNotFound, kFileDoesNotExist, After::kAbsent},
      {kFileOverwrite, kSync, "new", status::kObjectNameNotFound, kFileDoesNotExist,
       After::kAbsent},
      {kFileSupersede, kSync, "new", status::kAccessDenied, 0, After::kAbsent},
      {kFileCreate, kSync, "new", status::kAccessDenied, 0, After::kAbsent},
      {kFileOpenIf, kSync, "new", status::kAccessDenied, 0, After::kAbsent},
      {kFileOverwriteIf, kSync, "new", status::kAccessDenied, 0, After::kAbsent},
      {kFileCreate, kDir, "new", status::kAccessDenied, 0, After::kAbsent},
      {kFileOpenIf, kDir, "new", status::kAccessDenied, 0, After::kAbsent},
      {kFileOpen, kNonDir, "dir", status::kFileIsADirectory, 0, After::kUnchanged},
      {kFileOpen, kSync, "dir", status::kSuccess, kFileOpened, After::kUnchanged},
      {kFileCreate, kDir, "dir", status::kAccessDenied, 0, After::kUnchanged},
      {kFileOpen, kSync | kFileDeleteOnClose, "file", status::kSuccess, kFileOpened,
       After::kUnchanged},
  };
  // The folder and the image get the same two entries, so a difference in the answers can only
  // come from the source that serves the drive.
  WriteTextFile(game_ / "file", "data");
  stdfs::create_directories(game_ / "dir");
  xiso::fixtures::IsoBuilder builder;
  builder.Text("file", "data").Folder("dir");

  std::vector<OpenResult> from_folder;
  for (const CreateCase& c : kCases) {
    SCOPED_TRACE(std::string("game folder: ") + c.target + " disposition " +
                 std::to_string(c.disposition));
    const OpenResult result = Create(std::string("D:\\") + c.target, c.disposition, c.options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.io_status, c.status);
    EXPECT_EQ(result.information, c.information);
    // The handle is closed before the folder is checked, because a deletion on close would only
    // show up after this.
    if (result.status == status::kSuccess) Close(result.handle);
    EXPECT_EQ(FileText(game_ / "file"), "data");
    EXPECT_TRUE(stdfs::is_directory(game_ / "dir"));
    EXPECT_FALSE(stdfs::exists(game_ / "new"));
    // One result is kept for every row, failed ones included, since the second loop pairs them
    // with kCases by index.
    from_folder.push_back(result);
  }

  // From here on D: is answered from the image. This has to follow the first loop, which needs the
  // game folder behind the same drive letter.
  UseImage(builder);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const CreateCase& c = kCases[i];
    SCOPED_TRACE(std::string("disc image: ") + c.target + " disposition " +
                 std::to_string(c.disposition));
    const OpenResult result = Create(std::string("D:\\") + c.target, c.disposition, c.options);
    // Compared with the folder's answer and not with the table, so a failure here means that the
    // two sources disagree.
    EXPECT_EQ(result.status, from_folder[i].status);
    EXPECT_EQ(result.io_status, from_folder[i].io_status);
    EXPECT_EQ(result.information, from_folder[i].information);
    if (result.status == status::kSuccess) Close(result.handle);
  }
}

// NtOpenFile takes no disposition and answers some cases differently from NtCreateFile: a folder
// opens in spite of kFileNonDirectoryFile, where NtCreateFile gives kFileIsADirectory.
TEST_F(OpenFilesTest, OpenFileHasItsOwnStatuses) {
  WriteTextFile(E() / "file", "data");
  stdfs::create_directories(E() / "dir");
  xiso::fixtures::IsoBuilder builder;
  builder.Text("disc.bin", "d");
  UseImage(builder);
  const struct {
    std::string name;
    uint32_t options;
    uint32_t status;
    // A column of its own because the two can differ: for Q:\none the call returns
    // kObjectPathNotFound while the status block says kObjectNameNotFound.
    uint32_t io_status;
    uint32_t information;
  } kCases[] = {
      {std::string(kDisk) + "file", kSync, status::kSuccess, status::kSuccess, kFileOpened},
      {std::string(kDisk) + "dir", kFileNonDirectoryFile | kSync, status::kSuccess,
       status::kSuccess, kFileOpened},
      {std::string(kDisk) + "none", kSync, status::kObjectNameNotFound, status::kObjectNameNotFound,
       kFileDoesNotExist},
      {"Q:\\none", kSync, status::kObjectPathNotFound, status::kObjectNameNotFound,
       kFileDoesNotExist},
      {"D:\\disc.bin", kSync, status::kSuccess, status::kSuccess, kFileOpened},
      {"D:\\none", kSync, status::kObjectNameNotFound, status::kObjectNameNotFound,
       kFileDoesNotExist},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const OpenResult result = OpenExisting(c.name, c.options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.io_status, c.io_status);
    EXPECT_EQ(result.information, c.information);
    if (result.status == status::kSuccess) {
      std::shared_ptr<FileObject> file = LookupFile(result.handle);
      // Fatal on purpose, as the next line dereferences the pointer.
      ASSERT_NE(file, nullptr);
      // Only the row whose name ends in "dir" may yield a folder object.
      EXPECT_EQ(file->is_folder, c.name.ends_with("dir"));
      Close(result.handle);
    }
  }
}

TEST_F(OpenFilesTest, DeleteOnCloseRemovesTheFileWhenTheLastReferenceGoes) {
  const OpenResult result =
      Create(std::string(kDisk) + "temp.bin", kFileCreate, kSync | kFileDeleteOnClose);
  ASSERT_EQ(result.status, status::kSuccess);
  // A second reference to the open file, as a request in progress would have. Closing the handle
  // drops only the handle's own reference, so the deletion has to wait for held.reset().
  std::shared_ptr<kernel::Object> held = kernel::LookupHandle(result.handle);
  Close(result.handle);
  EXPECT_TRUE(stdfs::exists(E() / "temp.bin"));  // a request still holds it
  held.reset();
  EXPECT_FALSE(stdfs::exists(E() / "temp.bin"));
}

// The status block address, the fourth argument of both calls, is 0 here. The handle word is still
// planted each time, because it is not optional.
TEST_F(OpenFilesTest, EveryPathWorksWithoutAStatusBlock) {
  WriteTextFile(E() / "file", "data");
  // On an existing file these take the paths for success, collision, success and invalid
  // parameter. The last is written 6u because the elements of a braced list must share one type.
  for (uint32_t disposition : {kFileOpen, kFileCreate, kFileOpenIf, 6u}) {
    const uint32_t handle = Plant<uint32_t>(0).address;
    const uint32_t name = Attributes(std::string(kDisk) + "file");
    const uint32_t status =
        Stdcall("NtCreateFile", {handle, 0, name, 0, 0, 0, 0, disposition, kSync}).eax;
    EXPECT_EQ(status == status::kSuccess, disposition == kFileOpen || disposition == kFileOpenIf);
  }
  // Q: leads to no folder, so these two calls fail before a file is looked for, which is another
  // place that fills the status block when there is one.
  EXPECT_EQ(Stdcall("NtCreateFile", {Plant<uint32_t>(0).address, 0, Attributes("Q:\\x"), 0, 0, 0, 0,
                                     kFileOpen, kSync})
                .eax,
            status::kObjectPathNotFound);
  EXPECT_EQ(
      Stdcall("NtOpenFile", {Plant<uint32_t>(0).address, 0, Attributes("Q:\\x"), 0, 0, kSync}).eax,
      status::kObjectPathNotFound);
}

TEST_F(OpenFilesTest, AReadOnlyHostFileOpensForReading) {
  WriteTextFile(E() / "locked.bin", "data");
  stdfs::permissions(E() / "locked.bin", stdfs::perms::owner_read | stdfs::perms::group_read);
  // Some accounts, such as root, may write in spite of the permissions, and then the test would
  // prove nothing. Append mode makes the probe without truncating the file.
  if (std::ofstream(E() / "locked.bin", std::ios::app)) {
    GTEST_SKIP() << "this process may write any file";
  }
  const OpenResult result = Create(std::string(kDisk) + "locked.bin", kFileOpen);
  ASSERT_EQ(result.status, status::kSuccess);
  EXPECT_EQ(ReadText(result.handle, 4), "data");
  const uint32_t block = StatusBlock();
  const uint32_t buffer = PlantBytes("more", 4);
  // The open succeeds without write access, and the refusal comes only with the write, reported as
  // a full disk with 0 bytes written.
  EXPECT_EQ(Write(result.handle, block, buffer, 4), status::kDiskFull);
  EXPECT_EQ(Information(block), 0u);
}

// Hooks of the game descriptor, recorded in plain functions.
std::vector<std::string>& Calls() {
  // Lives as long as the test program, because the hooks are given only a name and have nowhere
  // else to record. A test that compares the list must clear it first.
  static std::vector<std::string> calls;
  return calls;
}
// Matches anywhere in the full guest name, folders included.
bool HideSecret(const char* name) {
  return std::string(name).find("secret") != std::string::npos;
}
void NoteOpened(const char* name) {
  Calls().push_back(std::string("opened ") + name);
}

// A hidden file gives Information 0, unlike a file that is really missing, which gives
// kFileDoesNotExist.
TEST_F(OpenFilesTest, HiddenFilesAreHiddenFromPlainOpensOnly) {
  app::testing::LogCapture log(1);
  Info().file_hidden = &HideSecret;
  WriteTextFile(E() / "secret.bin", "s");
  const std::string name = std::string(kDisk) + "secret.bin";
  // More rounds than the 40 logged lines, to show that the file stays hidden after the log has
  // gone quiet.
  for (int i = 0; i < 45; ++i) {
    const OpenResult result = Create(name, kFileOpen);
    EXPECT_EQ(result.status, status::kObjectNameNotFound);
    EXPECT_EQ(result.information, 0u);
  }
  EXPECT_EQ(OpenExisting(name).status, status::kObjectNameNotFound);
  const uint32_t record = Allocate(56);
  EXPECT_EQ(Stdcall("NtQueryFullAttributesFile", {Attributes(name), record}).eax,
            status::kObjectNameNotFound);
  // 45 creates, one NtOpenFile and one attribute query were answered as hidden, 47 in all, and the
  // log stops at 40.
  EXPECT_EQ(log.Count(name + ": hidden from the game (GameInfo::file_hidden)"), 40u);
  // Other dispositions do not ask.
  const OpenResult open_if = Create(name, kFileOpenIf);
  EXPECT_EQ(open_if.status, status::kSuccess);
  EXPECT_EQ(open_if.information, kFileOpened);
}

TEST_F(OpenFilesTest, OpensThatProduceFilesAreLoggedNotedAndAnnounced) {
  app::testing::LogCapture log(1);
  Info().file_opened = &NoteOpened;
  Calls().clear();
  WriteTextFile(E() / "a.bin", "a");
  stdfs::create_directories(E() / "dir");
  xiso::fixtures::IsoBuilder builder;
  builder.Text("b.bin", "b");
  UseImage(builder);
  // The provider receives the path in lower case, so D:\MEM\C.bin arrives as d:\mem\c.bin. Null
  // for every other path lets those opens go on to the hard disk or the image.
  SetMemoryFileProvider([](const std::string& path) -> MemoryBuffer {
    if (path != "d:\\mem\\c.bin") return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(3, uint8_t{7});
  });

  const std::string a = std::string(kDisk) + "a.bin";
  Close(MustOpen(a));
  Close(MustOpen("D:\\b.bin"));
  Close(MustOpen("D:\\MEM\\C.bin"));
  Close(MustOpen(std::string(kDisk) + "dir"));  // folders are not announced
  Close(OpenExisting(a).handle);                // nor is NtOpenFile

  // The line break in the expected text shows that nothing follows the name, unlike the memory
  // file's line with its source and size.
  EXPECT_TRUE(log.Has("open " + a + "\n"));
  EXPECT_TRUE(log.Has("open D:\\b.bin\n"));
  EXPECT_TRUE(log.Has("open D:\\MEM\\C.bin (from memory, 3 bytes)"));
  // Five opens were made, but the folder and the NtOpenFile call add no line, which leaves three.
  EXPECT_EQ(log.Count("open "), 3u);
  const std::vector<std::string> opened = {"opened " + a, "opened D:\\b.bin",
                                           "opened D:\\MEM\\C.bin"};
  EXPECT_EQ(Calls(), opened);
  // The names keep the game's spelling and the order of opening, and a.bin appears once although
  // it was opened twice.
  const std::vector<std::string> recent = {a, "D:\\b.bin", "D:\\MEM\\C.bin"};
  EXPECT_EQ(RecentFiles(), recent);
}

TEST_F(OpenFilesTest, MissingFilesAreReportedTwoHundredTimes) {
  app::testing::LogCapture log(1);
  // Overwriting a missing file of the hard disk is no missing game file.
  const std::string other = std::string(kDisk) + "other.bin";
  EXPECT_EQ(Create(other, kFileOverwrite).status, status::kObjectNameNotFound);
  EXPECT_EQ(log.Count("missing " + other), 0u);
  // Five more than the limit, so the status is also checked for opens whose log line is dropped.
  for (int i = 0; i < 205; ++i) {
    EXPECT_EQ(Create("D:\\gone.bin", kFileOpen).status, status::kObjectNameNotFound);
  }
  EXPECT_EQ(log.Count("missing D:\\gone.bin"), 200u);
}

// Makes any missing file fatal, so each case below ends at its first failed open.
bool EverythingRequired(const char*) {
  return true;
}

TEST_F(OpenFilesTest, ARequiredMissingFileEndsTheProgram) {
  const struct {
    const char* name;
    const char* shown;
  } kCases[] = {{"D:\\media\\intro.xmv", "media\\\\intro\\.xmv"},
                {"\\Device\\CdRom0\\x.bin", "\\\\Device\\\\CdRom0\\\\x\\.bin"},
                // Each byte of 0x80 or more is the character of its value, in UTF-8.
                {"D:\\m\xE9"
                 "dia\\\xFF.bin",
                 "m\xC3\xA9"
                 "dia\\\\\xC3\xBF\\.bin"}};
  for (const auto& c : kCases) {
    // The block runs in a child process, so the command line and the hook set there do not reach
    // later cases. The child must exit with code 2 and print the message to standard error.
    EXPECT_EXIT(
        {
          app::SetCommandLine({"QuillbyVantage", "--no-dialogs"});
          Info().missing_file = &EverythingRequired;
          Create(c.name, kFileOpen);
        },
        ::testing::ExitedWithCode(2),
        std::string("Exit \\(2\\): The game files are incomplete: ") + c.shown +
            " is missing\\. Copy the whole game again, or make a new disc image, and try again\\.");
  }
}

}  // namespace
}  // namespace qv::fs::open_files_test
