/*
 * Turns guest calls on kernel handles and dispatcher records into operations on shared Object
 * instances. Handles are resolved through the handle table, and an unknown one gives
 * kInvalidHandle; record addresses go through ObjectFromHeader, which makes and binds an object on
 * first use. Once a header is bound, both routes reach the same object, so a signal sent through a
 * record can end a wait begun through a handle. Wait calls gather their objects first and then
 * pass them to WaitFor, and the table at the end registers the functions as exports.
 */
#include "runtime/kernel/object_exports.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/allocators.h"
#include "runtime/calling.h"
#include "runtime/exports.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

constexpr u32 kDuplicateCloseSource = 1;
constexpr u32 kMaximumWaitObjects = 64;  // the console's limit
// The budget applies to each function that declares its own LineBudget, so one noisy export does
// not use up another's lines.
constexpr u32 kLoggedCalls = 8;

// The timeout argument is a guest address, not a duration. A zero address means no timeout, while
// an address that holds the value 0 makes the wait a poll.
s64 ReadTimeout(const Env& g, u32 timeout) {
  return timeout == 0 ? kNoTimeout : g.Load<s64>(timeout);
}

constexpr u32 kMutantRecordSize = 32;

// Clears a guest dispatcher record of `size` bytes and writes its header with an empty
// wait list, which also drops the record's binding.
void InitializeRecord(const Env& g, Guest<DispatcherHeader> record, u32 size, u8 type,
                      s32 signal_state) {
  // The size must be a multiple of 4, and a quarter of it must fit the header's size byte. A
  // mutant record of 32 bytes is cleared in 8 steps and its header says 8; a semaphore of 20 bytes
  // says 5.
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(record.address + i, 0);
  InitializeDispatcherHeader(g[record], type, static_cast<u8>(size / 4), signal_state);
}

// The previous state of a change made through a guest record; 0 when there is no object.
template <typename Change>
u32 ChangeRecord(Env& g, Guest<DispatcherHeader> record, Change change) {
  // ObjectFromHeader gives null just for address 0. A record that the guest has never used with a
  // kernel call gets its object here, with the signal state the record holds.
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, record);
  if (!object) return 0;
  return static_cast<u32>(change(*object));
}

}  // namespace

u32 kimpl_NtClose(u32 handle) {
  return CloseHandle(handle) ? status::kSuccess : status::kInvalidHandle;
}

// The new handle refers to the same object as the source, so state is shared and closing one
// leaves the other usable.
u32 kimpl_NtDuplicateObject(Env& g, u32 source, u32 target_out, u32 options) {
  const u32 handle = DuplicateHandle(source);
  if (handle == 0) return status::kInvalidHandle;
  // The output is written only after the duplicate exists, so a bad source leaves the guest's word
  // as it was.
  g.Store<u32>(target_out, handle);
  // The source is closed last, when the new handle already holds a reference, so the object cannot
  // die in between. For the current thread pseudo handle the close finds no entry, and its result
  // is ignored.
  if ((options & kDuplicateCloseSource) != 0) CloseHandle(source);
  return status::kSuccess;
}

// Gives the guest the address of the object's dispatcher record, which the Ke calls accept. The
// requested object type is not checked.
u32 kimpl_ObReferenceObjectByHandle(Env& g, u32 handle, u32 /*object_type*/, u32 object_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  u32 header = object->guest_header.load();
  // Objects inserted without a record, such as files, get one the first time they are referenced;
  // later references return the same address.
  if (header == 0) {
    constexpr u32 kHeaderBytes = 32;
    header = memory::AllocateSystem(g.mem, kHeaderBytes, 16);
    if (header != 0) {
      // The type byte stays 0 here. That does no harm to later lookups, because ObjectFromHeader
      // accepts a matching tag and id before it looks at the type.
      for (u32 i = 0; i < kHeaderBytes; i += 4) g.Store<u32>(header + i, 0);
      BindHeader(g.mem, object, header);
    }
  }
  g.Store<u32>(object_out, header);
  return status::kSuccess;
}

// Named lookup is not offered here: each call gives kObjectNameNotFound and leaves the guest's
// output word alone. The name is read so that the first few requests can be logged.
u32 kimpl_ObReferenceObjectByName(Env& g, Guest<AnsiString> object_name, u32 /*attributes*/,
                                  u32 /*object_type*/, u32 /*parse_context*/, u32 /*object_out*/) {
  static log::LineBudget logged(kLoggedCalls);
  const std::string name = ReadGuestAnsiString(g, object_name);
  if (logged.Take()) {
    log::Write(log::Severity::kInfo, "ObReferenceObjectByName %s", name.c_str());
  }
  return status::kObjectNameNotFound;
}

// There is no guest reference count to lower. Objects live as long as shared pointers to them do,
// such as those in the handle and binding tables.
u32 kimpl_ObfDereferenceObject(u32 /*object*/) {
  return 0;
}

u32 kimpl_NtCreateEvent(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes, u32 event_type,
                        bool initial_state) {
  NewObject initial;
  initial.kind = ObjectKind::kEvent;
  initial.type = static_cast<u8>(event_type);
  initial.signal_state = initial_state ? 1 : 0;
  // Type 0 is the manual-reset kind, which stays signalled after a wait; other types are reset by
  // the wait that they satisfy.
  initial.manual_reset = event_type == 0 ? 1 : 0;
  return CreateNamedObject(g.mem, initial, attributes.address, handle_out);
}

u32 kimpl_NtSetEvent(u32 handle, Out<s32> previous_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  previous_out.Set(SignalObject(*object));
  return status::kSuccess;
}

u32 kimpl_NtClearEvent(u32 handle) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  ResetObject(*object);
  return status::kSuccess;
}

u32 kimpl_NtPulseEvent(u32 handle, Out<s32> previous_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  previous_out.Set(PulseObject(*object));
  return status::kSuccess;
}

// Works on the record alone and makes no object; the first later call that uses the record does
// that.
u32 kimpl_KeInitializeEvent(Env& g, Guest<DispatcherHeader> event, u32 type, u32 state) {
  // Both values are cut to their low byte: type 0x101 becomes 1 and state 0x100 becomes 0.
  InitializeRecord(g, event, DispatcherHeader::kSize, static_cast<u8>(type),
                   static_cast<u8>(state));
  return 0;
}

u32 kimpl_KeSetEvent(Env& g, Guest<DispatcherHeader> event, u32 /*increment*/, u32 /*wait*/) {
  return ChangeRecord(g, event, [](Object& o) { return SignalObject(o); });
}

// Signals the event as KeSetEvent does, but returns 0 whatever the previous state was.
u32 kimpl_KeSetEventBoostPriority(Env& g, Guest<DispatcherHeader> event, u32 /*thread_out*/) {
  ChangeRecord(g, event, [](Object& o) { return SignalObject(o); });
  return 0;
}

u32 kimpl_KeResetEvent(Env& g, Guest<DispatcherHeader> event) {
  return ChangeRecord(g, event, [](Object& o) { return ResetObject(o); });
}

u32 kimpl_KePulseEvent(Env& g, Guest<DispatcherHeader> event, u32 /*increment*/, u32 /*wait*/) {
  return ChangeRecord(g, event, [](Object& o) { return PulseObject(o); });
}

u32 kimpl_NtCreateMutant(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes,
                         bool initial_owner) {
  NewObject initial;
  initial.kind = ObjectKind::kMutant;
  initial.type = kTypeMutant;
  // A mutant's signal state is 1 when free and 0 when owned once, so an initial owner starts it at
  // 0.
  initial.signal_state = initial_owner ? 0 : 1;
  const u32 status = CreateNamedObject(g.mem, initial, attributes.address, handle_out);
  // Ownership is given only for a newly made mutant. When the name already exists the status is
  // kObjectNameExists, and the existing mutant's owner and recursion must stay as they are.
  if (status == status::kSuccess && initial_owner) {
    if (const std::shared_ptr<Object> object = LookupHandle(g.Load<u32>(handle_out))) {
      // The owner and the recursion count change together under the object mutex, so code that
      // holds it does not see one without the other.
      std::lock_guard<std::mutex> lock(ObjectMutex());
      object->owner = CallerIdentity();
      object->recursion = 1;
    }
  }
  return status;
}

u32 kimpl_NtReleaseMutant(u32 handle, Out<s32> previous_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  u32 status = status::kSuccess;
  // The previous state is written even when the release fails, unlike in NtReleaseSemaphore.
  // Releasing a free mutant writes 1 and returns kMutantNotOwned.
  previous_out.Set(ReleaseMutantObject(*object, status));
  return status;
}

u32 kimpl_KeInitializeMutant(Env& g, Guest<DispatcherHeader> mutant, bool initial_owner) {
  InitializeRecord(g, mutant, kMutantRecordSize, kTypeMutant, initial_owner ? 0 : 1);
  if (initial_owner) {
    // The lookup must follow InitializeRecord: it builds a new mutant from the fresh header, and
    // the owner has to be set on that object, since the guest header has no place for it in this
    // code.
    if (const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, mutant)) {
      std::lock_guard<std::mutex> lock(ObjectMutex());
      object->owner = CallerIdentity();
      object->recursion = 1;
    }
  }
  return 0;
}

u32 kimpl_KeReleaseMutant(Env& g, Guest<DispatcherHeader> mutant, u32 /*increment*/,
                          bool /*abandoned*/, bool /*wait*/) {
  return ChangeRecord(g, mutant, [](Object& o) {
    // The status is dropped because this call returns only the previous state, so a release by a
    // thread that is not the owner looks to the guest like a return of 1.
    u32 status = status::kSuccess;
    return ReleaseMutantObject(o, status);
  });
}

u32 kimpl_NtCreateSemaphore(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes,
                            u32 initial_count, u32 maximum_count) {
  const auto count = static_cast<s32>(initial_count);
  const auto maximum = static_cast<s32>(maximum_count);
  // The signed view makes huge counts negative, so 0xFFFFFFFF is refused as -1 and a maximum of
  // 0x80000000 is refused too. An initial count equal to the maximum is allowed. The check comes
  // before anything is made, so the output stays untouched.
  if (maximum <= 0 || count < 0 || count > maximum) return status::kInvalidParameter;
  NewObject initial;
  initial.kind = ObjectKind::kSemaphore;
  initial.type = kTypeSemaphore;
  initial.signal_state = count;
  initial.limit = maximum;
  return CreateNamedObject(g.mem, initial, attributes.address, handle_out);
}

u32 kimpl_NtReleaseSemaphore(u32 handle, u32 release_count, Out<s32> previous_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  // Checked first so that an event or mutant handle gives a type mismatch and its signal state is
  // not treated as a count.
  if (object->kind != ObjectKind::kSemaphore) return status::kObjectTypeMismatch;
  u32 status = status::kSuccess;
  const s32 previous = ReleaseSemaphoreObject(*object, static_cast<s32>(release_count), status);
  if (status == status::kSuccess) previous_out.Set(previous);
  return status;
}

u32 kimpl_KeInitializeSemaphore(Env& g, Guest<SemaphoreRecord> semaphore, u32 count, u32 limit) {
  InitializeRecord(g, semaphore.As<DispatcherHeader>(), SemaphoreRecord::kSize, kTypeSemaphore,
                   static_cast<s32>(count));
  // The limit must be in the record before its first use, because it is copied into the object
  // once, when ObjectFromHeader makes it.
  g[semaphore].limit() = static_cast<s32>(limit);
  return 0;
}

u32 kimpl_KeReleaseSemaphore(Env& g, Guest<SemaphoreRecord> semaphore, u32 /*increment*/,
                             u32 adjustment, bool /*wait*/) {
  static log::LineBudget logged(kLoggedCalls);
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, semaphore.address);
  if (!object) return 0;
  u32 status = status::kSuccess;
  const s32 previous = ReleaseSemaphoreObject(*object, static_cast<s32>(adjustment), status);
  // The status is tested before Take, so successful releases do not spend the budget. A failed
  // release reaches the guest only as the unchanged count.
  if (status != status::kSuccess && logged.Take()) {
    log::Write(log::Severity::kInfo, "KeReleaseSemaphore %08X over its limit", semaphore.address);
  }
  return static_cast<u32>(previous);
}

u32 kimpl_NtWaitForSingleObject(Env& g, u32 handle, bool alertable, u32 timeout) {
  std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  // The shared pointer keeps the object alive for the wait even if another thread closes the
  // handle meanwhile.
  return WaitFor({std::move(object)}, false, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_NtWaitForSingleObjectEx(Env& g, u32 handle, u32 /*wait_mode*/, bool alertable,
                                  u32 timeout) {
  return kimpl_NtWaitForSingleObject(g, handle, alertable, timeout);
}

u32 kimpl_NtWaitForMultipleObjectsEx(Env& g, u32 count, u32 handles, u32 wait_type,
                                     u32 /*wait_mode*/, bool alertable, u32 timeout) {
  // The count comes from the guest: refuse one above the console's limit before reading.
  if (count > kMaximumWaitObjects) return status::kInvalidParameter;
  // All handles are resolved before the wait starts. If the second of two is unknown, the call
  // returns at once and the first object's signal is not consumed.
  std::vector<std::shared_ptr<Object>> objects;
  objects.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    std::shared_ptr<Object> object = LookupHandle(g.Load<u32>(handles + 4 * i));
    if (!object) return status::kInvalidHandle;
    objects.push_back(std::move(object));
  }
  // Type 0 waits for all objects, and any other value waits for one of them.
  return WaitFor(objects, wait_type == 0, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_KeWaitForSingleObject(Env& g, Guest<DispatcherHeader> object, u32 /*wait_reason*/,
                                u32 /*wait_mode*/, bool alertable, u32 timeout) {
  return WaitFor({ObjectFromHeader(g.mem, object)}, false, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_KeWaitForMultipleObjects(Env& g, u32 count, Guest<Guest<DispatcherHeader>> pointers,
                                   u32 wait_type, u32 /*wait_reason*/, u32 /*wait_mode*/,
                                   bool alertable, u32 timeout, u32 /*wait_blocks*/) {
  if (count > kMaximumWaitObjects) return status::kInvalidParameter;
  std::vector<std::shared_ptr<Object>> objects;
  objects.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    // Each array entry is a guest pointer to a record, so there are two steps: read the pointer,
    // then find or make the object bound to that record.
    objects.push_back(ObjectFromHeader(g.mem, g[pointers.At(i)].Get()));
  }
  return WaitFor(objects, wait_type == 0, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_NtSignalAndWaitForSingleObjectEx(Env& g, u32 signal_handle, u32 wait_handle,
                                           u32 /*wait_mode*/, bool alertable, u32 timeout) {
  const std::shared_ptr<Object> signal = LookupHandle(signal_handle);
  std::shared_ptr<Object> wait = LookupHandle(wait_handle);
  // Both handles are checked before anything is signalled, so a bad wait handle leaves the first
  // object unchanged.
  if (!signal || !wait) return status::kInvalidHandle;
  u32 status = status::kSuccess;
  switch (signal->kind) {
    case ObjectKind::kMutant:
      ReleaseMutantObject(*signal, status);
      break;
    case ObjectKind::kSemaphore:
      ReleaseSemaphoreObject(*signal, 1, status);
      break;
    case ObjectKind::kEvent:
      SignalObject(*signal);
      break;
    default:
      return status::kObjectTypeMismatch;
  }
  // A failed release ends the call before the wait. A semaphore already at its limit, for example,
  // returns kSemaphoreLimitExceeded and the second object is not consumed.
  if (status != status::kSuccess) return status;
  return WaitFor({std::move(wait)}, false, ReadTimeout(g, timeout), alertable);
}

namespace {

// Constructed during static initialisation. The calling convention in each entry must match how
// the guest passes arguments; ObfDereferenceObject takes its argument in a register, the others on
// the stack.
const exports::Registration kExports{
    QV_EXPORT(Stdcall, KeInitializeEvent),
    QV_EXPORT(Stdcall, KeInitializeMutant),
    QV_EXPORT(Stdcall, KeInitializeSemaphore),
    QV_EXPORT(Stdcall, KePulseEvent),
    QV_EXPORT(Stdcall, KeReleaseMutant),
    QV_EXPORT(Stdcall, KeReleaseSemaphore),
    QV_EXPORT(Stdcall, KeResetEvent),
    QV_EXPORT(Stdcall, KeSetEvent),
    QV_EXPORT(Stdcall, KeSetEventBoostPriority),
    QV_EXPORT(Stdcall, KeWaitForMultipleObjects),
    QV_EXPORT(Stdcall, KeWaitForSingleObject),
    QV_EXPORT(Stdcall, NtClearEvent),
    QV_EXPORT(Stdcall, NtClose),
    QV_EXPORT(Stdcall, NtCreateEvent),
    QV_EXPORT(Stdcall, NtCreateMutant),
    QV_EXPORT(Stdcall, NtCreateSemaphore),
    QV_EXPORT(Stdcall, NtDuplicateObject),
    QV_EXPORT(Stdcall, NtPulseEvent),
    QV_EXPORT(Stdcall, NtReleaseMutant),
    QV_EXPORT(Stdcall, NtReleaseSemaphore),
    QV_EXPORT(Stdcall, NtSetEvent),
    QV_EXPORT(Stdcall, NtSignalAndWaitForSingleObjectEx),
    QV_EXPORT(Stdcall, NtWaitForSingleObject),
    QV_EXPORT(Stdcall, NtWaitForSingleObjectEx),
    QV_EXPORT(Stdcall, NtWaitForMultipleObjectsEx),
    QV_EXPORT(Stdcall, ObReferenceObjectByHandle),
    QV_EXPORT(Stdcall, ObReferenceObjectByName),
    QV_EXPORT(Fastcall, ObfDereferenceObject),
};

}  // namespace
}  // namespace qv::kernel
