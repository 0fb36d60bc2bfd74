// Every entry of the accessor family and of the empty, constant, constructing and
// initialising routines, called at its table entry as the game calls it: its arguments,
// its result (or eax kept), its pops, and every byte it writes of the records it is given.

#include <bit>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/table.h"

namespace qv::game::trivial_routines_test {
namespace {

using testing::GameFixture;

// Records every case gets afresh: the object and a target record, each filled with a
// pattern (the word at +n holds base | n) so that a read shows its offset and a stray
// write shows; a bound and an unbound reference to the target.
constexpr u32 kRecordSize = 0x1000;
// Offsets within a record stay below 0x1000, so they never reach the top byte: the word at +0x1A4
// reads 0x5E0001A4, which names both the record and the place.
constexpr u32 kSelfPattern = 0x5E000000;
// Differs from the object's pattern in the top byte, so a value read from the wrong record at the
// right offset still fails.
constexpr u32 kTargetPattern = 0x7A000000;

// Argument, result and planted-value specifications: a literal, or one of these tags.
constexpr u32 Self(u32 offset) {
  // The top byte is the tag and the low 24 bits are the offset; Resolve turns Self(0x50) into the
  // object's real address plus 0x50. The tags are needed because the addresses are known only once
  // the fixture has allocated the records.
  return 0xEE000000 | offset;  // the object's address + offset
}
constexpr u32 Target(u32 offset) {
  return 0xEF000000 | offset;  // the target's address + offset
}
constexpr u32 kRef = 0xED000000;         // a bound reference to the target
constexpr u32 kUnboundRef = 0xED000001;  // word 0 is 0, word 1 an address never committed
// Only meaningful as a case's result, where Run tests for it before anything is resolved.
constexpr u32 kKeepsEax = 0xEB000000;    // no result: eax as it came
constexpr u32 kX = 0x0000A5A5;           // an argument that is not read

constexpr u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

enum Base : u8 { kSelf, kTarget };
// One change to a record, used both for planting before the call and for describing what the call
// should leave.
struct Write {
  Base base;
  u32 offset;
  u32 value;  // a specification
  // Counts the bytes taken from the start of the resolved value, which is its low end, so size 1
  // checks a byte store and leaves the three bytes behind it at the pattern.
  u8 size = 4;
};

// Plants go into the records before the call, while writes are only expected after it. Any byte
// named in neither must come out of the call unchanged, so an empty writes list states that the
// routine stores nothing.
struct Case {
  u32 entry;
  std::vector<u32> args;  // the stack words after the object
  u32 result;
  std::vector<Write> writes;
  std::vector<Write> plants = {};
  const char* what = "";
};

// A result of kSelfPattern | n or kTargetPattern | n means that the routine read the word at +n of
// that record. Results made with Self or Target are addresses, as setters give the object back.
std::vector<Case> Accessors() {
  // Two setters replace values outside their range. Entry 0x11140 stores 1 and 59 as given, but
  // 60, 0 and the negative 0x80000000 become 30. Entry 0x11C1C stores 120, while 121 and -5 become
  // 20. Entries 0x115A5 and 0x12D60 add one to the pointed-to word, 0x7A000000 to 0x7A000001, and
  // give their first argument back.
  return {
      // Getters on the object.
      {0x11591, {}, kSelfPattern | 0x04, {}},
      {0x1260D, {}, kSelfPattern | 0x04, {}},
      {0x13A9E, {}, kSelfPattern | 0x04, {}},
      {0x112AD, {}, kSelfPattern | 0x08, {}},
      {0x11375, {}, kSelfPattern | 0x08, {}},
      {0x140B1, {}, kSelfPattern | 0x0C, {}},
      {0x11AE1, {}, kSelfPattern | 0x10, {}},
      {0x12833, {}, kSelfPattern | 0x2C, {}},
      {0x13F7B, {}, kSelfPattern | 0x3C, {}},
      {0x113F7, {}, kSelfPattern | 0xC0, {}},
      {0x12FEF, {}, kSelfPattern | 0x1A4, {}},
      {0x12BBC, {}, kSelfPattern | 0x28C, {}},
      {0x13918, {}, Self(0), {}},
      {0x13724, {}, 0, {}, {}, "any non-zero word at +0xCC0"},
      {0x13724, {}, 0, {}, {{kSelf, 0xCC0, 0x80000000}}, "the top bit alone at +0xCC0"},
      {0x13724, {}, Self(0x50), {}, {{kSelf, 0xCC0, 0}}, "+0xCC0 clear"},
      // Getters on an argument record.
      {0x11988, {3}, kSelfPattern | 0x1F8, {}},
      {0x116FE, {Target(0)}, kTargetPattern | 0x14, {}},
      {0x129B9, {Target(0)}, kTargetPattern | 0x14, {}},
      {0x126C1, {Target(0)}, kTargetPattern | 0x10, {}},
      {0x13F62, {Target(0)}, kTargetPattern | 0x10, {}},
      {0x134FE, {Target(0)}, kTargetPattern | 0x00, {}},
      {0x1186B, {Target(0)}, kTargetPattern | 0xB8, {}},
      {0x1186B, {0}, 0, {}, {}, "a null record, not read"},
      {0x126E4, {Target(0)}, Target(0x10), {}},
      {0x126E4, {0}, 0, {}, {}, "a null record"},
      // Through a reference.
      {0x13189, {kRef}, kTargetPattern | 0x20, {}},
      {0x13409, {kX, kRef}, kTargetPattern | 0x2C, {}},
      {0x13B7A, {kX, kRef}, kTargetPattern | 0x0C, {}},
      {0x14228, {kX, kRef}, kTargetPattern | 0x10, {}},
      {0x14002, {kX, kRef, 0x777}, Target(0), {{kTarget, 0x10, 0x777}}},
      {0x14098, {kX, kRef}, 1, {{kTarget, 0x2C, 1}}},
      {0x14098, {kX, kUnboundRef}, 0, {}, {}, "an unbound reference, word 1 not read"},
      {0x11140, {kRef, 59}, Target(0), {{kTarget, 0x20, 59}}},
      {0x11140, {kRef, 1}, Target(0), {{kTarget, 0x20, 1}}},
      {0x11140, {kRef, 60}, Target(0), {{kTarget, 0x20, 30}}},
      {0x11140, {kRef, 0}, Target(0), {{kTarget, 0x20, 30}}},
      {0x11140, {kRef, 0x80000000}, Target(0), {{kTarget, 0x20, 30}}, {}, "compared signed"},
      {0x11C1C, {kX, kRef, 120}, Target(0), {{kTarget, 0x0C, 120}}},
      {0x11C1C, {kX, kRef, 121}, Target(0), {{kTarget, 0x0C, 20}}},
      {0x11C1C, {kX, kRef, static_cast<u32>(-5)}, Target(0), {{kTarget, 0x0C, 20}}},
      // Through a record pointer passed by address (a word of the object holds it).
      {0x13F26,
       {Self(0x800), 0x99},
       Target(0),
       {{kTarget, 0x0C, 0x99}},
       {{kSelf, 0x800, Target(0)}}},
      {0x1280B, {Target(0)}, kSelfPattern | 0x08, {}, {{kTarget, 0x10, Self(0)}}},
      // Setters on the object.
      {0x110C8, {0x31}, Self(0), {{kSelf, 0x04, 0x31}}},
      {0x11299, {0x31, 0x32}, 0x32, {{kSelf, 0x00, 0x31}, {kSelf, 0x04, 0x32}}},
      {0x1255E,
       {1, 2, 3, 4},
       Self(0),
       {{kSelf, 0x00, 1}, {kSelf, 0x04, 2}, {kSelf, 0x08, 3}, {kSelf, 0x0C, 4}}},
      {0x11456, {0x31}, Self(0), {{kSelf, 0x10, 0x31}}},
      {0x136DE, {0x31}, Self(0), {{kSelf, 0x08, 0x31}}},
      {0x138E6, {0x31}, Self(0), {{kSelf, 0x890, 0x31}}},
      {0x136ED, {0x31}, Self(0), {{kSelf, 0x650, 1}, {kSelf, 0x654, 0x31}}},
      {0x11E51,
       {0xAB12, 0xCD34, 0xEF56, 0x1178},
       Self(0),
       {{kSelf, 0x30, 0x12, 1},
        {kSelf, 0x31, 0x34, 1},
        {kSelf, 0x32, 0x56, 1},
        {kSelf, 0x33, 0x78, 1}},
       {},
       "bytes from the low byte of each word"},
      {0x1136B, {}, Self(0), {{kSelf, 0x08, 0}}},
      {0x12040, {}, Self(0), {{kSelf, 0x0D, 0, 1}}},
      {0x1343B, {}, Self(0), {{kSelf, 0x00, 0}}},
      // Plain functions on pointers.
      {0x11172, {0x31, Target(0)}, 0, {{kTarget, 0, 0x31}}},
      {0x117B2, {0x31, Target(0)}, 0, {{kTarget, 0, 0x31}}},
      {0x115A5, {0x31, Target(0)}, 0x31, {{kTarget, 0, kTargetPattern + 1}}},
      {0x12D60, {0x31, Target(0)}, 0x31, {{kTarget, 0, kTargetPattern + 1}}},
      {0x13562, {0x31}, 0x31, {}},
  };
}

// Every case here has an empty writes list, so Run also proves that these routines leave both
// records untouched.
std::vector<Case> EmptyAndConstantRoutines() {
  std::vector<Case> cases;
  // The last six entries are plain functions and the others are methods. They can share one list
  // because none takes stack words, and Run looks up the convention of each.
  for (u32 entry : {0x1108C, 0x110F5, 0x11131, 0x11226, 0x1124E, 0x1152D, 0x115E6, 0x11AF0, 0x11B54,
                    0x11B9A, 0x11DE8, 0x11ED3, 0x1200E, 0x1208B, 0x120BD, 0x1211C, 0x123B0, 0x1241E,
                    0x12C0C, 0x12C89, 0x12ED7, 0x12FC7, 0x1337D, 0x1339B, 0x135C1, 0x1386E, 0x13A30,
                    0x13AEE, 0x13C1A, 0x13CBF, 0x13DBE, 0x13DD7, 0x13E22, 0x13E59, 0x13E8B, 0x1415B,
                    0x111C7, 0x11776, 0x11785, 0x13517, 0x13BFC, 0x13C42}) {
    cases.push_back({entry, {}, kKeepsEax, {}});
  }
  for (u32 entry : {0x112CB, 0x11A5F, 0x11CE4, 0x128A1, 0x141FB}) {
    cases.push_back({entry, {kX}, kKeepsEax, {}, {}, "pops 4"});
  }
  cases.push_back({0x12F22, {kX, kX}, kKeepsEax, {}, {}, "pops 8"});
  cases.push_back({0x12D51, {kX, kX, kX}, kKeepsEax, {}, {}, "pops 12"});
  // Methods and a plain function are mixed here too; the constant is the same and the table tells
  // them apart.
  for (u32 entry : {0x1145B, 0x116D6, 0x12E78}) cases.push_back({entry, {}, 0, {}});
  for (u32 entry : {0x12266, 0x13418}) cases.push_back({entry, {kX}, 0, {}});
  for (u32 entry : {0x114C9, 0x12D6F, 0x12DD8, 0x13ADA, 0x13B89, 0x13E4A}) {
    cases.push_back({entry, {}, 1, {}});
  }
  cases.push_back({0x1436D, {kX}, 1, {}});
  cases.push_back({0x13BF7, {}, 2, {}});
  cases.push_back({0x13251, {kX}, 0xFFFFFFFF, {}});
  cases.push_back({0x1131B, {kX, kX, kX, kX}, 0xFFFFFFFF, {}, {}, "pops 16"});
  return cases;
}

// Lists each byte that construction sets; the padding between fields is left out on purpose, since
// it must keep the pattern.
std::vector<Case> Constructors() {
  // The table addresses are given as numbers and not through the image's named constants, so a
  // wrong constant in the routine cannot satisfy its own check.
  const auto vtable = [](u32 address) { return Write{kSelf, 0, address}; };
  // The given flags are planted at +0x2C and must come back with 0x20003 added: the pattern word
  // 0x5E00002C becomes 0x5E02002F, 0 becomes 0x20003, and all ones stay all ones. The words at
  // +0x3C, +0x4C and +0x5C are not listed, so they must survive. The colour is checked byte by
  // byte, which fixes the channel order.
  const auto crystal = [](u32 flags, const char* what) {
    return Case{
        0x12DE7,
        {},
        Self(0),
        {{kSelf, 0, 0x2BAC60},      {kSelf, 0x10, 10, 1},      {kSelf, 0x11, 255, 1},
         {kSelf, 0x12, 255, 1},     {kSelf, 0x13, 254, 1},     {kSelf, 0x14, 0},
         {kSelf, 0x18, 0},          {kSelf, 0x1C, 0},          {kSelf, 0x20, Bits(1.0f)},
         {kSelf, 0x24, 0},          {kSelf, 0x28, 0},          {kSelf, 0x2C, flags | 0x20003},
         {kSelf, 0x30, 0},          {kSelf, 0x34, Bits(1.0f)}, {kSelf, 0x38, 0},
         {kSelf, 0x40, 0},          {kSelf, 0x44, 0},          {kSelf, 0x48, Bits(1.0f)},
         {kSelf, 0x50, 0},          {kSelf, 0x54, 0},          {kSelf, 0x58, 0},
         {kSelf, 0xA8, Bits(3.0f)}, {kSelf, 0xB0, 0},          {kSelf, 0xB4, 0},
         {kSelf, 0xB8, 0},          {kSelf, 0xBC, 0},          {kSelf, 0xC0, 0},
         {kSelf, 0xC4, 0}},
        {{kSelf, 0x2C, flags}},
        what};
  };
  // The first two entries store the same table, but only 0x1162C also clears +0x14; for 0x138FA
  // that word has to keep its pattern.
  return {
      {0x1162C, {}, Self(0), {vtable(0x2BBA28), {kSelf, 0x14, 0}}},
      {0x138FA, {}, Self(0), {vtable(0x2BBA28)}},
      {0x11640, {}, Self(0), {vtable(0x2BA818)}},
      {0x11CB2, {}, Self(0), {vtable(0x2BA830)}},
      {0x121A8, {}, Self(0), {vtable(0x2BA7E4)}},
      {0x12275, {}, Self(0), {vtable(0x2BA708)}},
      {0x1170D, {}, Self(0), {vtable(0x2BB060)}},
      {0x1425F, {}, Self(0), {vtable(0x2BB044)}},
      {0x12A0E,
       {},
       Self(0),
       {vtable(0x2BA5C0),
        {kSelf, 0x04, 1},
        {kSelf, 0x08, 0xFFFFFFFE},
        {kSelf, 0x0C, 1},
        {kSelf, 0x10, 0},
        {kSelf, 0x14, 1}}},
      {0x113DE,
       {},
       Self(0),
       {vtable(0x2BADD0),
        {kSelf, 0x04, 0},
        {kSelf, 0x08, 0},
        {kSelf, 0x0C, 0},
        {kSelf, 0x10, 0},
        {kSelf, 0x14, 0},
        {kSelf, 0x18, 0}}},
      crystal(kSelfPattern | 0x2C, "the matrix flags outside 0x20003 kept"),
      crystal(0, "the matrix flags from 0"),
      crystal(0xFFFFFFFF, "the matrix flags all set"),
      // Initialisers.
      {0x123C4,
       {},
       Self(0),
       {{kSelf, 0x00, 0},
        {kSelf, 0x04, Bits(1.0f)},
        {kSelf, 0x08, Bits(1.0f)},
        {kSelf, 0x0C, Bits(1.0f)},
        {kSelf, 0x10, Bits(1.0f)},
        {kSelf, 0x14, 0},
        {kSelf, 0x18, 0},
        {kSelf, 0x1C, 0}}},
      {0x12D6A,
       {},
       Self(0),
       {{kSelf, 0x00, 0}, {kSelf, 0x04, 0}, {kSelf, 0x08, Bits(1.0f)}, {kSelf, 0x0C, Bits(1.0f)}}},
      {0x139AE, {}, Self(0), {{kSelf, 0, 0x01000001}, {kSelf, 4, 0x00000808}}},
      {0x130DA,
       {},
       Self(0),
       {{kSelf, 0x14, Bits(-25.0f)}, {kSelf, 0x18, Bits(4.0f)}, {kSelf, 0x1C, Bits(-385.0f)}}},
      {0x11361,
       {},
       Self(0),
       {{kSelf, 0x44, 0},
        {kSelf, 0x40, 0, 1},
        {kSelf, 0x41, 0, 1},
        {kSelf, 0x48, 0, 1},
        {kSelf, 0x49, 0, 1},
        {kSelf, 0x4A, 0, 1}}},
  };
}

// Holds one object, one target and two references for a whole test. Run refills the two records
// before each case, so cases do not see each other's stores.
class TrivialRoutines : public GameFixture {
 protected:
  void SetUp() override {
    // The base has to be set up first, because the allocations below draw on the guest memory it
    // provides.
    GameFixture::SetUp();
    self_ = Allocate(kRecordSize);
    target_ = Allocate(kRecordSize);
    // A reference is two words: a non-zero first word marks it as bound, and the second is the
    // address of the record.
    ref_ = PlantWords({1, target_});
    unbound_ref_ = PlantWords({0, 0xF0000000});
  }

  // Turns a specification into the real word. The two reference tags are compared whole, while
  // Self and Target are recognised by their top byte, so Target(0x10) gives target_ + 0x10.
  // Everything else passes as a literal, which means that a literal with top byte 0xEE or 0xEF
  // cannot be written in a case.
  u32 Resolve(u32 spec) const {
    if (spec == kRef) return ref_;
    if (spec == kUnboundRef) return unbound_ref_;
    if ((spec & 0xFF000000) == 0xEE000000) return self_ + (spec & 0xFFFFFF);
    if ((spec & 0xFF000000) == 0xEF000000) return target_ + (spec & 0xFFFFFF);
    return spec;
  }

  static std::vector<u8> Pattern(u32 base) {
    std::vector<u8> bytes(kRecordSize);
    for (u32 at = 0; at < kRecordSize; at += 4) {
      const u32 word = base | at;
      std::memcpy(bytes.data() + at, &word, 4);
    }
    return bytes;
  }

  // Changes the host-side copies only, never guest memory. Offsets are not checked against
  // kRecordSize, so a case has to keep offset plus size within 0x1000.
  void Apply(std::vector<u8>& self, std::vector<u8>& target, const Write& w) const {
    const u32 value = Resolve(w.value);
    std::memcpy((w.base == kSelf ? self : target).data() + w.offset, &value, w.size);
  }

  // Works with two host copies that first serve as the starting content and then as the expected
  // content. The order of the steps matters: plants are applied before the copy to guest memory
  // and writes after it.
  void Run(const Case& c) {
    SCOPED_TRACE(::testing::Message() << "entry " << std::hex << c.entry << " " << c.what);
    std::vector<u8> self = Pattern(kSelfPattern);
    std::vector<u8> target = Pattern(kTargetPattern);
    for (const Write& plant : c.plants) Apply(self, target, plant);
    std::memcpy(mem + self_, self.data(), kRecordSize);
    std::memcpy(mem + target_, target.data(), kRecordSize);
    // From here on the copies differ from guest memory by exactly the stores the routine is
    // expected to make.
    for (const Write& write : c.writes) Apply(self, target, write);

    std::vector<u32> words;
    for (u32 arg : c.args) words.push_back(Resolve(arg));
    const Symbol* symbol = FindSymbol(c.entry);
    // Leaves Run at once, as the symbol is read on the next line; the entry is then not counted as
    // covered.
    ASSERT_NE(symbol, nullptr);
    // Only a thiscall routine takes the object in ecx; plain functions get everything from the
    // stack words.
    if (symbol->shape.convention == Convention::kThiscall) ctx.ecx = self_;
    const qv::testing::CallResult result =
        CallAtTableShape(symbol->shape.convention, c.entry, words);
    if (c.result == kKeepsEax) {
      EXPECT_TRUE(KeepsEax()) << std::hex << ctx.eax;
    } else {
      // The expected result is resolved too, so Self(0) compares with the object's real address.
      EXPECT_EQ(result.eax, Resolve(c.result));
    }
    // Compares all 0x1000 bytes, so a store that the case does not list fails just as a missing
    // one does.
    EXPECT_EQ(std::memcmp(mem + self_, self.data(), kRecordSize), 0) << "the object";
    EXPECT_EQ(std::memcmp(mem + target_, target.data(), kRecordSize), 0) << "the target";
    covered_.insert(c.entry);
  }

  u32 self_ = 0;
  u32 target_ = 0;
  u32 ref_ = 0;
  u32 unbound_ref_ = 0;
  // GoogleTest builds a new fixture object for each test, so entries gathered in one test are not
  // seen by another.
  std::set<u32> covered_;
};

TEST_F(TrivialRoutines, Accessors) {
  for (const Case& c : Accessors()) Run(c);
}

TEST_F(TrivialRoutines, EmptyMethods) {
  for (const Case& c : EmptyAndConstantRoutines()) Run(c);
}

TEST_F(TrivialRoutines, Constructors) {
  for (const Case& c : Constructors()) Run(c);
}

// These two entries stand apart from the case lists because one gives its result on the x87 stack,
// for which a Case has no field.
TEST_F(TrivialRoutines, AccessorsOnFloats) {
  Env g = env();
  // The float at +0x3C grows by f, rounded to a float; the record comes back.
  const u32 holder = PlantWords({target_});
  g.Store<f32>(target_ + 0x3C, 1.0f);
  // The routine is handed the address of a word that holds the record's address, and it gives back
  // the record, not the holder.
  EXPECT_EQ(CallCdecl(0x12B94, Guest<u32>{holder}, 0.5f), target_);
  EXPECT_EQ(g.Load<f32>(target_ + 0x3C), 1.5f);
  // Neighbouring floats near 1.5 are 2^-23 apart, so adding 2^-30 rounds back to 1.5 exactly. A
  // sum kept in higher precision would not compare equal.
  EXPECT_EQ(CallCdecl(0x12B94, Guest<u32>{holder}, 0x1p-30f), target_);
  EXPECT_EQ(g.Load<f32>(target_ + 0x3C), 1.5f) << "a sum rounded to a float";
  // The float at +0x0C on the x87 stack, the record in eax.
  g.Store<f32>(target_ + 0x0C, -2.25f);
  EXPECT_EQ(CallCdecl<f32>(0x12DD3, Guest<u32>{holder}), -2.25f);
  // The same call leaves the record's address in eax beside the float result.
  EXPECT_EQ(ctx.eax, target_);
  covered_.insert({0x12B94, 0x12DD3});
}

// The names of the rows of the accessor and trivial-routine row files, as the table gives
// them. The row constants' own macros are put aside first.
#pragma push_macro("QV_FN")
#pragma push_macro("QV_FN_SLOT")
#pragma push_macro("QV_FN_REG")
#pragma push_macro("QV_FN_AT")
#pragma push_macro("QV_ALIAS")
#undef QV_FN
#undef QV_FN_SLOT
#undef QV_FN_REG
#undef QV_FN_AT
#undef QV_ALIAS
// Each row turns into one string literal with a comma behind it, so including a row file inside
// the braces below yields a list of names.
#define QV_FN(name, ...) "game::" #name,
#define QV_FN_SLOT(name, ...) "game::" #name,
#define QV_FN_REG(name, ...) "game::" #name,
// The pieces join into the name used by the symbol table: ClearMembers with entry 0x11361 becomes
// game::ClearMembers<0x11361>.
#define QV_FN_AT(family, entry, ...) "game::" #family "<" #entry ">",
// An alias expands to nothing and so adds no name to the list.
#define QV_ALIAS(alias, name)
constexpr const char* kTrivialRows[] = {
#include "symbols/game/common_accessors.def"
#include "symbols/game/common_trivial_methods.def"
};
#undef QV_FN
#undef QV_FN_SLOT
#undef QV_FN_REG
#undef QV_FN_AT
#undef QV_ALIAS

// Every game function of the accessor and trivial-routine row files has its case above.
TEST_F(TrivialRoutines, TheTablesCoverEveryGameEntry) {
  // The lists are built afresh here without running a case, so this test does not depend on the
  // others having run.
  for (const auto& cases : {Accessors(), EmptyAndConstantRoutines(), Constructors()}) {
    for (const Case& c : cases) covered_.insert(c.entry);
  }
  // These are the entries of AccessorsOnFloats, which appear in no case list. An entry added to
  // that test has to be added here as well.
  covered_.insert({0x12B94, 0x12DD3});
  const std::set<std::string_view> rows(std::begin(kTrivialRows), std::end(kTrivialRows));
  // One plain name and one name with an entry check that the macros spell both forms as intended
  // before the loop relies on them.
  EXPECT_EQ(rows.count("game::GetMember1"), 1u);
  EXPECT_EQ(rows.count("game::ClearMembers<0x11361>"), 1u);
  for (const char* name : kTrivialRows) {
    const Symbol* symbol = FindSymbolNamed(name);
    // A name unknown to the table ends the test here, since the symbol is read just below.
    ASSERT_NE(symbol, nullptr) << name;
    // Rows that the table assigns to another library are passed over and need no case here.
    if (symbol->library == Library::kGame) {
      // This check does not stop the loop, so one run reports every entry that lacks a case.
      EXPECT_EQ(covered_.count(symbol->address), 1u) << name << " has no case";
    }
  }
}

}  // namespace
}  // namespace qv::game::trivial_routines_test

#pragma pop_macro("QV_FN")
#pragma pop_macro("QV_FN_SLOT")
#pragma pop_macro("QV_FN_REG")
#pragma pop_macro("QV_FN_AT")
#pragma pop_macro("QV_ALIAS")
