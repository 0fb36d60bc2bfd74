// NtCreateFile opening (and closing) files of a folder of 1,000 entries: by their exact
// names as the baseline, by names in another ASCII case with the remembered host spellings,
// and by such names with the spellings forgotten before every open (a folder listing each).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "boot/fs/device_map.h"
#include "boot/fs/open_files.h"
#include "platform/process.h"
#include "runtime/calling.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/objects.h"
#include "runtime/memory.h"
#include "runtime/status.h"
#include "runtime/x86_context.h"

namespace {

using namespace qv;

// The three benchmarks share one host folder and one page of guest memory, both made on the first
// call of GetSetup. Each iteration sends one name through OpenAndClose, which writes the guest
// records, calls the NtCreateFile implementation and closes the handle it gave. Names are taken in
// order and start over after the last. Once the benchmarks are done, main deletes the folder.
constexpr int kFiles = 1000;
constexpr uint32_t kRecords = 0x00100000;  // guest scratch: handle, status block, name
constexpr uint32_t kHandleWord = kRecords;
constexpr uint32_t kStatusBlock = kRecords + 0x10;
constexpr uint32_t kAttributes = kRecords + 0x20;
constexpr uint32_t kAnsi = kRecords + 0x40;
// Last in the page, so a name has 0xF00 bytes of room; the names built below take 47.
constexpr uint32_t kNameBytes = kRecords + 0x100;

// The two lists run in step: the same index names the same file in both.
struct Setup {
  std::filesystem::path root;
  std::vector<std::string> exact;
  std::vector<std::string> other_case;
};

// Built once and kept until exit. OpenAndClose needs the mount and the guest page made here, so a
// benchmark calls this before its loop, which also keeps the building out of the timing.
const Setup& GetSetup() {
  static Setup* setup = [] {
    auto* s = new Setup();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("qv-fs-bench-" + std::to_string(platform::CurrentProcessId()));
    s->root = root;
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "game");
    fs::MountTitle((root / "game").string(), (root / "saves").string(), 0x4D530004);
    const std::filesystem::path folder = root / "saves" / "E" / "Saves";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Slot%04d.Sav", i);
      std::ofstream(folder / name) << i;
      s->exact.push_back(std::string("\\Device\\Harddisk0\\Partition1\\Saves\\") + name);
      std::string other = s->exact.back();
      // The whole path is raised, device part included: file 7 ends in SLOT0007.SAV, while the
      // host has Slot0007.Sav.
      for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      s->other_case.push_back(other);
    }
    if (!memory::Reserve() || !memory::Commit(kRecords, 0x1000)) std::abort();
    return s;
  }();
  return *setup;
}

// One open of the name as the game makes it, then the close.
void OpenAndClose(const std::string& name) {
  uint8_t* mem = memory::Base();
  std::memcpy(mem + kNameBytes, name.data(), name.size());
  // Length and capacity are equal, as the name is copied without a terminating zero.
  Store<uint16_t>(mem, kAnsi, static_cast<uint16_t>(name.size()));
  Store<uint16_t>(mem, kAnsi + 2, static_cast<uint16_t>(name.size()));
  Store<uint32_t>(mem, kAnsi + 4, kNameBytes);
  Store<uint32_t>(mem, kAttributes, 0);
  Store<uint32_t>(mem, kAttributes + 4, kAnsi);
  static X86Context ctx{};
  Env g{ctx, mem};
  const uint32_t status = kernel::kimpl_NtCreateFile(g, Guest<u32>{kHandleWord}, 0x80000000,
                                                     Guest<ObjectAttributes>{kAttributes},
                                                     Guest<IoStatusBlock>{kStatusBlock}, 0, 0x80, 0,
                                                     fs::kFileOpen, fs::kFileSynchronousIoNonalert);
  // A failed open ends the run, so no failure is timed as an open.
  if (status != status::kSuccess) std::abort();
  kernel::CloseHandle(Load<uint32_t>(mem, kHandleWord));
}

void BM_OpenExactCase(benchmark::State& state) {
  const Setup& setup = GetSetup();
  size_t i = 0;
  for (auto _ : state) OpenAndClose(setup.exact[i++ % kFiles]);
}
BENCHMARK(BM_OpenExactCase);

void BM_OpenOtherCase(benchmark::State& state) {
  const Setup& setup = GetSetup();
  size_t i = 0;
  for (auto _ : state) OpenAndClose(setup.other_case[i++ % kFiles]);
}
BENCHMARK(BM_OpenOtherCase);

void BM_OpenOtherCaseForgotten(benchmark::State& state) {
  const Setup& setup = GetSetup();
  size_t i = 0;
  for (auto _ : state) {
    // Inside the timed loop, so the figure includes the forgetting itself.
    fs::ForgetHostNames();
    OpenAndClose(setup.other_case[i++ % kFiles]);
  }
}
BENCHMARK(BM_OpenOtherCaseForgotten);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::RunWithBaselines(argc, argv,
                                             {{"BM_OpenOtherCase", "BM_OpenExactCase"},
                                              {"BM_OpenOtherCaseForgotten", "BM_OpenExactCase"}});
  std::error_code ignored;
  // The error code overload keeps a failed delete from throwing, and the exit status is already
  // taken. If no benchmark ran, this call builds the folder first.
  std::filesystem::remove_all(GetSetup().root, ignored);
  return status;
}
