#pragma once
// Starting another program directly (never through a shell).

#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

// Starts `program` with `args` after its own name, the parent's environment and
// `folder` as its current folder, inheriting no files but the standard streams.
// True when the new process runs.
bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& folder);

}  // namespace qv::platform
