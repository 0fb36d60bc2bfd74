/*
 * Runs the interlocked, list, completion and status exports through their registered entry points
 * and checks eax and guest memory. The word operations are repeated at several placements, first
 * on one thread and then from four host threads at once, where a lost update shows as a wrong
 * total. The list tests follow the head's depth and sequence through each step and then check that
 * contention neither loses nor doubles an entry. The completion tests install a fake guest routine
 * that records its arguments, and compare them with the separate status table.
 */
#include "runtime/kernel/interlocked.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/kernel/testing/export_calls.h"

namespace qv::kernel::interlocked_test {
namespace {

// Where a guest word may lie: x86 keeps a locked operation atomic at any of them.
struct Placement {
  const char* name;
  uint32_t offset;  // from a 64-byte aligned block
};
// Offset 1 covers bytes 1 to 4 of an 8-byte word, offset 6 covers bytes 6 to 9 and so crosses at
// 8, and offset 62 covers bytes 62 to 65 and crosses the 64-byte line.
constexpr Placement kPlacements[] = {
    {"aligned", 0},
    {"unaligned inside an 8-byte word", 1},
    {"straddling two 8-byte words", 6},
    {"straddling a cache line", 62},
};

class Interlocked : public testing::ExportFixture {
 protected:
  uint32_t Word(uint32_t address) { return Load<uint32_t>(mem, address); }
  // A word at `offset` into a fresh 128-byte block filled with 0xA5 around it.
  uint32_t PlantAt(uint32_t offset, uint32_t value) {
    // The 64-byte alignment is what gives the offsets their meaning, and 128 bytes leave room for
    // a word at offset 62 to run into the second line.
    const uint32_t block = Allocate(128, 64);
    std::memset(mem + block, 0xA5, 128);
    Store<uint32_t>(mem, block + offset, value);
    return block + offset;
  }
  // The bytes around the word at `at` are still the filler.
  void ExpectNeighboursKept(uint32_t at, uint32_t offset) {
    // Subtracting the offset from the address gives the start of the block. The four bytes of the
    // word are skipped, and a change in any of the other 124 fails.
    for (uint32_t i = 0; i < 128; ++i) {
      if (i >= offset && i < offset + 4) continue;
      ASSERT_EQ(mem[at - offset + i], 0xA5) << "byte " << i;
    }
  }
  void RunContended(uint32_t rounds, uint32_t offset);
  uint32_t First(uint32_t head) { return Word(head); }
  // The head is a 4-byte link to the first entry, then the 16-bit depth at +4 and the 16-bit
  // sequence at +6.
  uint16_t Depth(uint32_t head) { return Load<uint16_t>(mem, head + 4); }
  uint16_t Sequence(uint32_t head) { return Load<uint16_t>(mem, head + 6); }
};

TEST_F(Interlocked, OperationsReturnTheOldOrNewValueAndWrap) {
  struct Case {
    const char* name;
    testing::ExportName function;
    uint32_t before;
    uint32_t edx;
    uint32_t eax;
    uint32_t after;
  };
  // Increment and decrement return the new value, exchange and exchange-add the old one. The
  // wrapping rows show plain 32-bit arithmetic: 0xFFFFFFF0 plus 0x20 leaves 0x10.
  const Case cases[] = {
      {"increment wraps to 0", "InterlockedIncrement", 0xFFFFFFFF, 0, 0, 0},
      {"increment", "InterlockedIncrement", 41, 0, 42, 42},
      {"decrement wraps", "InterlockedDecrement", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {"decrement", "InterlockedDecrement", 43, 0, 42, 42},
      {"exchange", "InterlockedExchange", 7, 9, 7, 9},
      {"exchange-add", "InterlockedExchangeAdd", 10, 5, 10, 15},
      {"exchange-add wraps", "InterlockedExchangeAdd", 0xFFFFFFF0, 0x20, 0xFFFFFFF0, 0x10},
  };
  for (const Placement& p : kPlacements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      const uint32_t word = PlantAt(p.offset, c.before);
      EXPECT_EQ(Fastcall(c.function, word, c.edx).eax, c.eax);
      EXPECT_EQ(Word(word), c.after);
      ExpectNeighboursKept(word, p.offset);
    }
  }
}

TEST_F(Interlocked, CompareExchangeStoresOnlyOnAMatchAndPopsItsStackArgument) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    const uint32_t word = PlantAt(p.offset, 5);
    // The comparand travels on the stack: 4 does not match the 5 in the word, so 9 is not stored.
    // The matching call below also returns 5, so only the word itself tells the two apart.
    EXPECT_EQ(Fastcall("InterlockedCompareExchange", word, 9, {4}, Entry::kRuntimeNoGate).eax, 5u);
    EXPECT_EQ(Word(word), 5u);
    EXPECT_EQ(Fastcall("InterlockedCompareExchange", word, 9, {5}, Entry::kRuntimeNoGate).eax, 5u);
    EXPECT_EQ(Word(word), 9u);
    ExpectNeighboursKept(word, p.offset);
  }
}

// Host threads, each with a context of its own on one guest word, wherever it lies; the
// bytes around the word are left as they were.
TEST_F(Interlocked, ContendedOperationsLoseNoUpdate) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    RunContended(p.offset == 0 ? 20000 : 4000, p.offset);
  }
}

// Each round adds 1 and 2 to the first counter and 1 to the second through a compare-exchange
// loop. With four threads and 20000 rounds the totals must be 240000 and 80000; an operation that
// was not atomic would probably fall short.
void Interlocked::RunContended(uint32_t rounds, uint32_t offset) {
  constexpr int kThreads = 4;
  const Guest<uint32_t> counter{PlantAt(offset, 0)};
  const Guest<uint32_t> cas_counter{PlantAt(offset, 0)};
  const HostFunction increment = exports::Function(exports::OrdinalOf("InterlockedIncrement"));
  const HostFunction add = exports::Function(exports::OrdinalOf("InterlockedExchangeAdd"));
  const HostFunction compare_exchange =
      exports::Function(exports::OrdinalOf("InterlockedCompareExchange"));
  // This must come before any thread starts: a failed ASSERT returns at once, and destroying a
  // thread that was not joined ends the process.
  ASSERT_TRUE(increment && add && compare_exchange);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread gets its own registers and a stack 0x1000 bytes below the previous one, since
      // a shared stack would let threads overwrite each other's arguments and return addresses.
      X86Context c = testing::NewContext(testing::kStackTop - 0x1000 * t, testing::kKpcr);
      auto call = [&](HostFunction f, uint32_t ecx, uint32_t edx, bool stack_word, uint32_t word) {
        // The stack argument goes in before the return address, so the callee finds the return
        // address on top, as after a real call.
        if (stack_word) cpu::Push(c, mem, word);
        cpu::Push(c, mem, testing::kTestReturn);
        c.ecx = ecx;
        c.edx = edx;
        f(c, mem);
        return c.eax;
      };
      const uint32_t esp = c.esp;
      for (uint32_t i = 0; i < rounds; ++i) {
        call(increment, counter.address, 0, false, 0);
        call(add, counter.address, 2, false, 0);
        // A compare-exchange loop, as guest code builds other operations from it.
        uint32_t seen = Load<uint32_t>(mem, cas_counter.address);
        for (;;) {
          // The exchange took place only if the returned value equals the comparand. Otherwise the
          // returned value is what the word held, so it serves as the next comparand without
          // another load.
          const uint32_t old = call(compare_exchange, cas_counter.address, seen + 1, true, seen);
          if (old == seen) break;
          seen = old;
        }
      }
      // The stack pointer is back where it began only if every call removed its return address
      // and, for compare-exchange, its one stack argument too.
      EXPECT_EQ(c.esp, esp);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Word(counter.address), 3 * kThreads * rounds);
  EXPECT_EQ(Word(cas_counter.address), kThreads * rounds);
  ExpectNeighboursKept(counter.address, offset);
  ExpectNeighboursKept(cas_counter.address, offset);
}

TEST_F(Interlocked, ListPushPopAndFlush) {
  // The second word holds both counters in little-endian order: the low half is depth 0, the high
  // half sequence 7.
  const uint32_t head = PlantWords({0, 0x00070000});                 // empty, sequence 7
  EXPECT_EQ(Fastcall("InterlockedPopEntrySList", head, 0).eax, 0u);  // empty: nothing changes
  EXPECT_EQ(First(head), 0u);
  EXPECT_EQ(Depth(head), 0);
  EXPECT_EQ(Sequence(head), 7);

  // The link word starts as poison, so the 0 read after the first push must have been written by
  // the push.
  const uint32_t a = PlantWords({testing::kPoison, 0xA});
  const uint32_t b = PlantWords({testing::kPoison, 0xB});
  const uint32_t c = PlantWords({testing::kPoison, 0xC});
  EXPECT_EQ(Fastcall("InterlockedPushEntrySList", head, a).eax, 0u);
  EXPECT_EQ(Word(a), 0u);
  EXPECT_EQ(Fastcall("InterlockedPopEntrySList", head, 0).eax, a);
  EXPECT_EQ(Depth(head), 0);
  // Push and pop each add one to the sequence, 7 to 8 to 9, while the depth goes up and back down.
  EXPECT_EQ(Sequence(head), 9);

  EXPECT_EQ(Fastcall("InterlockedPushEntrySList", head, a).eax, 0u);
  EXPECT_EQ(Fastcall("InterlockedPushEntrySList", head, b).eax, a);
  EXPECT_EQ(Fastcall("InterlockedPushEntrySList", head, c).eax, b);
  EXPECT_EQ(First(head), c);
  EXPECT_EQ(Depth(head), 3);
  EXPECT_EQ(Sequence(head), 12);
  EXPECT_EQ(Fastcall("InterlockedFlushSList", head, 0).eax, c);
  EXPECT_EQ(First(head), 0u);
  EXPECT_EQ(Depth(head), 0);
  // Three pushes took the sequence from 9 to 12, and the flush does not count.
  EXPECT_EQ(Sequence(head), 12);
  EXPECT_EQ(Word(c), b);  // the entries keep their links
  EXPECT_EQ(Word(b), a);
  EXPECT_EQ(Word(a), 0u);
}

TEST_F(Interlocked, ListCountersWrapAt16Bits) {
  // Depth and sequence both start at 0xFFFF and must wrap separately. One 32-bit addition of
  // 0x00010001 would carry from the depth and leave the sequence at 1.
  const uint32_t head = PlantWords({0, 0xFFFFFFFF});
  const uint32_t entry = PlantWords({0});
  Fastcall("InterlockedPushEntrySList", head, entry);
  EXPECT_EQ(Depth(head), 0);
  EXPECT_EQ(Sequence(head), 0);
}

TEST_F(Interlocked, ContendedListsKeepEveryEntryOnce) {
  constexpr int kThreads = 4;
  constexpr uint32_t kEntries = 64;  // per thread
  constexpr uint32_t kRounds = 500;
  const uint32_t head = PlantWords({0, 0});
  const uint32_t entries = Allocate(kThreads * kEntries * 8);
  const HostFunction push = exports::Function(exports::OrdinalOf("InterlockedPushEntrySList"));
  const HostFunction pop = exports::Function(exports::OrdinalOf("InterlockedPopEntrySList"));
  ASSERT_TRUE(push && pop);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // A thread pushes all it holds and then pops up to 64 entries, which may be ones another
    // thread pushed, so entries wander between threads while the total stays 256.
    threads.emplace_back([&, t] {
      X86Context c = testing::NewContext(testing::kStackTop - 0x1000 * t, testing::kKpcr);
      auto call = [&](HostFunction f, uint32_t edx) {
        cpu::Push(c, mem, testing::kTestReturn);
        c.ecx = head;
        c.edx = edx;
        f(c, mem);
        return c.eax;
      };
      std::vector<uint32_t> held;
      for (uint32_t i = 0; i < kEntries; ++i) held.push_back(entries + 8 * (t * kEntries + i));
      for (uint32_t round = 0; round < kRounds; ++round) {
        for (uint32_t entry : held) call(push, entry);
        held.clear();
        for (uint32_t i = 0; i < kEntries; ++i) {
          const uint32_t entry = call(pop, 0);
          // A pop of 0 means the list was empty; pushing 0 back as an entry would write a link to
          // guest address 0.
          if (entry != 0) held.push_back(entry);
        }
      }
      // Handing back what is still held puts every entry on the list again, which is what lets the
      // final count be exact.
      for (uint32_t entry : held) call(push, entry);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<uint32_t> seen;
  for (uint32_t at = First(head); at != 0 && seen.size() <= kThreads * kEntries; at = Word(at)) {
    EXPECT_TRUE(seen.insert(at).second) << "entry " << std::hex << at << " twice";
  }
  EXPECT_EQ(seen.size(), kThreads * kEntries);
  // The stored depth is checked apart from the walk, since the links could be right while the
  // counter had lost an update.
  EXPECT_EQ(Depth(head), kThreads * kEntries);
}

class IoCompletion : public testing::ExportFixture {
 protected:
  // The fake routine captures nothing, so it can reach only static storage; SetUp clears it
  // because it outlives each test.
  static inline std::vector<uint32_t> seen_;
  void SetUp() override {
    ExportFixture::SetUp();
    seen_.clear();
    // On entry the return address is at esp, so the arguments start at esp + 4. Being stdcall, the
    // routine removes all 16 bytes itself: the return address and three arguments.
    routine_ = InstallFake([](X86Context& c, uint8_t* m) {
      seen_ = {Load<uint32_t>(m, c.esp + 4), Load<uint32_t>(m, c.esp + 8),
               Load<uint32_t>(m, c.esp + 12)};
      c.esp += 16;
    });
  }
  uint32_t routine_ = 0;
};

TEST_F(IoCompletion, CallsTheRoutineWithTheErrorAndByteCount) {
  struct Case {
    uint32_t status, information, error, bytes;
  };
  // The sign of the status decides: 0x7FFFFFFF still passes its 99 bytes with error 0, while
  // 0x80000005 gives 31 and no bytes.
  const Case cases[] = {
      {0xC0000011, 12, 38, 0}, {0, 12, 0, 12},          {0x00000103, 7, 0, 7},
      {0xC0000008, 1, 6, 0},   {0xC0000022, 1, 5, 0},   {0xC0000001, 1, 31, 0},
      {0x80000005, 1, 31, 0},  {0x7FFFFFFF, 99, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    seen_.clear();
    const uint32_t block = PlantWords({c.status, c.information});
    EXPECT_EQ(Stdcall("NtUserIoApcDispatcher", {routine_, block, 0}).eax, 0u);
    EXPECT_EQ(seen_, (std::vector<uint32_t>{c.error, c.bytes, block}));
  }
  seen_.clear();
  // A successful block with a null routine must make no call, so the record stays empty.
  const uint32_t block = PlantWords({0, 12});
  EXPECT_EQ(Stdcall("NtUserIoApcDispatcher", {0, block, 0}).eax, 0u);
  EXPECT_TRUE(seen_.empty());
}

// Where the status table and the completion path disagree, the routine gets the completion
// path's 31 and RtlNtStatusToDosError keeps its own number.
TEST_F(IoCompletion, TheErrorDiffersFromTheStatusTable) {
  struct Case {
    uint32_t status, routine_error, table_error;
  };
  // The first three statuses have rows of their own in the table; 0xC0000001 has none and gets the
  // table's fallback of 317.
  const Case cases[] = {
      {0xC000000F, 31, 2},
      {0xC0000034, 31, 2},
      {0x80000006, 31, 18},
      {0xC0000001, 31, 317},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    seen_.clear();
    const uint32_t block = PlantWords({c.status, 5});
    Stdcall("NtUserIoApcDispatcher", {routine_, block, 0});
    EXPECT_EQ(seen_, (std::vector<uint32_t>{c.routine_error, 0, block}));
    EXPECT_EQ(Stdcall("RtlNtStatusToDosError", {c.status}).eax, c.table_error);
  }
}

class StatusCodes : public testing::ExportFixture {};

TEST_F(StatusCodes, MapToErrorNumbers) {
  struct Case {
    uint32_t status, error;
  };
  // The rows after the table's own entries test the fallback on both sides of its boundary:
  // 0x3FFFFFFF gives 0 and 0x40000000 gives 317.
  const Case cases[] = {
      {0x00000000, 0},
      {0x00000102, 1460},
      {0x00000103, 997},
      {0x80000006, 18},
      {0xC0000002, 120},
      {0xC0000008, 6},
      {0xC000000D, 87},
      {0xC000000F, 2},
      {0xC0000011, 38},
      {0xC0000017, 8},
      {0xC0000022, 5},
      {0xC0000023, 122},
      {0xC0000033, 123},
      {0xC0000034, 2},
      {0xC0000035, 183},
      {0xC000003A, 3},
      {0xC000007F, 112},
      {0xC000009D, 1167},
      {0xC00000BA, 5},
      {0xC00000BB, 50},
      {0xC0000103, 267},
      {0xC0000121, 5},
      // Not in the table.
      {0x00000001, 0},
      {0x3FFFFFFF, 0},
      {0x40000000, 317},
      {0xC0000001, 317},
      {0x80000005, 317},
      {0xFFFFFFFF, 317},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stdcall("RtlNtStatusToDosError", {c.status}).eax, c.error) << std::hex << c.status;
  }
}

}  // namespace
}  // namespace qv::kernel::interlocked_test
