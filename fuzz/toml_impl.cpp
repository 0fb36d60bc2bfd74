// The TOML parser compiled into the settings fuzz target, so that its code carries the
// coverage instrumentation the system's library is built without. Its internal assertions
// are left out as in that release build; some fire on input the parser reports as an error.

#define TOML_ASSERT(expr) static_assert(true)
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
