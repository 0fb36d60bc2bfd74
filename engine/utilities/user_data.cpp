/*
 * Keeps named arrays of ints, floats or strings on seven kinds of engine object, each object
 * carrying a small list whose slots own their name, value block and strings. NamedArraysAttach
 * registers the plugin and stores, for each kind, the offset of the list inside the object; the
 * per-type functions need that offset, so attaching comes first. From then on the engine's
 * construct, destruct, copy and stream callbacks land in the list functions, which work slot by
 * slot through the array functions. A slot whose values word is 0 counts as free everywhere, and a
 * cleared slot stays in place so that the other indexes do not move.
 */
#include "engine/utilities/user_data.h"

#include <cstdint>
#include <cstring>

#include "engine/core/guest_locals.h"
#include "engine/core/string_functions.h"
#include "engine/utilities/counted_plugin.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kArrayBytes = UserDataArray::kSize;

using Register = GuestFn<s32(s32, u32, u32, u32, u32)>;
using StreamFns = GuestFn<s32(u32, u32, u32, u32)>;

// The two calls NamedArraysAttach makes for one object kind: the first reserves the list in the
// object, the second hooks up its streaming.
struct Registration {
  Register plugin;
  StreamFns streams;
};
// In the order of the offset words.
constexpr Registration kRegistrations[] = {
    {sym::game::GeometryRegisterPlugin, sym::game::GeometrySetPluginStreamFns},
    {sym::game::WorldSectorRegisterPlugin, sym::game::WorldSectorSetPluginStreamFns},
    {sym::game::FrameRegisterPlugin, sym::game::FrameSetPluginStreamFns},
    {sym::game::CameraRegisterPlugin, sym::game::CameraSetPluginStreamFns},
    {sym::game::LightRegisterPlugin, sym::game::LightSetPluginStreamFns},
    {sym::game::MaterialRegisterPlugin, sym::game::MaterialSetPluginStreamFns},
    {sym::game::TextureRegisterPlugin, sym::game::TextureSetPluginStreamFns},
};

// Sizes arrive in 64 bits so that a product too large for the 32-bit allocator fails with 0
// instead of wrapping round to a short block.
u32 Allocate(Env& g, u64 size) {
  if (size > UINT32_MAX) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}
void FreeIfSet(Env& g, u32 block) {
  if (block != 0) Free(g, block);
}
u32 Length(Env& g, u32 string) {
  return g.Call(EngineStrings(g).length(), string);
}
// A new NUL-terminated copy, 0 when the allocation fails.
u32 CopyString(Env& g, u32 string) {
  // The addition is done in 64 bits, so room for the NUL cannot wrap the size to 0.
  const u32 copy = Allocate(g, u64{Length(g, string)} + 1);
  if (copy != 0) g.Call(EngineStrings(g).copy(), copy, string);
  return copy;
}

// The record is a view of guest memory: assigning to its fields changes the list itself, and
// nothing has to be stored back.
UserDataList ListAt(const Env& g, u32 list) {
  return g[Guest<UserDataList>{list}];
}
UserDataArray ArrayAt(const Env& g, u32 array) {
  return g[Guest<UserDataArray>{array}];
}
u32 SlotAt(const UserDataList& l, u32 index) {
  return l.arrays() + kArrayBytes * index;
}
// A count of 0 or less means no slots, so loops over the result need no sign check of their own.
u32 SlotCount(const UserDataList& l) {
  const s32 n = l.count();
  return n > 0 ? static_cast<u32>(n) : 0;
}
// The value block of a type, in 64 bits; a negative count asks for more than fits.
u64 ValueBytes(Env& g, s32 type, s32 count) {
  if (count < 0) return UINT64_MAX;
  // An unknown type has element size 0 and so needs 0 bytes; three ints need 12.
  return u64{static_cast<u32>(UserDataElementSize(g, type))} * static_cast<u32>(count);
}
// String words are cleared so that a destroy after a partial fill frees only real copies.
u32 AllocateValues(Env& g, s32 type, s32 count) {
  const u64 bytes = ValueBytes(g, type, count);
  const u32 block = Allocate(g, bytes);
  if (block != 0 && type == kUserDataString) {
    std::memset(g.mem + block, 0, static_cast<size_t>(bytes));
  }
  return block;
}
// The strings go before the block, since their addresses are stored in it. The values word is left
// as it was, so a caller that keeps the slot must clear it.
void FreeValues(Env& g, const UserDataArray& a) {
  const u32 block = a.values();
  if (block == 0) return;
  if (a.type() == kUserDataString) {
    const u32 n = static_cast<u32>(s32{a.count()});
    for (u32 i = 0; i < n; ++i) FreeIfSet(g, g.Load<u32>(block + 4 * i));
  }
  Free(g, block);
}

bool ReadWord(Env& g, u32 stream, u32 address) {
  return g.Call(sym::game::StreamReadPlain, stream, address, 4) != 0;
}
bool WriteWord(Env& g, u32 stream, u32 address) {
  return g.Call(sym::game::StreamWritePlain, stream, address, 4) != 0;
}
// The stream calls take guest addresses, so the value passes through a scratch word that the
// caller provides.
bool WriteValue(Env& g, u32 stream, u32 word, s32 value) {
  g.Store<s32>(word, value);
  return WriteWord(g, stream, word);
}
// A length-prefixed text of the payload: 0 and no bytes for a length of 0 or less, else a new
// block of that many bytes read raw. False on a failed read.
bool ReadText(Env& g, u32 stream, u32 word, u32 destination) {
  // Cleared first, so that a failed length read leaves 0 here and not an old address.
  g.Store<u32>(destination, 0);
  if (!ReadWord(g, stream, word)) return false;
  const s32 length = g.Load<s32>(word);
  if (length <= 0) return true;
  const u32 text = Allocate(g, static_cast<u32>(length));
  if (text == 0) return false;
  // Stored before the bytes are read: if the read falls short, the block already belongs to the
  // slot and is freed when the slot is destroyed.
  g.Store<u32>(destination, text);
  return g.Call(sym::game::StreamRead, stream, text, static_cast<u32>(length)) ==
         static_cast<u32>(length);
}
// The length includes the NUL, so "abc" is written as 4 and four bytes, while a null text is a
// length of 0 and no bytes. An existing but empty string has length 1, which keeps it apart from
// null.
bool WriteText(Env& g, u32 stream, u32 word, u32 text) {
  const u32 length = text != 0 ? Length(g, text) + 1 : 0;
  if (!WriteValue(g, stream, word, static_cast<s32>(length))) return false;
  return length == 0 || g.Call(sym::game::StreamWrite, stream, text, length) != 0;
}
// Must agree with the bytes WriteText puts after its length word, or the announced stream size
// would be wrong.
u32 TextSize(Env& g, u32 text) {
  return text != 0 ? Length(g, text) + 1 : 0;
}

// The offset word is filled in by NamedArraysAttach, so the result is an address in the object
// only after the plugin is registered for this type.
u32 ListOf(const Env& g, u32 object, UserDataObject type) {
  return object + g.Load<u32>(UserDataOffsetWord(type));
}

}  // namespace

u32 UserDataModuleOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  return CountPluginStep(g, kUserDataOpenCount, object, 1);
}

u32 UserDataModuleClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  return CountPluginStep(g, kUserDataOpenCount, object, -1);
}

u32 UserDataPluginConstruct(Env& g, u32 object, u32 offset, u32 /*size*/) {
  UserDataListInit(g, object + offset);
  return object;
}

u32 UserDataPluginDestruct(Env& g, u32 object, u32 offset, u32 /*size*/) {
  UserDataListDestroy(g, object + offset);
  return object;
}

// The destination's list must already be initialised, because the copy first destroys what it
// holds.
u32 UserDataPluginCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  UserDataListCopy(g, destination + offset, source + offset);
  return destination;
}

u32 UserDataPluginStreamRead(Env& g, u32 stream, u32 /*length*/, u32 object, u32 offset,
                             u32 /*size*/) {
  UserDataListStreamRead(g, object + offset, stream);
  return stream;
}

u32 UserDataPluginStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 object, u32 offset,
                              u32 /*size*/) {
  // An empty list writes nothing and gives 0 here; the stream is returned all the same.
  UserDataListStreamWrite(g, object + offset, stream);
  return stream;
}

s32 UserDataPluginStreamSize(Env& g, u32 object, u32 offset, u32 /*size*/) {
  return UserDataListStreamSize(g, object + offset);
}

// Frees nothing, so it is for fresh memory; a list that may hold arrays goes through
// UserDataListDestroy.
void UserDataListInit(Env& g, u32 list) {
  const UserDataList l = ListAt(g, list);
  l.count() = 0;
  l.arrays() = 0;
}

// Frees what the slot owns but leaves its words as they were. The caller must drop the slot
// afterwards, as UserDataListDestroy does by freeing the whole slot block.
void UserDataArrayDestroy(Env& g, u32 array) {
  const UserDataArray a = ArrayAt(g, array);
  FreeIfSet(g, a.name());
  FreeValues(g, a);
}

void UserDataListDestroy(Env& g, u32 list) {
  const UserDataList l = ListAt(g, list);
  if (l.arrays() != 0) {
    const u32 n = SlotCount(l);
    for (u32 i = 0; i < n; ++i) UserDataArrayDestroy(g, SlotAt(l, i));
    Free(g, l.arrays());
  }
  // Leaves an empty list, so that destroying it again frees nothing and it can be filled anew.
  l.count() = 0;
  l.arrays() = 0;
}

// A deep copy: no name, block or string is shared between the two lists. They must be different
// lists, since the destination is emptied before the source is read.
void UserDataListCopy(Env& g, u32 destination, u32 source) {
  UserDataListDestroy(g, destination);
  const UserDataList to = ListAt(g, destination);
  const UserDataList from = ListAt(g, source);
  const s32 n = from.count();
  if (n <= 0) {
    // A count of 0 or less is carried over as it stands, with no slot block behind it.
    to.count() = n;
    return;
  }
  const u32 block = Allocate(g, u64{kArrayBytes} * static_cast<u32>(n));
  // Without a block the copy holds no slot, so that no one walks slots that are not there.
  if (block == 0) return;
  to.count() = n;
  to.arrays() = block;
  for (u32 i = 0; i < static_cast<u32>(n); ++i)
    UserDataArrayCopy(g, SlotAt(to, i), SlotAt(from, i));
}

// Overwrites the destination slot without freeing anything, so the slot must be new or already
// emptied.
void UserDataArrayCopy(Env& g, u32 destination, u32 source) {
  const UserDataArray to = ArrayAt(g, destination);
  const UserDataArray from = ArrayAt(g, source);
  const s32 type = from.type();
  const s32 count = from.count();
  to.type() = type;
  to.count() = count;
  to.name() = from.name() != 0 ? CopyString(g, from.name()) : 0;
  // Set before the early return, so that a free slot in the source stays a free slot at the same
  // index in the copy.
  to.values() = 0;
  if (from.values() == 0) return;
  const u64 bytes = ValueBytes(g, type, count);
  const u32 block = Allocate(g, bytes);
  to.values() = block;
  // When the block cannot be had, or the count is negative, the slot keeps its name, type and
  // count but reads as free.
  if (block == 0) return;
  if (type == kUserDataString) {
    // Strings are copied one by one, because copying the words alone would leave two slots freeing
    // the same text. A null string stays null.
    for (u32 i = 0; i < static_cast<u32>(count); ++i) {
      const u32 text = g.Load<u32>(from.values() + 4 * i);
      g.Store<u32>(block + 4 * i, text != 0 ? CopyString(g, text) : 0);
    }
  } else if (bytes != 0) {
    std::memmove(g.mem + block, g.mem + from.values().Get(), static_cast<size_t>(bytes));
  }
}

// Reads a count word and then that many arrays. Gives the stream on success and 0 on failure; a
// count of 0 succeeds and leaves the list untouched.
u32 UserDataListStreamRead(Env& g, u32 list, u32 stream) {
  const UserDataList l = ListAt(g, list);
  StackLocal local(g, 4);
  const u32 word = local.Address();
  // Each way out goes through this, so that the scratch word on the guest stack is released
  // exactly once.
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!ReadWord(g, stream, word)) return finish(0);
  const s32 n = g.Load<s32>(word);
  if (n < 0) return finish(0);
  if (n == 0) return finish(stream);
  const u64 bytes = u64{kArrayBytes} * static_cast<u32>(n);
  const u32 block = Allocate(g, bytes);
  if (block == 0) return finish(0);
  // Cleared, so that slots a failed read never reached destroy as empty ones.
  std::memset(g.mem + block, 0, static_cast<size_t>(bytes));
  // The list takes the block before the slots are read, so after a failure part way through,
  // UserDataListDestroy can still find and free what was loaded.
  l.count() = n;
  l.arrays() = block;
  for (u32 i = 0; i < static_cast<u32>(n); ++i) {
    if (UserDataArrayStreamRead(g, SlotAt(l, i), stream) == 0) return finish(0);
  }
  return finish(stream);
}

// Expects the order UserDataArrayStreamWrite uses: name text, type word, count word, then the
// elements. The slot's old contents are overwritten, not freed.
u32 UserDataArrayStreamRead(Env& g, u32 array, u32 stream) {
  const UserDataArray a = ArrayAt(g, array);
  StackLocal local(g, 4);
  const u32 word = local.Address();
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  // Until the block is in place the slot must read as free, since several of the exits below come
  // before it.
  a.values() = 0;
  if (!ReadText(g, stream, word, a.name().Address())) return finish(0);
  if (!ReadWord(g, stream, a.type().Address()) || !ReadWord(g, stream, a.count().Address())) {
    return finish(0);
  }
  const s32 type = a.type();
  const s32 count = a.count();
  // An unknown type has no elements in the stream, so reading ends here with success and the slot
  // stays free.
  if (type < kUserDataInt || type > kUserDataString) return finish(stream);
  if (count < 0) return finish(0);
  const u32 block = AllocateValues(g, type, count);
  if (block == 0) return finish(0);
  // Handed to the slot before the elements are read. AllocateValues has cleared a string block, so
  // a failure in the middle leaves words that are either a text or 0.
  a.values() = block;
  for (u32 i = 0; i < static_cast<u32>(count); ++i) {
    const u32 value = block + 4 * i;
    // Ints are read as plain words, floats go through the stream's 32-bit conversion call, and
    // each string is a length and its bytes.
    const bool ok = type == kUserDataInt ? ReadWord(g, stream, value)
                    : type == kUserDataFloat
                        ? g.Call(sym::game::StreamReadInt32s, stream, value, 4) != 0
                        : ReadText(g, stream, word, value);
    if (!ok) return finish(0);
  }
  return finish(stream);
}

// Gives 0 both for an empty list, where not even the count is written, and for a failed write.
// UserDataListStreamSize likewise reports 0 bytes for an empty list.
u32 UserDataListStreamWrite(Env& g, u32 list, u32 stream) {
  const UserDataList l = ListAt(g, list);
  if (list == 0 || l.count() <= 0) return 0;
  if (!WriteWord(g, stream, l.count().Address())) return 0;
  const u32 n = SlotCount(l);
  for (u32 i = 0; i < n; ++i) {
    if (UserDataArrayStreamWrite(g, SlotAt(l, i), stream) == 0) return 0;
  }
  return stream;
}

// The write order here, the read order in UserDataArrayStreamRead and the sum in
// UserDataArrayStreamSize describe one format and have to change together.
u32 UserDataArrayStreamWrite(Env& g, u32 array, u32 stream) {
  const UserDataArray a = ArrayAt(g, array);
  StackLocal local(g, 4);
  const u32 word = local.Address();
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!WriteText(g, stream, word, a.name()) || !WriteWord(g, stream, a.type().Address()) ||
      !WriteWord(g, stream, a.count().Address())) {
    return finish(0);
  }
  const s32 type = a.type();
  // Name, type and count are already written at this point; an unknown type adds no elements,
  // which the reader expects.
  if (type < kUserDataInt || type > kUserDataString) return finish(stream);
  const u32 n = static_cast<u32>(s32{a.count()});
  for (u32 i = 0; i < n; ++i) {
    const u32 value = a.values() + 4 * i;
    const bool ok = type == kUserDataInt ? WriteWord(g, stream, value)
                    : type == kUserDataFloat
                        ? g.Call(sym::game::StreamWriteInt32s, stream, value, 4) != 0
                        : WriteText(g, stream, word, g.Load<u32>(value));
    if (!ok) return finish(0);
  }
  return finish(stream);
}

s32 UserDataListStreamSize(Env& g, u32 list) {
  const UserDataList l = ListAt(g, list);
  if (l.count() <= 0) return 0;
  // Starts with the list's own count word. One array named "ab" with three ints makes 31: 4 here,
  // then 12 for its fixed words, 3 for the name and 12 for the values.
  u32 size = 4;
  const u32 n = SlotCount(l);
  for (u32 i = 0; i < n; ++i) size += static_cast<u32>(UserDataArrayStreamSize(g, SlotAt(l, i)));
  return static_cast<s32>(size);
}

s32 UserDataArrayStreamSize(Env& g, u32 array) {
  const UserDataArray a = ArrayAt(g, array);
  // The 12 bytes are the name's length word, the type and the count.
  u32 size = 12 + TextSize(g, a.name());
  const s32 type = a.type();
  const u32 n = static_cast<u32>(s32{a.count()});
  if (type == kUserDataInt || type == kUserDataFloat) {
    size += 4 * n;
  } else if (type == kUserDataString) {
    // Each string costs its length word even when it is null, so null and "abc" together take 4
    // and 8 bytes.
    for (u32 i = 0; i < n; ++i) size += 4 + TextSize(g, g.Load<u32>(a.values() + 4 * i));
  }
  return static_cast<s32>(size);
}

// Reuses a free slot or grows the list by one, and gives the slot's index, or -1 when memory for
// the slots or values runs out or the count is negative.
s32 UserDataListAddArray(Env& g, u32 list, u32 name, s32 type, s32 count) {
  const UserDataList l = ListAt(g, list);
  const u32 n = SlotCount(l);
  u32 index = n;
  for (u32 i = 0; i < n; ++i) {
    // The search does not stop at the first hit, so the last free slot wins: with slots 1 and 3
    // free, the new array goes to 3.
    if (ArrayAt(g, SlotAt(l, i)).values() == 0) index = i;
  }
  if (index == n) {
    // Growing moves the slots to a new block, so slot addresses handed out earlier by the
    // UserDataArrayGet functions no longer hold after an add.
    const u32 block = Allocate(g, u64{kArrayBytes} * (u64{n} + 1));
    if (block == 0) return -1;
    if (l.arrays() != 0) {
      std::memmove(g.mem + block, g.mem + l.arrays().Get(), size_t{kArrayBytes} * n);
      Free(g, l.arrays());
    }
    // The new slot starts out empty, because the list counts it even if the value block below
    // cannot be allocated; it is then a free slot for the next add.
    std::memset(g.mem + block + kArrayBytes * n, 0, kArrayBytes);
    l.arrays() = block;
    l.count() = static_cast<s32>(n + 1);
  }
  const UserDataArray a = ArrayAt(g, SlotAt(l, index));
  a.values() = AllocateValues(g, type, count);
  if (a.values() == 0) return -1;
  a.name() = 0;
  // A name that cannot be copied leaves 0, and the array is still added without one.
  if (name != 0) a.name() = CopyString(g, name);
  a.type() = type;
  a.count() = count;
  return static_cast<s32>(index);
}

// Counts the slots in use, not the range of indexes: with three slots and the middle one cleared
// the result is 2, yet index 2 is still valid.
s32 UserDataListCountArrays(Env& g, u32 list) {
  const UserDataList l = ListAt(g, list);
  const u32 n = SlotCount(l);
  s32 used = 0;
  for (u32 i = 0; i < n; ++i) {
    if (ArrayAt(g, SlotAt(l, i)).values() != 0) ++used;
  }
  return used;
}

// The index must name an existing slot. The slot is emptied but not removed, so later arrays keep
// their indexes and a later add can use the gap.
void UserDataListClearArray(Env& g, u32 list, s32 index) {
  const UserDataArray a = ArrayAt(g, SlotAt(ListAt(g, list), static_cast<u32>(index)));
  FreeValues(g, a);
  FreeIfSet(g, a.name());
  a.name() = 0;
  a.type() = 0;
  a.count() = 0;
  a.values() = 0;
}

// Registers the module's open and close steps first, then the list on each of the seven object
// kinds. Gives 1 when everything registered and 0 at the first failure, without undoing the
// registrations made before it.
u32 NamedArraysAttach(Env& g) {
  if (g.Call(sym::game::EngineRegisterPlugin, 0, kUserDataPlugin,
             sym::game::UserDataModuleOpen.address, sym::game::UserDataModuleClose.address) < 0) {
    return 0;
  }
  // The same k picks the table row and the UserDataObject value, so the table and the enumeration
  // must keep the same order.
  for (u32 k = 0; k < 7; ++k) {
    const u32 word = UserDataOffsetWord(static_cast<UserDataObject>(k));
    const s32 offset =
        g.Call(kRegistrations[k].plugin, static_cast<s32>(UserDataList::kSize), kUserDataPlugin,
               sym::game::UserDataPluginConstruct.address,
               sym::game::UserDataPluginDestruct.address, sym::game::UserDataPluginCopy.address);
    // Two words are kept per kind: the list's offset, and right after it the result of setting the
    // stream functions. Both are stored before they are tested, so a failure leaves its negative
    // result there.
    g.Store<s32>(word, offset);
    if (offset < 0) return 0;
    const s32 streams = g.Call(
        kRegistrations[k].streams, kUserDataPlugin, sym::game::UserDataPluginStreamRead.address,
        sym::game::UserDataPluginStreamWrite.address, sym::game::UserDataPluginStreamSize.address);
    g.Store<s32>(word + 4, streams);
    if (streams < 0) return 0;
  }
  return 1;
}

// Makes the four functions of one object kind, which differ only in the offset word used to find
// the list. In UserDataArrayGet the cast turns a negative index into a huge one, so it fails the
// range test and gives 0 like any index past the last slot.
#define QV_USER_DATA_FAMILY(Type)                                                                  \
  s32 Type##AddNamedArray(Env& g, u32 object, u32 name, s32 type, s32 count) {                     \
    return UserDataListAddArray(g, ListOf(g, object, UserDataObject::k##Type), name, type, count); \
  }                                                                                                \
  u32 Type##UserDataArrayRemove(Env& g, u32 object, s32 index) {                                   \
    UserDataListClearArray(g, ListOf(g, object, UserDataObject::k##Type), index);                  \
    return object;                                                                                 \
  }                                                                                                \
  s32 Type##UserDataArrayCount(Env& g, u32 object) {                                               \
    return UserDataListCountArrays(g, ListOf(g, object, UserDataObject::k##Type));                 \
  }                                                                                                \
  u32 Type##UserDataArrayGet(Env& g, u32 object, s32 index) {                                      \
    const UserDataList l = ListAt(g, ListOf(g, object, UserDataObject::k##Type));                  \
    return static_cast<u32>(index) < SlotCount(l) ? SlotAt(l, static_cast<u32>(index)) : 0;        \
  }
// The name given here must match an enumerator of UserDataObject after its k, and it becomes the
// start of the function names used in the rows below.
QV_USER_DATA_FAMILY(Geometry)
QV_USER_DATA_FAMILY(WorldSector)
QV_USER_DATA_FAMILY(Frame)
QV_USER_DATA_FAMILY(Camera)
QV_USER_DATA_FAMILY(Light)
QV_USER_DATA_FAMILY(Material)
QV_USER_DATA_FAMILY(Texture)
#undef QV_USER_DATA_FAMILY

u32 UserDataArrayGetName(Env& g, Guest<UserDataArray> array) {
  return g[array].name();
}
s32 UserDataArrayGetType(Env& g, Guest<UserDataArray> array) {
  return g[array].type();
}
s32 UserDataArrayGetCount(Env& g, Guest<UserDataArray> array) {
  return g[array].count();
}
// This and the other element accessors do not look at type or count: the caller must pass an index
// below the count and use the accessor that fits the array's type.
s32 UserDataArrayGetInt(Env& g, Guest<UserDataArray> array, s32 index) {
  return g.Load<s32>(g[array].values() + 4 * static_cast<u32>(index));
}
f32 UserDataArrayGetFloat(Env& g, Guest<UserDataArray> array, s32 index) {
  return g.Load<f32>(g[array].values() + 4 * static_cast<u32>(index));
}
// Gives the address of the array's own string, not a copy, so it holds only until that element is
// replaced or the array is cleared.
u32 UserDataArrayGetString(Env& g, Guest<UserDataArray> array, s32 index) {
  return g.Load<u32>(g[array].values() + 4 * static_cast<u32>(index));
}
void UserDataArraySetInt(Env& g, Guest<UserDataArray> array, s32 index, s32 value) {
  g.Store<s32>(g[array].values() + 4 * static_cast<u32>(index), value);
}
void UserDataArraySetFloat(Env& g, Guest<UserDataArray> array, s32 index, f32 value) {
  g.Store<f32>(g[array].values() + 4 * static_cast<u32>(index), value);
}
// The array keeps its own copy, so the caller's string stays the caller's. A null string, or a
// copy that fails, leaves the element at 0.
void UserDataArraySetString(Env& g, Guest<UserDataArray> array, s32 index, u32 string) {
  const u32 value = g[array].values() + 4 * static_cast<u32>(index);
  const u32 old = g.Load<u32>(value);
  // The copy is made before the old string goes, which may be the one given.
  g.Store<u32>(value, string != 0 ? CopyString(g, string) : 0);
  FreeIfSet(g, old);
}
// Relies on the three types having consecutive numbers from int to string. The 0 for other types
// is what makes ValueBytes ask for no bytes.
s32 UserDataElementSize(Env& /*g*/, s32 type) {
  return type >= kUserDataInt && type <= kUserDataString ? 4 : 0;
}

namespace {

#define QV_USER_DATA_ROWS(Type)                              \
  QV_SYMBOL_ROW(Cdecl, game::Type##AddNamedArray),           \
      QV_SYMBOL_ROW(Cdecl, game::Type##UserDataArrayRemove), \
      QV_SYMBOL_ROW(Cdecl, game::Type##UserDataArrayCount),  \
      QV_SYMBOL_ROW(Cdecl, game::Type##UserDataArrayGet)

// The calling convention is part of each row: the list and array functions that take a raw address
// are Regcall with "eax", while the plugin callbacks, the per-type functions and the element
// accessors are Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::UserDataModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::UserDataModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::UserDataPluginConstruct),
    QV_SYMBOL_ROW(Cdecl, game::UserDataPluginDestruct),
    QV_SYMBOL_ROW(Cdecl, game::UserDataPluginCopy),
    QV_SYMBOL_ROW(Cdecl, game::UserDataPluginStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::UserDataPluginStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::UserDataPluginStreamSize),
    QV_SYMBOL_ROW(Regcall, game::UserDataListInit, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataArrayDestroy, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListDestroy, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListCopy, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataArrayCopy, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListStreamRead, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataArrayStreamRead, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListStreamWrite, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataArrayStreamWrite, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListStreamSize, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataArrayStreamSize, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListAddArray, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListCountArrays, "eax"),
    QV_SYMBOL_ROW(Regcall, game::UserDataListClearArray, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::NamedArraysAttach),
    QV_USER_DATA_ROWS(Geometry),
    QV_USER_DATA_ROWS(WorldSector),
    QV_USER_DATA_ROWS(Frame),
    QV_USER_DATA_ROWS(Camera),
    QV_USER_DATA_ROWS(Light),
    QV_USER_DATA_ROWS(Material),
    QV_USER_DATA_ROWS(Texture),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArrayGetName),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArrayGetType),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArrayGetCount),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArrayGetInt),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArrayGetFloat),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArrayGetString),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArraySetInt),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArraySetFloat),
    QV_SYMBOL_ROW(Cdecl, game::UserDataArraySetString),
    QV_SYMBOL_ROW(Cdecl, game::UserDataElementSize),
};

#undef QV_USER_DATA_ROWS

}  // namespace
}  // namespace qv::game
