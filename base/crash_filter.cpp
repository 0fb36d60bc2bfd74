/*
 * Writes a crash report file when the process faults or aborts. InstallCrashFilter prepares the
 * folder and class name in fixed buffers, and both handlers end in CrashFilter, which works from
 * those buffers and the stack. It must run after the command line is set, since the log path
 * decides the folder.
 */
#include <atomic>
#include <cstdio>
#include <string>

#include "base/fatal_exit.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"

namespace qv::app {
namespace {

constexpr size_t kPathSize = 4096;
constexpr size_t kNameSize = 64;

// Made before any crash: the handler only reads them.
char g_dump_folder[kPathSize];
char g_dump_prefix[kPathSize];  // the folder with its trailing separator
char g_class_name[kNameSize];
// Atomic because a thread may fault while another sets the reporter.
std::atomic<GuestCrashReporter> g_guest_reporter{nullptr};

void CopyText(char* out, size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

void OnFault(const platform::CrashInfo& info) {
  CrashFilter(&info);
}

}  // namespace

void InstallCrashFilter() {
  std::filesystem::path folder =
      GetPaths().log.empty() ? ExeFolder() / "CrashDumps" : LogFolder() / "CrashDumps";
  CopyText(g_dump_folder, sizeof g_dump_folder, folder.string());
  CopyText(g_dump_prefix, sizeof g_dump_prefix, (folder / "").string());
  CopyText(g_class_name, sizeof g_class_name, GetGameInfo().class_name);
  platform::InstallCrashHandlers(&OnFault, &OnAbortSignal);
}

void SetGuestCrashReporter(GuestCrashReporter reporter) {
  g_guest_reporter.store(reporter);
}

void CrashFilter(const platform::CrashInfo* info) {
  platform::MakeFolderForCrash(g_dump_folder);
  platform::CivilTime now = platform::LocalTimeForCrash();
  // At most 24 + 20 + 4 characters and the ending zero: 49 of 64 bytes.
  char name[kNameSize];
  // Ranges bounded so the name always fits its buffer.
  std::snprintf(name, sizeof name, "%.24s.%04u.%02u.%02u_%02u.%02u.%02u.dmp", g_class_name,
                now.year % 10000, now.month % 100, now.day % 100, now.hour % 100, now.minute % 100,
                now.second % 100);
  char path[kPathSize + kNameSize];
  std::snprintf(path, sizeof path, "%s%s", g_dump_prefix, name);

  platform::CrashReport report;
  if (report.Create(path)) {
    report.Print("%s crash report\n", g_class_name);
    report.WriteFault(info);
  }
  GuestCrashReporter reporter = g_guest_reporter.load();
  // Called even if the report could not be created, so its log lines still come out. An abort has
  // no fault info and skips it.
  if (info != nullptr && reporter != nullptr) reporter(*info, report);
  if (report.IsOpen()) {
    report.WriteBacktrace();
    report.WriteMemoryMap();
    report.Close();
  }
  log::FlushFromSignal();
}

void OnAbortSignal(int) {
  CrashFilter(nullptr);
}

}  // namespace qv::app
