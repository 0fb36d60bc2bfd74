#pragma once
// SDL's X11 video wakes a thread waiting for events with a message it sends to one of the
// waiter's windows over a second connection to the server. When that window is destroyed
// meanwhile on the first connection (a window closing as it is woken, the co-op window's
// end), the server may carry out the destroy first and refuse the message; Xlib's default
// handler then ends the process at SDL's next wake-up, a message posted from another thread.

namespace qv::platform {

// From now on such a refusal (a message to a window that is gone) is harmless; every other
// X error goes on to the handler there was. Once the X11 video has started; later calls do
// nothing.
void TolerateMessagesToGoneWindows();

}  // namespace qv::platform
