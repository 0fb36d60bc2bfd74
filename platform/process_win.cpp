#include <cstdio>
#include <string>

#include <io.h>
#include <windows.h>

#include "platform/process.h"

namespace qv::platform {

std::filesystem::path ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::filesystem::path();
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path);
    }
    // Truncated: the path is longer than the buffer.
    path.resize(path.size() * 2);
  }
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(GetCurrentThreadId());
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(GetCurrentProcessId());
}

void WriteUnbuffered(FILE* stream, const char* data, size_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

void WriteStandardOutput(std::string_view text) {
  std::fflush(stdout);
  // A closed or broken standard output drops the text: WriteFile just fails, no signal.
  WriteUnbuffered(stdout, text.data(), text.size());
}

void ExitProcessNow(int code) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  // TerminateProcess does not return for the current process.
  for (;;) {
  }
}

}  // namespace qv::platform
