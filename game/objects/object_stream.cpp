#include "game/objects/object_stream.h"

#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/table_lookups.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kNameLength = 32;
constexpr u32 kForce = 1;
constexpr u32 kEmbeddedFirst = 0x1000;
constexpr u32 kEmbeddedLast = 0x1009;

u32 LevelVersion(Env& g) {
  const u32 root = CurrentWorldRoot(g).address;
  return root != 0 ? u32{g[Guest<WorldRoot>{root}].level_version()} : 0;
}

// The model that follows in the stream, discarded again unless the object keeps it; false
// when it should have been kept and none was made.
bool TakeStreamModel(Env& g, Guest<Object> self, u32 stream, u32 use_embedded, u32 world,
                     u32 in_world) {
  g.Call(sym::game::ObjectCreateModelFromStream, self.address, stream, world, in_world);
  if (use_embedded == 0) {
    g.Call(sym::game::ObjectRelease, self.address, kForce);
    return true;
  }
  return g[self].model() != 0;
}

// Whether an object before this one in the table's list carries its model name: that object
// wrote the model. Stopping at this object writes the first of a group its model, which the
// reader expects after the group's first record.
bool ModelWrittenBefore(Env& g, Guest<Object> self, u32 table) {
  const Object o = g[self];
  const u32 handle = o.handle();
  bool written = false;
  WalkList(g, g[Guest<ObjectTable>{table}].objects().Address(), [&](u32 object) {
    const Object other = g[Guest<Object>{object}];
    if (other.handle() == handle) return true;
    written = g.Call(EngineStrings(g).compare(), o.model_name().Address(),
                     other.model_name().Address()) == 0;
    return written;
  });
  return written;
}

}  // namespace

u32 ObjectRead(Env& g, Guest<Object> self, u32 stream, u32 use_embedded, u32 a3, u32 /*a4*/,
               u32 world, u32 table) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  GuestAssert(g, world != 0, 0, 0, 0, 0);
  GuestFrame frame(g, self.address, ObjectState::kSize);
  const u32 record = frame.Local(4 + ObjectState::kSize, ObjectState::kSize);
  g.Call(sym::game::ObjectStateConstruct, record);
  if (g.Call(sym::game::StreamRead, stream, record, ObjectState::kSize) < ObjectState::kSize)
    return 0;
  g.Call(sym::game::ObjectStateFromLittleEndian, record);
  const ObjectState s = g[Guest<ObjectState>{record}];
  const StringFunctions strings = EngineStrings(g);
  if (g.Call(strings.length(), s.model_name().Address()) == 0) {
    g.Call(strings.copy_limited(), s.model_name().Address(), s.second_name().Address(),
           kNameLength);
  }
  g.Call(sym::game::ObjectReset, self.address);
  const u32 version = LevelVersion(g);
  const u32 in_world = s.in_world();
  if (version >= kEmbeddedFirst && version <= kEmbeddedLast) {
    if (!TakeStreamModel(g, self, stream, use_embedded, world, in_world)) return 0;
  } else {
    const u32 other =
        ObjectTableFindByName(g, Guest<ObjectTable>{table}, s.model_name().Address(), 0);
    if (other != 0) {
      if (use_embedded != 0) g.Call(sym::game::ObjectCopyFrom131F2, self.address, other, in_world);
    } else if (!TakeStreamModel(g, self, stream, use_embedded, world, in_world)) {
      return 0;
    }
  }
  return g.Call(sym::game::ObjectRestoreState, self.address, record, u32{g[self].model()}, a3, 0u,
                world, table);
}

u32 ObjectWrite(Env& g, Guest<Object> self, u32 stream, u32 /*a2*/, u32 table) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  {
    GuestFrame frame(g, self.address, ObjectState::kSize);
    const u32 record = frame.Local(4 + ObjectState::kSize, ObjectState::kSize);
    g.Call(sym::game::ObjectStateConstruct, record);
    g.Call(sym::game::ObjectSaveState, self.address, record);
    if (g.Call(sym::game::StreamWrite, stream, record, ObjectState::kSize) == 0) return 0;
  }
  if (ModelWrittenBefore(g, self, table)) return 1;
  return g.Call(sym::game::ObjectWriteModel, self.address, stream);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectRead),
    QV_SYMBOL_ROW(Thiscall, game::ObjectWrite),
};

}  // namespace
}  // namespace qv::game
