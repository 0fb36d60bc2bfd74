/*
 * Gathers facts about the host from os-release, uname, sysconf, sysinfo, CPUID, the affinity mask
 * and sysfs, and turns them into plain values and text. The public functions share no state and
 * may be called in any order. Files go through ReadWholeFile, which gives empty text when one
 * can't be opened; a fact that can't be had becomes "unknown", a count of 1, a size of 0 or an
 * empty list.
 */
#include "platform/system_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cpuid.h>
#include <sched.h>

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// A missing file and an empty one give the same answer. The stream is read to its end because
// sizes reported for sysfs files don't match their content.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TrimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone must stop here: substr throws when it starts at npos.
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// A shell-style value: double or single quotes with backslash escapes inside
// double quotes, as os-release allows.
std::string UnquoteValue(std::string_view value) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == quote) {
      // Only the kind of quote that opened closes again; the other kind is kept as text, so "it's"
      // in double quotes keeps its apostrophe.
      quote = 0;
    } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
      // The escaped character is taken as it stands, so \" adds a quote without closing the value.
      // This holds outside quotes too; a backslash that ends the value is kept.
      out += value[++i];
    } else {
      out += c;
    }
  }
  return out;
}

std::string FirstLine(const fs::path& path) {
  std::string text = ReadWholeFile(path);
  // Without a newline find gives npos, and substr then takes the whole text.
  return TrimBlanks(text.substr(0, text.find('\n')));
}

}  // namespace

std::string OsReleaseName(std::string_view text) {
  std::string pretty, name, version;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After a last line without a newline this lies one past the size, which ends the loop.
    pos = end + 1;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = TrimBlanks(line.substr(0, equals));
    std::string value = UnquoteValue(TrimBlanks(line.substr(equals + 1)));
    // A key that comes twice keeps its last value.
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
    if (key == "VERSION") version = value;
  }
  if (!pretty.empty()) return pretty;
  // At most one of the two has text here, so joining them gives that one without a stray blank:
  // NAME=Alpine alone gives "Alpine".
  if (name.empty() || version.empty()) return name + version;
  return name + " " + version;
}

std::string OperatingSystemText() {
  std::string release = ReadWholeFile("/etc/os-release");
  if (release.empty()) release = ReadWholeFile("/usr/lib/os-release");
  std::string name = OsReleaseName(release);
  struct utsname host {};
  bool have_uname = ::uname(&host) == 0;
  if (!have_uname) return name.empty() ? "unknown" : name;
  std::string kernel = std::string(host.sysname) + " " + host.release + ", " + host.machine;
  if (name.empty()) return kernel;
  return name + " (" + kernel + ")";
}

std::string ProcessorBrand() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0x80000000 answers the highest extended leaf in a; the brand needs all leaves up to
  // 0x80000004.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a <= 0x80000003u) return "unknown";
  // Three leaves of four 4-byte registers make 48 bytes; the 49th stays zero and ends the text.
  char brand[49] = {};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    unsigned regs[4] = {};
    __cpuid(0x80000002u + leaf, regs[0], regs[1], regs[2], regs[3]);
    std::memcpy(brand + 16 * leaf, regs, sizeof regs);
  }
  return TrimBlanks(brand);
}

// A native Linux process: there is no Wine ntdll to ask.
bool RunningUnderWine() {
  return false;
}

uint32_t LogicalProcessorCount() {
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure, so callers can count on at least 1.
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

uint64_t TotalPhysicalMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes; widening first keeps the product in 64 bits.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

std::vector<DisplayAdapter> DisplayAdapters() {
  std::vector<std::pair<int, fs::path>> cards;
  std::error_code ec;
  // The error_code forms don't throw: with no such directory the loop never runs and the list is
  // empty.
  for (fs::directory_iterator it("/sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // "card0" is a device; "card0-HDMI-A-1" one of its outputs.
    if (name.rfind("card", 0) != 0 || name.size() == 4) continue;
    if (name.find_first_not_of("0123456789", 4) != std::string::npos) continue;
    cards.emplace_back(std::stoi(name.substr(4)), it->path() / "device");
  }
  // Directory order is arbitrary. Sorting by number puts card2 before card10, which sorting by
  // name would not.
  std::sort(cards.begin(), cards.end());
  std::vector<DisplayAdapter> adapters;
  for (const auto& [number, device] : cards) {
    std::string driver, pci_id;
    std::istringstream uevent(ReadWholeFile(device / "uevent"));
    for (std::string line; std::getline(uevent, line);) {
      // rfind with position 0 tests for a prefix; both prefixes are 7 characters long.
      if (line.rfind("DRIVER=", 0) == 0) driver = line.substr(7);
      if (line.rfind("PCI_ID=", 0) == 0) pci_id = line.substr(7);
    }
    DisplayAdapter adapter;
    adapter.description = driver.empty() ? "unknown" : driver;
    if (!pci_id.empty()) {
      std::transform(pci_id.begin(), pci_id.end(), pci_id.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      adapter.description += " (PCI " + pci_id + ")";
    }
    // A device without a boot_vga file reads as empty text and so is not primary.
    adapter.primary = FirstLine(device / "boot_vga") == "1";
    adapters.push_back(adapter);
  }
  return adapters;
}

std::vector<CpuRecord> UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<CpuRecord> cpus;
  // The call also fails when the kernel's mask is wider than cpu_set_t; the list is then empty.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) cpus.push_back({static_cast<uint32_t>(i), 0});
  }
  return cpus;
}

}  // namespace qv::platform
