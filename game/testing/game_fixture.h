#pragma once
// The fixture of every game test: the engine's hook fixture (the game's image, its guest
// heap behind new and delete, qsort) with fakes at the entries of the C runtime and SDK
// routines game code calls, its file routines over in-memory files; image data planted from
// declarative rows; typed calls at a function's table entry, checked against the table's shape; and
// planters of tables, texts and floats. A failed assertion, a debug print and a throw of the game
// surface as the host exceptions below; a real guest trap still ends the process.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/testing/hook_fixture.h"
#include "engine/testing/memory_files.h"
#include "game/testing/fake.h"
#include "runtime/guest.h"

namespace qv::game::testing {

using qv::testing::Stray;
using qv::testing::SymbolNamed;

// Thrown by the fake of _assert.
struct GuestAssertion {
  std::string expression;
  std::string file;
  u32 line;
};
// Thrown by the fake of the SDK's debug print, which ends in a debug break.
struct GuestDebugBreak {
  std::string text;
};
// Thrown by the fake of the C runtime's throw.
struct GuestThrow {
  u32 object;
  u32 throw_info;
};

// A value of the game image a test plants: its bytes at its address and its role. The
// value is the one the text states, a placeholder meeting the text's constraints, or
// AnyValue(i) where any value serves.
struct GameDatum {
  u32 address;
  std::vector<u8> bytes;
  const char* role;
};
GameDatum DatumWords(u32 address, std::initializer_list<u32> words, const char* role);
GameDatum DatumF32(u32 address, f32 value, const char* role);
constexpr u32 AnyValue(u32 i) {
  return 0x1000 + i;
}

class GameFixture : public qv::testing::HookFixture {
 public:
  // The fixture of the running test.
  static GameFixture& Current();

  // The rand fake's seed, and the word GetTickCount gives; guest words of the fixture.
  Ref<u32> RandSeed() const { return {mem, rand_seed_}; }
  Ref<u32> TickCount() const { return {mem, tick_count_}; }

  struct ExceptionConstructed {
    u32 object;
    u32 message;  // the message text's address
  };
  const std::vector<ExceptionConstructed>& ExceptionsConstructed() const { return constructed_; }

 protected:
  void SetUp() override;
  void TearDown() override;

  void PlantGameData(std::span<const GameDatum> data);
  // The values of the engine's and the game's ledgers at these addresses, as the synthetic
  // game's executable carries them (game/testing/game_ledger.h).
  void PlantFromLedger(std::initializer_list<u32> addresses);

  // The files fopen, fprintf and fclose (and the rest of the runtime's file routines) act
  // on.
  qv::testing::MemoryFiles files;

  // Calls at a function's table entry through the dispatcher, with the words the C++
  // types give (f32 its bits, f64 two words, Guest<T> its address), checked against the
  // table's shape for the entry: esp, the x87 top, ebx, esi, edi and ebp kept, eax set
  // unless the shape gives nothing. A shape of another convention fails the test.
  template <class R = u32, class... A>
  R CallThiscall(u32 entry, u32 self, const A&... args) {
    ctx.ecx = self;
    return Take<R>(CallAtTableShape(Convention::kThiscall, entry, Words(args...)));
  }
  template <class R = u32, class... A>
  R CallCdecl(u32 entry, const A&... args) {
    return Take<R>(CallAtTableShape(Convention::kCdecl, entry, Words(args...)));
  }
  template <class R = u32, class... A>
  R CallStdcall(u32 entry, const A&... args) {
    return Take<R>(CallAtTableShape(Convention::kStdcall, entry, Words(args...)));
  }
  // The same with the stack words given as they are (ecx set beforehand for thiscall).
  qv::testing::CallResult CallAtTableShape(Convention convention, u32 entry,
                                           const std::vector<u32>& words);
  // After a call: eax is still the poison the call put there, as "no result" leaves it.
  bool KeepsEax() const { return ctx.eax == qv::testing::kPoison; }

  // Planters; each gives the table's, text's or value's address, in the scratch heap or
  // at the image address given.
  u32 PlantVtable(std::initializer_list<u32> slots);
  u32 PlantVtableAt(u32 at, std::initializer_list<u32> slots);
  u32 PlantJumpTable(std::initializer_list<u32> targets);
  u32 PlantJumpTableAt(u32 at, std::initializer_list<u32> targets);
  u32 PlantByteTable(std::initializer_list<u8> bytes);
  u32 PlantByteTableAt(u32 at, std::initializer_list<u8> bytes);
  u32 PlantText(std::string_view text);
  u32 PlantTextAt(u32 at, std::string_view text);
  u32 PlantF32(f32 value);
  u32 PlantF32At(u32 at, f32 value);
  u32 PlantF64(f64 value);
  u32 PlantF64At(u32 at, f64 value);

 private:
  template <class... A>
  static std::vector<u32> Words(const A&... args) {
    std::vector<u32> words;
    (Append(words, args), ...);
    return words;
  }
  template <class T>
  static void Append(std::vector<u32>& words, const T& value) {
    if constexpr (qv::detail::kIsWide<T>) {
      const u64 bits = qv::detail::ToWide(value);
      words.push_back(static_cast<u32>(bits));
      words.push_back(static_cast<u32>(bits >> 32));
    } else {
      words.push_back(qv::detail::ToWord(value));
    }
  }
  template <class R>
  static R Take(const qv::testing::CallResult& result) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_floating_point_v<R>) {
      return static_cast<R>(result.st0);
    } else if constexpr (qv::detail::kIsWide<R>) {
      return qv::detail::FromWords<R>(result.eax, result.edx);
    } else {
      return qv::detail::FromWord<R>(result.eax);
    }
  }
  u32 PlantBytesAt(u32 at, const void* bytes, u32 size);

  u32 Rand();
  u32 GetTickCount() { return TickCount(); }
  u32 ConstructException(u32 self, u32 message);
  // fprintf (stream, format, ...): the runtime's guest formatter, the text written at the
  // stream's position; the count of bytes written, or -1 for a stream not open for writing.
  s32 Fprintf(Env& g, const kernel::Args& args, u32 stream, u32 format);

  u32 rand_seed_ = 0;
  u32 tick_count_ = 0;
  std::vector<ExceptionConstructed> constructed_;
};

}  // namespace qv::game::testing
