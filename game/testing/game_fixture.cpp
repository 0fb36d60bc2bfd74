/*
 * Puts the C runtime and SDK entries that game code calls under test control, and gives tests the
 * means to plant image data and call game functions by table entry. SetUp plants two guest words,
 * the random seed and the tick count, then installs fakes that read them, write to the in-memory
 * files or record what they were given. Fakes for calls that must not return throw host exceptions
 * that carry the guest's arguments. The planters copy host bytes into guest memory and give back
 * the address, which a test then passes to the typed calls.
 */
#include "game/testing/game_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/testing/game_ledger.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::testing {
namespace {

constexpr u32 kTextLimit = 4096;

std::string Text(const Env& g, u32 address) {
  return ReadGuestCString(g.mem, address, kTextLimit);
}

const char* ConventionName(Convention convention) {
  // Indexed by the enum's value, so the names must stay in the order Convention declares its
  // cases, and a new case needs its name here.
  static const char* const kNames[] = {"cdecl",    "stdcall",  "thiscall",
                                       "fastcall", "register", "register, popped"};
  return kNames[static_cast<int>(convention)];
}

void Assert(Env& g, u32 expression, u32 file, u32 line) {
  // The texts are copied into host strings before the throw, so the test can read them whatever
  // later happens to guest memory.
  throw GuestAssertion{Text(g, expression), Text(g, file), line};
}

void DebugPrint(Env& g, u32 text) {
  throw GuestDebugBreak{Text(g, text)};
}

// A placeholder for the runtime's rounding routine, whose rounding no text gives.
f64 Round(f64 value) {
  return std::floor(value);
}

// The classes' type queries, whose routines no text gives: each answers its class's type.
u32 ObjectTypeQuery(u32 /*self*/) {
  return 2;
}
u32 ClipTypeQuery(u32 /*self*/) {
  return 1;
}

void Throw(u32 object, u32 throw_info) {
  throw GuestThrow{object, throw_info};
}

}  // namespace

// Each word takes four bytes in the order given, so {1, 2} makes eight bytes with the 2 at offset
// 4. The role is kept as a pointer and must outlive the datum.
GameDatum DatumWords(u32 address, std::initializer_list<u32> words, const char* role) {
  GameDatum datum{address, std::vector<u8>(words.size() * 4), role};
  u32 at = 0;
  for (u32 word : words) {
    std::memcpy(datum.bytes.data() + at, &word, 4);
    at += 4;
  }
  return datum;
}

GameDatum DatumF32(u32 address, f32 value, const char* role) {
  u32 bits;
  // Copies the bit pattern and converts nothing: 1.0f becomes the word 0x3F800000.
  std::memcpy(&bits, &value, 4);
  return DatumWords(address, {bits}, role);
}

GameFixture& GameFixture::Current() {
  auto* fixture = dynamic_cast<GameFixture*>(&Running());
  if (fixture == nullptr) std::abort();
  return *fixture;
}

void GameFixture::SetUp() {
  HookFixture::SetUp();
  // A seed of 1 is what C's rand starts from when srand was never called.
  rand_seed_ = Plant<u32>(1).address;
  tick_count_ = Plant<u32>(0).address;
  FakeBatch batch(*this);
  InstallFakeAt(sym::game::CrtAssert.address, Cdecl<Assert>);
  InstallFakeAt(sym::game::SdkDebugPrint.address, Stdcall<DebugPrint>);
  FakeMethodAt(sym::game::CrtRand.address, &GameFixture::Rand);
  InstallFakeAt(sym::game::CrtRound.address, Cdecl<Round>);
  FakeMethodAt<Convention::kThiscall>(sym::game::CrtExceptionConstruct.address,
                                      &GameFixture::ConstructException);
  InstallFakeAt(sym::game::CrtThrow.address, Stdcall<Throw>);
  FakeMethodAt<Convention::kStdcall>(sym::game::SdkGetTickCount.address,
                                     &GameFixture::GetTickCount);
  files.InstallFakes();
  FakeMethodAt(sym::game::CrtFprintf.address, &GameFixture::Fprintf);
  // The object and clip classes' type queries, which slot 0 of the ledger's class tables holds.
  InstallFakeAt(sym::game::ObjectTypeQuery.address, Thiscall<ObjectTypeQuery>);
  InstallFakeAt(sym::game::ClipTypeQuery.address, Thiscall<ClipTypeQuery>);
}

void GameFixture::TearDown() {
  HookFixture::TearDown();
}

// The runtime's generator: seed x 214013 + 2531011, bits 16 to 30 of the new seed.
u32 GameFixture::Rand() {
  const Ref<u32> seed = RandSeed();
  // The seed is a reference into guest memory, so this stores the new state for the next call,
  // wrapping at 32 bits. From seed 1 it becomes 2745024, and the result below is 41.
  seed = seed * 214013u + 2531011u;
  return (seed >> 16) & 0x7FFF;
}

// fprintf (stream, format, ...): the runtime's guest formatter, the text written at the
// stream's position; the count of bytes written, or -1 for a stream not open for writing.
s32 GameFixture::Fprintf(Env& g, const kernel::Args& args, u32 stream, u32 format) {
  std::string text;
  // On entry esp points at the return address, with stream at +4 and format at +8, so the variable
  // arguments begin at +12.
  kernel::FormatGuestText(g.mem, text, format, args.Esp() + 12, false);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!files.WriteBytes(stream, {bytes, text.size()})) return -1;
  return static_cast<s32>(text.size());
}

u32 GameFixture::ConstructException(u32 self, u32 message) {
  // Only the addresses are recorded; the message text is not read here. Returning self gives the
  // caller the object, as a thiscall constructor does.
  constructed_.push_back({self, message});
  return self;
}

void GameFixture::PlantGameData(std::span<const GameDatum> data) {
  // Rows are copied in order, so where two overlap the later one wins.
  for (const GameDatum& datum : data) {
    std::memcpy(mem + datum.address, datum.bytes.data(), datum.bytes.size());
  }
}

void GameFixture::PlantFromLedger(std::initializer_list<u32> addresses) {
  // Each address must be the exact start of a ledger row, or the lookup aborts. A screen's class
  // table has one row a slot, so its base address alone plants only slot 0.
  PlantImageData(qv::testing::FullLedgerData(addresses));
}

qv::testing::CallResult GameFixture::CallAtTableShape(Convention convention, u32 entry,
                                                      const std::vector<u32>& words) {
  const Symbol* symbol = FindSymbol(entry);
  // Both failures below are non-fatal: the test is marked failed but runs on with an empty result.
  if (symbol == nullptr) {
    ADD_FAILURE() << std::hex << entry << " is not in the symbol table";
    return {};
  }
  SCOPED_TRACE(std::string(symbol->name));
  if (symbol->shape.convention != convention) {
    // Not made: the callee would read registers and words the call does not set.
    ADD_FAILURE() << "called as " << ConventionName(convention) << ", the table says "
                  << ConventionName(symbol->shape.convention);
    return {};
  }
  return CallCheckedAt(entry, symbol->shape, words);
}

u32 GameFixture::PlantBytesAt(u32 at, const void* bytes, u32 size) {
  std::memcpy(mem + at, bytes, size);
  return at;
}

u32 GameFixture::PlantVtable(std::initializer_list<u32> slots) {
  return PlantWords(slots);
}
u32 GameFixture::PlantVtableAt(u32 at, std::initializer_list<u32> slots) {
  return PlantBytesAt(at, std::data(slots), static_cast<u32>(slots.size() * 4));
}
u32 GameFixture::PlantJumpTable(std::initializer_list<u32> targets) {
  return PlantWords(targets);
}
u32 GameFixture::PlantJumpTableAt(u32 at, std::initializer_list<u32> targets) {
  return PlantBytesAt(at, std::data(targets), static_cast<u32>(targets.size() * 4));
}
u32 GameFixture::PlantByteTable(std::initializer_list<u8> bytes) {
  return PlantBytes(std::data(bytes), static_cast<u32>(bytes.size()));
}
u32 GameFixture::PlantByteTableAt(u32 at, std::initializer_list<u8> bytes) {
  return PlantBytesAt(at, std::data(bytes), static_cast<u32>(bytes.size()));
}
u32 GameFixture::PlantText(std::string_view text) {
  return PlantString(text);
}
u32 GameFixture::PlantTextAt(u32 at, std::string_view text) {
  // The view's size leaves out any terminator, so the zero is added after it: "abc" at an address
  // overwrites four bytes there.
  PlantBytesAt(at, text.data(), static_cast<u32>(text.size()));
  mem[at + text.size()] = 0;
  return at;
}
u32 GameFixture::PlantF32(f32 value) {
  return Plant<f32>(value).address;
}
u32 GameFixture::PlantF32At(u32 at, f32 value) {
  return PlantBytesAt(at, &value, 4);
}
u32 GameFixture::PlantF64(f64 value) {
  return PlantBytes(&value, 8);
}
u32 GameFixture::PlantF64At(u32 at, f64 value) {
  return PlantBytesAt(at, &value, 8);
}
}  // namespace qv::game::testing
