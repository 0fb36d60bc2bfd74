// The end of a file that included platform/window_system_win.h: windows.h's macros for the
// calls named like the window system's members come back for the files after it. No include
// guard, as each such file ends with it.

#pragma pop_macro("CreateWindow")
#pragma pop_macro("PostMessage")
#pragma pop_macro("SendMessage")
#pragma pop_macro("GetMessage")
#pragma pop_macro("DispatchMessage")
#pragma pop_macro("DefWindowProc")
#pragma pop_macro("GetMonitorInfo")
