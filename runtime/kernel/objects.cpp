#include "runtime/kernel/objects.h"

#include <string_view>
#include <unordered_map>

#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/threads.h"
#include "runtime/status.h"
#include "runtime/trap.h"

namespace qv::kernel {
namespace {

uint64_t Fnv1a(const void* bytes, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

struct WordHash {
  size_t operator()(uint32_t key) const {
    const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                              static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    return static_cast<size_t>(Fnv1a(bytes, sizeof bytes));
  }
};

struct NameHash {
  size_t operator()(const std::string& key) const {
    return static_cast<size_t>(Fnv1a(key.data(), key.size()));
  }
};

struct Binding {
  std::shared_ptr<Object> object;
  uint32_t id;
};

struct Tables {
  std::mutex handle_mutex;
  uint32_t next_handle = 0x1000;
  std::unordered_map<uint32_t, std::shared_ptr<Object>, WordHash> handles;

  std::mutex binding_mutex;
  uint32_t next_id = 1;
  std::unordered_map<uint32_t, Binding, WordHash> bindings;

  std::mutex name_mutex;
  std::unordered_map<std::string, std::weak_ptr<Object>, NameHash> names;

  std::mutex object_mutex;
  std::condition_variable object_condition;
};

// Made once and never destroyed: guest threads may still wait while the process ends.
Tables& GetTables() {
  static auto* tables = new Tables();
  return *tables;
}

DispatcherHeader HeaderAt(uint8_t* mem, uint32_t address) {
  return Deref(mem, Guest<DispatcherHeader>{address});
}

// Under the binding mutex.
void BindLocked(Tables& t, uint8_t* mem, const std::shared_ptr<Object>& object, uint32_t header) {
  // The space first: a reader that sees the header sees where it lives.
  object->guest_mem.store(mem);
  object->guest_header.store(header);
  const uint32_t id = t.next_id++;
  t.bindings[header] = {object, id};
  const DispatcherHeader h = HeaderAt(mem, header);
  BoundId(h) = id;
  BoundTag(h) = kBoundTag;
}

std::shared_ptr<Object> MakeFromHeader(uint8_t* mem, uint32_t header) {
  const DispatcherHeader h = HeaderAt(mem, header);
  const uint8_t type = h.type();
  const int32_t state = h.signal_state();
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
      object = std::make_shared<Object>(ObjectKind::kEvent);
      object->manual_reset = 1;
      break;
    }
  }
  // A new object is not yet shared: no other thread can see its state.
  object->signal_state = state;
  return object;
}

uint32_t RecordSize(ObjectKind kind) {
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

uint32_t InsertHandle(std::shared_ptr<Object> object) {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.handle_mutex);
  const uint32_t handle = t.next_handle;
  t.next_handle += 4;
  t.handles.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<Object> LookupHandle(uint32_t handle) {
  if (handle == kCurrentThreadHandle) return CurrentThreadRef();
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.handle_mutex);
  const auto found = t.handles.find(handle);
  return found != t.handles.end() ? found->second : nullptr;
}

bool CloseHandle(uint32_t handle) {
  std::shared_ptr<Object> closed;  // released after the mutex: a destructor may run
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.handle_mutex);
  const auto found = t.handles.find(handle);
  if (found == t.handles.end()) return false;
  closed = std::move(found->second);
  t.handles.erase(found);
  return true;
}

uint32_t DuplicateHandle(uint32_t handle) {
  std::shared_ptr<Object> object = LookupHandle(handle);
  return object != nullptr ? InsertHandle(std::move(object)) : 0;
}

void BindHeader(uint8_t* mem, const std::shared_ptr<Object>& object, uint32_t header) {
  Tables& t = GetTables();
  std::shared_ptr<Object> replaced;
  std::lock_guard<std::mutex> lock(t.binding_mutex);
  const auto found = t.bindings.find(header);
  if (found != t.bindings.end()) replaced = found->second.object;
  BindLocked(t, mem, object, header);
}

std::shared_ptr<Object> ObjectFromHeader(uint8_t* mem, uint32_t header) {
  if (header == 0) return nullptr;
  Tables& t = GetTables();
  std::shared_ptr<Object> replaced;
  std::lock_guard<std::mutex> lock(t.binding_mutex);
  const auto found = t.bindings.find(header);
  const DispatcherHeader h = HeaderAt(mem, header);
  if (found != t.bindings.end()) {
    if (BoundTag(h) == kBoundTag && BoundId(h) == found->second.id) return found->second.object;
    // A thread record keeps its thread even when the game has written over the words.
    if (h.type() == kTypeThread) return found->second.object;
    replaced = found->second.object;
  }
  std::shared_ptr<Object> object;
  if (h.type() == kTypeThread) {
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
  return found != t.names.end() ? found->second.lock() : nullptr;
}

void AddNamedObject(const std::string& name, const std::shared_ptr<Object>& object) {
  object->name = name;
  Tables& t = GetTables();
  std::lock_guard<std::mutex> lock(t.name_mutex);
  t.names[name] = object;
}

std::shared_ptr<Object> ObjectNameFromAttributes(uint8_t* mem, uint32_t attributes,
                                                 std::string& name) {
  name.clear();
  if (attributes == 0) return nullptr;
  name = ReadGuestAnsiString(mem, Deref(mem, Guest<ObjectAttributes>{attributes}).object_name());
  if (name.empty()) return nullptr;
  return FindNamedObject(name);
}

uint32_t CreateNamedObject(uint8_t* mem, const NewObject& initial, uint32_t attributes,
                           uint32_t handle_out) {
  std::string name;
  if (std::shared_ptr<Object> existing = ObjectNameFromAttributes(mem, attributes, name)) {
    Store(mem, handle_out, InsertHandle(std::move(existing)));
    return status::kObjectNameExists;
  }
  auto object = std::make_shared<Object>(initial.kind);
  object->signal_state = initial.signal_state;
  object->limit = initial.limit;
  object->manual_reset = initial.manual_reset;
  const uint32_t size = RecordSize(initial.kind);
  const uint32_t record = memory::AllocateSystem(mem, size, 16);
  if (record != 0) {
    const DispatcherHeader h = HeaderAt(mem, record);
    h.type() = initial.type;
    h.size() = static_cast<uint8_t>(size / 4);
    h.signal_state() = initial.signal_state;
    if (initial.kind == ObjectKind::kSemaphore) {
      Deref(mem, Guest<SemaphoreRecord>{record}).limit() = initial.limit;
    }
    BindHeader(mem, object, record);
  }
  if (!name.empty()) AddNamedObject(name, object);
  Store(mem, handle_out, InsertHandle(std::move(object)));
  return status::kSuccess;
}

void SetObjectSignal(Object& object, int32_t state) {
  object.signal_state = state;
  if (const uint32_t header = object.guest_header.load()) {
    HeaderAt(object.guest_mem.load(), header).signal_state() = state;
  }
}

std::mutex& ObjectMutex() {
  return GetTables().object_mutex;
}

std::condition_variable& ObjectCondition() {
  return GetTables().object_condition;
}

void WakeWaiters() {
  GetTables().object_condition.notify_all();
}

}  // namespace qv::kernel
