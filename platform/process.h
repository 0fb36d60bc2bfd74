#pragma once
// The process and thread facts the rest of the program asks the host for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace qv::platform {

// The running executable's own path (the host's answer for this process).
std::filesystem::path ExecutablePath();

// The host's numeric id of the calling thread.
uint32_t CurrentThreadId();

// The host's id of this process.
uint32_t CurrentProcessId();

// Writes straight to the stream's file descriptor, past its buffer; safe in a signal handler.
void WriteUnbuffered(FILE* stream, const char* data, size_t size);

// Writes the whole text to the standard output after anything buffered there;
// with no standard output (closed, or a pipe nobody reads) the text is dropped.
void WriteStandardOutput(std::string_view text);

// Ends the process at once with the code after flushing the C streams; no exit
// handlers or static destructors run, so nothing is torn down under running threads.
[[noreturn]] void ExitProcessNow(int code);

}  // namespace qv::platform
