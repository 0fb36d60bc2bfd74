/*
 * Drives the object layer through planted guest memory. Tests write raw dispatcher headers and
 * attribute records, turn them into host objects by header, handle or name, then check both the
 * host fields and the words left in the guest header. Two tables decide most outcomes: handles and
 * header bindings each hold a reference, while names hold none. Signal changes go through the wait
 * and release calls, so the mirrored guest state is checked along with the host state. Exact
 * handle values and ids, such as 0x1000 and 1, need tables that start out empty.
 */
#include "runtime/kernel/objects.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::objects_test {
namespace {

class Objects : public testing::GuestFixture {
 protected:
  // A guest dispatcher header as a Ke initialisation export leaves it.
  uint32_t PlantHeader(uint8_t type, int32_t state, uint32_t size = 16) {
    // The default 16 bytes cover the header alone; semaphores need 20, because their Limit sits at
    // offset 16.
    const uint32_t at = Allocate(size);
    InitHeader(at, type, state);
    return at;
  }
  // Overwrites the two words that hold the object id and the tag, so a header that was bound reads
  // as unbound again. Tests call it a second time on the same address to imitate a guest that
  // initialises its object anew.
  void InitHeader(uint32_t at, uint8_t type, int32_t state) {
    const DispatcherHeader h = Deref(mem, Guest<DispatcherHeader>{at});
    h.type() = type;
    h.size() = 4;
    h.signal_state() = state;
    BoundId(h) = at + 8;  // the wait list head points at itself
    BoundTag(h) = at + 8;
  }
  DispatcherHeader Header(uint32_t at) { return Deref(mem, Guest<DispatcherHeader>{at}); }

  // An OBJECT_ATTRIBUTES record naming `name`.
  uint32_t PlantAttributes(const std::string& name) {
    const uint32_t text = PlantString(name);
    // Length is in the low half and maximum length in the high half: a 4-byte name gives
    // 0x00040004. The name must therefore stay below 65536 bytes.
    const uint32_t ansi =
        PlantWords({static_cast<uint32_t>(name.size() | name.size() << 16), text});
    return PlantWords({0, ansi, 0});
  }
};

TEST_F(Objects, HandlesStartAt0x1000AndAreNeverReused) {
  auto event = std::make_shared<Object>(ObjectKind::kEvent);
  EXPECT_EQ(InsertHandle(event), 0x1000u);
  // Handles are per insertion, not per object: the same event gets a second one, and closing the
  // first leaves it valid.
  EXPECT_EQ(InsertHandle(event), 0x1004u);
  EXPECT_EQ(LookupHandle(0x1000), event);
  EXPECT_TRUE(CloseHandle(0x1000));
  EXPECT_FALSE(CloseHandle(0x1000));
  EXPECT_EQ(LookupHandle(0x1000), nullptr);
  // Takes 0x1008 although 0x1000 is free again, which shows that closed values are not handed out.
  EXPECT_EQ(DuplicateHandle(0x1004), 0x1008u);
  EXPECT_EQ(DuplicateHandle(0x1000), 0u);
  EXPECT_EQ(LookupHandle(0x1008), event);
  // The object outlives a closed handle while another holds it.
  EXPECT_TRUE(CloseHandle(0x1004));
  EXPECT_EQ(LookupHandle(0x1008)->kind, ObjectKind::kEvent);
}

TEST_F(Objects, ThePseudoHandleNamesTheCallingThread) {
  EXPECT_EQ(LookupHandle(kCurrentThreadHandle), nullptr);  // no kernel thread here
  testing::OnServiceThread([](X86Context&) {
    const std::shared_ptr<Object> self = LookupHandle(kCurrentThreadHandle);
    EXPECT_EQ(self, CurrentThreadRef());
    // Duplicating is how a thread turns the pseudo handle into a table entry; the pseudo handle
    // has no entry itself, so closing it fails.
    const uint32_t real = DuplicateHandle(kCurrentThreadHandle);
    EXPECT_EQ(real, 0x1000u);
    EXPECT_EQ(LookupHandle(real), self);
    EXPECT_FALSE(CloseHandle(kCurrentThreadHandle));
  });
}

TEST_F(Objects, AHeaderIsMadeFromItsTypeOnFirstUseAndBound) {
  struct Case {
    uint8_t type;
    ObjectKind kind;
    uint8_t manual_reset;
  };
  const Case cases[] = {
      {kTypeNotificationEvent, ObjectKind::kEvent, 1},
      {kTypeSynchronizationEvent, ObjectKind::kEvent, 0},
      {kTypeMutant, ObjectKind::kMutant, 0},
      {kTypeSemaphore, ObjectKind::kSemaphore, 0},
      {kTypeNotificationTimer, ObjectKind::kTimer, 1},
      {kTypeSynchronizationTimer, ObjectKind::kTimer, 0},
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const uint32_t at = PlantHeader(c.type, 1, 20);
    // Planted for every type, so the limit check below also proves that only a semaphore reads
    // this word.
    Store<int32_t>(mem, at + 16, 3);  // a semaphore's Limit
    const std::shared_ptr<Object> object = ObjectFromHeader(mem, at);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, c.kind);
    EXPECT_EQ(object->manual_reset, c.manual_reset);
    EXPECT_EQ(object->signal_state, 1);
    EXPECT_EQ(object->limit, c.kind == ObjectKind::kSemaphore ? 3 : 0);
    EXPECT_EQ(object->guest_header.load(), at);
    // Each first use takes the next id, so the six cases get 1 to 6.
    EXPECT_EQ(BoundId(Header(at)), id++);
    EXPECT_EQ(BoundTag(Header(at)), 0x4A424F4Bu);
    // The tag is stored low byte first, so 0x4A424F4B reads as "KOBJ" in memory, at offset 12
    // after the id at offset 8.
    EXPECT_EQ(std::memcmp(mem + at + 12, "KOBJ", 4), 0);
    EXPECT_EQ(ObjectFromHeader(mem, at), object);
  }
  EXPECT_EQ(ObjectFromHeader(mem, 0), nullptr);
}

TEST_F(Objects, InitialisingAHeaderAgainGivesANewObject) {
  const uint32_t at = PlantHeader(kTypeSynchronizationEvent, 1);
  const std::shared_ptr<Object> first = ObjectFromHeader(mem, at);
  // A zero timeout polls. The result 0 is the index of the satisfied object, and the wait consumes
  // the synchronization event's signal.
  EXPECT_EQ(WaitFor({first}, false, 0, false), 0u);  // consumed: reset
  EXPECT_EQ(Header(at).signal_state(), 0);

  InitHeader(at, kTypeNotificationEvent, 1);
  const std::shared_ptr<Object> second = ObjectFromHeader(mem, at);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->kind, ObjectKind::kEvent);
  EXPECT_EQ(second->manual_reset, 1);
  EXPECT_EQ(second->signal_state, 1);
  EXPECT_EQ(BoundId(Header(at)), 2u);

  // Setting the new object leaves the old one, and a waiter on it, alone.
  ResetObject(*second);
  SignalObject(*second);
  // The first event was consumed above and has its own state, so signalling its successor at the
  // same address must not satisfy this wait.
  EXPECT_EQ(WaitFor({first}, false, 0, false), status::kTimeout);
}

TEST_F(Objects, AThreadRecordKeepsItsThreadWhenItsWordsAreOverwritten) {
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, synthetic::kThreadReturn, 0, false);
  InitHeader(thread->kthread, kTypeThread, 0);
  // Read after the words were overwritten, so this is the self-pointer, not an object id. The
  // thread must be found without a valid tag, and the lookup must leave the word as it is.
  const uint32_t id = BoundId(Header(thread->kthread));
  EXPECT_EQ(ObjectFromHeader(mem, thread->kthread), thread);
  EXPECT_EQ(BoundId(Header(thread->kthread)), id);  // not rewritten

  const uint32_t unbound = PlantHeader(kTypeThread, 1);
  const std::shared_ptr<Object> placeholder = ObjectFromHeader(mem, unbound);
  EXPECT_EQ(placeholder->kind, ObjectKind::kThreadPlaceholder);
  // The header was planted with state 1, but a placeholder starts unsignalled.
  EXPECT_EQ(placeholder->signal_state, 0);
}

TEST_F(Objects, AnUnknownTypeIsReportedOnceAndServedAsANotificationEvent) {
  const app::testing::LogCapture log(1);
  // Type 4 has no constant among the header types, so it takes the fallback path.
  const uint32_t at = PlantHeader(4, 0);
  const std::shared_ptr<Object> object = ObjectFromHeader(mem, at);
  char line[64];
  std::snprintf(line, sizeof line, "objects: unknown dispatcher type 4 at %08X", at);
  EXPECT_EQ(log.Count(line), 1u);
  EXPECT_EQ(object->kind, ObjectKind::kEvent);
  EXPECT_EQ(object->manual_reset, 1);

  SignalObject(*ObjectFromHeader(mem, at));
  EXPECT_EQ(WaitFor({ObjectFromHeader(mem, at)}, false, 0, false), 0u);
  EXPECT_EQ(WaitFor({ObjectFromHeader(mem, at)}, false, 0, false), 0u);  // stays signalled
  // Only the binding reports; the three later lookups find the bound object and log nothing more.
  EXPECT_EQ(log.Count("unknown dispatcher type"), 1u);

  // Each new binding of such a header reports it again.
  InitHeader(at, 4, 0);
  ObjectFromHeader(mem, at);
  EXPECT_EQ(log.Count(line), 2u);
}

TEST_F(Objects, AnUnknownTypeOnAGuestThreadDumpsItsRegisters) {
  const app::testing::LogCapture log(1);
  const uint32_t at = PlantHeader(7, 0);
  testing::OnServiceThread([this, at](X86Context& service_ctx) {
    // A value that is easy to recognise in the dump, set in the context of the thread that makes
    // the failing lookup.
    service_ctx.eax = 0x1234ABCD;
    ObjectFromHeader(mem, at);
  });
  EXPECT_TRUE(log.Has("  eax 1234ABCD ")) << log.Text();
}

TEST_F(Objects, CreatingANamedObjectTwiceFindsTheFirst) {
  const uint32_t attributes = PlantAttributes("\\BaseNamedObjects\\Ready");
  const uint32_t out = Plant<uint32_t>(0).address;
  // In field order: initial state 0, no limit, manual reset 1.
  const NewObject event{ObjectKind::kEvent, kTypeNotificationEvent, 0, 0, 1};
  EXPECT_EQ(CreateNamedObject(mem, event, attributes, out), status::kSuccess);
  const uint32_t first = Load<uint32_t>(mem, out);
  std::shared_ptr<Object> object = LookupHandle(first);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name, "\\BaseNamedObjects\\Ready");
  const uint32_t record = object->guest_header.load();
  EXPECT_EQ(Header(record).type(), kTypeNotificationEvent);
  EXPECT_EQ(Header(record).size(), 4);

  // An existing name still yields a new handle, to the same object.
  EXPECT_EQ(CreateNamedObject(mem, event, attributes, out), status::kObjectNameExists);
  const uint32_t second = Load<uint32_t>(mem, out);
  EXPECT_NE(second, first);
  EXPECT_EQ(LookupHandle(second), object);

  // With every handle closed the binding keeps the object and so the name.
  const Object* raw = object.get();
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  const NewObject semaphore{ObjectKind::kSemaphore, kTypeSemaphore, 0, 5, 0};
  EXPECT_EQ(CreateNamedObject(mem, semaphore, attributes, out), status::kObjectNameExists);
  EXPECT_EQ(LookupHandle(Load<uint32_t>(mem, out)).get(), raw);  // the event, kind unchecked
  CloseHandle(Load<uint32_t>(mem, out));

  // The name goes only when its header is bound to something else.
  object.reset();
  // The handles and the local reference are gone by now, so only the binding table can be keeping
  // the event alive.
  EXPECT_NE(FindNamedObject("\\BaseNamedObjects\\Ready"), nullptr);
  std::string name;
  EXPECT_NE(ObjectNameFromAttributes(mem, attributes, name), nullptr);
  // Rebinding the record's address replaces the table's reference, the last one, so the event dies
  // and its name stops resolving. The create below can then make a real semaphore under that name.
  BindHeader(mem, std::make_shared<Object>(ObjectKind::kEvent), record);
  EXPECT_EQ(FindNamedObject("\\BaseNamedObjects\\Ready"), nullptr);
  EXPECT_EQ(CreateNamedObject(mem, semaphore, attributes, out), status::kSuccess);
}

TEST_F(Objects, NamesAreExactBytesAndEmptyNamesFindNothing) {
  const uint32_t out = Plant<uint32_t>(0).address;
  const NewObject event{ObjectKind::kEvent, kTypeSynchronizationEvent, 1, 0, 0};
  EXPECT_EQ(CreateNamedObject(mem, event, PlantAttributes("Name"), out), status::kSuccess);
  // Differs from the name above only in case, and still makes a separate object.
  EXPECT_EQ(CreateNamedObject(mem, event, PlantAttributes("name"), out), status::kSuccess);
  EXPECT_EQ(CreateNamedObject(mem, event, PlantAttributes(""), out), status::kSuccess);
  // An empty name is not registered, so the second create succeeds instead of reporting an
  // existing name.
  EXPECT_EQ(CreateNamedObject(mem, event, PlantAttributes(""), out), status::kSuccess);
  EXPECT_EQ(CreateNamedObject(mem, event, 0, out), status::kSuccess);
  // Starts non-empty to show that the call clears the output even without attributes.
  std::string name = "left over";
  EXPECT_EQ(ObjectNameFromAttributes(mem, 0, name), nullptr);
  EXPECT_EQ(name, "");
}

TEST_F(Objects, SignalStatesAreMirroredIntoTheHeader) {
  const uint32_t at = PlantHeader(kTypeSemaphore, 0, 20);
  const std::shared_ptr<Object> semaphore = ObjectFromHeader(mem, at);
  EXPECT_EQ(semaphore->limit, 0);
  // Starts at a value other than success, so the check below proves that the call wrote it.
  uint32_t status = 1;
  // Returns the previous count, 0. The limit of 0 means unlimited, so adding 7 is accepted; the
  // wait then takes one, leaving 6, and the reset returns that 6.
  EXPECT_EQ(ReleaseSemaphoreObject(*semaphore, 7, status), 0);
  EXPECT_EQ(status, status::kSuccess);
  EXPECT_EQ(Header(at).signal_state(), 7);
  EXPECT_EQ(WaitFor({semaphore}, false, 0, false), 0u);
  EXPECT_EQ(Header(at).signal_state(), 6);
  EXPECT_EQ(ResetObject(*semaphore), 6);
  EXPECT_EQ(Header(at).signal_state(), 0);
}

}  // namespace
}  // namespace qv::kernel::objects_test
