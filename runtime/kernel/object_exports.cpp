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

constexpr uint32_t kDuplicateCloseSource = 1;
constexpr uint32_t kMaximumWaitObjects = 64;  // the console's limit
constexpr uint32_t kLoggedCalls = 8;

int64_t ReadTimeout(const Env& g, uint32_t timeout) {
  return timeout == 0 ? kNoTimeout : g.Load<int64_t>(timeout);
}

// Clears a guest dispatcher record of `size` bytes and writes its header with an empty
// wait list, which also drops the record's binding.
void InitializeRecord(const Env& g, uint32_t record, uint32_t size, uint8_t type,
                      int32_t signal_state) {
  for (uint32_t i = 0; i < size; i += 4) g.Store<uint32_t>(record + i, 0);
  g.Store<uint8_t>(record, type);
  g.Store<uint8_t>(record + 2, static_cast<uint8_t>(size / 4));
  g.Store<int32_t>(record + 4, signal_state);
  g.Store<uint32_t>(record + 8, record + 8);
  g.Store<uint32_t>(record + 12, record + 8);
}

// The previous state of a change made through a guest record; 0 when there is no object.
template <typename Change>
u32 ChangeRecord(Env& g, uint32_t record, Change change) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, record);
  if (!object) return 0;
  return static_cast<u32>(change(*object));
}

}  // namespace

u32 kimpl_NtClose(u32 handle) {
  return CloseHandle(handle) ? status::kSuccess : status::kInvalidHandle;
}

u32 kimpl_NtDuplicateObject(Env& g, u32 source, u32 target_out, u32 options) {
  const uint32_t handle = DuplicateHandle(source);
  if (handle == 0) return status::kInvalidHandle;
  g.Store<uint32_t>(target_out, handle);
  if ((options & kDuplicateCloseSource) != 0) CloseHandle(source);
  return status::kSuccess;
}

u32 kimpl_ObReferenceObjectByHandle(Env& g, u32 handle, u32 /*object_type*/, u32 object_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  uint32_t header = object->guest_header.load();
  if (header == 0) {
    constexpr uint32_t kHeaderBytes = 32;
    header = memory::AllocateSystem(g.mem, kHeaderBytes, 16);
    if (header != 0) {
      for (uint32_t i = 0; i < kHeaderBytes; i += 4) g.Store<uint32_t>(header + i, 0);
      BindHeader(g.mem, object, header);
    }
  }
  g.Store<uint32_t>(object_out, header);
  return status::kSuccess;
}

u32 kimpl_ObReferenceObjectByName(u32 object_name, u32 /*attributes*/, u32 /*object_type*/,
                                  u32 /*parse_context*/, u32 /*object_out*/) {
  static log::LineBudget logged(kLoggedCalls);
  const std::string name = fs::ReadGuestAnsiString(object_name);
  if (logged.Take()) {
    log::Write(log::Severity::kInfo, "ObReferenceObjectByName %s", name.c_str());
  }
  return status::kObjectNameNotFound;
}

u32 kimpl_ObfDereferenceObject(u32 /*object*/) {
  return 0;
}

u32 kimpl_NtCreateEvent(Env& g, u32 handle_out, u32 attributes, u32 event_type,
                        bool initial_state) {
  NewObject initial;
  initial.kind = ObjectKind::kEvent;
  initial.type = static_cast<uint8_t>(event_type);
  initial.signal_state = initial_state ? 1 : 0;
  initial.manual_reset = event_type == 0 ? 1 : 0;
  return CreateNamedObject(g.mem, initial, attributes, handle_out);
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

u32 kimpl_KeInitializeEvent(Env& g, u32 event, u32 type, u32 state) {
  InitializeRecord(g, event, 16, static_cast<uint8_t>(type), static_cast<uint8_t>(state));
  return 0;
}

u32 kimpl_KeSetEvent(Env& g, u32 event, u32 /*increment*/, u32 /*wait*/) {
  return ChangeRecord(g, event, [](Object& o) { return SignalObject(o); });
}

u32 kimpl_KeSetEventBoostPriority(Env& g, u32 event, u32 /*thread_out*/) {
  ChangeRecord(g, event, [](Object& o) { return SignalObject(o); });
  return 0;
}

u32 kimpl_KeResetEvent(Env& g, u32 event) {
  return ChangeRecord(g, event, [](Object& o) { return ResetObject(o); });
}

u32 kimpl_KePulseEvent(Env& g, u32 event, u32 /*increment*/, u32 /*wait*/) {
  return ChangeRecord(g, event, [](Object& o) { return PulseObject(o); });
}

u32 kimpl_NtCreateMutant(Env& g, u32 handle_out, u32 attributes, bool initial_owner) {
  NewObject initial;
  initial.kind = ObjectKind::kMutant;
  initial.type = kTypeMutant;
  initial.signal_state = initial_owner ? 0 : 1;
  const uint32_t status = CreateNamedObject(g.mem, initial, attributes, handle_out);
  if (status == status::kSuccess && initial_owner) {
    if (const std::shared_ptr<Object> object = LookupHandle(g.Load<uint32_t>(handle_out))) {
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
  uint32_t status = status::kSuccess;
  previous_out.Set(ReleaseMutantObject(*object, status));
  return status;
}

u32 kimpl_KeInitializeMutant(Env& g, u32 mutant, bool initial_owner) {
  InitializeRecord(g, mutant, 32, kTypeMutant, initial_owner ? 0 : 1);
  if (initial_owner) {
    if (const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, mutant)) {
      std::lock_guard<std::mutex> lock(ObjectMutex());
      object->owner = CallerIdentity();
      object->recursion = 1;
    }
  }
  return 0;
}

u32 kimpl_KeReleaseMutant(Env& g, u32 mutant, u32 /*increment*/, bool /*abandoned*/,
                          bool /*wait*/) {
  return ChangeRecord(g, mutant, [](Object& o) {
    uint32_t status = status::kSuccess;
    return ReleaseMutantObject(o, status);
  });
}

u32 kimpl_NtCreateSemaphore(Env& g, u32 handle_out, u32 attributes, u32 initial_count,
                            u32 maximum_count) {
  const auto count = static_cast<int32_t>(initial_count);
  const auto maximum = static_cast<int32_t>(maximum_count);
  if (maximum <= 0 || count < 0 || count > maximum) return status::kInvalidParameter;
  NewObject initial;
  initial.kind = ObjectKind::kSemaphore;
  initial.type = kTypeSemaphore;
  initial.signal_state = count;
  initial.limit = maximum;
  return CreateNamedObject(g.mem, initial, attributes, handle_out);
}

u32 kimpl_NtReleaseSemaphore(u32 handle, u32 release_count, Out<s32> previous_out) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
  if (object->kind != ObjectKind::kSemaphore) return status::kObjectTypeMismatch;
  uint32_t status = status::kSuccess;
  const int32_t previous =
      ReleaseSemaphoreObject(*object, static_cast<int32_t>(release_count), status);
  if (status == status::kSuccess) previous_out.Set(previous);
  return status;
}

u32 kimpl_KeInitializeSemaphore(Env& g, u32 semaphore, u32 count, u32 limit) {
  InitializeRecord(g, semaphore, 20, kTypeSemaphore, static_cast<int32_t>(count));
  g.Store<uint32_t>(semaphore + 16, limit);
  return 0;
}

u32 kimpl_KeReleaseSemaphore(Env& g, u32 semaphore, u32 /*increment*/, u32 adjustment,
                             bool /*wait*/) {
  static log::LineBudget logged(kLoggedCalls);
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, semaphore);
  if (!object) return 0;
  uint32_t status = status::kSuccess;
  const int32_t previous =
      ReleaseSemaphoreObject(*object, static_cast<int32_t>(adjustment), status);
  if (status != status::kSuccess && logged.Take()) {
    log::Write(log::Severity::kInfo, "KeReleaseSemaphore %08X over its limit", semaphore);
  }
  return static_cast<u32>(previous);
}

u32 kimpl_NtWaitForSingleObject(Env& g, u32 handle, bool alertable, u32 timeout) {
  std::shared_ptr<Object> object = LookupHandle(handle);
  if (!object) return status::kInvalidHandle;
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
  std::vector<std::shared_ptr<Object>> objects;
  objects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::shared_ptr<Object> object = LookupHandle(g.Load<uint32_t>(handles + 4 * i));
    if (!object) return status::kInvalidHandle;
    objects.push_back(std::move(object));
  }
  return WaitFor(objects, wait_type == 0, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_KeWaitForSingleObject(Env& g, u32 object, u32 /*wait_reason*/, u32 /*wait_mode*/,
                                bool alertable, u32 timeout) {
  return WaitFor({ObjectFromHeader(g.mem, object)}, false, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_KeWaitForMultipleObjects(Env& g, u32 count, u32 pointers, u32 wait_type,
                                   u32 /*wait_reason*/, u32 /*wait_mode*/, bool alertable,
                                   u32 timeout, u32 /*wait_blocks*/) {
  if (count > kMaximumWaitObjects) return status::kInvalidParameter;
  std::vector<std::shared_ptr<Object>> objects;
  objects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    objects.push_back(ObjectFromHeader(g.mem, g.Load<uint32_t>(pointers + 4 * i)));
  }
  return WaitFor(objects, wait_type == 0, ReadTimeout(g, timeout), alertable);
}

u32 kimpl_NtSignalAndWaitForSingleObjectEx(Env& g, u32 signal_handle, u32 wait_handle,
                                           u32 /*wait_mode*/, bool alertable, u32 timeout) {
  const std::shared_ptr<Object> signal = LookupHandle(signal_handle);
  std::shared_ptr<Object> wait = LookupHandle(wait_handle);
  if (!signal || !wait) return status::kInvalidHandle;
  uint32_t status = status::kSuccess;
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
  if (status != status::kSuccess) return status;
  return WaitFor({std::move(wait)}, false, ReadTimeout(g, timeout), alertable);
}

namespace {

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
