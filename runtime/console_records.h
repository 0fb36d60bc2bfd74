#pragma once
// The records the console's kernel and the game share, in the console's layouts: counted
// strings, the I/O status block, object attributes, the list entry, the dispatcher header
// every waitable record begins with, and the runtime library's critical section.

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv {

// A counted string: ANSI strings hold bytes, Unicode strings UTF-16 code units; both
// lengths count bytes and never a terminator.
struct CountedString : GuestRecord<8> {
  auto length() const { return Field<u16, 0>(); }
  auto maximum_length() const { return Field<u16, 2>(); }
  auto buffer() const { return Field<u32, 4>(); }
};
static_assert(CountedString::kSize == 8);
using AnsiString = CountedString;
using UnicodeString = CountedString;

struct IoStatusBlock : GuestRecord<8> {
  auto status() const { return Field<u32, 0>(); }
  auto information() const { return Field<u32, 4>(); }
};
static_assert(IoStatusBlock::kSize == 8);

struct ObjectAttributes : GuestRecord<12> {
  auto root_directory() const { return Field<u32, 0>(); }
  auto object_name() const { return Field<Guest<AnsiString>, 4>(); }
  auto attributes() const { return Field<u32, 8>(); }
};
static_assert(ObjectAttributes::kSize == 12);

// A link of a doubly linked list; an empty list's head points at itself both ways.
struct ListEntry : GuestRecord<8> {
  auto flink() const { return Field<Guest<ListEntry>, 0>(); }
  auto blink() const { return Field<Guest<ListEntry>, 4>(); }
};
static_assert(ListEntry::kSize == 8);

// The start of every record a thread can wait on (events, mutants, semaphores, timers,
// threads). An event is this header alone.
struct DispatcherHeader : GuestRecord<16> {
  auto type() const { return Field<u8, 0>(); }
  auto absolute() const { return Field<u8, 1>(); }
  auto size() const { return Field<u8, 2>(); }  // of the whole record, in 32-bit words
  auto inserted() const { return Field<u8, 3>(); }
  auto signal_state() const { return Field<s32, 4>(); }
  auto wait_list_head() const { return Field<ListEntry, 8>(); }
};
static_assert(DispatcherHeader::kSize == 16);

// Writes the whole header as the kernel's initialisers do, with an empty wait list.
inline void InitializeDispatcherHeader(const DispatcherHeader& header, u8 type, u8 size_words,
                                       s32 signal_state) {
  header.type() = type;
  header.absolute() = 0;
  header.size() = size_words;
  header.inserted() = 0;
  header.signal_state() = signal_state;
  const ListEntry head = header.wait_list_head();
  head.flink() = PointerTo(head);
  head.blink() = PointerTo(head);
}

// The runtime library's critical section: a synchronization event, the count of threads
// that hold or want it (-1 when free), the owner's recursion and the owning thread.
struct CriticalSection : GuestRecord<28> {
  auto synchronization() const { return Field<DispatcherHeader, 0>(); }
  auto lock_count() const { return Field<s32, 16>(); }
  auto recursion_count() const { return Field<s32, 20>(); }
  auto owning_thread() const { return Field<u32, 24>(); }
};
static_assert(CriticalSection::kSize == 28);

}  // namespace qv
