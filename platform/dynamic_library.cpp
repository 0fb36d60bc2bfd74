#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace qv::platform {

// A handle is dlopen's own; the type only keeps it apart from other pointers.
DynamicLibrary* LoadDynamicLibrary(const char* name) {
  // Never RTLD_DEEPBIND: the address sanitizer refuses libraries loaded with it.
  return static_cast<DynamicLibrary*>(dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

void* LibraryEntry(DynamicLibrary* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void UnloadDynamicLibrary(DynamicLibrary* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace qv::platform
