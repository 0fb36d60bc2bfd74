/*
 * Produces the log lines about how the game was started and on which graphics adapters, and picks
 * the single core for one-core mode. DescribeLaunch, GpuLines, MaskProfilePath and OneCoreMaskOf
 * work purely on their arguments, while LogLaunchContext, MaskUserProfile and OneCoreMask feed
 * them live data from the host. Paths and the command line pass through the profile masking on
 * their way to the log.
 */
#include "app/system_description.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "platform/process.h"
#include "runtime/kernel/guest_affinity.h"

namespace qv::app {
namespace {

// Serves two tables. In kLaunchers the needle is a fragment of a lower-cased executable name; in
// kEnvironment it is the exact name of a variable.
struct LauncherRow {
  const char* needle;
  const char* label;
};

// The first matching row wins, so order matters: "steamrecomphelper" contains both "recomp" and
// "steam" and gets the label of the earlier row. Needles must be lower case, because the name is
// lowered before the search.
constexpr LauncherRow kLaunchers[] = {
    {"tidewright", "Tidewright"},
    {"recomp", "Tidewright"},
    {"veskara.exe", "Veskara"},
    {"larkspan", "Larkspan"},
    {"gamenative", "GameNative"},
    {"steam", "Steam"},
    {"playnite", "Playnite"},
    {"launchbox", "LaunchBox"},
    {"bigbox", "LaunchBox (Big Box)"},
    {"lutris", "Lutris"},
    {"heroic", "Heroic"},
    {"bottles", "Bottles"},
    {"crossover", "CrossOver"},
    {"winlator", "Winlator"},
    {"retroarch", "RetroArch"},
    {"galaxyclient", "GOG Galaxy"},
    {"pegasus", "Pegasus"},
    {"emulationstation", "EmulationStation"},
    {"es-de", "ES-DE"},
    {"explorer.exe", "Windows Explorer (a double-click)"},
    {"cmd.exe", "a command prompt"},
    {"powershell", "PowerShell"},
    {"pwsh", "PowerShell"},
    {"start.exe", "Wine's start"},
};

constexpr LauncherRow kEnvironment[] = {
    {"SteamAppId", "Steam"},        {"STEAM_COMPAT_DATA_PATH", "Proton"},
    {"LUTRIS_GAME_UUID", "Lutris"}, {"HEROIC_APP_NAME", "Heroic"},
    {"BOTTLE_NAME", "Bottles"},     {"FLATPAK_ID", "a Flatpak"},
};

// Besides keeping the line short, this bounds the walk if parent ids form a loop.
constexpr int kMaxAncestors = 4;
// Longer profile paths (and working folders) are left as they are.
constexpr size_t kPathLimit = 520;
constexpr const char* kProfileMark = "%USERPROFILE%";

// The result points into the given vector, so it is valid only while that vector is unchanged.
// With duplicate ids the first record is returned.
const ProcessInfo* FindProcess(const std::vector<ProcessInfo>& processes, uint32_t id) {
  for (const ProcessInfo& p : processes) {
    if (p.process_id == id) return &p;
  }
  return nullptr;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string WorkingFolderText() {
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  // A failed query and a path of 520 bytes or more both give an empty text; 519 bytes still pass.
  return ec || folder.size() >= kPathLimit ? std::string() : folder;
}

// The arguments as one line, each with blanks quoted.
std::string CommandLineText() {
  std::vector<std::string> parts;
  for (const std::string& arg : CommandLine()) {
    // With the arguments --data and /a b, the second comes out in quotes, so the joined line still
    // shows where it begins and ends.
    parts.push_back(arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"");
  }
  return Join(parts, " ");
}

}  // namespace

const char* LauncherLabel(std::string_view executable_name) {
  std::string lower(executable_name);
  // Lowers ASCII letters by hand, so the result doesn't depend on the locale and bytes of other
  // characters stay as they are.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const LauncherRow& row : kLaunchers) {
    if (lower.find(row.needle) != std::string::npos) return row.label;
  }
  return nullptr;
}

std::vector<std::string> EnvironmentLabels() {
  std::vector<std::string> labels;
  for (const LauncherRow& row : kEnvironment) {
    // Being defined is enough: a variable with an empty value still counts.
    if (std::getenv(row.needle) != nullptr) labels.push_back(row.label);
  }
  return labels;
}

// Climbs from the process through its parents once and collects both lines on the way. The direct
// parent decides "launcher"; the nearest labelled process above it decides "outer". For game <-
// bash <- reaper <- steam the first stays null and the second becomes Steam.
LaunchLines DescribeLaunch(const std::vector<ProcessInfo>& processes, uint32_t self,
                           bool launcher_flag, const std::vector<std::string>& environment) {
  std::vector<std::string> chain;
  const char* launcher = nullptr;
  const char* outer = nullptr;
  const ProcessInfo* child = FindProcess(processes, self);
  // If the process itself isn't listed, the loop never runs and the chain reads "(unknown)". A
  // parent id of 0 ends the walk without an "(ended)" entry.
  for (int depth = 0; child != nullptr && child->parent_id != 0 && depth < kMaxAncestors; ++depth) {
    const ProcessInfo* parent = FindProcess(processes, child->parent_id);
    // A parent younger than its child is a newer process that took the ended one's id.
    if (parent == nullptr || (parent->creation_time != 0 && child->creation_time != 0 &&
                              parent->creation_time > child->creation_time)) {
      chain.push_back("(ended)");
      break;
    }
    chain.push_back(
        MaskUserProfile(parent->image_path.empty() ? parent->executable_name : parent->image_path));
    // The label comes from the executable name, not the path, so a launcher that runs through an
    // interpreter can still be recognised.
    const char* label = LauncherLabel(parent->executable_name);
    if (depth == 0) {
      launcher = label;
    } else if (outer == nullptr) {
      outer = label;
    }
    // A process listed as its own parent has been added once by now; stopping here keeps it from
    // being repeated up to the depth limit.
    if (parent->parent_id == parent->process_id) break;
    child = parent;
  }

  LaunchLines lines;
  // The flag outranks whatever the walk found, but the chain is still written to the second line.
  if (launcher_flag) {
    lines.started_by = "Started by: Veskara's launcher";
  } else {
    lines.started_by = "Started by: ";
    lines.started_by += launcher != nullptr ? launcher : "something other than Veskara's launcher";
    if (launcher == nullptr && outer != nullptr)
      lines.started_by += std::string(", under ") + outer;
    lines.started_by += " (not through Veskara: --launcher missing)";
  }
  lines.started_from = "Started from: " + (chain.empty() ? "(unknown)" : Join(chain, " <- "));
  if (!environment.empty()) lines.started_from += "; environment: " + Join(environment, ", ");
  return lines;
}

// The texts are passed as arguments to "%s", never as the format, because masked paths contain
// percent signs.
void LogLaunchContext() {
  LaunchLines lines = DescribeLaunch(platform::ListProcesses(), platform::CurrentProcessId(),
                                     GetPaths().launcher, EnvironmentLabels());
  log::Write(log::Severity::kAlways, "%s", lines.started_by.c_str());
  log::Write(log::Severity::kAlways, "%s", lines.started_from.c_str());
  log::Write(log::Severity::kAlways, "Working folder: %s",
             MaskUserProfile(WorkingFolderText()).c_str());
  log::Write(log::Severity::kAlways, "Command line: %s",
             MaskUserProfile(CommandLineText()).c_str());
}

std::string MaskProfilePath(std::string_view text, std::string_view profile) {
  // An empty profile would match at every position without moving forward, so the loop below would
  // never end.
  if (profile.empty() || profile.size() >= kPathLimit) return std::string(text);
  std::string out;
  size_t pos = 0;
  // The search resumes in the source text just past the match, never in the output. For
  // "PROFILEPROFILE" and "PROFILE" it matches at 0 and 7, and the remaining tail is empty.
  for (size_t found; (found = text.find(profile, pos)) != std::string_view::npos;
       pos = found + profile.size()) {
    out.append(text.substr(pos, found - pos));
    out += kProfileMark;
  }
  out.append(text.substr(pos));
  return out;
}

std::string MaskUserProfile(std::string_view text) {
  const char* home = std::getenv("HOME");
  // Without HOME the profile is empty, which leaves the text unmasked.
  return MaskProfilePath(text, home != nullptr ? home : "");
}

std::vector<std::string> GpuLines(const std::vector<platform::DisplayAdapter>& adapters) {
  std::vector<std::string> listed;
  std::vector<std::string> lines;
  for (const platform::DisplayAdapter& adapter : adapters) {
    // The first adapter with a given description decides the line, including its primary mark.
    // Skipped repeats take no number, so numbering has no gaps.
    if (std::find(listed.begin(), listed.end(), adapter.description) != listed.end()) continue;
    listed.push_back(adapter.description);
    lines.push_back("GPU " + std::to_string(listed.size()) + ": " + adapter.description +
                    (adapter.primary ? " (primary)" : ""));
  }
  return lines;
}

uint64_t OneCoreMaskOf(const std::vector<platform::CpuRecord>& cpus) {
  const platform::CpuRecord* pick = nullptr;
  for (const platform::CpuRecord& cpu : cpus) {
    // The mask has 64 bits, and shifting by 64 or more is undefined in C++.
    if (cpu.logical_index >= 64) continue;
    // The strict comparison keeps the earlier CPU when classes are equal.
    if (pick == nullptr || cpu.efficiency_class > pick->efficiency_class) pick = &cpu;
  }
  return pick != nullptr ? 1ull << pick->logical_index : 1;
}

uint64_t OneCoreMask() {
  return OneCoreMaskOf(platform::UsableCpus());
}

void UseOneCore() {
  uint64_t mask = OneCoreMask();
  kernel::SetGuestAffinity(mask);
  log::Write(log::Severity::kAlways, "system: the game's threads on one core (mask %llX)",
             static_cast<unsigned long long>(mask));
}

}  // namespace qv::app
