/*
 * Exercises the typed guest views over a plain host buffer, with two sample records, Vec3 and
 * Node, standing for guest structures. The tests write through views and then look at the raw
 * bytes, or plant bytes and read them through views, so an offset or byte-order mistake shows on
 * one side. Arithmetic, null out-pointers, array bounds, pointer fields and range computations are
 * each covered by a test of their own.
 */
#include "runtime/guest_view.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace qv::guest_view_test {
namespace {

struct Vec3 : GuestRecord<12> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
};

// The fields cover each kind of access: scalars, a bool, a nested record, an array and a pointer
// to the record's own type. Together they fill all 44 bytes, the last being the 8-byte span at
// offset 36.
struct Node : GuestRecord<44> {
  auto flags() const { return Field<u8, 0>(); }
  auto visible() const { return Field<bool, 1>(); }
  auto count() const { return Field<s16, 2>(); }
  auto size() const { return Field<u32, 4>(); }
  auto position() const { return Field<Vec3, 8>(); }
  auto weights() const { return Field<u16[4], 20>(); }
  auto next() const { return Field<Guest<Node>, 28>(); }
  auto total() const { return Field<s32, 32>(); }
  auto span() const { return Field<f64, 36>(); }
};
static_assert(Node::kSize == 44 && kStride<Node> == 44 && kStride<u16[4]> == 8);

// A small guest memory of our own: views work over any base.
class View : public ::testing::Test {
 protected:
  // Must be declared before `mem`, whose initializer takes this vector's data pointer; resizing
  // the vector would leave `mem` dangling.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x1000);
  uint8_t* mem = bytes.data();
  // Reads by memcpy rather than through Load, so the expected bytes do not depend on the code
  // being tested.
  uint32_t Word(uint32_t at) {
    uint32_t w;
    std::memcpy(&w, mem + at, 4);
    return w;
  }
};

TEST_F(View, FieldsLandAtTheirOffsetsLittleEndianAndUnaligned) {
  const Node node = Deref(mem, Guest<Node>{0x101});
  node.flags() = 0xA5;
  node.count() = -2;
  node.size() = 0x11223344;
  // Nested offsets add up: position at 8 and y at 4 within it put the float at 0x101 + 12.
  node.position().y() = 1.5f;
  // Element 3 of the u16 array lies at 20 + 3 * 2 = 26 bytes into the record.
  node.weights()[3] = 0xBEEF;
  node.next() = Guest<Node>{0x200};
  EXPECT_EQ(mem[0x101], 0xA5);
  EXPECT_EQ(mem[0x103], 0xFE);
  EXPECT_EQ(mem[0x104], 0xFF);
  EXPECT_EQ(Word(0x101 + 4), 0x11223344u);  // the record is unaligned on purpose
  float y;
  std::memcpy(&y, mem + 0x101 + 12, 4);
  EXPECT_EQ(y, 1.5f);
  EXPECT_EQ(mem[0x101 + 26], 0xEF);
  EXPECT_EQ(mem[0x101 + 27], 0xBE);
  EXPECT_EQ(Word(0x101 + 28), 0x200u);
  EXPECT_EQ(node.position().Address(), 0x101u + 8);
  EXPECT_EQ(PointerTo(node).address, 0x101u);
}

TEST_F(View, ReferencesReadThroughAndAssignValues) {
  const Node a = Deref(mem, Guest<Node>{0x100});
  const Node b = Deref(mem, Guest<Node>{0x200});
  auto total = a.total();  // a reference, not a copy
  a.total() = 7;
  EXPECT_EQ(total.Get(), 7);
  b.total() = a.total();  // assigns the value; b's reference stays on b
  a.total() = 9;
  EXPECT_EQ(b.total(), 7);
  a.span() = 2.25;
  EXPECT_EQ(a.span() * 2, 4.5);
}

TEST_F(View, IntegerArithmeticWrapsAndBoolsReadAnyByte) {
  const Node node = Deref(mem, Guest<Node>{0x100});
  node.total() = 0x7FFFFFFF;
  node.total() += 1;
  EXPECT_EQ(node.total(), INT32_MIN);
  // The s16 is widened to 32 unsigned bits before the addition: 0x7FFF + 1 = 0x8000, which narrows
  // back to -32768.
  node.count() = 0x7FFF;
  ++node.count();
  EXPECT_EQ(node.count(), -32768);
  node.flags() = 0xF0;
  node.flags() |= 0x0F;
  node.flags() ^= 0x01;
  EXPECT_EQ(node.flags(), 0xFE);
  node.size() = 3;
  node.size() -= 5;
  EXPECT_EQ(node.size(), 0xFFFFFFFEu);
  // A byte of 2 is no valid host bool; Load compares it with 0 instead of copying it into one.
  mem[0x101] = 2;
  EXPECT_TRUE(node.visible());
  node.visible() = false;
  EXPECT_EQ(mem[0x101], 0);
}

// A floating operand on an integer field is truncated to the field's width first, so
// a negative or out-of-range value never reaches an unsigned conversion.
TEST_F(View, FloatOperandsOnIntegerFieldsTruncateThenWrap) {
  const Node node = Deref(mem, Guest<Node>{0x100});
  struct Case {
    const char* name;
    u32 before;
    int op;  // 0: -=, 1: +=, 2: *=
    float operand;
    u32 after;
  };
  // The truncated operand is added, subtracted or multiplied modulo 2^32: -1.0f becomes
  // 0xFFFFFFFF, and 3 times that leaves 0xFFFFFFFD. NaN and 1e10f both become 0x80000000.
  const Case cases[] = {
      {"-= 1.5f takes 1 off", 10, 0, 1.5f, 9},
      {"+= -2.0f takes 2 off", 10, 1, -2.0f, 8},
      {"-= 1.5f below 0 wraps", 0, 0, 1.5f, 0xFFFFFFFF},
      {"*= -1.0f negates", 3, 2, -1.0f, 0xFFFFFFFD},
      {"+= a NaN adds the integer-indefinite value", 1, 1, NAN, 0x80000001},
      {"+= 1e10f adds the integer-indefinite value", 0, 1, 1e10f, 0x80000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.size() = c.before;
    if (c.op == 0) node.size() -= c.operand;
    if (c.op == 1) node.size() += c.operand;
    if (c.op == 2) node.size() *= c.operand;
    EXPECT_EQ(node.size(), c.after);
  }
  // The operand truncates to 2, and 1 - 2 narrows to 0xFF in the u8 field.
  node.flags() = 1;
  node.flags() -= 2.5f;
  EXPECT_EQ(node.flags(), 0xFF);
  // A floating field takes its operand untruncated, so the half survives.
  node.span() = 1.0;
  node.span() -= 1.5f;
  EXPECT_EQ(node.span(), -0.5);
}

TEST_F(View, OutWritesOnlyThroughAPointerThatIsNotZero) {
  Out<u32>(mem, 0x200).Set(7);
  EXPECT_EQ(Word(0x200), 7u);
  // Address 0 is ordinary writable memory in this buffer, so a stray write would not fault; the
  // marker byte reveals it instead.
  mem[0] = 0x5A;
  Out<u32>(mem, 0).Set(7);
  EXPECT_EQ(mem[0], 0x5A);
  EXPECT_FALSE(Out<u32>(mem, 0));
}

using ViewDeathTest = View;

TEST_F(ViewDeathTest, AnIndexPastTheEndAbortsInTestBuilds) {
  const Node node = Deref(mem, Guest<Node>{0x100});
  node.weights()[3] = 1;
  // The reported address is the array's, not the element's: 0x100 + 20 = 0x114.
  EXPECT_DEATH(node.weights()[4] = 1, "guest array index 4 out of bounds: the array at 00000114");
}

TEST_F(View, PointerFieldsLeadToTheirRecords) {
  const Node first = Deref(mem, Guest<Node>{0x100});
  const Node second = Deref(mem, Guest<Node>{0x300});
  first.next() = PointerTo(second);
  second.total() = 42;
  EXPECT_EQ(first.next()->total(), 42);
  EXPECT_EQ((*first.next()).Address(), 0x300u);
  // At steps by the stride of the pointed-to type: 2 * 44 = 88 bytes for a Node, 3 * 2 = 6 for a
  // u16.
  EXPECT_EQ(Guest<Node>{0x100}.At(2).address, 0x100u + 88);
  EXPECT_EQ(Guest<u16>{0x100}.At(3).address, 0x106u);
  Deref(mem, Guest<u32>{0x400}) = 5;
  EXPECT_EQ(Load<uint32_t>(mem, 0x400), 5u);
}

TEST(Space, RangesAreComputedIn64Bits) {
  // A range may end exactly at 4 GB, since its end is exclusive.
  EXPECT_TRUE(InSpace(0xFFFFFFF0, 0x10));
  EXPECT_FALSE(InSpace(0xFFFFFFF0, 0x11));
  // The 32-bit sum would wrap to 0xF and seem to fit.
  EXPECT_FALSE(InSpace(0x10, 0xFFFFFFFFull));
  EXPECT_EQ(ClampToSpace(0xFFFFFFF0, 0x100), 0x10u);
  EXPECT_EQ(ClampToSpace(0x1000, 0x100), 0x100u);
}

}  // namespace
}  // namespace qv::guest_view_test
