/*
 * Opens and creates files for the guest. NtCreateFile and NtOpenFile pack their arguments into an
 * OpenRequest and try the possible sources in a fixed order: names hidden from the game, files
 * held in memory, the disc image, the read-only game folder and last the writable host folders.
 * The source that answers builds a FileObject, enters it in the handle table and fills the guest's
 * handle word and status block. Opens share the memory-file provider, guarded by a lock, and three
 * log budgets.
 */
#include "boot/fs/open_files.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "base/fatal_exit.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "boot/recent_files.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/guest_types.h"
#include "runtime/status.h"

namespace qv::fs {
namespace {

constexpr u64 kHiddenLines = 40;
constexpr u64 kOpenLines = 400;
constexpr u64 kMissingLines = 200;

// Separate budgets keep a flood of one kind of line from using up the room of the others.
log::LineBudget g_hidden_lines(kHiddenLines);
log::LineBudget g_open_lines(kOpenLines);
log::LineBudget g_missing_lines(kMissingLines);

// The lock guards `function`. `installed` repeats whether one is set, so that opens made without a
// provider can skip the lock.
struct Provider {
  std::mutex lock;
  std::atomic<bool> installed{false};
  MemoryFileProvider function;
};

// Built on first use and never destroyed, so an open that runs while the process is shutting down
// still finds a live lock.
Provider& GetProvider() {
  static auto* provider = new Provider();
  return *provider;
}

// Either of the two synchronous flags is enough to make the file synchronous; with neither set it
// is asynchronous.
bool Asynchronous(u32 options) {
  return (options & (kFileSynchronousIoAlert | kFileSynchronousIoNonalert)) == 0;
}

// Enters the file in the handle table and writes the handle to the guest's word.
void InsertFile(const OpenRequest& request, std::shared_ptr<FileObject> file) {
  request.g[request.handle_out] = kernel::InsertHandle(std::move(file));
}

// Puts the same status in the guest's block and in the return value, so a caller can end with one
// return. The handle word is left alone.
u32 Fail(const OpenRequest& request, u32 status, u32 information) {
  SetIoStatus(request.g, request.io_status, status, information);
  return status;
}

u32 Succeed(const OpenRequest& request, u32 information) {
  SetIoStatus(request.g, request.io_status, status::kSuccess, information);
  return status::kSuccess;
}

void LogOpen(const std::string& name, const MemoryBuffer& buffer) {
  const log::Level level = log::GetLevel();
  // Returns before Take, so opens at the normal level do not spend the budget.
  if (level == log::Level::kNormal) return;
  // Full diagnostics log every open, past the budget too.
  if (!g_open_lines.Take() && level != log::Level::kFullDiagnostic) return;
  if (buffer) {
    log::Write(log::Severity::kInfo, "open %s (from memory, %zu bytes)", name.c_str(),
               buffer->size());
  } else {
    log::Write(log::Severity::kInfo, "open %s", name.c_str());
  }
}

// What every open that produces a file tells the rest of the program.
void AnnounceOpen(const std::string& name, const MemoryBuffer& buffer) {
  LogOpen(name, buffer);
  NoteRecentFile(name);
  // The hook is optional and gets the name as the guest wrote it, not the resolved host path.
  if (const auto hook = GetGameInfo().file_opened) hook(name.c_str());
}

// A source of the DVD drive: an entry of the disc image, or a host path in the game folder.
struct MediaSource {
  // Null means that the source is `host_path`, or that the disc has no such entry, in which case
  // `exists` is false.
  const xiso::Entry* entry = nullptr;
  std::filesystem::path host_path;
  bool exists = false;
  bool folder = false;
};

// The disc cannot be written: the opens of the DVD drive, whichever way it is served.
u32 OpenMedia(const OpenRequest& request, const Resolved& where, const MediaSource& source) {
  if (!source.exists) {
    // These two dispositions need an existing file, so its absence is the answer. The others would
    // have to create one, which a disc refuses as access denied.
    if (request.disposition == kFileOpen || request.disposition == kFileOverwrite) {
      ReportMissing(request.name);
      return Fail(request, status::kObjectNameNotFound, kFileDoesNotExist);
    }
    return Fail(request, status::kAccessDenied, 0);
  }
  // An existing file may only be opened as it is; create, supersede and both overwrites are denied
  // even though the name was found.
  if (request.disposition != kFileOpen && request.disposition != kFileOpenIf) {
    return Fail(request, status::kAccessDenied, 0);
  }
  // A folder is refused only when the caller insists on a file. With both flags set the directory
  // flag wins and the folder opens.
  if ((request.options & kFileNonDirectoryFile) != 0 &&
      (request.options & kFileDirectoryFile) == 0 && source.folder) {
    return Fail(request, status::kFileIsADirectory, 0);
  }
  auto file = std::make_shared<FileObject>();
  file->guest_path = where.guest_path;
  file->image_entry = source.entry;
  file->host_path = source.host_path;
  file->is_folder = source.folder;
  file->read_only = true;
  file->asynchronous = Asynchronous(request.options);
  // An image entry is reached through `image_entry` and a folder has no bytes to stream, so only a
  // file in the game folder opens a host stream.
  if (source.entry == nullptr && !source.folder) {
    file->stream = platform::HostFile::Open(source.host_path, platform::HostOpenMode::kReadOnly);
    if (file->stream == nullptr) {
      log::Write(log::Severity::kWarn, "NtCreateFile: cannot open %s",
                 platform::NarrowFromPath(source.host_path).c_str());
      return Fail(request, status::kAccessDenied, 0);
    }
  }
  // Comes after the last step that can fail, so a refused open leaves no entry in the handle
  // table. The pointer is moved from here and must not be used below.
  InsertFile(request, std::move(file));
  Succeed(request, kFileOpened);
  AnnounceOpen(request.name, nullptr);
  return status::kSuccess;
}

u32 OpenGameFolderFile(const OpenRequest& request, const Resolved& where,
                       const std::filesystem::path& host_path) {
  // Reduces the host's answer to the same MediaSource an image entry gives, so the game folder and
  // the disc image obey one set of rules.
  const platform::HostEntry entry = platform::QueryHostEntry(host_path);
  MediaSource source;
  source.host_path = host_path;
  source.exists = entry.exists;
  source.folder = entry.folder;
  return OpenMedia(request, where, source);
}

// A folder object has no stream. `information` tells the guest whether the folder was found or has
// just been made.
u32 OpenHostFolder(const OpenRequest& request, const Resolved& where,
                   const std::filesystem::path& host_path, u32 information) {
  auto folder = std::make_shared<FileObject>();
  folder->host_path = host_path;
  folder->guest_path = where.guest_path;
  folder->is_folder = true;
  InsertFile(request, std::move(folder));
  return Succeed(request, information);
}

// The parent of a file about to be created is a folder (not a link to one).
bool ParentIsFolder(const std::filesystem::path& host_path) {
  return platform::QueryHostEntry(host_path.parent_path()).folder;
}

// Serves the writable host folders in three stages: a folder that exists, a folder to be made, and
// then files. For files it first settles the host open mode and the information code from the
// disposition, then opens the stream, and only after that creates a handle.
u32 CreateHostFile(const OpenRequest& request, const Resolved& where,
                   const std::filesystem::path& host_path) {
  const u32 disposition = request.disposition;
  const u32 options = request.options;
  const platform::HostEntry entry = platform::QueryHostEntry(host_path);
  const bool want_folder = (options & kFileDirectoryFile) != 0;
  if (entry.exists && (entry.folder || want_folder)) {
    if (disposition == kFileCreate) return Fail(request, status::kObjectNameCollision, kFileExists);
    // As on the disc, the non-directory flag counts only when the directory flag is absent.
    if ((options & kFileNonDirectoryFile) != 0 && !want_folder) {
      return Fail(request, status::kFileIsADirectory, 0);
    }
    return OpenHostFolder(request, where, host_path, kFileOpened);
  }
  if (!entry.exists && want_folder) {
    if (disposition == kFileOpen || disposition == kFileOverwrite) {
      return Fail(request, status::kObjectNameNotFound, kFileDoesNotExist);
    }
    std::error_code ignored;
    // Makes missing parent folders as well, unlike the creation of a file below, which requires
    // its parent to be there.
    std::filesystem::create_directories(host_path, ignored);
    ForgetHostNames();
    return OpenHostFolder(request, where, host_path, kFileCreated);
  }

  // Must come before the switch, whose default case would take an unknown disposition for an
  // overwrite.
  if (disposition > kFileOverwriteIf) return status::kInvalidParameter;
  // The defaults suit a new file, and an overwrite keeps this mode. Only an open of an existing
  // file changes it: kFileOpenIf gives kReadWrite and kFileOpened when the file is there,
  // kCreateReadWrite and kFileCreated when it is not.
  platform::HostOpenMode mode = platform::HostOpenMode::kCreateReadWrite;
  u32 information = kFileCreated;
  if (entry.exists) {
    switch (disposition) {
      case kFileCreate:
        return Fail(request, status::kObjectNameCollision, kFileExists);
      case kFileOpen:
      case kFileOpenIf:
        mode = platform::HostOpenMode::kReadWrite;
        information = kFileOpened;
        break;
      default:  // supersede, overwrite, overwrite-if
        information = kFileOverwritten;
        break;
    }
  } else {
    // A failed plain open goes through ReportMissing, which may stop the program over a file the
    // game needs; a failed overwrite does not.
    if (disposition == kFileOpen) {
      ReportMissing(request.name);
      return Fail(request, status::kObjectNameNotFound, kFileDoesNotExist);
    }
    if (disposition == kFileOverwrite) {
      return Fail(request, status::kObjectNameNotFound, kFileDoesNotExist);
    }
    if (!ParentIsFolder(host_path)) return Fail(request, status::kObjectPathNotFound, 0);
  }

  std::unique_ptr<platform::HostFile> stream = platform::HostFile::Open(host_path, mode);
  // A file the host will not open for writing may still be readable, so a plain open tries again
  // read-only. Modes that create or replace get no second try, since they have to write.
  if (stream == nullptr && mode == platform::HostOpenMode::kReadWrite) {
    stream = platform::HostFile::Open(host_path, platform::HostOpenMode::kReadOnly);
  }
  // A new file changes what the host folder holds, so remembered names are dropped before a later
  // lookup can rely on them.
  if (information == kFileCreated) ForgetHostNames();
  if (stream == nullptr) {
    log::Write(log::Severity::kWarn, "NtCreateFile: cannot open %s",
               platform::NarrowFromPath(host_path).c_str());
    return Fail(request, status::kAccessDenied, 0);
  }
  auto file = std::make_shared<FileObject>();
  file->host_path = host_path;
  file->guest_path = where.guest_path;
  file->stream = std::move(stream);
  file->delete_on_close = (options & kFileDeleteOnClose) != 0;
  file->asynchronous = Asynchronous(options);
  InsertFile(request, std::move(file));
  Succeed(request, information);
  AnnounceOpen(request.name, nullptr);
  return status::kSuccess;
}

// The message is read as UTF-8, and a name is bytes: each byte becomes the character of its
// value, so that one of 0x80 or more is a character of its own, not a broken sequence.
std::string CharactersOf(std::string_view bytes) {
  // Works on two-byte UTF-8: 0xE9 has top bits 3 and low six bits 0x29, so it becomes 0xC3 0xA9.
  // The result can be up to twice as long as the input, and the reserve is only a starting size.
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

}  // namespace

// Installs or replaces the provider; an empty one switches memory files off.
void SetMemoryFileProvider(MemoryFileProvider provider) {
  Provider& p = GetProvider();
  std::lock_guard<std::mutex> lock(p.lock);
  // The flag is taken from `provider` before the move empties it. An open that sees the flag early
  // still waits at the lock until the function is in place.
  p.installed.store(static_cast<bool>(provider));
  p.function = std::move(provider);
}

// Builds the full lower-case path of a name and asks the provider for it. A null result means that
// no memory file answers and the caller should go on to the disc or the host.
MemoryBuffer FindMemoryFile(const std::string& name, u32 root_directory) {
  Provider& p = GetProvider();
  if (!p.installed.load()) return nullptr;
  std::string path = name;
  // A name relative to an open folder gets that folder's guest path in front: root D:\Media and
  // name A.bin end up as d:\media\a.bin. If the handle is not a known file, the name is used as it
  // stands.
  if (root_directory != 0) {
    if (std::shared_ptr<FileObject> root = LookupFile(root_directory)) {
      path = root->guest_path + "\\" + path;
    }
  }
  // Folds only the ASCII letters and leaves bytes of 0x80 and above alone, so a provider has to
  // compare against names folded the same way.
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The function is copied under the lock and called outside it, so a slow provider does not hold
  // up other opens and one that installs a replacement does not deadlock. The copy may be empty if
  // the provider was removed after the flag was read, hence the test before the call.
  MemoryFileProvider provider;
  {
    std::lock_guard<std::mutex> lock(p.lock);
    provider = p.function;
  }
  return provider ? provider(path) : nullptr;
}

// A null entry means the name leads to the disc but the image has nothing there; OpenMedia then
// picks the error from the disposition.
u32 OpenImageFile(const OpenRequest& request, const Resolved& where) {
  MediaSource source;
  source.entry = where.image_entry;
  source.exists = where.image_entry != nullptr;
  source.folder = where.image_entry != nullptr && where.image_entry->folder;
  return OpenMedia(request, where, source);
}

u32 OpenMemoryFile(const OpenRequest& request, MemoryBuffer buffer) {
  auto file = std::make_shared<FileObject>();
  file->guest_path = NormalizePath(request.name);
  // Copied and not moved, because the log line at the end still needs the buffer to tell its size.
  file->memory_buffer = buffer;
  file->read_only = true;
  file->asynchronous = Asynchronous(request.options);
  InsertFile(request, std::move(file));
  Succeed(request, kFileOpened);
  AnnounceOpen(request.name, buffer);
  return status::kSuccess;
}

void ReportMissing(const std::string& name) {
  if (g_missing_lines.Take()) {
    log::Write(log::Severity::kInfo, "missing %s", name.c_str());
  }
  const auto required = GetGameInfo().missing_file;
  // Without a hook, or for a name the hook does not call required, a missing file is an ordinary
  // answer and the caller goes on to return its error.
  if (required == nullptr || !required(name.c_str())) return;
  // A drive letter is not part of what the player looks for in the game's folders.
  const bool drive = name.size() >= 4 && name[1] == ':' && name[2] == '\\';
  const std::string shown = CharactersOf(drive ? name.substr(3) : name);
  app::FatalExit(2, "The game files are incomplete: " + shown +
                        " is missing. Copy the whole game again, or make a new disc image, and "
                        "try again.");
}

// Asks the game's optional hook about the name as the guest wrote it. Callers must ask before
// looking in memory or on disk, or a hidden file could still be opened.
bool HiddenFromGame(const std::string& name) {
  const auto hidden = GetGameInfo().file_hidden;
  if (hidden == nullptr || !hidden(name.c_str())) return false;
  if (g_hidden_lines.Take()) {
    log::Write(log::Severity::kInfo, "%s: hidden from the game (GameInfo::file_hidden)",
               name.c_str());
  }
  return true;
}

void ResetOpenCountersForTest() {
  g_hidden_lines.ResetForTest();
  g_open_lines.ResetForTest();
  g_missing_lines.ResetForTest();
}

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtCreateFile(Env& g, Guest<u32> handle_out, u32 /*desired_access*/,
                       Guest<ObjectAttributes> object_attributes, Guest<IoStatusBlock> io_status,
                       u32 /*allocation_size*/, u32 /*file_attributes*/, u32 /*share_access*/,
                       u32 create_disposition, u32 create_options) {
  using namespace fs;
  const ObjectName object = ReadObjectName(g, object_attributes);
  const OpenRequest request{g,         object.name,        handle_out,
                            io_status, create_disposition, create_options};
  // Hiding affects plain opens only; a call that may create the file goes on. It also bypasses
  // ReportMissing, so a hidden file is never reported as missing from the game.
  if (create_disposition == kFileOpen && HiddenFromGame(object.name)) {
    return Fail(request, status::kObjectNameNotFound, 0);
  }
  // Memory files are read-only, so they answer only the two dispositions that take a file as it
  // is. A create or overwrite of the same name goes on to the disc or the host.
  if (create_disposition == kFileOpen || create_disposition == kFileOpenIf) {
    if (MemoryBuffer buffer = FindMemoryFile(object.name, object.root_directory)) {
      return OpenMemoryFile(request, std::move(buffer));
    }
  }
  const Resolved where = Resolve(object.name, object.root_directory);
  if (where.in_image) return OpenImageFile(request, where);
  // Neither in the image nor on the host: the drive or device has no mapping, which is a bad path
  // and not a missing file.
  if (!where.OnHost()) {
    log::Write(log::Severity::kWarn, "NtCreateFile: no mapping for %s", object.name.c_str());
    return Fail(request, status::kObjectPathNotFound, 0);
  }
  const std::filesystem::path host_path = platform::PathFromNarrow(where.host_path);
  // A read-only host path belongs to the game folder and must not reach CreateHostFile, which
  // could create or overwrite files there.
  if (where.read_only) return OpenGameFolderFile(request, where, host_path);
  return CreateHostFile(request, where, host_path);
}

// Follows the order of NtCreateFile with the disposition fixed to kFileOpen, but handles the
// writable host folders itself, since nothing has to be created.
u32 kimpl_NtOpenFile(Env& g, Guest<u32> handle_out, u32 /*desired_access*/,
                     Guest<ObjectAttributes> object_attributes, Guest<IoStatusBlock> io_status,
                     u32 /*share_access*/, u32 open_options) {
  using namespace fs;
  const ObjectName object = ReadObjectName(g, object_attributes);
  const OpenRequest request{g, object.name, handle_out, io_status, kFileOpen, open_options};
  if (HiddenFromGame(object.name)) return Fail(request, status::kObjectNameNotFound, 0);
  if (MemoryBuffer buffer = FindMemoryFile(object.name, object.root_directory)) {
    return OpenMemoryFile(request, std::move(buffer));
  }
  const Resolved where = Resolve(object.name, object.root_directory);
  if (where.in_image) return OpenImageFile(request, where);
  if (where.OnHost()) {
    const std::filesystem::path host_path = platform::PathFromNarrow(where.host_path);
    if (where.read_only) return OpenGameFolderFile(request, where, host_path);
    const platform::HostEntry entry = platform::QueryHostEntry(host_path);
    if (entry.exists) {
      auto file = std::make_shared<FileObject>();
      file->host_path = host_path;
      file->guest_path = where.guest_path;
      file->is_folder = entry.folder;
      file->asynchronous = Asynchronous(open_options);
      if (!entry.folder) {
        // Asks for write access first and falls back to read-only, so a file that is
        // write-protected on the host still opens.
        file->stream = platform::HostFile::Open(host_path, platform::HostOpenMode::kReadWrite);
        if (file->stream == nullptr) {
          file->stream = platform::HostFile::Open(host_path, platform::HostOpenMode::kReadOnly);
        }
        if (file->stream == nullptr) return status::kAccessDenied;
      }
      InsertFile(request, std::move(file));
      return Succeed(request, kFileOpened);
    }
  }
  // Reached by a name without a mapping and by a host path where nothing exists; a missing file on
  // the disc was already answered in OpenMedia.
  ReportMissing(object.name);
  SetIoStatus(g, io_status, status::kObjectNameNotFound, kFileDoesNotExist);
  // The return value tells the two cases apart: name not found when the drive is mapped, path not
  // found when it is not.
  return where.OnHost() ? status::kObjectNameNotFound : status::kObjectPathNotFound;
}

}  // namespace qv::kernel
