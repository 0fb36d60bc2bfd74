#pragma once
// The hook fixture with the engine base as initialisation and start leave it for streams:
// the image's stream texts, chunk-type flags and default sub-device name planted, the
// string-function table filled by game::StringFunctionsInstall over fakes of the C library's
// routines (engine/testing/string_library.h), the file-function table filled with its defaults over
// MemoryFiles, and the stream module opened at a block of the engine globals. Streams over planted
// memory, over recording callbacks and over in-memory files are one call each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/hook_fixture.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/memory_files.h"
#include "engine/testing/string_library.h"

namespace qv::testing {

// Where tests open the stream module's block in the engine globals.
constexpr uint32_t kStreamModuleBlockOffset = 0x160;

// The values of the image streams read: the mode texts "rb", "wb" and "ab", the
// existence test's "rb", the empty text, the chunk-type flags (1 for odd types, 0 for
// even) and a marked default sub-device name.
std::span<const ImageDatum> StreamImageData();
constexpr const char* kPlaceholderSubDeviceName = ledger::kSubDeviceName;

// The four callbacks of a callback stream, recording what they are given: reads come from
// `source`, writes are kept piece by piece, and each can be told to refuse.
struct RecordingCallbacks {
  std::vector<uint8_t> source;
  size_t read_at = 0;
  std::vector<std::vector<uint8_t>> writes;
  std::vector<uint32_t> skips;
  uint32_t closes = 0;
  bool refuse_writes = false;
  bool refuse_skips = false;

  std::vector<uint8_t> Written() const;
  std::vector<size_t> PieceSizes() const;
};

class EngineFixture : public HookFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A stream opened at the table address of game::StreamOpen; 0 when it gave NULL.
  uint32_t Open(uint32_t kind, uint32_t access, uint32_t data);
  uint32_t Close(uint32_t stream, uint32_t out = 0);

  // A read-mode memory stream over the bytes, planted in the guest heap.
  uint32_t OpenMemoryRead(std::span<const uint8_t> bytes);
  uint32_t OpenMemoryWrite();
  // Closes a write-mode memory stream and gives its bytes; its buffer goes back through
  // the memory free hook.
  std::vector<uint8_t> CloseMemory(uint32_t stream);
  // A kind-4 stream over the callbacks, which must outlive it.
  uint32_t OpenCallbacks(RecordingCallbacks& callbacks);
  // A kind-2 stream of an in-memory file.
  uint32_t OpenFile(const std::string& name, uint32_t access);

  // A checked call at a function's table address, by its name.
  uint32_t CallNamed(std::string_view name, const std::vector<uint32_t>& stack_words) {
    return CallSymbol(SymbolNamed(name), stack_words).eax;
  }

  // The pending error through game::ErrorGet, which clears it.
  std::pair<uint32_t, uint32_t> TakeError();

  game::Stream StreamAt(uint32_t stream) { return env()[Guest<game::Stream>{stream}]; }
  std::vector<uint8_t> GuestBytes(uint32_t address, uint32_t size) const;

  MemoryFiles files;
  StringLibrary string_library;
  // Cleared by fixtures whose engine start opens the stream module itself.
  bool open_stream_module = true;

 private:
  void CallbackClose(u32 data);
  u32 CallbackRead(Env& g, u32 data, u32 buffer, u32 size);
  u32 CallbackWrite(Env& g, u32 data, u32 buffer, u32 size);
  u32 CallbackSkip(u32 data, u32 offset);
  RecordingCallbacks& CallbacksOf(u32 data);

  uint32_t callback_functions_[4] = {};
  std::vector<RecordingCallbacks*> callbacks_;
};

}  // namespace qv::testing
