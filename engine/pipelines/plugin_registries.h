#pragma once
// Plugin registries: every engine object type keeps one, saying how large its objects are
// once every module that hangs data on them has registered, and running those modules'
// constructors, destructors, copies and stream functions in registration order. Entries
// come from one fixed-size pool; when the pool hooks allocate every slot on its own, a
// list of the registries given entries lets close reach them. Plugin data travels in
// streams as one extension chunk of sub-chunks, one per plugin.

#include "engine/core/streams.h"
#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct PluginRegistry : GuestRecord<24> {
  auto object_size() const { return Field<s32, 0x00>(); }
  auto base_size() const { return Field<s32, 0x04>(); }
  auto maximum_size() const { return Field<s32, 0x08>(); }  // 0: no bound
  auto static_flag() const { return Field<s32, 0x0C>(); }
  auto first_entry() const { return Field<u32, 0x10>(); }
  auto last_entry() const { return Field<u32, 0x14>(); }
};

// (object, offset, size) -> the object or NULL
using PluginConstructor = GuestFn<u32(u32, u32, u32)>;
// (destination, source, offset, size)
using PluginCopyFn = GuestFn<u32(u32, u32, u32, u32)>;
// (stream, sub-chunk length, object, offset, size) -> non-NULL on success
using PluginStreamFn = GuestFn<u32(u32, u32, u32, u32, u32)>;
// (object, offset, size) -> signed payload length
using PluginSizeFn = GuestFn<s32(u32, u32, u32)>;
// (object, offset, size, data word) -> non-zero on success
using PluginSelectFn = GuestFn<u32(u32, u32, u32, u32)>;

struct PluginEntry : GuestRecord<60> {
  auto offset() const { return Field<s32, 0x00>(); }
  auto size() const { return Field<s32, 0x04>(); }
  auto id() const { return Field<u32, 0x08>(); }
  auto read() const { return Field<PluginStreamFn, 0x0C>(); }
  auto write() const { return Field<PluginStreamFn, 0x10>(); }
  auto stream_size() const { return Field<PluginSizeFn, 0x14>(); }
  auto post_read() const { return Field<PluginConstructor, 0x18>(); }
  auto select() const { return Field<PluginSelectFn, 0x1C>(); }
  auto constructor() const { return Field<PluginConstructor, 0x20>(); }
  auto destructor() const { return Field<PluginConstructor, 0x24>(); }
  auto copy() const { return Field<PluginCopyFn, 0x28>(); }
  auto reserved() const { return Field<u32, 0x2C>(); }
  auto next() const { return Field<u32, 0x30>(); }
  auto previous() const { return Field<u32, 0x34>(); }
  auto registry() const { return Field<u32, 0x38>(); }
};

constexpr u32 kChunkExtension = 3;
constexpr u32 kErrorPluginRefused = 0x80000017;

u32 PluginRegistriesOpen(Env& g);
u32 PluginRegistriesClose(Env& g);
s32 PluginRegistryAdd(Env& g, Guest<PluginRegistry> registry, s32 size, u32 id,
                      PluginConstructor constructor, PluginConstructor destructor,
                      PluginCopyFn copy);
s32 PluginRegistryGetOffset(Env& g, Guest<PluginRegistry> registry, u32 id);
u32 PluginRegistrySetStaticSize(Env& g, Guest<PluginRegistry> registry, s32 room);
s32 PluginRegistrySetStreamFns(Env& g, Guest<PluginRegistry> registry, u32 id, PluginStreamFn read,
                               PluginStreamFn write, PluginSizeFn size);
s32 PluginRegistrySetPostReadFn(Env& g, Guest<PluginRegistry> registry, u32 id,
                                PluginConstructor function);
s32 PluginRegistrySetSelectFn(Env& g, Guest<PluginRegistry> registry, u32 id,
                              PluginSelectFn function);
Guest<PluginRegistry> PluginsConstruct(Env& g, Guest<PluginRegistry> registry, u32 object);
Guest<PluginRegistry> PluginsDestruct(Env& g, Guest<PluginRegistry> registry, u32 object);
Guest<PluginRegistry> PluginsCopy(Env& g, Guest<PluginRegistry> registry, u32 destination,
                                  u32 source);
Guest<PluginRegistry> PluginCallSelectFn(Env& g, Guest<PluginRegistry> registry, u32 id, u32 object,
                                         u32 data);
u32 PluginsStreamSize(Env& g, Guest<PluginRegistry> registry, u32 object);
Guest<PluginRegistry> PluginsWriteExtension(Env& g, Guest<PluginRegistry> registry,
                                            Guest<Stream> stream, u32 object);
Guest<PluginRegistry> PluginsReadExtension(Env& g, Guest<PluginRegistry> registry,
                                           Guest<Stream> stream, u32 object);
Guest<PluginRegistry> PluginsSkipExtension(Env& g, Guest<PluginRegistry> registry,
                                           Guest<Stream> stream);
u32 PluginEntryRelease(Env& g, Guest<PluginEntry> entry, u32 pool);
// The defaults of the three roles: each gives its first argument back.
u32 PluginDefaultConstructor(u32 object, u32 offset, u32 size);
u32 PluginDefaultDestructor(u32 object, u32 offset, u32 size);
u32 PluginDefaultCopy(u32 destination, u32 source, u32 offset, u32 size);

}  // namespace qv::game
