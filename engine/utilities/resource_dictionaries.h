#pragma once
// Resource dictionaries: named, shared, reference-counted entries of registered kinds,
// each in at most one dictionary, one dictionary current at a time. What an entry of a
// kind holds after its header, and how it is read, written, measured and destroyed, is
// given by the kind's functions. The module is an engine-globals plugin; it keeps the
// search path from which missing entries are loaded (engine/utilities/resource_streams.h).

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct ResModule : GuestRecord<24> {
  auto first() const { return Field<u32, 0x00>(); }  // module link of the first dictionary
  auto last() const { return Field<u32, 0x04>(); }
  auto current() const { return Field<u32, 0x08>(); }
  auto capacity() const { return Field<s32, 0x0C>(); }
  auto path_buffer() const { return Field<u32, 0x10>(); }
  auto scratch() const { return Field<u32, 0x14>(); }
};

struct ResKind : GuestRecord<20> {
  auto kind() const { return Field<s32, 0x00>(); }
  auto destroy() const { return Field<GuestFn<u32(u32)>, 0x04>(); }  // (entry)
  // (stream, kind, version, size) -> new entry or NULL
  auto read() const { return Field<GuestFn<u32(u32, u32, u32, u32)>, 0x08>(); }
  auto write() const { return Field<GuestFn<u32(u32, u32)>, 0x0C>(); }  // (entry, stream)
  auto size() const { return Field<GuestFn<u32(u32)>, 0x10>(); }        // (entry)
};

constexpr u32 kResNameSize = 32;
struct ResEntry : GuestRecord<48> {
  auto kind() const { return Field<s32, 0x00>(); }
  auto references() const { return Field<s32, 0x04>(); }
  auto name() const { return Field<u8[kResNameSize], 0x08>(); }
  auto next() const { return Field<u32, 0x28>(); }  // links point at links; 0: in no dictionary
  auto previous() const { return Field<u32, 0x2C>(); }
};
constexpr u32 kResEntryLink = 0x28;

struct ResDict : GuestRecord<16> {
  auto first_entry() const { return Field<u32, 0x00>(); }
  auto last_entry() const { return Field<u32, 0x04>(); }
  auto module_next() const { return Field<u32, 0x08>(); }
  auto module_previous() const { return Field<u32, 0x0C>(); }
};
constexpr u32 kResDictModuleLink = 0x08;

constexpr u32 kResKindCount = 9;
static_assert(kResKinds + kResKindCount * ResKind::kSize == kResDefaultDictionary);
// The size of the material extension-slot table.
constexpr u32 kMaterialExtensionSlotsSize = 144;
constexpr u32 kResPlugin = 0x12C;
constexpr u32 kResErrorModule = 0x120;
constexpr u32 kResPathBufferSize = 544;
constexpr u32 kResEmptyPathCapacity = 256;

u32 ResRegister(Env& g);
u32 ResPluginOpen(Env& g, u32 object, u32 offset, u32 size);
u32 ResPluginClose(Env& g, u32 object, u32 offset, u32 size);
u32 ResModuleOpen(Env& g);
u32 ResModuleClose(Env& g);
u32 ResKindsClear(Env& g);
u32 ResKindRegister(Env& g, u32 kind, u32 read, u32 write, u32 size, u32 destroy);
u32 ResPathSet(Env& g, u32 path);
u32 ResPathGet(Env& g);
u32 ResDictCreate(Env& g);
u32 ResDictDestroy(Env& g, u32 dictionary);
u32 ResDictAdd(Env& g, u32 dictionary, u32 entry);
u32 ResRemove(Env& g, u32 entry);
u32 ResDictFind(Env& g, u32 dictionary, u32 name);
u32 ResDictForAll(Env& g, GuestFn<u32(u32, u32)> callback, u32 data);
u32 ResDictForAllEntries(Env& g, u32 dictionary, GuestFn<u32(u32, u32)> callback, u32 data);
u32 ResDictSetCurrent(Env& g, u32 dictionary);
u32 ResDictGetCurrent(Env& g);
u32 ResCreate(Env& g);
u32 ResInit(Env& g, u32 entry, u32 kind);
u32 ResAddRef(Env& g, u32 entry);
u32 ResRelease(Env& g, u32 entry);
u32 ResSetName(Env& g, u32 entry, u32 name);
u32 ResGetName(u32 entry);

// The module's block in the engine globals.
ResModule ResModuleBlock(const Env& g);
// The kind's record, or none for a kind outside the table.
bool ResKindRecord(const Env& g, u32 kind, ResKind& record);
// Takes the entry out of its dictionary (both links 0 afterwards).
void ResUnlink(Env& g, u32 entry);

}  // namespace qv::game
