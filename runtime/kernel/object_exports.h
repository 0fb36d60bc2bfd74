/*
 * Declares two families of guest calls that meet at the same Object: the Nt functions name it by
 * handle, and the Ke functions by the address of a dispatcher record in guest memory.
 * ObReferenceObjectByHandle is the bridge, turning a handle into such an address. Nt functions
 * return a status, while the Ke set, reset, pulse and release calls return the previous signal
 * state, except the priority-boosting one. Plain u32 parameters ending in _out are guest
 * addresses, as are timeout, handles and attributes records.
 */
#pragma once
// The kernel's handle, event, mutant, semaphore and wait exports: thin layers that read
// the guest's arguments, resolve handles and guest records to objects and call the
// object and wait core.

#include "runtime/calling.h"
#include "runtime/console_records.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/objects.h"

namespace qv::kernel {

u32 kimpl_NtClose(u32 handle);
// Bit 0 of options also closes the source handle; other bits are ignored.
u32 kimpl_NtDuplicateObject(Env& g, u32 source, u32 target_out, u32 options);
u32 kimpl_ObReferenceObjectByHandle(Env& g, u32 handle, u32 object_type, u32 object_out);
u32 kimpl_ObReferenceObjectByName(Env& g, Guest<AnsiString> object_name, u32 attributes,
                                  u32 object_type, u32 parse_context, u32 object_out);
u32 kimpl_ObfDereferenceObject(u32 object);
u32 kimpl_NtCreateEvent(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes, u32 event_type,
                        bool initial_state);
u32 kimpl_NtSetEvent(u32 handle, Out<s32> previous_out);
u32 kimpl_NtClearEvent(u32 handle);
u32 kimpl_NtPulseEvent(u32 handle, Out<s32> previous_out);
// Must run again to reuse a record as another object, since it breaks the link to the old one.
u32 kimpl_KeInitializeEvent(Env& g, Guest<DispatcherHeader> event, u32 type, u32 state);
u32 kimpl_KeSetEvent(Env& g, Guest<DispatcherHeader> event, u32 increment, u32 wait);
u32 kimpl_KeSetEventBoostPriority(Env& g, Guest<DispatcherHeader> event, u32 thread_out);
u32 kimpl_KeResetEvent(Env& g, Guest<DispatcherHeader> event);
u32 kimpl_KePulseEvent(Env& g, Guest<DispatcherHeader> event, u32 increment, u32 wait);
u32 kimpl_NtCreateMutant(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes,
                         bool initial_owner);
u32 kimpl_NtReleaseMutant(u32 handle, Out<s32> previous_out);
u32 kimpl_KeInitializeMutant(Env& g, Guest<DispatcherHeader> mutant, bool initial_owner);
u32 kimpl_KeReleaseMutant(Env& g, Guest<DispatcherHeader> mutant, u32 increment, bool abandoned,
                          bool wait);
u32 kimpl_NtCreateSemaphore(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes,
                            u32 initial_count, u32 maximum_count);
u32 kimpl_NtReleaseSemaphore(u32 handle, u32 release_count, Out<s32> previous_out);
u32 kimpl_KeInitializeSemaphore(Env& g, Guest<SemaphoreRecord> semaphore, u32 count, u32 limit);
// Returns the previous count even when the adjustment is refused, so the result alone does not
// show failure.
u32 kimpl_KeReleaseSemaphore(Env& g, Guest<SemaphoreRecord> semaphore, u32 increment,
                             u32 adjustment, bool wait);
u32 kimpl_NtWaitForSingleObject(Env& g, u32 handle, bool alertable, u32 timeout);
u32 kimpl_NtWaitForSingleObjectEx(Env& g, u32 handle, u32 wait_mode, bool alertable, u32 timeout);
// At most 64 handles are accepted. A larger count is refused before the guest array is touched.
u32 kimpl_NtWaitForMultipleObjectsEx(Env& g, u32 count, u32 handles, u32 wait_type, u32 wait_mode,
                                     bool alertable, u32 timeout);
u32 kimpl_KeWaitForSingleObject(Env& g, Guest<DispatcherHeader> object, u32 wait_reason,
                                u32 wait_mode, bool alertable, u32 timeout);
u32 kimpl_KeWaitForMultipleObjects(Env& g, u32 count, Guest<Guest<DispatcherHeader>> pointers,
                                   u32 wait_type, u32 wait_reason, u32 wait_mode, bool alertable,
                                   u32 timeout, u32 wait_blocks);
// The first handle must name a mutant, semaphore or event; other kinds give a type mismatch
// without a wait.
u32 kimpl_NtSignalAndWaitForSingleObjectEx(Env& g, u32 signal_handle, u32 wait_handle,
                                           u32 wait_mode, bool alertable, u32 timeout);

}  // namespace qv::kernel
