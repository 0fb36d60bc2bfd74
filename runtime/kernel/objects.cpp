/*
 * Keeps the tables that connect guest handles, guest record addresses and names to host objects.
 * Creating an object builds it, writes its guest record, binds the two, adds any name and last
 * inserts a handle. A binding is proved by an id and tag written into the record, so when the
 * guest overwrites them the next lookup builds a new object from the header. Handles, bindings and
 * names each have their own mutex, while a single object mutex and condition are shared with the
 * code that changes signals and waits.
 */
#include "runtime/kernel/objects.h"

#include <string_view>
#include <unordered_map>

#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/guest_strings.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/threads.h"
#include "runtime/status.h"
#include "runtime/trap.h"

namespace qv::kernel {
namespace {

// 64-bit FNV-1a: each byte is mixed in before the multiplication, and the product wraps modulo 2
// to the 64th.
u64 Fnv1a(const void* bytes, size_t size) {
  u64 hash = 0xCBF29CE484222325ull;
  const auto* p = static_cast<const u8*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

struct WordHash {
  size_t operator()(u32 key) const {
    // Bytes are taken lowest first by shifting, so the hash does not depend on the host's byte
    // order. Key 0x1000 is hashed as 00, 10, 00, 00.
    const u8 bytes[4] = {static_cast<u8>(key), static_cast<u8>(key >> 8),
                         static_cast<u8>(key >> 16), static_cast<u8>(key >> 24)};
    return static_cast<size_t>(Fnv1a(bytes, sizeof bytes));
  }
};

struct NameHash {
  size_t operator()(const std::string& key) const {
    return static_cast<size_t>(Fnv1a(key.data(), key.size()));
  }
};

// The id must equal the one written in the guest record, or the binding is stale.
struct Binding {
  std::shared_ptr<Object> object;
  u32 id;
};

struct Tables {
  std::mutex handle_mutex;
  // Handles run 0x1000, 0x1004, 0x1008 and so on. Closing one does not move the counter back, so
  // an old number does not soon name another object.
  u32 next_handle = 0x1000;
  std::unordered_map<u32, std::shared_ptr<Object>, WordHash> handles;

  std::mutex binding_mutex;
  // Starts at 1, so a record whose words were cleared to 0 does not match the first binding.
  u32 next_id = 1;
  std::unordered_map<u32, Binding, WordHash> bindings;

  std::mutex name_mutex;
  // Weak references: a name alone does not keep its object alive.
  std::unordered_map<std::string, std::weak_ptr<Object>, NameHash> names;

  std::mutex object_mutex;
  std::condition_variable object_condition;
};

// Made once and never destroyed: guest threads may still wait while the process ends.
Tables& GetTables() {
  static auto* tables = new Tables();
  return *tables;
}

DispatcherHeader HeaderAt(u8* mem, u32 address) {
  return Deref(mem, Guest<DispatcherHeader>{address});
}

// Under the binding mutex.
void BindLocked(Tables& t, u8* mem, const std::shared_ptr<Object>& object, u32 header) {
  // The space first: a reader that sees the header sees where it lives.
  object->guest_mem.store(mem);
  // Publishing the header comes after the memory base because SetObjectSignal reads the header
  // first and then uses the base without a check.
  object->guest_header.store(header);
  const u32 id = t.next_id++;
  // This may drop the table's reference to an earlier object. Callers hold that object in a local,
  // so its destructor does not run under the mutex.
  t.bindings[header] = {object, id};
  const DispatcherHeader h = HeaderAt(mem, header);
  BoundId(h) = id;
  BoundTag(h) = kBoundTag;
}

// Builds an object from what the guest wrote in the record. It runs while ObjectFromHeader holds
// the binding mutex, so it must not call back into the binding functions.
std::shared_ptr<Object> MakeFromHeader(u8* mem, u32 header) {
  const DispatcherHeader h = HeaderAt(mem, header);
  const u8 type = h.type();
  const s32 state = h.signal_state();
  std::shared_ptr<Object> object;
  switch (type) {
    case kTypeNotificationEvent:
    case kTypeSynchronizationEvent:
      object = std::make_shared<Object>(ObjectKind::kEvent);
      object->manual_reset = type == kTypeNotificationEvent ? 1 : 0;
      break;
    case kTypeMutant:
      object = std::make_shared<Object>(ObjectKind::kMutant);
      break;
    case kTypeSemaphore:
      object = std::make_shared<Object>(ObjectKind::kSemaphore);
      object->limit = Deref(mem, Guest<SemaphoreRecord>{header}).limit();
      break;
    case kTypeNotificationTimer:
    case kTypeSynchronizationTimer:
      object = std::make_shared<Object>(ObjectKind::kTimer);
      object->manual_reset = type == kTypeNotificationTimer ? 1 : 0;
      break;
    default: {
      log::Write(log::Severity::kWarn, "objects: unknown dispatcher type %u at %08X", type, header);
      if (const Thread* caller = CurrentThread()) {
        if (const X86Context* context = caller->context.load()) {
          dispatch::DumpRegisters(*context, mem, 64, false);
        }
      }
      // An unknown type becomes a manual-reset event with the record's own signal state, so the
      // caller still gets an object to work with.
      object = std::make_shared<Object>(ObjectKind::kEvent);
      object->manual_reset = 1;
      break;
    }
  }
  // A new object is not yet shared: no other thread can see its state.
  object->signal_state = state;
  return object;
}

// Sizes in bytes. The header stores them in words, so a timer's 40 becomes 10 and an event's 16
// becomes 4.
u32 RecordSize(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kSemaphore:
      return 20;
    case ObjectKind::kMutant:
      return 32;
    case ObjectKind::kTimer:
      return 40;
    default:
      return 16;
  }
}

}  // namespace

u32 InsertHandle(std::shared_ptr<Object> object) {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.handle_mutex);
  const u32 handle = t.next_handle;
  t.next_handle += 4;
  t.handles.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<Object> LookupHandle(u32 handle) {
  // The pseudo handle has no table entry and means a different thread for each caller, so it is
  // answered before the table is searched.
  if (handle == kCurrentThreadHandle) return CurrentThreadRef();
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.handle_mutex);
  const auto found = t.handles.find(handle);
  return found != t.handles.end() ? found->second : nullptr;
}

bool CloseHandle(u32 handle) {
  std::shared_ptr<Object> closed;  // released after the mutex: a destructor may run
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.handle_mutex);
  const auto found = t.handles.find(handle);
  if (found == t.handles.end()) return false;
  closed = std::move(found->second);
  t.handles.erase(found);
  return true;
}

u32 DuplicateHandle(u32 handle) {
  // The lookup returns a reference of its own, so the object survives even if the source is closed
  // before the insert.
  std::shared_ptr<Object> object = LookupHandle(handle);
  return object != nullptr ? InsertHandle(std::move(object)) : 0;
}

void BindHeader(u8* mem, const std::shared_ptr<Object>& object, u32 header) {
  Tables& t = GetTables();
  // Declared before the lock, so it is destroyed after the lock is released. The replaced object's
  // destructor may then take locks itself.
  std::shared_ptr<Object> replaced;
  std::lock_guard<std::mutex> lock(t.binding_mutex);
  const auto found = t.bindings.find(header);
  if (found != t.bindings.end()) replaced = found->second.object;
  BindLocked(t, mem, object, header);
}

std::shared_ptr<Object> ObjectFromHeader(u8* mem, u32 header) {
  if (header == 0) return nullptr;
  Tables& t = GetTables();
  std::shared_ptr<Object> replaced;
  std::lock_guard<std::mutex> lock(t.binding_mutex);
  const auto found = t.bindings.find(header);
  const DispatcherHeader h = HeaderAt(mem, header);
  if (found != t.bindings.end()) {
    // Both words must match. A record copied to another address is not found under that address at
    // all, and a re-initialised one no longer carries the tag and id.
    if (BoundTag(h) == kBoundTag && BoundId(h) == found->second.id) return found->second.object;
    // A thread record keeps its thread even when the game has written over the words.
    if (h.type() == kTypeThread) return found->second.object;
    replaced = found->second.object;
  }
  std::shared_ptr<Object> object;
  if (h.type() == kTypeThread) {
    // A thread record with no binding gets a placeholder, since a host thread cannot be made from
    // the header.
    object = std::make_shared<Object>(ObjectKind::kThreadPlaceholder);
  } else {
    object = MakeFromHeader(mem, header);
  }
  BindLocked(t, mem, object, header);
  return object;
}

std::shared_ptr<Object> FindNamedObject(const std::string& name) {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.name_mutex);
  const auto found = t.names.find(name);
  // An expired entry gives null, the same as a missing one, and a later create under that name
  // overwrites it.
  return found != t.names.end() ? found->second.lock() : nullptr;
}

void AddNamedObject(const std::string& name, const std::shared_ptr<Object>& object) {
  object->name = name;
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.name_mutex);
  t.names[name] = object;
}

// Null means either no name or no object by that name. The caller tells them apart by `name`,
// which is empty only in the first case.
std::shared_ptr<Object> ObjectNameFromAttributes(u8* mem, u32 attributes, std::string& name) {
  name.clear();
  if (attributes == 0) return nullptr;
  name = ReadGuestAnsiString(mem, Deref(mem, Guest<ObjectAttributes>{attributes}).object_name());
  if (name.empty()) return nullptr;
  return FindNamedObject(name);
}

u32 CreateNamedObject(u8* mem, const NewObject& initial, u32 attributes, u32 handle_out) {
  std::string name;
  if (std::shared_ptr<Object> existing = ObjectNameFromAttributes(mem, attributes, name)) {
    // The existing object is returned unchanged and `initial` is ignored. The guest gets a usable
    // handle along with kObjectNameExists.
    Store(mem, handle_out, InsertHandle(std::move(existing)));
    return status::kObjectNameExists;
  }
  auto object = std::make_shared<Object>(initial.kind);
  object->signal_state = initial.signal_state;
  object->limit = initial.limit;
  object->manual_reset = initial.manual_reset;
  const u32 size = RecordSize(initial.kind);
  const u32 record = memory::AllocateSystem(mem, size, 16);
  // Without a record the object still works through its handle, and ObReferenceObjectByHandle
  // tries again to give it one.
  if (record != 0) {
    const DispatcherHeader h = HeaderAt(mem, record);
    h.type() = initial.type;
    h.size() = static_cast<u8>(size / 4);
    h.signal_state() = initial.signal_state;
    if (initial.kind == ObjectKind::kSemaphore) {
      Deref(mem, Guest<SemaphoreRecord>{record}).limit() = initial.limit;
    }
    BindHeader(mem, object, record);
  }
  // Must come before the handle is inserted, because that moves the pointer away.
  if (!name.empty()) AddNamedObject(name, object);
  Store(mem, handle_out, InsertHandle(std::move(object)));
  return status::kSuccess;
}

void SetObjectSignal(Object& object, s32 state) {
  object.signal_state = state;
  // The guest may read the signal state straight from its record, so each change is copied there.
  // An object with no record keeps just the host state.
  if (const u32 header = object.guest_header.load()) {
    HeaderAt(object.guest_mem.load(), header).signal_state() = state;
  }
}

// The exports hold this while they set a mutant's owner and recursion.
std::mutex& ObjectMutex() {
  return GetTables().object_mutex;
}

std::condition_variable& ObjectCondition() {
  return GetTables().object_condition;
}

void WakeWaiters() {
  // One condition serves waiters on different objects, so all are woken and each must check its
  // own again. Waking a single thread could pick one that waits for something else.
  GetTables().object_condition.notify_all();
}

}  // namespace qv::kernel
