#pragma once
// The console's printf-style formatter behind DbgPrint, RtlSprintf and RtlSnprintf:
// a format string and its variable arguments, both in guest memory.

#include <cstdint>
#include <string>

namespace qv::kernel {

// Formats the guest format at `format` with the argument words from `first_argument`
// on; with `trim_line_ends`, carriage returns and line feeds at the end are dropped.
// Reads guest memory as it is (no commitment check), never outside the 4 GB space.
void FormatGuestText(const uint8_t* mem, std::string& out, uint32_t format, uint32_t first_argument,
                     bool trim_line_ends);

}  // namespace qv::kernel
