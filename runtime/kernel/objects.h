#pragma once
// Kernel objects: the one host record behind every event, semaphore, mutant, timer,
// thread, file and link, bound to the guest's dispatcher headers and named by handles
// and names; the object lock under which every signal state lives.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/console_records.h"
#include "runtime/guest_view.h"
#include "runtime/status.h"

namespace qv::kernel {

enum class ObjectKind : uint8_t {
  kEvent = 0,
  kSemaphore = 1,
  kMutant = 2,
  kTimer = 3,
  kThread = 4,
  kFile = 5,
  kLink = 6,
  kThreadPlaceholder = 9,  // a guest thread record met without a binding
};

constexpr uint32_t kCurrentThreadHandle = 0xFFFFFFFE;
constexpr uint32_t kBoundTag = 0x4A424F4B;  // "KOBJ"

// Every field but the kind and name is guarded by the object lock.
class Object {
 public:
  explicit Object(ObjectKind object_kind) : kind(object_kind) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const ObjectKind kind;
  std::atomic<uint32_t> guest_header{0};  // 0 while no header is bound
  // The guest space of the export that bound the header; the signal state is mirrored there.
  std::atomic<uint8_t*> guest_mem{nullptr};
  int32_t signal_state = 0;
  int32_t limit = 0;  // semaphores; 0 means no limit
  uint8_t manual_reset = 0;
  uint32_t owner = 0;  // mutants: the owning thread's id
  uint32_t recursion = 0;
  std::string name;
};

// An open file of the file-system emulation; only the base record is used here.
class File : public Object {
 public:
  File() : Object(ObjectKind::kFile) {}
};

// A symbolic link of the file-system emulation.
class Link : public Object {
 public:
  Link() : Object(ObjectKind::kLink) {}
};

// A bound header holds the object id and the tag in the two words of its wait list head.
inline Ref<u32> BoundId(const DispatcherHeader& header) {
  return Deref(header.Mem(), PointerTo(header.wait_list_head()).As<u32>());
}
inline Ref<u32> BoundTag(const DispatcherHeader& header) {
  return Deref(header.Mem(), PointerTo(header.wait_list_head()).As<u32>().At(1));
}

struct SemaphoreRecord : GuestRecord<20> {
  auto header() const { return Field<DispatcherHeader, 0>(); }
  auto limit() const { return Field<s32, 16>(); }
};

// Dispatcher header Type codes.
constexpr uint8_t kTypeNotificationEvent = 0;
constexpr uint8_t kTypeSynchronizationEvent = 1;
constexpr uint8_t kTypeMutant = 2;
constexpr uint8_t kTypeSemaphore = 5;
constexpr uint8_t kTypeThread = 6;
constexpr uint8_t kTypeNotificationTimer = 8;
constexpr uint8_t kTypeSynchronizationTimer = 9;

// The handle table. Handles start at 0x1000, grow by 4 and are never reused.
uint32_t InsertHandle(std::shared_ptr<Object> object);
// 0xFFFFFFFE is the calling thread; an unknown handle gives an empty reference.
std::shared_ptr<Object> LookupHandle(uint32_t handle);
bool CloseHandle(uint32_t handle);
// 0 when the source is unknown.
uint32_t DuplicateHandle(uint32_t handle);

// The binding table: guest header address to object, never removed.
void BindHeader(uint8_t* mem, const std::shared_ptr<Object>& object, uint32_t header);
// The bound object, or a new one made from the header's Type when the header is not (or
// no longer) bound; empty for address 0.
std::shared_ptr<Object> ObjectFromHeader(uint8_t* mem, uint32_t header);
inline std::shared_ptr<Object> ObjectFromHeader(uint8_t* mem, Guest<DispatcherHeader> header) {
  return ObjectFromHeader(mem, header.address);
}

// The name table holds no reference: a name finds its object only while something else
// keeps the object alive.
std::shared_ptr<Object> FindNamedObject(const std::string& name);
void AddNamedObject(const std::string& name, const std::shared_ptr<Object>& object);
// Reads the ANSI name of a guest OBJECT_ATTRIBUTES record into `name`; the live object of
// that name, or empty (also for attributes 0 and an empty name).
std::shared_ptr<Object> ObjectNameFromAttributes(uint8_t* mem, uint32_t attributes,
                                                 std::string& name);

// The initial state of an object an Nt create export makes.
struct NewObject {
  ObjectKind kind = ObjectKind::kEvent;
  uint8_t type = kTypeNotificationEvent;  // the guest header's Type
  int32_t signal_state = 0;
  int32_t limit = 0;
  uint8_t manual_reset = 0;
};
// The common steps of the Nt create exports: finds the named object or makes a new one
// with a guest record in the system pool, and writes a new handle through the guest
// pointer. STATUS_OBJECT_NAME_EXISTS or STATUS_SUCCESS.
uint32_t CreateNamedObject(uint8_t* mem, const NewObject& initial, uint32_t attributes,
                           uint32_t handle_out);

// Sets the state and mirrors it into the guest header; the caller holds the object lock
// and wakes the waiters itself.
void SetObjectSignal(Object& object, int32_t state);

std::mutex& ObjectMutex();
std::condition_variable& ObjectCondition();
// Broadcasts on the object condition variable; takes no lock.
void WakeWaiters();

}  // namespace qv::kernel
