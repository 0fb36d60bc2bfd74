#pragma once
// Libraries loaded at run time and their entries taken by name, for the drivers and
// vendor libraries the program never links against.

namespace qv::platform {

// Opaque handle of a loaded library; null when it could not be loaded.
struct DynamicLibrary;

// The library by its file name (searched as the host searches for shared libraries).
DynamicLibrary* LoadDynamicLibrary(const char* name);
// Null when the library or the name is missing.
void* LibraryEntry(DynamicLibrary* library, const char* name);
// Only for libraries kept for a while: the program's drivers stay loaded for the process.
void UnloadDynamicLibrary(DynamicLibrary* library);

}  // namespace qv::platform
