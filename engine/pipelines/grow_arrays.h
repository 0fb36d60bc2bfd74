#pragma once
// Two small containers of the engine in guest memory, allocated through the engine's memory
// hooks: the growable array, a header over a block of fixed-size elements that grows by a
// quarter when full, and the integer list, a plain {array, count} of 32-bit values.

#include "runtime/guest.h"

namespace qv::game {

struct GrowArray : GuestRecord<16> {
  auto data() const { return Field<u32, 0x00>(); }
  auto count() const { return Field<s32, 0x04>(); }
  auto capacity() const { return Field<s32, 0x08>(); }
  auto element_size() const { return Field<s32, 0x0C>(); }
};

struct IntList : GuestRecord<8> {
  auto array() const { return Field<u32, 0x00>(); }
  auto count() const { return Field<s32, 0x04>(); }
};

constexpr s32 kGrowArrayInitialCapacity = 20;

Guest<GrowArray> GrowArrayCreate(Env& g, s32 element_size);
u32 GrowArrayDestroy(Env& g, Guest<GrowArray> array);
Guest<GrowArray> GrowArrayClear(Env& g, Guest<GrowArray> array);
u32 GrowArrayAppend(Env& g, Guest<GrowArray> array);
u32 GrowArrayAppendN(Env& g, Guest<GrowArray> array, s32 n);
u32 GrowArrayRemoveAt(Env& g, Guest<GrowArray> array, s32 index);
Guest<GrowArray> GrowArrayRemoveLast(Env& g, Guest<GrowArray> array, s32 n);
u32 GrowArrayData(Env& g, Guest<GrowArray> array);
s32 GrowArrayCount(Env& g, Guest<GrowArray> array);
u32 GrowArrayAt(Env& g, Guest<GrowArray> array, s32 index);
u32 GrowArrayDetach(Env& g, Guest<GrowArray> array);
u32 GrowArrayFreeBlock(Env& g, u32 block);
u32 GrowArrayStubTrue();

u32 IntListFind(Env& g, Guest<IntList> list, u32 value, Out<s32> index);
Guest<IntList> IntListFreeData(Env& g, Guest<IntList> list);

}  // namespace qv::game
