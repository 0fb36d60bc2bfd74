#pragma once
// The families of trivial routines named by their shape and entry
// (`game::EmptyMethod<0x1108C>`): each row of one is a specialisation for its entry, and an
// entry without a row names an incomplete type, so it does not compile.

#include <cstdint>

namespace qv::sym::game {
namespace fn {
template <uint32_t kEntry>
struct NoRowAt;
}  // namespace fn

#define QV_FAMILY(family)    \
  namespace fn {             \
  template <uint32_t kEntry> \
  struct family;             \
  }                          \
  template <uint32_t kEntry> \
  inline constexpr fn::NoRowAt<kEntry> family{};
// clang-format off
QV_FAMILY(AddPointeeFloat)
QV_FAMILY(ClearByte)
QV_FAMILY(ClearGlobalWord)
QV_FAMILY(ClearMembers)
QV_FAMILY(ClearWord)
QV_FAMILY(ClearWordInit)
QV_FAMILY(ConstantFunction)
QV_FAMILY(ConstantMethod)
QV_FAMILY(ConstantMethodFourArgs)
QV_FAMILY(ConstantMethodOneArg)
QV_FAMILY(CountThrough)
QV_FAMILY(DebugOutputTail)
QV_FAMILY(EmptyFunction)
QV_FAMILY(EmptyMethod)
QV_FAMILY(EmptyMethodOneArg)
QV_FAMILY(EmptyMethodThreeArgs)
QV_FAMILY(EmptyMethodTwoArgs)
QV_FAMILY(EmptyRoutineTail)
QV_FAMILY(GetArgFieldAddress)
QV_FAMILY(GetArgWord)
QV_FAMILY(GetArgWordOrZero)
QV_FAMILY(GetGlobalFloat)
QV_FAMILY(GetGlobalRecordWord)
QV_FAMILY(GetGlobalWord)
QV_FAMILY(GetIndexedWord)
QV_FAMILY(GetPointeeFloat)
QV_FAMILY(GetRefWord)
QV_FAMILY(GetRefWordX)
QV_FAMILY(GetSelf)
QV_FAMILY(GetWord)
QV_FAMILY(GlobalAddress)
QV_FAMILY(InitFloats)
QV_FAMILY(MarkRefX)
QV_FAMILY(PassThrough)
QV_FAMILY(SetGlobalTableWord)
QV_FAMILY(SetGlobalWord)
QV_FAMILY(SetPointeeWord)
QV_FAMILY(SetRefBounded)
QV_FAMILY(SetRefBoundedX)
QV_FAMILY(SetRefWordX)
QV_FAMILY(SetVtable)
QV_FAMILY(SetWord)
QV_FAMILY(StoreThrough)
// clang-format on
#undef QV_FAMILY

}  // namespace qv::sym::game
