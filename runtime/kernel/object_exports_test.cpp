/*
 * Exercises the kernel exports as a guest would, calling them by name with raw 32-bit arguments,
 * and then checks both the returned register and the guest memory. The fixture plants poisoned
 * output words and wraps the create and reference calls, so each test can work with handles and
 * record addresses. Tests also look at the host object through LookupHandle or ObjectFromHeader,
 * to prove that the guest record and the object agree. Waits that are expected to fail use a
 * planted timeout of 0, so they return at once.
 */
#include "runtime/kernel/object_exports.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "platform/process.h"
#include "platform/testing/thread_state.h"
#include "runtime/exports.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"
#include "runtime/testing/kernel_threads.h"

namespace qv::kernel::object_exports_test {
namespace {

// These statuses are spelled out as numbers, so the tests check the exact value the guest
// receives.
constexpr uint32_t kInvalidParameter = 0xC000000D;
constexpr uint32_t kTypeMismatch = 0xC0000024;
constexpr uint32_t kNameNotFound = 0xC0000034;
// Planted in output words. Finding it afterwards proves that a failed call did not write there.
constexpr uint32_t kPoison = 0xDDDDDDDD;

// Create hands back the word the export wrote, so an export that fails without writing would give
// kPoison as the handle.
class ObjectExports : public testing::ExportFixture {
 protected:
  // Each call plants a new word, so results of different calls do not overwrite each other unless
  // a test reuses the address on purpose.
  uint32_t Out() { return Plant<uint32_t>(kPoison).address; }
  uint32_t Word(uint32_t at) { return Load<uint32_t>(mem, at); }
  DispatcherHeader Header(uint32_t at) { return Deref(mem, Guest<DispatcherHeader>{at}); }
  // A new handle from a create export (which takes the handle out pointer first).
  uint32_t Create(testing::ExportName function, std::vector<uint32_t> rest, uint32_t expected = 0) {
    const uint32_t out = Out();
    // Callers list just the arguments after the output pointer: Event(1, 0) becomes the call (out,
    // 0, 1, 0), where the second argument means no attributes.
    rest.insert(rest.begin(), out);
    EXPECT_EQ(Stdcall(function, rest).eax, expected) << function.name;
    return Word(out);
  }
  uint32_t Event(uint32_t type, uint32_t state) {
    return Create("NtCreateEvent", {0, type, state});
  }
  // The middle argument is the object type, which the export ignores.
  uint32_t Record(uint32_t handle) {
    const uint32_t out = Out();
    EXPECT_EQ(Stdcall("ObReferenceObjectByHandle", {handle, 0, out}).eax, 0u);
    return Word(out);
  }
};

// A handle is good for one close; the second finds no table entry. Duplicates are checked for a
// dead source, for the option that closes the source and for the thread pseudo handle.
TEST_F(ObjectExports, HandlesCloseOnceAndDuplicate) {
  const uint32_t event = Event(1, 0);
  EXPECT_EQ(Stdcall("NtClose", {event}).eax, 0u);
  EXPECT_EQ(Stdcall("NtClose", {event}).eax, status::kInvalidHandle);
  EXPECT_EQ(Stdcall("NtClose", {kCurrentThreadHandle}).eax, status::kInvalidHandle);

  const uint32_t out = Out();
  EXPECT_EQ(Stdcall("NtDuplicateObject", {event, out, 0}).eax, status::kInvalidHandle);
  EXPECT_EQ(Word(out), kPoison);

  const uint32_t other = Event(0, 1);
  EXPECT_EQ(Stdcall("NtDuplicateObject", {other, out, 1}).eax, 0u);
  EXPECT_NE(Word(out), other);
  EXPECT_EQ(LookupHandle(other), nullptr);  // the source was closed
  // The duplicate still reaches the event although its source is gone, as each handle holds its
  // own reference.
  EXPECT_EQ(LookupHandle(Word(out))->kind, ObjectKind::kEvent);

  // The calling thread's pseudo handle gives a real one; closing the pseudo handle fails
  // quietly.
  testing::OnServiceThread([&](X86Context&) {
    EXPECT_EQ(Stdcall("NtDuplicateObject", {kCurrentThreadHandle, out, 1}).eax, 0u);
    EXPECT_NE(Word(out), kCurrentThreadHandle);
    // Comparing pointers shows that the new handle names the very thread object, not a copy of it.
    EXPECT_EQ(LookupHandle(Word(out)), LookupHandle(kCurrentThreadHandle));
  });

  ctx.ecx = 0x1234;
  EXPECT_EQ(Fastcall("ObfDereferenceObject", 0x1234, 0).eax, 0u);
}

// Follows a handle to its record and back to the same object, then does so for an object that
// starts with no record.
TEST_F(ObjectExports, ReferencesGiveTheGuestRecord) {
  const uint32_t event = Event(1, 1);
  const uint32_t record = Record(event);
  const DispatcherHeader h = Header(record);
  EXPECT_EQ(h.type(), 1);
  // The header gives its size in 32-bit words, so 4 stands for the 16 bytes of an event.
  EXPECT_EQ(h.size(), 4);
  EXPECT_EQ(h.signal_state(), 1);
  EXPECT_EQ(BoundTag(h), kBoundTag);
  EXPECT_EQ(ObjectFromHeader(mem, record), LookupHandle(event));

  const uint32_t out = Out();
  EXPECT_EQ(Stdcall("ObReferenceObjectByHandle", {0x4444, 0, out}).eax, status::kInvalidHandle);
  EXPECT_EQ(Word(out), kPoison);

  // An object without a header gets a zeroed one that binds to it.
  const auto bare = std::make_shared<Object>(ObjectKind::kFile);
  // Inserted directly, so no create export has given this object a record yet.
  const uint32_t file = InsertHandle(bare);
  const uint32_t header = Record(file);
  EXPECT_NE(header, 0u);
  EXPECT_EQ(header % 16, 0u);
  EXPECT_EQ(ObjectFromHeader(mem, header), bare);
  // A second reference must return the first address, or the guest would hold two records for one
  // object.
  EXPECT_EQ(Record(file), header);

  const app::testing::LogCapture log(1);
  const uint32_t name = PlantAnsi("\\Device\\Thing", 14);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Stdcall("ObReferenceObjectByName", {name, 0, 0, 0, out}).eax, kNameNotFound);
  }
  EXPECT_EQ(Word(out), kPoison);
  // Ten calls leave eight lines. The budget is static inside the export, so the count holds only
  // if nothing else in the process has called it before.
  EXPECT_EQ(log.Count("ObReferenceObjectByName \\Device\\Thing"), 8u);
}

// Walks a manual-reset event through set, pulse and clear, checking the previous state that each
// step reports.
TEST_F(ObjectExports, EventsThroughHandles) {
  const uint32_t event = Event(0, 0);
  const auto object = LookupHandle(event);
  EXPECT_EQ(object->manual_reset, 1);
  const uint32_t previous = Out();
  EXPECT_EQ(Stdcall("NtSetEvent", {event, previous}).eax, 0u);
  EXPECT_EQ(Word(previous), 0u);
  // Passes 0 as the output address, so the export must accept a caller that does not want the
  // previous state.
  EXPECT_EQ(Stdcall("NtSetEvent", {event, 0}).eax, 0u);
  EXPECT_EQ(Stdcall("NtPulseEvent", {event, previous}).eax, 0u);
  // The event was set twice, yet the previous state is 1: an event's signal does not add up.
  EXPECT_EQ(Word(previous), 1u);
  EXPECT_EQ(Stdcall("NtClearEvent", {event}).eax, 0u);
  EXPECT_EQ(object->signal_state, 0);
  for (const testing::ExportName function :
       {testing::ExportName("NtSetEvent"), testing::ExportName("NtPulseEvent")}) {
    EXPECT_EQ(Stdcall(function, {0x4444, previous}).eax, status::kInvalidHandle);
  }
  EXPECT_EQ(Stdcall("NtClearEvent", {0x4444}).eax, status::kInvalidHandle);
}

// Uses a record that the guest allocates itself, with no handle at any point.
TEST_F(ObjectExports, KeEventsWorkOnRecords) {
  const uint32_t event = Allocate(16);
  // The record is filled with a pattern first, so a field that initialisation skips would show up.
  for (uint32_t i = 0; i < 16; i += 4) Store<uint32_t>(mem, event + i, kPoison);
  // Both arguments have bits above the low byte. The type must come out as 1 and the state as 0,
  // and the byte next to the type must stay 0.
  EXPECT_EQ(Stdcall("KeInitializeEvent", {event, 0x101, 0x100}).eax, 0u);
  EXPECT_EQ(Header(event).type(), 1);
  EXPECT_EQ(Header(event).absolute(), 0);
  EXPECT_EQ(Header(event).size(), 4);
  EXPECT_EQ(Header(event).signal_state(), 0);
  // An empty wait list is a head whose two links point back to itself, here at offset 8.
  EXPECT_EQ(Word(event + 8), event + 8);
  EXPECT_EQ(Word(event + 12), event + 8);

  EXPECT_EQ(Stdcall("KeSetEvent", {event, 0, 0}).eax, 0u);
  // The second set returns 1 because the first left the event signalled; the reset after it also
  // sees 1, and the pulse then sees 0.
  EXPECT_EQ(Stdcall("KeSetEvent", {event, 0, 0}).eax, 1u);
  EXPECT_EQ(Stdcall("KeResetEvent", {event}).eax, 1u);
  EXPECT_EQ(Stdcall("KePulseEvent", {event, 0, 0}).eax, 0u);
  EXPECT_EQ(Stdcall("KeSetEventBoostPriority", {event, Out()}).eax, 0u);
  EXPECT_EQ(Header(event).signal_state(), 1);
  // A wait on the synchronization event consumes it.
  const uint32_t pointers = PlantWords({event});
  // The last argument is a null timeout pointer, so this wait has no time limit. It returns
  // because the event was signalled just before.
  EXPECT_EQ(Stdcall("KeWaitForSingleObject", {event, 0, 0, 0, 0}).eax, 0u);
  const uint32_t zero = Plant<int64_t>(0).address;
  EXPECT_EQ(Stdcall("KeWaitForMultipleObjects", {1, pointers, 1, 0, 0, 0, zero, 0}).eax,
            status::kTimeout);

  // Re-initialising drops the binding: the next use makes a new object.
  const auto before = ObjectFromHeader(mem, event);
  EXPECT_EQ(Stdcall("KeInitializeEvent", {event, 0, 1}).eax, 0u);
  // The old object is still held by `before`, so a new one cannot be placed at the same address
  // and the comparison is reliable.
  EXPECT_NE(ObjectFromHeader(mem, event), before);
  EXPECT_EQ(ObjectFromHeader(mem, event)->signal_state, 1);
}

// Starts a wait through the handle and signals through the record, which works only if both lead
// to one object.
TEST_F(ObjectExports, KeSetEventOnAReferencedRecordWakesAHandleWaiter) {
  const uint32_t event = Event(1, 0);
  const uint32_t record = Record(event);
  // Stays poisoned until the wait returns, which lets the test tell a blocked waiter from one that
  // came back early.
  std::atomic<uint32_t> result{kPoison};
  std::atomic<uint32_t> waiter_id{0};
  std::thread waiter([this, event, &result, &waiter_id] {
    waiter_id = platform::CurrentThreadId();
    // The waiter needs its own register context, because the fixture's is used by the main thread
    // at the same time. It therefore calls the function directly.
    X86Context own{};
    Env g{own, mem};
    result = kimpl_NtWaitForSingleObject(g, event, false, 0);
  });
  ASSERT_TRUE(qv::testing::Eventually([&] { return waiter_id.load() != 0; }));
  // The signal must come after the waiter has blocked; otherwise the wait would find the event
  // already set and no wake-up would be tested.
  EXPECT_TRUE(qv::testing::SeenBlocked(waiter_id.load()));
  EXPECT_EQ(result.load(), kPoison);
  EXPECT_EQ(Stdcall("KeSetEvent", {record, 0, 0}).eax, 0u);
  waiter.join();
  EXPECT_EQ(result.load(), 0u);
  // The event is of the synchronization type, so the woken waiter has consumed the signal and the
  // guest header shows it.
  EXPECT_EQ(Header(record).signal_state(), 0);
}

// Covers ownership from creation, release by the owner, release of a free mutant and the same
// steps on a guest record.
TEST_F(ObjectExports, MutantsAndTheirOwners) {
  const uint32_t owned = Create("NtCreateMutant", {0, 1});
  const auto object = LookupHandle(owned);
  EXPECT_EQ(object->owner, CallerIdentity());
  EXPECT_EQ(object->recursion, 1u);
  EXPECT_EQ(Header(object->guest_header).type(), kTypeMutant);
  // 32 bytes make 8 words.
  EXPECT_EQ(Header(object->guest_header).size(), 8);
  EXPECT_EQ(Header(object->guest_header).signal_state(), 0);
  const uint32_t previous = Out();
  EXPECT_EQ(Stdcall("NtReleaseMutant", {owned, previous}).eax, 0u);
  // An owned mutant reads 0 before the release and 1 after it.
  EXPECT_EQ(Word(previous), 0u);
  EXPECT_EQ(object->signal_state, 1);

  // Not owned: the current state is still written.
  EXPECT_EQ(Stdcall("NtReleaseMutant", {owned, previous}).eax, status::kMutantNotOwned);
  EXPECT_EQ(Word(previous), 1u);
  // An event has no owner, so the release fails as not owned, not as a type mismatch.
  EXPECT_EQ(Stdcall("NtReleaseMutant", {Event(0, 0), previous}).eax, status::kMutantNotOwned);
  EXPECT_EQ(Stdcall("NtReleaseMutant", {0x4444, previous}).eax, status::kInvalidHandle);
  const uint32_t free_mutant = Create("NtCreateMutant", {0, 0x100});  // only the low byte counts
  EXPECT_EQ(LookupHandle(free_mutant)->signal_state, 1);

  const uint32_t record = Allocate(32);
  EXPECT_EQ(Stdcall("KeInitializeMutant", {record, 1}).eax, 0u);
  EXPECT_EQ(Header(record).size(), 8);
  EXPECT_EQ(ObjectFromHeader(mem, record)->owner, CallerIdentity());
  // The first release returns 0, the state while owned. The second is refused and returns 1, the
  // state of the free mutant.
  EXPECT_EQ(Stdcall("KeReleaseMutant", {record, 0, 0, 0}).eax, 0u);
  EXPECT_EQ(Stdcall("KeReleaseMutant", {record, 0, 0, 0}).eax,
            1u);  // a failed release is not reported
  EXPECT_EQ(Stdcall("KeInitializeMutant", {record, 0}).eax, 0u);
  EXPECT_EQ(Header(record).signal_state(), 1);
}

// Checks the accepted range of counts, then the limit through both handles and records.
TEST_F(ObjectExports, SemaphoresKeepTheirLimits) {
  struct Bad {
    uint32_t initial, maximum;
  };
  // In order: a count above the maximum, a maximum of 0, a count that is -1 when signed, and a
  // maximum that is negative when signed.
  for (const Bad& bad : {Bad{2, 1}, Bad{0, 0}, Bad{0xFFFFFFFF, 3}, Bad{0, 0x80000000}}) {
    const uint32_t out = Out();
    EXPECT_EQ(Stdcall("NtCreateSemaphore", {out, 0, bad.initial, bad.maximum}).eax,
              kInvalidParameter);
    EXPECT_EQ(Word(out), kPoison);
  }
  const uint32_t semaphore = Create("NtCreateSemaphore", {0, 1, 2});
  const uint32_t record = LookupHandle(semaphore)->guest_header;
  EXPECT_EQ(Header(record).type(), kTypeSemaphore);
  EXPECT_EQ(Header(record).size(), 5);
  EXPECT_EQ(Header(record).signal_state(), 1);
  // The limit follows the 16-byte header, which is why the record takes 20 bytes, or 5 words.
  EXPECT_EQ(Word(record + 16), 2u);

  const uint32_t previous = Out();
  // Count 1 plus 2 would pass the limit of 2, so the release is refused whole: the next one still
  // reports a previous count of 1.
  EXPECT_EQ(Stdcall("NtReleaseSemaphore", {semaphore, 2, previous}).eax,
            status::kSemaphoreLimitExceeded);
  EXPECT_EQ(Word(previous), kPoison);
  EXPECT_EQ(Stdcall("NtReleaseSemaphore", {semaphore, 1, previous}).eax, 0u);
  EXPECT_EQ(Word(previous), 1u);
  EXPECT_EQ(Stdcall("NtReleaseSemaphore", {Event(0, 0), 1, previous}).eax, kTypeMismatch);
  EXPECT_EQ(Stdcall("NtReleaseSemaphore", {0x4444, 1, previous}).eax, status::kInvalidHandle);

  const uint32_t ke = Allocate(20);
  EXPECT_EQ(Stdcall("KeInitializeSemaphore", {ke, 1, 2}).eax, 0u);
  EXPECT_EQ(Header(ke).size(), 5);
  EXPECT_EQ(Header(ke).signal_state(), 1);
  EXPECT_EQ(Word(ke + 16), 2u);
  EXPECT_EQ(Stdcall("KeReleaseSemaphore", {ke, 0, 1, 0}).eax, 1u);
  const app::testing::LogCapture log(1);
  // The count is already 2 of 2, so each call fails and returns 2. Only failures spend the log
  // budget, so the successful release above does not alter the eight lines expected below.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Stdcall("KeReleaseSemaphore", {ke, 0, 1, 0}).eax, 2u);
  EXPECT_EQ(Header(ke).signal_state(), 2);
  char line[64];
  std::snprintf(line, sizeof line, "KeReleaseSemaphore %08X over its limit", ke);
  EXPECT_EQ(log.Count(line), 8u);
}

// Covers single and multiple waits, for unknown handles, for all or any, and for the count limit.
TEST_F(ObjectExports, WaitsThroughHandles) {
  // This is the address of a 64-bit zero. Passing it polls, whereas passing 0 itself would wait
  // without limit.
  const uint32_t zero = Plant<int64_t>(0).address;
  const uint32_t set = Event(1, 1);
  const uint32_t clear = Event(0, 0);
  EXPECT_EQ(Stdcall("NtWaitForSingleObject", {0x4444, 0, zero}).eax, status::kInvalidHandle);
  EXPECT_EQ(Stdcall("NtWaitForSingleObjectEx", {clear, 1, 0, zero}).eax, status::kTimeout);

  // An unknown second handle: nothing is waited for or consumed.
  const uint32_t unknown = PlantWords({set, 0x4444});
  EXPECT_EQ(Stdcall("NtWaitForMultipleObjectsEx", {2, unknown, 1, 0, 0, zero}).eax,
            status::kInvalidHandle);
  // The first event was signalled and listed before the bad handle, so a state of 1 proves that
  // the handles are resolved before waiting.
  EXPECT_EQ(LookupHandle(set)->signal_state, 1);

  const uint32_t both = PlantWords({clear, set});
  EXPECT_EQ(Stdcall("NtWaitForMultipleObjectsEx", {2, both, 0, 0, 0, zero}).eax,
            status::kTimeout);                                                         // wait all
  // The result 1 is the index of the signalled event in the array. It also shows that the failed
  // wait for all had not consumed that event.
  EXPECT_EQ(Stdcall("NtWaitForMultipleObjectsEx", {2, both, 1, 0, 0, zero}).eax, 1u);  // wait any
  EXPECT_EQ(LookupHandle(set)->signal_state, 0);
  EXPECT_EQ(Stdcall("NtWaitForSingleObject", {set, 0, zero}).eax, status::kTimeout);

  // A count past the console's limit is refused before any handle is read.
  EXPECT_EQ(Stdcall("NtWaitForMultipleObjectsEx", {65, 0xFFFFFF00, 1, 0, 0, zero}).eax,
            kInvalidParameter);
  // The record version takes the same limit, and 65 is the smallest count it refuses.
  EXPECT_EQ(Stdcall("KeWaitForMultipleObjects", {65, 0xFFFFFF00, 1, 0, 0, 0, zero, 0}).eax,
            kInvalidParameter);
}

// Signals an event, a semaphore and a mutant in turn, then tries a kind that cannot be signalled
// this way.
TEST_F(ObjectExports, SignalAndWaitSignalsByKind) {
  const uint32_t zero = Plant<int64_t>(0).address;
  const uint32_t target = Event(1, 0);
  const uint32_t event = Event(1, 0);
  EXPECT_EQ(Stdcall("NtSignalAndWaitForSingleObjectEx", {event, target, 0, 0, zero}).eax,
            status::kTimeout);
  // The wait on the target timed out, but the signal sent first is not taken back.
  EXPECT_EQ(LookupHandle(event)->signal_state, 1);

  const uint32_t full = Create("NtCreateSemaphore", {0, 1, 1});
  EXPECT_EQ(Stdcall("NtSignalAndWaitForSingleObjectEx", {full, event, 0, 0, zero}).eax,
            status::kSemaphoreLimitExceeded);
  EXPECT_EQ(LookupHandle(event)->signal_state, 1);  // no wait after a failed release
  const uint32_t mutant = Create("NtCreateMutant", {0, 1});
  // The same mutant is on both sides. The release makes it free and the wait takes it again, so
  // its state ends at 0.
  EXPECT_EQ(Stdcall("NtSignalAndWaitForSingleObjectEx", {mutant, mutant, 0, 0, zero}).eax,
            0u);  // released, then taken
  EXPECT_EQ(LookupHandle(mutant)->signal_state, 0);

  const auto file = InsertHandle(std::make_shared<Object>(ObjectKind::kFile));
  EXPECT_EQ(Stdcall("NtSignalAndWaitForSingleObjectEx", {file, event, 0, 0, zero}).eax,
            kTypeMismatch);
  // Still signalled, so the refused call did not go on to wait on this event.
  EXPECT_EQ(LookupHandle(event)->signal_state, 1);
  EXPECT_EQ(Stdcall("NtSignalAndWaitForSingleObjectEx", {0x4444, event, 0, 0, zero}).eax,
            status::kInvalidHandle);
  // The last case swaps the bad handle to the wait side, which must fail in the same way.
  EXPECT_EQ(Stdcall("NtSignalAndWaitForSingleObjectEx", {event, 0x4444, 0, 0, zero}).eax,
            status::kInvalidHandle);
}

}  // namespace
}  // namespace qv::kernel::object_exports_test
