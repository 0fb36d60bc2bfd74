// The window system's interface for the Windows files that include windows.h too: windows.h
// maps the Win32 calls named like its members (CreateWindow, PostMessage, ...) to their W or A
// forms, so this header pushes those macros and undefines them (the files name the W calls
// explicitly), and platform/window_system_win_end.h, included at the end of such a file, gives
// them back to the files after it in a unity batch. It has no include guard: each file that
// includes it pushes them anew.

#include <windows.h>

#pragma push_macro("CreateWindow")
#pragma push_macro("PostMessage")
#pragma push_macro("SendMessage")
#pragma push_macro("GetMessage")
#pragma push_macro("DispatchMessage")
#pragma push_macro("DefWindowProc")
#pragma push_macro("GetMonitorInfo")
#undef CreateWindow
#undef PostMessage
#undef SendMessage
#undef GetMessage
#undef DispatchMessage
#undef DefWindowProc
#undef GetMonitorInfo

#include "platform/native_window.h"
#include "platform/window_system.h"
