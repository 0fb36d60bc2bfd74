#pragma once
// A report of another running process, written from outside it (from /proc and
// process_vm_readv) in the crash report's text form: its threads with their
// stack pointers and stack words, its open files and its memory map. The
// process to be read lets the writer in before starting it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

// Opens the process, creates (or truncates) the file and, when both worked,
// writes the report. True when the report was written; the file is created
// even when the process can't be opened.
bool WriteProcessDump(uint32_t process_id, const std::filesystem::path& file);

// Starts `program` with the arguments as a detached process (no inherited
// files, nobody waits for it) that may read this process's memory. False when
// it could not be started.
bool StartProcessReader(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace qv::platform
