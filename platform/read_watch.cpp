#include "platform/read_watch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <Zydis/Zydis.h>
#include <asm/prctl.h>
#include <link.h>
#include <ucontext.h>

namespace qv::platform {
namespace {

constexpr size_t kMaxRanges = 8;
constexpr uintptr_t kPage = 0x1000;
// The x86 flags' trap bit: the thread stops again after one instruction.
constexpr greg_t kTrapFlag = 0x100;
// The pages one instruction may open: each of its memory operands across a page's end (a
// string move has two, a few instructions three), with room to spare.
constexpr int kOpenPages = 16;
// The memory operands one instruction has at most, explicit and hidden.
constexpr int kMaxAccesses = ZYDIS_MAX_OPERAND_COUNT;
// The callers named beside the instruction that read.
constexpr int kCallers = 5;

struct Range {
  uint8_t* start;
  size_t size;
  std::atomic<uint8_t>* seen;  // one a byte of the range
};

// Written once before the handlers are installed; read by them.
Range g_ranges[kMaxRanges];
size_t g_range_count = 0;
ZydisDecoder g_decoder;
std::atomic<ReadReporter> g_reporter{nullptr};
std::atomic<bool> g_paused{false};
std::atomic_flag g_untold_logged = ATOMIC_FLAG_INIT;
// The program's own file and where it is loaded: the loader names it as it was started, which
// may be a path relative to a folder the run has left.
char g_program_path[4096];
uintptr_t g_program_base = 0;
struct sigaction g_previous_segv {};
struct sigaction g_previous_trap {};

// What this thread did for the instruction it steps: the pages it opened, and whether the
// instruction's accesses are noted (a second fault of the same instruction, on a page its
// decoding missed, notes no more than that page's).
struct Step {
  uint8_t* pages[kOpenPages];
  int count = 0;
  bool noted = false;
};
thread_local Step t_step;

// An instruction's access; one that does not read writes.
struct Access {
  uintptr_t start;
  size_t size;
  bool read;
};

int RangeOf(uintptr_t address) {
  for (size_t r = 0; r < g_range_count; ++r) {
    const auto start = reinterpret_cast<uintptr_t>(g_ranges[r].start);
    if (address >= start && address - start < g_ranges[r].size) return static_cast<int>(r);
  }
  return -1;
}

// The handler that was there before takes the signal as it would have.
void Chain(const struct sigaction& previous, int signal, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The instruction's bytes, as many as can be read from `pc` on (its page may be the mapping's
// last); the kernel's copy fails softly where a plain read would fault.
size_t CodeBytes(uintptr_t pc, uint8_t* out, size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(pc), size};
  const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (n > 0) return static_cast<size_t>(n);
  const size_t on_page = std::min<size_t>(size, kPage - (pc & (kPage - 1)));
  const auto* code = reinterpret_cast<const uint8_t*>(pc);
  for (size_t i = 0; i < on_page; ++i) out[i] = code[i];
  return on_page;
}

bool RegisterValue(const ucontext_t& uc, const ZydisDecodedInstruction& instruction,
                   ZydisRegister reg, uint64_t& out) {
  out = 0;
  if (reg == ZYDIS_REGISTER_NONE) return true;
  static constexpr struct {
    ZydisRegister reg;
    int greg;
  } kGeneral[] = {
      {ZYDIS_REGISTER_RAX, REG_RAX}, {ZYDIS_REGISTER_RCX, REG_RCX}, {ZYDIS_REGISTER_RDX, REG_RDX},
      {ZYDIS_REGISTER_RBX, REG_RBX}, {ZYDIS_REGISTER_RSP, REG_RSP}, {ZYDIS_REGISTER_RBP, REG_RBP},
      {ZYDIS_REGISTER_RSI, REG_RSI}, {ZYDIS_REGISTER_RDI, REG_RDI}, {ZYDIS_REGISTER_R8, REG_R8},
      {ZYDIS_REGISTER_R9, REG_R9},   {ZYDIS_REGISTER_R10, REG_R10}, {ZYDIS_REGISTER_R11, REG_R11},
      {ZYDIS_REGISTER_R12, REG_R12}, {ZYDIS_REGISTER_R13, REG_R13}, {ZYDIS_REGISTER_R14, REG_R14},
      {ZYDIS_REGISTER_R15, REG_R15},
  };
  const ZydisRegister full = ZydisRegisterGetLargestEnclosing(ZYDIS_MACHINE_MODE_LONG_64, reg);
  if (full == ZYDIS_REGISTER_RIP) {
    out = static_cast<uint64_t>(uc.uc_mcontext.gregs[REG_RIP]) + instruction.length;
    return true;
  }
  for (const auto& g : kGeneral) {
    if (g.reg == full) {
      out = static_cast<uint64_t>(uc.uc_mcontext.gregs[g.greg]);
      return true;
    }
  }
  return false;
}

uint64_t SegmentBase(ZydisRegister segment) {
  unsigned long base = 0;
  if (segment == ZYDIS_REGISTER_FS) ::syscall(SYS_arch_prctl, ARCH_GET_FS, &base);
  if (segment == ZYDIS_REGISTER_GS) ::syscall(SYS_arch_prctl, ARCH_GET_GS, &base);
  return base;
}

// The memory the faulting instruction reads and writes, from its operands and registers; `told`
// false when an access's width or place cannot be told (then the caller notes the widest).
int DecodeAccesses(const ucontext_t& uc, Access* out, bool& told) {
  told = true;
  const auto pc = static_cast<uintptr_t>(uc.uc_mcontext.gregs[REG_RIP]);
  uint8_t code[ZYDIS_MAX_INSTRUCTION_LENGTH];
  const size_t length = CodeBytes(pc, code, sizeof code);
  ZydisDecodedInstruction instruction;
  ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
  if (ZYAN_FAILED(ZydisDecoderDecodeFull(&g_decoder, code, length, &instruction, operands))) {
    told = false;
    return 0;
  }
  int count = 0;
  for (int i = 0; i < instruction.operand_count && count < kMaxAccesses; ++i) {
    const ZydisDecodedOperand& op = operands[i];
    if (op.type != ZYDIS_OPERAND_TYPE_MEMORY) continue;
    // An address made, not used (lea), and the bound tables' form, which reads no operand.
    if (op.mem.type == ZYDIS_MEMOP_TYPE_AGEN || op.mem.type == ZYDIS_MEMOP_TYPE_MIB) continue;
    const bool read = (op.actions & ZYDIS_OPERAND_ACTION_MASK_READ) != 0;
    const bool write = (op.actions & ZYDIS_OPERAND_ACTION_MASK_WRITE) != 0;
    if (!read && !write) continue;
    uint64_t base = 0, index = 0;
    // A gather's or scatter's elements lie at a vector register's lanes.
    if (op.mem.type == ZYDIS_MEMOP_TYPE_VSIB ||
        !RegisterValue(uc, instruction, op.mem.base, base) ||
        !RegisterValue(uc, instruction, op.mem.index, index)) {
      told = false;
      continue;
    }
    uint64_t address = base + index * op.mem.scale + static_cast<uint64_t>(op.mem.disp.value);
    if (instruction.address_width == 32) address &= 0xFFFFFFFFu;
    if (instruction.address_width == 16) address &= 0xFFFFu;
    address += SegmentBase(op.mem.segment);
    size_t size = (op.size + 7u) / 8u;
    if (size == 0) {
      told = false;
      size = kWidestAccess;
    }
    out[count++] = {static_cast<uintptr_t>(address), size, read};
  }
  return count;
}

bool IsOpen(const uint8_t* page) {
  for (int i = 0; i < t_step.count; ++i)
    if (t_step.pages[i] == page) return true;
  return false;
}

// Opens the watched pages [start, start + size) touches for the instruction; false when more
// pages than one instruction can touch would be open.
bool OpenPages(uintptr_t start, size_t size) {
  for (uintptr_t page = start & ~(kPage - 1); page < start + size; page += kPage) {
    auto* p = reinterpret_cast<uint8_t*>(page);
    if (RangeOf(page) < 0 || IsOpen(p)) continue;
    if (t_step.count == kOpenPages) return false;
    ::mprotect(p, kPage, PROT_READ | PROT_WRITE);
    t_step.pages[t_step.count++] = p;
  }
  return true;
}

void AppendText(char* out, size_t size, size_t& at, const char* text) {
  while (*text != '\0' && at + 1 < size) out[at++] = *text++;
  out[at] = '\0';
}

void AppendHex(char* out, size_t size, size_t& at, uintptr_t value) {
  char digits[2 + 2 * sizeof value + 1];
  size_t n = sizeof digits - 1;
  digits[n] = '\0';
  do {
    digits[--n] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  digits[--n] = 'x';
  digits[--n] = '0';
  AppendText(out, size, at, digits + n);
}

// The file that holds `address` and its offset there, appended to `out`.
void DescribeAddress(uintptr_t address, char* out, size_t size, size_t& at) {
  Dl_info dl{};
  if (::dladdr(reinterpret_cast<void*>(address), &dl) != 0 && dl.dli_fname != nullptr &&
      dl.dli_fname[0] != '\0') {
    const bool program =
        reinterpret_cast<uintptr_t>(dl.dli_fbase) == g_program_base && g_program_path[0] != '\0';
    AppendText(out, size, at, program ? g_program_path : dl.dli_fname);
    AppendText(out, size, at, "+");
    AppendHex(out, size, at, address - reinterpret_cast<uintptr_t>(dl.dli_fbase));
  } else {
    AppendHex(out, size, at, address);
  }
}

// The code that made the access: the instruction at `pc` (or, not `exact`, the call that
// returns there), then its callers (a return address less one lies inside the call), each as
// its file and offset; the loader's lookup takes no lock this thread can hold while it reads
// guest memory.
void Describe(uintptr_t pc, bool exact, char* out, size_t size) {
  void* frames[32];
  const int count = ::backtrace(frames, 32);
  // The unwinder passes the signal's frame and gives the interrupted instruction as it is.
  int first = 0;
  while (first < count && reinterpret_cast<uintptr_t>(frames[first]) != pc) ++first;
  size_t at = 0;
  out[0] = '\0';
  const int end = first < count ? std::min(count, first + 1 + kCallers) : 0;
  DescribeAddress(exact ? pc : pc - 1, out, size, at);
  for (int i = first + 1; i < end; ++i) {
    AppendText(out, size, at, " ");
    DescribeAddress(reinterpret_cast<uintptr_t>(frames[i]) - 1, out, size, at);
  }
}

// Who made an access, described once a note needs it.
struct Maker {
  uintptr_t pc;
  bool exact;
  char* where;
  size_t where_size;
};

// Notes the bytes of `a` that lie in watched ranges: a read's new bytes are reported in runs,
// and every byte it covers counts as seen.
void Note(const Access& a, const Maker& maker) {
  size_t run_start = 0, run_size = 0;
  int run_range = -1;
  const auto flush = [&] {
    if (run_size == 0) return;
    if (maker.where[0] == '\0') Describe(maker.pc, maker.exact, maker.where, maker.where_size);
    const Range& range = g_ranges[run_range];
    if (ReadReporter reporter = g_reporter.load()) {
      reporter({static_cast<size_t>(run_range), run_start, range.start + run_start, run_size,
                maker.where});
    }
    run_size = 0;
  };
  for (size_t i = 0; i < a.size; ++i) {
    const uintptr_t address = a.start + i;
    const int r = RangeOf(address);
    if (r < 0) {
      flush();
      continue;
    }
    const size_t offset = address - reinterpret_cast<uintptr_t>(g_ranges[r].start);
    const bool first = g_ranges[r].seen[offset].exchange(1, std::memory_order_relaxed) == 0;
    if (!first || !a.read) {
      flush();
      continue;
    }
    if (run_size != 0 && (r != run_range || run_size == kMaxNoteBytes)) flush();
    if (run_size == 0) {
      run_range = r;
      run_start = offset;
    }
    ++run_size;
  }
  flush();
}

void LogUntold(const ucontext_t& uc) {
  if (g_untold_logged.test_and_set()) return;
  char line[512];
  size_t at = 0;
  AppendText(line, sizeof line, at, "read watch: an access at ");
  DescribeAddress(static_cast<uintptr_t>(uc.uc_mcontext.gregs[REG_RIP]), line, sizeof line, at);
  AppendText(line, sizeof line, at,
             " has a width that cannot be told: it is noted over the widest access, 64 bytes "
             "from the faulting address (logged once)\n");
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, at);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  const auto address = reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr);
  const int r = info != nullptr && info->si_code == SEGV_ACCERR ? RangeOf(address) : -1;
  if (r < 0 || uc == nullptr || t_step.count == kOpenPages) {
    Chain(g_previous_segv, signal, info, context);
    return;
  }
  auto* page = reinterpret_cast<uint8_t*>(address & ~(kPage - 1));
  // A page another thread closed as the pause opened them all: open until the watch goes on.
  if (g_paused.load()) {
    ::mprotect(page, kPage, PROT_READ | PROT_WRITE);
    return;
  }
  Access accesses[kMaxAccesses + 1];
  int count = 0;
  bool told = true;
  char where[1024];
  where[0] = '\0';
  if (!t_step.noted) {
    t_step.noted = true;
    count = DecodeAccesses(*uc, accesses, told);
    for (int i = 0; i < count; ++i) {
      if (!OpenPages(accesses[i].start, accesses[i].size)) told = false;
    }
  }
  // The access that faulted lies in no operand the decoder gave (or a second fault of the
  // instruction, on a page those missed): the widest access from the fault, a read unless the
  // fault says write (bit 1 of the page-fault error code).
  if (!IsOpen(page)) {
    const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    const Access widest{address, kWidestAccess, !write};
    accesses[count++] = widest;
    told = false;
    if (!OpenPages(widest.start, widest.size) && !IsOpen(page)) {
      // More pages than any instruction touches: this one stays open, unwatched, rather than
      // fault for ever.
      ::mprotect(page, kPage, PROT_READ | PROT_WRITE);
    }
  } else if (count == 0) {
    // A page this instruction opened, which another thread's step closed again.
    ::mprotect(page, kPage, PROT_READ | PROT_WRITE);
  }
  if (!told) LogUntold(*uc);
  // Reads first: an instruction that reads and writes one place reads what was there.
  const Maker maker{static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]), true, where,
                    sizeof where};
  for (int i = 0; i < count; ++i)
    if (accesses[i].read) Note(accesses[i], maker);
  for (int i = 0; i < count; ++i)
    if (!accesses[i].read) Note(accesses[i], maker);
  uc->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

// The pages host calls have open (HostAccess) while the kernel reads or writes them; a step
// that opened one of them too leaves it open.
constexpr int kHostWindows = 16;
struct HostWindow {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
};
HostWindow g_host_windows[kHostWindows];

bool InHostWindow(uintptr_t page) {
  for (const HostWindow& w : g_host_windows) {
    const uintptr_t start = w.start.load();
    if (start != 0 && start <= page && page < w.end.load()) return true;
  }
  return false;
}

void OnTrap(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if ((t_step.count == 0 && !t_step.noted) || uc == nullptr || info == nullptr ||
      info->si_code != TRAP_TRACE) {
    Chain(g_previous_trap, signal, info, context);
    return;
  }
  while (t_step.count > 0) {
    uint8_t* page = t_step.pages[--t_step.count];
    if (!g_paused.load() && !InHostWindow(reinterpret_cast<uintptr_t>(page)))
      ::mprotect(page, kPage, PROT_NONE);
  }
  t_step.noted = false;
  uc->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
}

}  // namespace

bool WatchReads(std::span<const WatchedRange> ranges, ReadReporter reporter) {
  if (ranges.empty() || ranges.size() > kMaxRanges || g_reporter.load() != nullptr) return false;
  for (const WatchedRange& w : ranges) {
    if (reinterpret_cast<uintptr_t>(w.start) % kPage != 0 || w.size == 0 || w.size % kPage != 0)
      return false;
  }
  if (ZYAN_FAILED(ZydisDecoderInit(&g_decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64))) {
    return false;
  }
  const ssize_t length = ::readlink("/proc/self/exe", g_program_path, sizeof g_program_path - 1);
  g_program_path[length > 0 ? length : 0] = '\0';
  // The first object the loader lists is the program.
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The loader's base of a file is where its lowest segment is mapped.
        uintptr_t lowest = UINTPTR_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_LOAD)
            lowest = std::min<uintptr_t>(lowest, info->dlpi_phdr[i].p_vaddr & ~(kPage - 1));
        }
        g_program_base = static_cast<uintptr_t>(info->dlpi_addr) + lowest;
        return 1;
      },
      nullptr);
  // The unwinder loads what it needs on its first use, which the handler must not be.
  void* frames[4];
  ::backtrace(frames, 4);
  for (const WatchedRange& w : ranges) {
    void* seen =
        ::mmap(nullptr, w.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (seen == MAP_FAILED) return false;
    g_ranges[g_range_count++] = {w.start, w.size, static_cast<std::atomic<uint8_t>*>(seen)};
  }
  g_reporter.store(reporter);
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, &g_previous_segv);
  action.sa_sigaction = OnTrap;
  ::sigaction(SIGTRAP, &action, &g_previous_trap);
  for (const WatchedRange& w : ranges) {
    if (::mprotect(w.start, w.size, PROT_NONE) != 0) return false;
  }
  return true;
}

HostAccess::HostAccess(const void* start, size_t size, bool reads) {
  if (g_reporter.load() == nullptr || g_paused.load() || size == 0) return;
  const auto begin = reinterpret_cast<uintptr_t>(start);
  first_ = begin & ~(kPage - 1);
  last_ = (begin + size + kPage - 1) & ~(kPage - 1);
  bool watched = false;
  for (size_t r = 0; r < g_range_count && !watched; ++r) {
    const auto range = reinterpret_cast<uintptr_t>(g_ranges[r].start);
    watched = range < last_ && first_ < range + g_ranges[r].size;
  }
  if (!watched) return;
  for (int i = 0; i < kHostWindows && slot_ < 0; ++i) {
    uintptr_t free = 0;
    if (g_host_windows[i].start.compare_exchange_strong(free, first_)) {
      g_host_windows[i].end.store(last_);
      slot_ = i;
    }
  }
  for (uintptr_t page = first_; page < last_; page += kPage) {
    if (RangeOf(page) >= 0)
      ::mprotect(reinterpret_cast<void*>(page), kPage, PROT_READ | PROT_WRITE);
  }
  char where[1024];
  where[0] = '\0';
  const Maker maker{reinterpret_cast<uintptr_t>(__builtin_return_address(0)), false, where,
                    sizeof where};
  for (size_t r = 0; r < g_range_count; ++r) {
    const auto range = reinterpret_cast<uintptr_t>(g_ranges[r].start);
    const uintptr_t from = std::max(begin, range);
    const uintptr_t to = std::min(begin + size, range + g_ranges[r].size);
    if (from < to) Note({from, to - from, reads}, maker);
  }
}

HostAccess::~HostAccess() {
  if (last_ == 0) return;
  if (slot_ >= 0) {
    g_host_windows[slot_].end.store(0);
    g_host_windows[slot_].start.store(0);
  }
  if (g_paused.load()) return;
  for (uintptr_t page = first_; page < last_; page += kPage) {
    if (RangeOf(page) >= 0 && !InHostWindow(page))
      ::mprotect(reinterpret_cast<void*>(page), kPage, PROT_NONE);
  }
}

void PauseReadWatch(bool paused) {
  if (g_reporter.load() == nullptr || g_paused.exchange(paused) == paused) return;
  for (size_t r = 0; r < g_range_count; ++r)
    ::mprotect(g_ranges[r].start, g_ranges[r].size, paused ? PROT_READ | PROT_WRITE : PROT_NONE);
}

}  // namespace qv::platform
