#pragma once
// Named events shared between processes (the relaunch hand-over), as POSIX named
// semaphores. A name's "Local\" session prefix has no counterpart here and is dropped.

#include <cstdint>
#include <string>

namespace qv::platform {

using NamedEvent = void*;  // null: none

// The name as the host knows it ("/" and the name without its session prefix).
std::string HostEventName(const std::string& name);

// Opens an event another process made; null when there is none.
NamedEvent OpenNamedEvent(const std::string& name);
// Makes a new unsignalled event, replacing a stale one of the same name.
NamedEvent CreateNamedEvent(const std::string& name);
void SetNamedEvent(NamedEvent event);
// True when the event was set within the time-out.
bool WaitNamedEvent(NamedEvent event, uint32_t timeout_ms);
void CloseNamedEvent(NamedEvent event);
// Removes the name; processes that opened it keep their handles.
void UnlinkNamedEvent(const std::string& name);

}  // namespace qv::platform
