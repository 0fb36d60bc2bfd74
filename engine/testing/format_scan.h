#pragma once
// A converting sscanf for StringLibrary::ScriptScan: the text is scanned with the format as
// the C library does for the conversions font files use (%d %i %u %x %f %e %g %s %c, with
// widths, %% and the assignment suppression *), writing each value through the next
// pointer argument.

#include <cstdint>
#include <string>

#include "runtime/guest.h"

namespace qv::testing {

// The number of values assigned; -1 when the text ends before the first conversion.
int32_t ScanFormatted(Env& g, const std::string& text, const std::string& format,
                      uint32_t first_pointer);

}  // namespace qv::testing
