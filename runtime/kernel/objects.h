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

enum class ObjectKind : u8 {
  kEvent = 0,
  kSemaphore = 1,
  kMutant = 2,
  kTimer = 3,
  kThread = 4,
  kFile = 5,
  kLink = 6,
  kThreadPlaceholder = 9,  // a guest thread record met without a binding
};

constexpr u32 kCurrentThreadHandle = 0xFFFFFFFE;
constexpr u32 kBoundTag = 0x4A424F4B;  // "KOBJ"

// Every field but the kind and name is guarded by the object lock.
class Object {
 public:
  explicit Object(ObjectKind object_kind) : kind(object_kind) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const ObjectKind kind;
  std::atomic<u32> guest_header{0};  // 0 while no header is bound
  // The guest space of the export that bound the header; the signal state is mirrored there.
  std::atomic<u8*> guest_mem{nullptr};
  s32 signal_state = 0;
  s32 limit = 0;  // semaphores; 0 means no limit
  u8 manual_reset = 0;
  u32 owner = 0;  // mutants: the owning thread's id
  u32 recursion = 0;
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
constexpr u8 kTypeNotificationEvent = 0;
constexpr u8 kTypeSynchronizationEvent = 1;
constexpr u8 kTypeMutant = 2;
constexpr u8 kTypeSemaphore = 5;
constexpr u8 kTypeThread = 6;
constexpr u8 kTypeNotificationTimer = 8;
constexpr u8 kTypeSynchronizationTimer = 9;

// The handle table. Handles start at 0x1000, grow by 4 and are never reused.
u32 InsertHandle(std::shared_ptr<Object> object);
// 0xFFFFFFFE is the calling thread; an unknown handle gives an empty reference.
std::shared_ptr<Object> LookupHandle(u32 handle);
bool CloseHandle(u32 handle);
// 0 when the source is unknown.
u32 DuplicateHandle(u32 handle);

// The binding table: guest header address to object, never removed.
void BindHeader(u8* mem, const std::shared_ptr<Object>& object, u32 header);
// The bound object, or a new one made from the header's Type when the header is not (or
// no longer) bound; empty for address 0.
std::shared_ptr<Object> ObjectFromHeader(u8* mem, u32 header);
inline std::shared_ptr<Object> ObjectFromHeader(u8* mem, Guest<DispatcherHeader> header) {
  return ObjectFromHeader(mem, header.address);
}

// The name table holds no reference: a name finds its object only while something else
// keeps the object alive.
std::shared_ptr<Object> FindNamedObject(const std::string& name);
void AddNamedObject(const std::string& name, const std::shared_ptr<Object>& object);
// Reads the ANSI name of a guest OBJECT_ATTRIBUTES record into `name`; the live object of
// that name, or empty (also for attributes 0 and an empty name).
std::shared_ptr<Object> ObjectNameFromAttributes(u8* mem, u32 attributes, std::string& name);

// The initial state of an object an Nt create export makes.
struct NewObject {
  ObjectKind kind = ObjectKind::kEvent;
  u8 type = kTypeNotificationEvent;  // the guest header's Type
  s32 signal_state = 0;
  s32 limit = 0;
  u8 manual_reset = 0;
};
// The common steps of the Nt create exports: finds the named object or makes a new one
// with a guest record in the system pool, and writes a new handle through the guest
// pointer. STATUS_OBJECT_NAME_EXISTS or STATUS_SUCCESS.
u32 CreateNamedObject(u8* mem, const NewObject& initial, u32 attributes, u32 handle_out);

// Sets the state and mirrors it into the guest header; the caller holds the object lock
// and wakes the waiters itself.
void SetObjectSignal(Object& object, s32 state);

std::mutex& ObjectMutex();
std::condition_variable& ObjectCondition();
// Broadcasts on the object condition variable; takes no lock.
void WakeWaiters();

}  // namespace qv::kernel
