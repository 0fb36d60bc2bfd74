#pragma once
// Fakes of the C library's string routines that the engine's string table holds (sprintf,
// vsprintf, strcpy, strncpy, strcat, strncat, strstr, strcmp, strlen, strtok, sscanf) at
// their symbol-table addresses, working on guest memory: strncpy zero-pads, strtok keeps its
// position in a guest word, the formatters go through the runtime's guest formatter and
// sscanf answers as a test scripts it. A fixture installs the fakes with InstallFakes and
// then fills the table with game::StringFunctionsInstall.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/testing/fake.h"
#include "runtime/guest.h"

namespace qv::testing {

class StringLibrary {
 public:
  // sscanf's answer for (text, format, address of the first pointer argument).
  using Scan = std::function<int32_t(Env&, const std::string&, const std::string&, uint32_t)>;

  StringLibrary() = default;
  StringLibrary(const StringLibrary&) = delete;
  StringLibrary& operator=(const StringLibrary&) = delete;

  // The fakes at the routines' symbol-table addresses, acting on this library while it lives.
  void InstallFakes();

  // The guest word in which strtok keeps where it stopped.
  void UseTokenWord(uint32_t address) { token_word_ = address; }
  // sscanf answers with `scan`; until scripted it converts nothing and answers -1.
  void ScriptScan(Scan scan) { scan_ = std::move(scan); }

 private:
  s32 Sprintf(Env& g, const kernel::Args& args, u32 buffer, u32 format);
  s32 Vsprintf(Env& g, u32 buffer, u32 format, u32 arguments);
  u32 Strcpy(Env& g, u32 destination, u32 source);
  u32 Strncpy(Env& g, u32 destination, u32 source, u32 limit);
  u32 Strcat(Env& g, u32 destination, u32 source);
  u32 Strncat(Env& g, u32 destination, u32 source, u32 limit);
  u32 Strstr(Env& g, u32 text, u32 wanted);
  s32 Strcmp(Env& g, u32 a, u32 b);
  u32 Strlen(Env& g, u32 text);
  u32 Strtok(Env& g, u32 text, u32 delimiters);
  s32 Sscanf(Env& g, const kernel::Args& args, u32 text, u32 format);

  uint32_t token_word_ = 0;
  Scan scan_;
  FakeSet fakes_;
};

}  // namespace qv::testing
