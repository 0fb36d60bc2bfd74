/*
 * Moves player 1's settings and saves to player 2 over datagrams that may get lost. SendSaves
 * lists, checks, reads and checks again, then repeats unacknowledged chunks until none is left and
 * repeats the summary until it is confirmed. ReceiveSaves waits for the receive thread to fill the
 * session's file map, takes the map over, writes a fresh session folder, and only then publishes
 * its paths and confirms. Both sides share the session with the receive thread under its lock,
 * which is released for disk work and sending.
 */
#include "netplay/saves_transfer.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/reader.h"
#include "base/settings/schema.h"
#include "base/settings/writer.h"
#include "netplay/datagram.h"
#include "netplay/netplay.h"
#include "netplay/partner_check.h"
#include "netplay/session.h"
#include "netplay/transfer_files.h"

namespace qv::netplay {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsName = "settings.toml";
constexpr const char* kSending = "sending player 2 the settings and saves";
constexpr const char* kReceiving = "receiving player 1's settings and saves";
// With 1024-byte chunks and a 20 ms pause after each pass, this caps sending at 64 KiB a pass, or
// about 3 MB a second.
constexpr uint32_t kChunksPerPass = 64;
constexpr size_t kShownNameBytes = 120;

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// What saving the settings would write now, over the file's own text.
std::string SettingsDocument() {
  std::vector<settings::Entry> schema;
  settings::BuildSchema(schema);
  const std::string text = settings::ApplyToml(schema, Text(ReadWholeFile(settings::FilePath())));
  // The entries need an explicit destroy, and the text has to be made from them first.
  for (settings::Entry& entry : schema) settings::DestroyEntry(entry);
  return text;
}

// Names travel with forward slashes on every platform, since the receiver builds its own path from
// them.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  std::string name(text.begin(), text.end());
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// A file that cannot be opened is sent empty, so it counts as empty.
uint64_t OpenableSize(const fs::path& path) {
  if (!OpenFile(path, "rb")) return 0;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

void AddRoot(std::vector<TransferFile>& files, const fs::path& saves, const fs::path& root) {
  for (const fs::path& path : FilesUnder(root)) {
    TransferFile file;
    file.path = path;
    // The name is relative to the saves folder and not to the root, so c.bin under cache becomes
    // "saves/cache/<title>/c.bin" and lands in the same place on the other side.
    file.name = "saves/" + Utf8(file.path.lexically_relative(saves));
    file.size = OpenableSize(file.path);
    files.push_back(std::move(file));
  }
}

void SetErrorOnce(Session& s, const std::string& text) {
  // Takes the session's lock itself, so a caller must not hold it. The first error stays, because
  // later ones are often just its consequences.
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.error_text.empty()) s.error_text = text;
}

// Writes the whole file; false when it could not be made, written or closed.
bool WriteFile(const fs::path& target, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  OpenedFile file = OpenFile(target, "wb");
  if (!file) return false;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // The close comes first in the expression so that it also happens after a failed write. Its
  // result counts because buffered bytes may reach the disk only then; release() keeps the owner
  // from closing the file a second time.
  return std::fclose(file.release()) == 0 && written;
}

// Moves an earlier session's folder into "DELETE ME"; false when it is still there.
bool MoveOldFolderAside(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return true;
  const fs::path holding = app::ExeFolder() / "DELETE ME";
  fs::create_directories(holding, ec);
  // The time in units of 100 ns gives each folder moved aside a name of its own.
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count() /
                     100;
  fs::rename(folder, holding / ("online-session-" + std::to_string(ticks)), ec);
  // Errors of the steps above are not looked at one by one; what counts is whether the folder is
  // gone. If "DELETE ME" is a plain file, for example, the rename fails and this returns false.
  return !fs::exists(folder, ec);
}

// The file's place inside the session folder, or nothing for a name that leaves it.
std::optional<fs::path> TargetInside(const fs::path& folder, const std::string& name) {
  const std::u8string text(name.begin(), name.end());
  // Works on the text of the path alone. "saves/../../escape.dat" normalizes to a place beside the
  // session folder, its relative path starts with "..", and nothing is returned.
  const fs::path target = (folder / fs::path(text)).lexically_normal();
  const fs::path relative = target.lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
  return target;
}

// Call with the session's lock held. The expected count means nothing before the summary has
// arrived, and a file without chunk flags counts as complete.
bool ReceivedComplete(const Session& s) {
  if (!s.summary_received || s.received_files.size() < s.expected_file_count) return false;
  for (const auto& [name, file] : s.received_files) {
    for (bool received : file.received) {
      if (!received) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<TransferFile> ListTransferFiles() {
  std::vector<TransferFile> files;
  TransferFile settings_file;
  settings_file.name = kSettingsName;
  const std::string document = SettingsDocument();
  settings_file.bytes.assign(document.begin(), document.end());
  settings_file.size = settings_file.bytes.size();
  // The settings stay first in the list: SendSaves counts the save files as the size less one.
  files.push_back(std::move(settings_file));

  char title[16];
  // Eight hex digits with leading zeros, so title id 0 gives the folder name "00000000".
  std::snprintf(title, sizeof title, "%08x", GetGameInfo().title_id);
  const fs::path saves = app::SavesFolder();
  for (const fs::path& root :
       {saves / "E" / "UDATA" / title, saves / "E" / "TDATA" / title, saves / "cache" / title}) {
    AddRoot(files, saves, root);
  }
  return files;
}

std::optional<std::string> CheckTransferLimits(const std::vector<TransferFile>& files) {
  uint64_t total = 0;
  for (const TransferFile& file : files) {
    if (!IsSafeFileName(file.name) || file.name.size() > kMaxFileNameLength ||
        file.size > kMaxFileSize) {
      return "A file in your saves folder can't be sent to player 2 (" +
             file.name.substr(0, kShownNameBytes) +
             "): its name or size is outside what online co-op takes.";
    }
    // Each size added here has passed the file limit, so the sum can't overflow.
    total += file.size;
  }
  // The settings count as a file too, so with a limit of 4096 there is room for 4095 saves.
  if (files.size() > kMaxFiles || total > kMaxTransferBytes) {
    return "Your saves folder is too big to send to player 2 (" + std::to_string(files.size()) +
           " files, " + std::to_string(total >> 20) + " MB).";
  }
  return std::nullopt;
}

void ReadTransferFiles(std::vector<TransferFile>& files) {
  std::array<uint8_t, 4096> block;
  for (TransferFile& file : files) {
    // The settings have no path and already hold their bytes; going on would clear them.
    if (file.path.empty()) continue;
    file.bytes.clear();
    if (OpenedFile opened = OpenFile(file.path, "rb")) {
      // One byte past the limit shows a file that grew too big since the walk.
      while (file.bytes.size() <= kMaxFileSize) {
        // Once the limit is reached this asks for a single byte. If there is one, the size ends at
        // the limit plus one, which the next limit check refuses.
        const size_t want = std::min<size_t>(block.size(), kMaxFileSize + 1 - file.bytes.size());
        const size_t got = std::fread(block.data(), 1, want, opened.get());
        if (got == 0) break;
        file.bytes.insert(file.bytes.end(), block.begin(), block.begin() + got);
      }
    }
    file.size = file.bytes.size();
  }
}

std::string ErrorText() {
  Session& s = EnsureSession();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.error_text;
}

bool SendSaves() {
  Session& s = EnsureSession();
  std::vector<TransferFile> files = ListTransferFiles();
  // The sizes are checked before any file is read, so a huge file is never loaded.
  std::optional<std::string> broken = CheckTransferLimits(files);
  if (!broken) {
    ReadTransferFiles(files);
    // The second check goes by the sizes really read and catches a file that grew after it was
    // listed.
    broken = CheckTransferLimits(files);
  }
  if (broken) {
    SetErrorOnce(s, *broken);
    return false;
  }

  std::vector<uint32_t> counts;
  uint64_t total = 0;
  for (const TransferFile& file : files) {
    counts.push_back(ChunkCount(file.size));
    total += file.size;
  }
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Has to be set before the first chunk goes out, because the receive thread takes
    // acknowledgements only for chunks within these counts.
    s.chunk_counts = counts;
  }
  log::Write(log::Severity::kAlways,
             "netplay: sending player 2 the settings and %zu save files (%zu KB)", files.size() - 1,
             static_cast<size_t>(total / 1024));

  for (;;) {
    bool outstanding = false;
    uint32_t sent = 0;
    for (uint32_t f = 0; f < files.size(); ++f) {
      for (uint32_t c = 0; c < counts[f]; ++c) {
        bool acked = false;
        {
          // Taken for each chunk and released before sending, so acknowledgements can come in
          // during a pass.
          std::lock_guard<std::mutex> hold(s.lock);
          acked = s.acked_chunks.count({f, c}) != 0;
        }
        if (acked) continue;
        outstanding = true;
        // Each pass starts again from the first file, so the earliest 64 unacknowledged chunks go
        // out and later ones wait their turn.
        if (sent >= kChunksPerPass) continue;
        const TransferFile& file = files[f];
        const size_t begin = size_t{kChunkSize} * c;
        // For a file of 5000 bytes, chunk 4 begins at 4096 and has 904 bytes; an empty file's
        // chunk 0 has length 0.
        const size_t length = std::min<size_t>(kChunkSize, file.bytes.size() - begin);
        Send(BuildFileChunk(f, c, static_cast<uint32_t>(file.size), file.name,
                            Bytes(file.bytes.data() + begin, length)));
        ++sent;
      }
    }
    if (!outstanding) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CheckPartnerDuringTransfer(kSending);
  }

  for (;;) {
    uint8_t delay = 0;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      delay = static_cast<uint8_t>(s.input_delay & 0xFF);
    }
    Send(BuildTransferSummary(static_cast<uint32_t>(files.size()), delay));
    bool done = false;
    {
      std::unique_lock<std::mutex> hold(s.lock);
      // The condition is tested before waiting, so a confirmation that came right after the send
      // is not missed. After 200 ms without one the summary goes out again.
      done = s.wake.wait_for(hold, std::chrono::milliseconds(200), [&] { return s.transfer_done; });
    }
    if (done) break;
    CheckPartnerDuringTransfer(kSending);
  }
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.chunk_counts.clear();
    s.acked_chunks.clear();
  }
  log::Write(log::Severity::kAlways, "netplay: player 2 has the settings and saves");
  return true;
}

fs::path SessionFolder() {
  return app::ExeFolder() / "online-session";
}

void ReceiveSaves() {
  Session& s = EnsureSession();
  std::map<std::string, ReceivedFile> received;
  {
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.wake.wait_for(hold, std::chrono::milliseconds(200),
                            [&] { return ReceivedComplete(s); })) {
      // The receive thread needs the lock to store chunks, so it is not held during the partner
      // check.
      hold.unlock();
      CheckPartnerDuringTransfer(kReceiving);
      hold.lock();
    }
    // From here the receive thread leaves the files alone.
    s.transfer_done = true;
    // Moving the files out under the lock lets the slow disk work below run without it. The clear
    // gives the moved-from map a definite empty state.
    received = std::move(s.received_files);
    s.received_files.clear();
  }

  const fs::path folder = SessionFolder();
  if (!MoveOldFolderAside(folder)) {
    SetErrorOnce(s, "Last session's copy (" + folder.string() +
                        ") couldn't be moved aside: a program may have a file in it open. "
                        "Close it (or move that folder yourself) and try again.");
    return;
  }
  std::error_code ec;
  // The saves folder is made even when no save came, because the session's saves path will point
  // to it.
  fs::create_directories(folder / "saves", ec);

  size_t count = 0;
  for (const auto& [name, file] : received) {
    const std::optional<fs::path> target = TargetInside(folder, name);
    if (!target) continue;
    bool written = false;
    // The settings are merged instead of copied: player 2's own text goes in as the second
    // argument, so that sections such as audio stay its own.
    if (name == kSettingsName) {
      // Player 2's own file: the session paths are not set yet.
      const std::string merged =
          MergeSettings(Text(file.bytes), Text(ReadWholeFile(settings::FilePath())));
      written = WriteFile(*target, std::vector<uint8_t>(merged.begin(), merged.end()));
    } else {
      written = WriteFile(*target, file.bytes);
    }
    if (!written) {
      // The loop goes on after a failure, so the remaining files are still written.
      SetErrorOnce(s, "Can't write player 1's settings and saves into " + folder.string() +
                          " (the game's folder must be one you can write to, not Program "
                          "Files). Move Veskara to another folder and try again.");
    }
    ++count;
  }
  received.clear();

  {
    std::lock_guard<std::mutex> hold(s.lock);
    // With an error set, no path is published and no confirmation is sent.
    if (!s.error_text.empty()) return;
    s.session_folder_active = true;
    s.session_settings_path = folder / kSettingsName;
    s.session_saves_path = folder / "saves";
  }
  // Five copies, as any of them may get lost. If all do, the receive thread answers player 1's
  // next summary, which it does only once session_folder_active is set above.
  for (int i = 0; i < 5; ++i) Send(BuildTransferComplete());
  log::Write(log::Severity::kAlways,
             "netplay: playing with player 1's settings and saves (%zu files, in %s)", count,
             folder.string().c_str());
}

std::filesystem::path SessionSavesPath() {
  Session& s = EnsureSession();
  // The path is copied out under the lock, so the caller's copy is not touched by a later change
  // to the session.
  std::lock_guard<std::mutex> hold(s.lock);
  return s.session_saves_path;
}

std::filesystem::path SessionSettingsPath() {
  Session& s = EnsureSession();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.session_settings_path;
}

}  // namespace qv::netplay
