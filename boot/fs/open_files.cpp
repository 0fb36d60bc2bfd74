#include "boot/fs/open_files.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/fatal_exit.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "boot/fs/status.h"
#include "boot/recent_files.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/memory.h"

namespace qv::fs {
namespace {

constexpr uint64_t kHiddenLines = 40;
constexpr uint64_t kOpenLines = 400;
constexpr uint64_t kMissingLines = 200;

struct Counters {
  std::atomic<uint64_t> hidden{0};
  std::atomic<uint64_t> opens{0};
  std::atomic<uint64_t> missing{0};
};

Counters& GetCounters() {
  static auto* counters = new Counters();
  return *counters;
}

struct Provider {
  std::mutex lock;
  std::atomic<bool> installed{false};
  MemoryFileProvider function;
};

Provider& GetProvider() {
  static auto* provider = new Provider();
  return *provider;
}

bool Asynchronous(uint32_t options) {
  return (options & (kFileSynchronousIoAlert | kFileSynchronousIoNonalert)) == 0;
}

// Enters the file in the handle table and writes the handle to the guest's word.
void InsertFile(std::shared_ptr<FileObject> file, uint32_t file_handle) {
  const uint32_t handle = kernel::InsertHandle(std::move(file));
  Store<uint32_t>(memory::GuestBase(), file_handle, handle);
}

uint32_t Fail(uint32_t io_status_block, uint32_t status, uint32_t information) {
  SetIoStatus(io_status_block, status, information);
  return status;
}

void LogOpen(const std::string& name, const MemoryBuffer& buffer) {
  const log::Level level = log::GetLevel();
  if (level == log::Level::Normal) return;
  if (GetCounters().opens.fetch_add(1) >= kOpenLines && level != log::Level::FullDiagnostic) {
    return;
  }
  if (buffer) {
    log::Write(log::Severity::Info, "open %s (from memory, %zu bytes)", name.c_str(),
               buffer->size());
  } else {
    log::Write(log::Severity::Info, "open %s", name.c_str());
  }
}

// What every open that produces a file tells the rest of the program.
void AnnounceOpen(const std::string& name, const MemoryBuffer& buffer) {
  LogOpen(name, buffer);
  NoteRecentFile(name);
  if (const auto hook = GetGameInfo().file_opened) hook(name.c_str());
}

// A source of the DVD drive: an entry of the disc image, or a host path in the game folder.
struct MediaSource {
  const xiso::Entry* entry = nullptr;
  std::filesystem::path host_path;
  bool exists = false;
  bool folder = false;
};

// The disc cannot be written: the opens of the DVD drive, whichever way it is served.
uint32_t OpenMedia(const MediaSource& source, const std::string& name, uint32_t file_handle,
                   uint32_t io_status_block, uint32_t disposition, uint32_t options) {
  if (!source.exists) {
    if (disposition == kFileOpen || disposition == kFileOverwrite) {
      ReportMissing(name);
      return Fail(io_status_block, kStatusObjectNameNotFound, kFileDoesNotExist);
    }
    return Fail(io_status_block, kStatusAccessDenied, 0);
  }
  if (disposition != kFileOpen && disposition != kFileOpenIf) {
    return Fail(io_status_block, kStatusAccessDenied, 0);
  }
  if ((options & kFileNonDirectoryFile) != 0 && (options & kFileDirectoryFile) == 0 &&
      source.folder) {
    return Fail(io_status_block, kStatusFileIsADirectory, 0);
  }
  auto file = std::make_shared<FileObject>();
  file->guest_path = NormalizePath(name);
  file->image_entry = source.entry;
  file->host_path = source.host_path;
  file->is_folder = source.folder;
  file->read_only = true;
  file->asynchronous = Asynchronous(options);
  if (source.entry == nullptr && !source.folder) {
    file->stream = platform::HostFile::Open(source.host_path, platform::HostOpenMode::kReadOnly);
    if (file->stream == nullptr) {
      log::Write(log::Severity::Warn, "NtCreateFile: cannot open %s",
                 platform::NarrowFromPath(source.host_path).c_str());
      return Fail(io_status_block, kStatusAccessDenied, 0);
    }
  }
  InsertFile(std::move(file), file_handle);
  SetIoStatus(io_status_block, kStatusSuccess, kFileOpened);
  AnnounceOpen(name, nullptr);
  return kStatusSuccess;
}

uint32_t OpenGameFolderFile(const std::filesystem::path& host_path, const std::string& name,
                            uint32_t file_handle, uint32_t io_status_block, uint32_t disposition,
                            uint32_t options) {
  const platform::HostEntry entry = platform::QueryHostEntry(host_path);
  MediaSource source;
  source.host_path = host_path;
  source.exists = entry.exists;
  source.folder = entry.folder;
  return OpenMedia(source, name, file_handle, io_status_block, disposition, options);
}

uint32_t OpenHostFolder(const std::filesystem::path& host_path, const std::string& name,
                        uint32_t file_handle, uint32_t io_status_block, uint32_t information) {
  auto folder = std::make_shared<FileObject>();
  folder->host_path = host_path;
  folder->guest_path = NormalizePath(name);
  folder->is_folder = true;
  InsertFile(std::move(folder), file_handle);
  SetIoStatus(io_status_block, kStatusSuccess, information);
  return kStatusSuccess;
}

// The parent of a file about to be created is a folder (not a link to one).
bool ParentIsFolder(const std::filesystem::path& host_path) {
  return platform::QueryHostEntry(host_path.parent_path()).folder;
}

uint32_t CreateHostFile(const std::filesystem::path& host_path, const std::string& name,
                        uint32_t file_handle, uint32_t io_status_block, uint32_t disposition,
                        uint32_t options) {
  const platform::HostEntry entry = platform::QueryHostEntry(host_path);
  const bool want_folder = (options & kFileDirectoryFile) != 0;
  if (entry.exists && (entry.folder || want_folder)) {
    if (disposition == kFileCreate) {
      return Fail(io_status_block, kStatusObjectNameCollision, kFileExists);
    }
    if ((options & kFileNonDirectoryFile) != 0 && !want_folder) {
      return Fail(io_status_block, kStatusFileIsADirectory, 0);
    }
    return OpenHostFolder(host_path, name, file_handle, io_status_block, kFileOpened);
  }
  if (!entry.exists && want_folder) {
    if (disposition == kFileOpen || disposition == kFileOverwrite) {
      return Fail(io_status_block, kStatusObjectNameNotFound, kFileDoesNotExist);
    }
    std::error_code ignored;
    std::filesystem::create_directories(host_path, ignored);
    ForgetHostNames();
    return OpenHostFolder(host_path, name, file_handle, io_status_block, kFileCreated);
  }

  if (disposition > kFileOverwriteIf) return kStatusInvalidParameter;
  platform::HostOpenMode mode = platform::HostOpenMode::kCreateReadWrite;
  uint32_t information = kFileCreated;
  if (entry.exists) {
    switch (disposition) {
      case kFileCreate:
        return Fail(io_status_block, kStatusObjectNameCollision, kFileExists);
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
    if (disposition == kFileOpen) {
      ReportMissing(name);
      return Fail(io_status_block, kStatusObjectNameNotFound, kFileDoesNotExist);
    }
    if (disposition == kFileOverwrite) {
      return Fail(io_status_block, kStatusObjectNameNotFound, kFileDoesNotExist);
    }
    if (!ParentIsFolder(host_path)) {
      return Fail(io_status_block, kStatusObjectPathNotFound, 0);
    }
  }

  std::unique_ptr<platform::HostFile> stream = platform::HostFile::Open(host_path, mode);
  if (stream == nullptr && mode == platform::HostOpenMode::kReadWrite) {
    stream = platform::HostFile::Open(host_path, platform::HostOpenMode::kReadOnly);
  }
  if (information == kFileCreated) ForgetHostNames();
  if (stream == nullptr) {
    log::Write(log::Severity::Warn, "NtCreateFile: cannot open %s",
               platform::NarrowFromPath(host_path).c_str());
    return Fail(io_status_block, kStatusAccessDenied, 0);
  }
  auto file = std::make_shared<FileObject>();
  file->host_path = host_path;
  file->guest_path = NormalizePath(name);
  file->stream = std::move(stream);
  file->delete_on_close = (options & kFileDeleteOnClose) != 0;
  file->asynchronous = Asynchronous(options);
  InsertFile(std::move(file), file_handle);
  SetIoStatus(io_status_block, kStatusSuccess, information);
  AnnounceOpen(name, nullptr);
  return kStatusSuccess;
}

}  // namespace

void SetMemoryFileProvider(MemoryFileProvider provider) {
  Provider& p = GetProvider();
  std::lock_guard<std::mutex> lock(p.lock);
  p.installed.store(static_cast<bool>(provider));
  p.function = std::move(provider);
}

MemoryBuffer FindMemoryFile(const std::string& name, uint32_t root_directory) {
  Provider& p = GetProvider();
  if (!p.installed.load()) return nullptr;
  std::string path = name;
  if (root_directory != 0) {
    if (std::shared_ptr<FileObject> root = LookupFile(root_directory)) {
      path = root->guest_path + "\\" + path;
    }
  }
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  MemoryFileProvider provider;
  {
    std::lock_guard<std::mutex> lock(p.lock);
    provider = p.function;
  }
  return provider ? provider(path) : nullptr;
}

uint32_t OpenImageFile(const xiso::Entry* entry, const std::string& name, uint32_t file_handle,
                       uint32_t io_status_block, uint32_t disposition, uint32_t options) {
  MediaSource source;
  source.entry = entry;
  source.exists = entry != nullptr;
  source.folder = entry != nullptr && entry->folder;
  return OpenMedia(source, name, file_handle, io_status_block, disposition, options);
}

uint32_t OpenMemoryFile(MemoryBuffer buffer, const std::string& name, uint32_t file_handle,
                        uint32_t io_status_block, uint32_t options) {
  auto file = std::make_shared<FileObject>();
  file->guest_path = NormalizePath(name);
  file->memory_buffer = buffer;
  file->read_only = true;
  file->asynchronous = Asynchronous(options);
  InsertFile(std::move(file), file_handle);
  SetIoStatus(io_status_block, kStatusSuccess, kFileOpened);
  AnnounceOpen(name, buffer);
  return kStatusSuccess;
}

void ReportMissing(const std::string& name) {
  if (GetCounters().missing.fetch_add(1) < kMissingLines) {
    log::Write(log::Severity::Info, "missing %s", name.c_str());
  }
  const auto required = GetGameInfo().missing_file;
  if (required == nullptr || !required(name.c_str())) return;
  // A drive letter is not part of what the player looks for in the game's folders.
  const bool drive = name.size() >= 4 && name[1] == ':' && name[2] == '\\';
  const std::string shown = drive ? name.substr(3) : name;
  app::FatalExit(2, "The game files are incomplete: " + shown +
                        " is missing. Copy the whole game again, or make a new disc image, and "
                        "try again.");
}

bool HiddenFromGame(const std::string& name) {
  const auto hidden = GetGameInfo().file_hidden;
  if (hidden == nullptr || !hidden(name.c_str())) return false;
  if (GetCounters().hidden.fetch_add(1) < kHiddenLines) {
    log::Write(log::Severity::Info, "%s: hidden from the game (GameInfo::file_hidden)",
               name.c_str());
  }
  return true;
}

void ResetOpenCountersForTest() {
  Counters& counters = GetCounters();
  counters.hidden = 0;
  counters.opens = 0;
  counters.missing = 0;
}

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtCreateFile(u32 file_handle, u32 /*desired_access*/, u32 object_attributes,
                       u32 io_status_block, u32 /*allocation_size*/, u32 /*file_attributes*/,
                       u32 /*share_access*/, u32 create_disposition, u32 create_options) {
  using namespace fs;
  const ObjectName object = ReadObjectName(object_attributes);
  if (create_disposition == kFileOpen && HiddenFromGame(object.name)) {
    return Fail(io_status_block, kStatusObjectNameNotFound, 0);
  }
  if (create_disposition == kFileOpen || create_disposition == kFileOpenIf) {
    if (MemoryBuffer buffer = FindMemoryFile(object.name, object.root_directory)) {
      return OpenMemoryFile(std::move(buffer), object.name, file_handle, io_status_block,
                            create_options);
    }
  }
  const Resolved resolved = Resolve(object.name, object.root_directory);
  if (resolved.in_image) {
    return OpenImageFile(resolved.image_entry, object.name, file_handle, io_status_block,
                         create_disposition, create_options);
  }
  if (!resolved.OnHost()) {
    log::Write(log::Severity::Warn, "NtCreateFile: no mapping for %s", object.name.c_str());
    return Fail(io_status_block, kStatusObjectPathNotFound, 0);
  }
  const std::filesystem::path host_path = platform::PathFromNarrow(resolved.host_path);
  if (resolved.read_only) {
    return OpenGameFolderFile(host_path, object.name, file_handle, io_status_block,
                              create_disposition, create_options);
  }
  return CreateHostFile(host_path, object.name, file_handle, io_status_block, create_disposition,
                        create_options);
}

u32 kimpl_NtOpenFile(u32 file_handle, u32 /*desired_access*/, u32 object_attributes,
                     u32 io_status_block, u32 /*share_access*/, u32 open_options) {
  using namespace fs;
  const ObjectName object = ReadObjectName(object_attributes);
  if (HiddenFromGame(object.name)) return Fail(io_status_block, kStatusObjectNameNotFound, 0);
  if (MemoryBuffer buffer = FindMemoryFile(object.name, object.root_directory)) {
    return OpenMemoryFile(std::move(buffer), object.name, file_handle, io_status_block,
                          open_options);
  }
  const Resolved resolved = Resolve(object.name, object.root_directory);
  if (resolved.in_image) {
    return OpenImageFile(resolved.image_entry, object.name, file_handle, io_status_block, kFileOpen,
                         open_options);
  }
  if (resolved.OnHost()) {
    const std::filesystem::path host_path = platform::PathFromNarrow(resolved.host_path);
    if (resolved.read_only) {
      return OpenGameFolderFile(host_path, object.name, file_handle, io_status_block, kFileOpen,
                                open_options);
    }
    const platform::HostEntry entry = platform::QueryHostEntry(host_path);
    if (entry.exists) {
      auto file = std::make_shared<FileObject>();
      file->host_path = host_path;
      file->guest_path = NormalizePath(object.name);
      file->is_folder = entry.folder;
      file->asynchronous = Asynchronous(open_options);
      if (!entry.folder) {
        file->stream = platform::HostFile::Open(host_path, platform::HostOpenMode::kReadWrite);
        if (file->stream == nullptr) {
          file->stream = platform::HostFile::Open(host_path, platform::HostOpenMode::kReadOnly);
        }
        if (file->stream == nullptr) return kStatusAccessDenied;
      }
      InsertFile(std::move(file), file_handle);
      SetIoStatus(io_status_block, kStatusSuccess, kFileOpened);
      return kStatusSuccess;
    }
  }
  ReportMissing(object.name);
  SetIoStatus(io_status_block, kStatusObjectNameNotFound, kFileDoesNotExist);
  return resolved.OnHost() ? kStatusObjectNameNotFound : kStatusObjectPathNotFound;
}

}  // namespace qv::kernel
