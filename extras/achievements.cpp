/*
 * Keeps the earned achievements in memory and in a text file, and shows a short on-screen note for
 * each new one. Load, Earn and DrawList first go through ReadEarned, which reads the file or
 * retries it; Earn then records the time, rewrites the file and queues a note, and DrawToast shows
 * the queue one note at a time. All of this shares one Store behind one mutex that is not
 * recursive: the public functions lock it and the helpers expect it held, so a helper must not
 * call a locking function on the same thread.
 */
#include "extras/achievements.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <imgui.h>

#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "extras/achievements_file.h"
#include "platform/host_files.h"
#include "runtime/kernel/clock.h"

namespace qv::achievements {
namespace {

namespace fs = std::filesystem;

// 64 MiB. The limit also keeps the size within the 32 bits that ReadAt is given.
constexpr uint64_t kLargestFile = 64ull << 20;  // refused from this size on
constexpr int64_t kRetryNanoseconds = 5'000'000'000;
constexpr uint32_t kTestDelayMilliseconds = 20'000;
constexpr double kNoteSeconds = 6.0;
constexpr double kFadeInSeconds = 0.3;
constexpr double kFadeOutSeconds = 0.6;

// Every member and every file operation is taken under the mutex.
struct Store {
  std::mutex mutex;
  // May hold entries before the file has been read; ReadStoreFile merges them in once it can.
  StoreContents contents;
  bool loaded = false;  // read whole or found absent; never goes back
  // Set by the first ReadEarned whether or not its read succeeds, so the start-up steps there are
  // not repeated.
  bool tried = false;
  std::optional<int64_t> last_retry;  // clock::HostNow; set when a retry is first considered
  // Limits only the warning about a file that cannot be opened; the one about a short read is
  // written each time.
  bool read_warned = false;
  bool move_warned = false;
  // The front note is the one on screen. The others keep a negative start until their turn.
  std::deque<Note> notes;
};

// Never destroyed: the test switch's detached thread may still earn at exit.
Store& GetStore() {
  static Store* store = new Store;
  return *store;
}

// Atomic because the test thread reads it without holding the store's mutex.
std::atomic<SleepFunction> g_test_sleep{nullptr};

const std::vector<GameInfo::Achievement>& List() {
  return GetGameInfo().achievements;
}

std::string Narrow(const fs::path& path) {
  return platform::NarrowFromPath(path);
}

// The host's "not there" answers: no such entry, a file where a folder was expected, a
// name too long to exist.
bool Absent(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
         error == std::errc::filename_too_long;
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  // If the local time cannot be had, the text stays empty; the entry still counts as earned, since
  // that depends on its key being present.
  if (const std::tm* local = std::localtime(&now))
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  return text;
}

// Reads the file into `into`; false with the warnings of a file that is there but cannot
// be read whole.
bool ReadWhole(Store& s, const fs::path& path, StoreContents& into) {
  const std::unique_ptr<platform::HostFile> file =
      platform::HostFile::Open(path, platform::HostOpenMode::kReadOnly);
  if (!file) {
    if (!s.read_warned) {
      s.read_warned = true;
      log::Write(log::Severity::kWarn,
                 "achievements: could not read %s (in use?); nothing is written until it can be "
                 "read",
                 Narrow(path).c_str());
    }
    return false;
  }
  uint64_t size = 0;
  std::error_code error;
  // The size is checked before memory is reserved for it, and a read that gives fewer bytes than
  // the size counts as failed.
  bool whole = file->Size(size, error) && size < kLargestFile;
  std::string text;
  if (whole) {
    text.resize(size);
    whole = file->ReadAt(0, text.data(), static_cast<uint32_t>(size)) == size;
  }
  if (!whole) {
    log::Write(log::Severity::kWarn,
               "achievements: reading %s stopped early; nothing is written until it reads whole",
               Narrow(path).c_str());
    return false;
  }
  // Parsed only once the whole text is there, so a partial read never reaches the contents.
  ParseStoreText(text, List(), into);
  return true;
}

// True once the contents stand for what is on disk. An absent file counts as read and empty;
// otherwise the first file could never be written, as WriteEarned refuses to write before a
// successful read. On failure the contents in memory are left as they were.
bool ReadStoreFile(Store& s) {
  if (s.loaded) return true;
  const fs::path path = FilePath();
  StoreContents read;
  std::error_code error;
  (void)fs::status(path, error);
  if (error) {
    // Any other trouble may pass: the next try asks again.
    if (!Absent(error)) return false;
  } else if (!ReadWhole(s, path, read)) {
    return false;
  }
  // What was earned while the file could not be read joins it; the file's time stays.
  for (const auto& [id, time] : s.contents.earned) read.earned.try_emplace(id, time);
  // Counters add up, as memory holds only what was counted since the start: 10 in the file and 3
  // in memory give 13.
  for (const auto& [name, value] : s.contents.counters) read.counters[name] += value;
  s.contents = std::move(read);
  s.loaded = true;
  return true;
}

// Writes a temporary file beside the real one and moves it into place only when complete, so a
// failed write leaves the old file as it was. The contents stay in memory on every failure, and
// the next write tries again with all of them.
void WriteEarned(Store& s) {
  // Writing over a file that was not read would lose the entries in it. This read is not held to
  // the five-second wait.
  if (!s.loaded && !ReadStoreFile(s)) return;
  const fs::path path = FilePath();
  fs::path temporary = path;
  temporary += ".new";
  std::error_code ignored;
  // A failure here needs no message of its own, as opening the file below then fails and is
  // reported.
  fs::create_directories(path.parent_path(), ignored);

  std::unique_ptr<platform::HostFile> file =
      platform::HostFile::Open(temporary, platform::HostOpenMode::kCreateReadWrite);
  if (!file) {
    log::Write(log::Severity::kWarn,
               "achievements: could not write %s; earned progress kept for the next save",
               Narrow(temporary).c_str());
    return;
  }
  const std::string text = StoreText(s.contents, List());
  bool written = text.size() <= UINT32_MAX &&
                 file->WriteAt(0, text.data(), static_cast<uint32_t>(text.size())) == text.size();
  std::error_code error;
  // Close comes first in the condition so that it runs even after a failed write, and its own
  // failure counts as a failed write too. The file has to be closed before it is moved.
  written = file->Close(error) && written;
  if (!written) {
    log::Write(log::Severity::kWarn,
               "achievements: writing %s failed; the earned file is unchanged",
               Narrow(temporary).c_str());
    return;
  }
  bool copied = false;
  if (!platform::MoveHostEntry(temporary, path, copied, error) && !s.move_warned) {
    s.move_warned = true;
    log::Write(log::Severity::kWarn,
               "achievements: could not replace %s (Windows error %lu); earned progress kept for "
               "the next save",
               Narrow(path).c_str(), static_cast<unsigned long>(error.value()));
  }
}

void StartTestThread(std::string id) {
  try {
    // The thread calls Earn, which takes the mutex that the caller of this function still holds.
    // On a thread of its own it just waits for the lock, even if a test's sleep returns at once; a
    // direct call would deadlock.
    std::thread([id = std::move(id)] {
      if (SleepFunction sleep = g_test_sleep.load()) {
        sleep(kTestDelayMilliseconds);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTestDelayMilliseconds));
      }
      Earn(id);
    }).detach();
  } catch (const std::system_error&) {
    log::Write(log::Severity::kWarn, "achievements: the test thread could not be started");
  }
}

// The first call reads the file; later ones retry an unreadable file at most once per 5 s.
void ReadEarned(Store& s) {
  if (!s.tried) {
    // Set before the read, so that a failed first try goes on to the timed retries below.
    s.tried = true;
    if (!ReadStoreFile(s)) return;
    log::Write(log::Severity::kAlways, "achievements: %zu of %zu earned (%s)",
               s.contents.earned.size(), List().size(), Narrow(FilePath()).c_str());
    // The file's list and sections follow the current descriptor.
    if (!List().empty()) WriteEarned(s);
    // Reached only when the first read succeeded; a later successful retry does not start the test
    // thread.
    if (const char* id = std::getenv("XBE_TEST_ACHIEVEMENT")) StartTestThread(id);
    return;
  }
  if (s.loaded) return;
  const int64_t now = clock::HostNow();
  if (!s.last_retry) {
    // The first call after the failure only starts the wait. If it comes at 2 s, the next read
    // happens on the first call after 7 s.
    s.last_retry = now;
    return;
  }
  if (now - *s.last_retry <= kRetryNanoseconds) return;
  s.last_retry = now;
  // Nothing is written here: entries that joined from memory reach the file with the next Save or
  // newly earned achievement.
  if (ReadStoreFile(s))
    log::Write(log::Severity::kAlways, "achievements: %zu of %zu earned (read on a later try)",
               s.contents.earned.size(), List().size());
}

}  // namespace

fs::path FilePath() {
  const app::Paths& paths = app::GetPaths();
  // The file lies beside the log, or beside the executable when no log path is set.
  const fs::path folder = paths.log.empty() ? app::ExeFolder() : paths.log.parent_path();
  return folder / "achievements.txt";
}

void Load() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  ReadEarned(s);
}

void Save() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Skipped when the file was never read and nothing was gathered, as there is nothing to add.
  // Otherwise WriteEarned tries the read once more, which gives progress made while the file was
  // unreadable another chance to be saved.
  if (s.loaded || !s.contents.earned.empty() || !s.contents.counters.empty()) WriteEarned(s);
}

void Earn(std::string_view id) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  ReadEarned(s);
  const std::string key(id);
  // Earning the same entry again keeps its first time and causes no write and no second note.
  if (s.contents.earned.count(key) != 0) return;
  const auto& list = List();
  const auto entry = std::find_if(list.begin(), list.end(),
                                  [&](const GameInfo::Achievement& a) { return a.key == id; });
  // An id the descriptor does not list is dropped without a message.
  if (entry == list.end()) return;
  s.contents.earned[key] = LocalTimeText();
  // The result is not checked: if the write fails, the entry stays earned in memory and its note
  // is shown all the same.
  WriteEarned(s);
  log::Write(log::Severity::kAlways, "achievements: earned \"%s\" (%s)", entry->title.c_str(),
             key.c_str());
  if (settings::Get().achievements_notify) s.notes.push_back({entry->title, entry->text});
}

void DrawToast(float scale) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.notes.empty()) return;
  const double now = ImGui::GetTime();
  Note& note = s.notes.front();
  // The clock starts when a note is first drawn, not when it is earned, so notes waiting behind
  // another keep their full six seconds.
  if (note.start < 0) note.start = now;
  const double age = now - note.start;
  if (age > kNoteSeconds) {
    // Nothing is drawn in this frame; the next note starts with the following one.
    s.notes.pop_front();
    return;
  }
  // The smallest of three values: full, the fade-in ramp and the fade-out ramp. At 0.15 s it is
  // 0.15 / 0.3 = 0.5, from 0.3 to 5.4 s it is 1, and at 5.85 s it is 0.15 / 0.6 = 0.25. It cannot
  // go below 0, as ages over six seconds have returned above.
  const auto alpha = static_cast<float>(
      std::min({1.0, age / kFadeInSeconds, (kNoteSeconds - age) / kFadeOutSeconds}));

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float margin = std::max(viewport->Size.y / 50.0f, 12.0f);
  // The pivot (1, 1) pins the window's bottom right corner, so a longer text makes it grow to the
  // left and upwards.
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - margin,
                                 viewport->Pos.y + viewport->Size.y - margin),
                          ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  // This sets the background's alpha outright, in place of the style's, so the fade has to be
  // multiplied in here as well as pushed below for the text.
  ImGui::SetNextWindowBgAlpha(0.85f * alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
      ImGuiWindowFlags_NoNavFocus;
  ImGui::Begin("##achievement", nullptr, kFlags);
  ImGui::SetWindowFontScale(scale);
  ImGui::TextColored(ImVec4(0.95f, 0.80f, 0.45f, 1.0f), "Achievement earned");
  ImGui::SetWindowFontScale(1.2f * scale);
  ImGui::TextUnformatted(note.title.c_str());
  ImGui::SetWindowFontScale(0.85f * scale);
  // Through "%s", so that a percent sign in the text shows as it is.
  ImGui::TextDisabled("%s", note.description.c_str());
  ImGui::End();
  ImGui::PopStyleVar();
}

std::vector<ListRow> DrawList() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Opening the list also retries an unreadable file, under the same five-second wait.
  ReadEarned(s);
  std::vector<ListRow> rows;
  for (const GameInfo::Achievement& entry : List()) {
    const auto earned = s.contents.earned.find(entry.key);
    const bool found = earned != s.contents.earned.end();
    // Rows follow the descriptor, so an id found only in the file gets no row, and an unearned
    // entry has an empty time.
    rows.push_back({entry.title, entry.text, found, found ? earned->second : std::string()});
  }
  return rows;
}

// Makes the next Load behave like the first one of a run. The file on disk and the test sleep are
// left alone.
void ResetForTest() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.contents = StoreContents();
  s.loaded = false;
  s.tried = false;
  s.last_retry.reset();
  s.read_warned = false;
  s.move_warned = false;
  s.notes.clear();
}

// nullptr brings back the real sleep. The thread reads this once, as it begins to wait, so it has
// to be set before the thread starts.
void SetTestSleepForTest(SleepFunction sleep) {
  g_test_sleep.store(sleep);
}

std::vector<Note> QueuedNotesForTest() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A copy made under the lock, so later draws do not change what the test holds.
  return {s.notes.begin(), s.notes.end()};
}

}  // namespace qv::achievements
