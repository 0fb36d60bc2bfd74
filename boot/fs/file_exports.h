#pragma once
// The file system's 19 kernel exports, entered in the export table among the program's
// static initialisers.

#include <cstdint>

namespace qv::fs {

constexpr uint32_t kFileExportOrdinals[] = {190, 202, 219, 236, 220, 237, 211, 226, 218, 207,
                                            210, 195, 198, 200, 196, 67,  69,  203, 215};

// Registers the exports; runs once before the main function. Gives true.
bool RegisterExports();

}  // namespace qv::fs
