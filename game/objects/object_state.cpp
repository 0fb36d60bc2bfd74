/*
 * Moves an object's state between the live object, its saved record and a second object, and
 * releases what an object holds. Saving turns pointers into resource ids and a slot number;
 * restoring looks the ids up again and rebuilds the pointers inside the new object. Copying shares
 * the model and clip resources, and cloning then gives the copy its own model and counts its
 * resource uses, which release later drops.
 */
#include "game/objects/object_state.h"

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/clips.h"
#include "game/objects/object_helpers.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kSlotCount = 3;
// The slot number that stands for no current clip.
constexpr s32 kNoSlot = -1;
constexpr u32 kNameLength = 32;
constexpr u32 kPathSize = 256;
constexpr u32 kTimingRecords = 7;
// Seven records of 40 bytes make up the 280-byte timing block.
constexpr u32 kTimingRecordSize = 40;
constexpr u32 kChannelCount = 2;
constexpr u32 kChannelsSize = kChannelCount * ChannelRecord::kSize;
constexpr u32 kPartBoxSize = 24;
// The object's copy operation (virtual slot 1, as the list copies its elements).
constexpr u32 kSlotCopy = 1;

// The bytes of a record view or of a byte array.
template <class V>
constexpr u32 BytesOf() {
  // Record views carry their size as kSize, array fields through Size().
  if constexpr (requires { V::kSize; }) {
    return V::kSize;
  } else {
    return V::Size();
  }
}

template <class To, class From>
void CopyWhole(Env& g, const To& to, const From& from) {
  // A pair of fields with different sizes stops the build instead of overrunning the smaller one.
  static_assert(BytesOf<To>() == BytesOf<From>());
  GuestMemcpy(g, to.Address(), from.Address(), BytesOf<To>());
}

void CopyName(Env& g, u32 to, u32 from) {
  GuestStrncpy(g, to, from, kNameLength);
}

// Sets bit 4 of the entry's flags wherever bit 5 is set.
void CarryBit5(const ClipEntry& entry) {
  // Flags 0x20 become 0x30; without bit 5 the word stays as it is.
  if ((entry.clip_flags() & kClipFlagBit5) != 0) {
    entry.clip_flags() = entry.clip_flags() | kClipFlagBit4;
  }
}

void DropSlotUses(Env& g, const Object& o) {
  for (u32 i = 0; i < kSlotCount; ++i) {
    const u32 resource = o.clips()[i].resource();
    if (resource != 0) g.Call(sym::game::ResourceDropUse, resource);
  }
}

// Slot 2 gives 732 + 2 * 56 = +844 in the object. The number is not checked here, so it must be 0
// to 2.
u32 SlotEntryAddress(const Object& o, s32 slot) {
  return o.clips().Address() + ClipEntry::kSize * static_cast<u32>(slot);
}

}  // namespace

// Runs the initialisers of the nested records only; the names, box, play words, slot number and
// handle keep whatever the memory held until a save or load fills them.
u32 ObjectStateConstruct(Env& g, Guest<ObjectState> self) {
  const ObjectState s = g[self];
  for (u32 i = 0; i < kTimingRecords; ++i) {
    g.Call(sym::game::TimingRecordInit, s.timing_records().Address() + kTimingRecordSize * i);
  }
  g.Call(sym::game::ClipEntryConstruct, s.builtin_clip().Address());
  g.Call(sym::game::ClipEntryConstruct, s.spare_clip_a().Address());
  g.Call(sym::game::ClipEntryConstruct, s.spare_clip_b().Address());
  for (u32 i = 0; i < kChannelCount; ++i) {
    g.Call(sym::game::ScrollLayerInit, s.channels().Address() + ChannelRecord::kSize * i);
  }
  for (u32 i = 0; i < kSlotCount; ++i)
    g.Call(sym::game::ClipEntryConstruct, s.clips()[i].Address());
  g.Call(sym::game::BlockInit40, s.block_a().Address());
  g.Call(sym::game::BlockInit40, s.block_b().Address());
  return self.address;
}

// Fills the record without changing the object's own fields directly. The two spare clips are not
// written, so they keep their earlier contents.
void ObjectSaveState(Env& g, Guest<Object> self, u32 state) {
  const Object o = g[self];
  const ObjectState s = g[Guest<ObjectState>{state}];
  s.handle() = u32{o.handle()};
  for (u32 i = 0; i < kSlotCount; ++i) {
    s.slot_modes()[i] = u32{o.slot_modes()[i]};
    CopyWhole(g, s.clips()[i], o.clips()[i]);
    // The whole copy above also brought the resource pointer along, so word 0 is overwritten
    // afterwards with the resource's id, or 0 for an empty slot.
    const u32 resource = o.clips()[i].resource();
    s.clips()[i].resource() = resource != 0 ? u32{g[Guest<Resource>{resource}].id()} : 0;
  }
  CopyWhole(g, s.builtin_clip(), o.builtin_clip());
  CopyWhole(g, s.timing_records(), o.timing_records());
  GuestMemcpy(g, s.channels().Address(), o.channels().Address(), kChannelsSize);
  // An object still waiting to enter the world is saved as being in it, even when its own in_world
  // word is 0.
  s.in_world() = (o.flags() & kObjectPending) != 0 ? 1 : u32{o.in_world()};
  CopyWhole(g, s.block_b(), o.block948());
  CopyWhole(g, s.block_a(), o.block908());
  s.play_flags() = u32{o.play_flags()};
  s.play_state() = u32{o.play_state()};
  // The current clip is a pointer into this object's table and means nothing in a saved record, so
  // its slot number is stored.
  s.current_slot() = static_cast<s32>(g.Call(sym::game::ObjectCurrentSlot, self.address));
  CopyWhole(g, s.box(), o.box496());
  CopyName(g, s.model_name().Address(), o.model_name().Address());
  CopyName(g, s.second_name().Address(), o.second_name().Address());
}

// Returns 1 when the model and every saved clip are in place. A 0 for a missing clip still
// restores the rest, while a 0 from the model step returns early, with the model name, handle and
// two blocks already written.
u32 ObjectRestoreState(Env& g, Guest<Object> self, u32 state, u32 model, u32 directory, u32 a,
                       u32 b, u32 must) {
  // Besides being required, this argument is what the clip ids are looked up in further down.
  GuestAssert(g, must != 0, 0, 0, 0, 0);
  if (model == 0 && directory == 0) return 0;
  const Object o = g[self];
  const ObjectState s = g[Guest<ObjectState>{state}];
  CopyName(g, o.model_name().Address(), s.model_name().Address());
  o.handle() = u32{s.handle()};
  CopyWhole(g, o.block908(), s.block_a());
  CopyWhole(g, o.block948(), s.block_b());

  // A model given by the caller is used as it is, and the directory is then ignored.
  if (model != 0) {
    o.model() = model;
  } else {
    const u32 name = s.model_name().Address();
    // Checked before the path is built in its 256-byte frame buffer.
    if (!FolderAndNameFit(g, directory, name)) return 0;
    GuestFrame frame(g, self.address, kPathSize);
    const u32 path = frame.Local(4 + kPathSize, kPathSize);
    g.Store<u8>(path, 0);
    GuestStrncpy(g, path, directory, kPathSize);
    GuestStrncat(g, path, name, kNameLength);
    o.model() =
        g.Call(sym::game::ObjectLoadModel, self.address, name, path, a, b, u32{s.in_world()});
    if (o.model() == 0) return 0;
  }

  u32 result = 1;
  for (u32 i = 0; i < kSlotCount; ++i) {
    o.slot_modes()[i] = u32{s.slot_modes()[i]};
    const ClipEntry entry = o.clips()[i];
    CopyWhole(g, entry, s.clips()[i]);
    CarryBit5(entry);
    // The copied word is a saved id, not a pointer. It is cleared before the resource is set, and
    // stays 0 if the lookup fails.
    entry.resource() = 0;
    const u32 id = s.clips()[i].resource();
    if (id == 0) continue;
    const u32 resource = g.Call(sym::game::ObjectTableClipFromHandle, must, id);
    if (resource == 0) {
      // A missing resource leaves this slot empty and marks the result, but the remaining slots
      // are still tried.
      result = 0;
      continue;
    }
    const s32 slot = static_cast<s32>(g.Call(sym::game::CheckSlotIndex, i));
    if (ObjectSetClipResource(g, self, slot, resource, 0) == 0) result = 0;
  }
  CopyWhole(g, o.builtin_clip(), s.builtin_clip());
  CarryBit5(o.builtin_clip());
  CopyWhole(g, o.timing_records(), s.timing_records());
  GuestMemcpy(g, o.channels().Address(), s.channels().Address(), kChannelsSize);
  o.in_world() = u32{s.in_world()};
  // Written a second time, so the saved values stand whatever the model load and clip steps did to
  // these blocks.
  CopyWhole(g, o.block908(), s.block_a());
  CopyWhole(g, o.block948(), s.block_b());
  o.play_flags() = u32{s.play_flags()};
  o.play_state() = u32{s.play_state()};
  CopyWhole(g, o.box496(), s.box());
  // With a single-clip object, current_clip is not set from the saved number. Otherwise slot 1
  // gives +788, and -1 or 3 gives 0.
  if (ObjectUsesSingleClip(g, self) == 0) {
    // A slot number outside the table would make the clip step read any memory as a clip.
    const s32 slot = s.current_slot();
    const bool in_table = slot >= 0 && static_cast<u32>(slot) < kSlotCount;
    o.current_clip() = in_table ? SlotEntryAddress(o, slot) : 0;
  }
  CopyName(g, o.second_name().Address(), s.second_name().Address());
  return result;
}

// Converts 368 bytes before the model name, 112 between the names and 304 from in_world to the
// end. The two 32-byte names are skipped, since text has no word order to convert.
void ObjectStateFromLittleEndian(Env& g, u32 state) {
  GuestAssert(g, state != 0, 0, 0, 0, 0);
  const ObjectState s = g[Guest<ObjectState>{state}];
  // The numeric fields around the two names.
  g.Call(sym::game::MemFromLittleEndian32, state, s.model_name().Address() - state);
  g.Call(sym::game::MemFromLittleEndian32, s.spare_clip_a().Address(),
         s.second_name().Address() - s.spare_clip_a().Address());
  g.Call(sym::game::MemFromLittleEndian32, s.in_world().Address(),
         state + ObjectState::kSize - s.in_world().Address());
}

// Copies fields into an object that already exists. Model, world link, animation state and clip
// resources end up shared with the source and no use is counted here, so a caller wanting an
// independent object must replace or count them, as ObjectClone does.
void ObjectCopyFrom(Env& g, Guest<Object> self, u32 source) {
  const Object o = g[self];
  const Object src = g[Guest<Object>{source}];
  o.handle() = u32{src.handle()};
  CopyWhole(g, o.block908(), src.block908());
  CopyWhole(g, o.block948(), src.block948());
  for (u32 i = 0; i < kSlotCount; ++i) {
    CopyWhole(g, o.clips()[i], src.clips()[i]);
    o.slot_modes()[i] = u32{src.slot_modes()[i]};
  }
  CopyWhole(g, o.builtin_clip(), src.builtin_clip());
  CopyWhole(g, o.timing_records(), src.timing_records());
  GuestMemcpy(g, o.channels().Address(), src.channels().Address(), kChannelsSize);
  o.model() = u32{src.model()};
  o.world_link() = u32{src.world_link()};
  o.in_world() = u32{src.in_world()};
  o.anim_state() = u32{src.anim_state()};
  CopyWhole(g, o.clip_record_b(), src.clip_record_b());
  CopyWhole(g, o.clip_record_a(), src.clip_record_a());
  o.kind() = u32{src.kind()};
  // Copying the pointer itself would aim at the source's clip table, so it goes through the slot
  // number and is rebuilt inside this object.
  const s32 slot = static_cast<s32>(g.Call(sym::game::ObjectCurrentSlot, source));
  o.current_clip() = slot == kNoSlot ? 0 : SlotEntryAddress(o, slot);
  o.play_flags() = u32{src.play_flags()};
  o.play_state() = u32{src.play_state()};
  CopyWhole(g, o.box496(), src.box496());
  CopyWhole(g, o.box100(), src.box100());
  CopyWhole(g, o.box76(), src.box76());
  CopyWhole(g, o.box52(), src.box52());
  o.end_mark() = u32{src.end_mark()};
  o.flags() = u32{src.flags()};
  CopyWhole(g, o.sphere_a(), src.sphere_a());
  CopyWhole(g, o.sphere_b(), src.sphere_b());
  // The box array belongs to one object: the old one is freed and the source's is duplicated, 24
  // bytes a box, so 3 boxes take 72 bytes. The field must therefore hold 0 or an allocated buffer
  // on entry.
  if (o.part_boxes() != 0) g.Call(sym::game::CrtOperatorDelete, u32{o.part_boxes()});
  o.part_boxes() = 0;
  const u32 count = src.part_boxes() != 0 ? g.Call(sym::game::ObjectPartBoxCount, source) : 0;
  if (count != 0) {
    const u32 bytes = count * kPartBoxSize;
    const u32 buffer = g.Call(sym::game::CrtOperatorNew, bytes);
    if (buffer != 0) GuestMemcpy(g, buffer, src.part_boxes(), bytes);
    o.part_boxes() = buffer;
  }
  o.word40() = u32{src.word40()};
  o.part_box_count() = u32{src.part_box_count()};
  CopyName(g, o.model_name().Address(), src.model_name().Address());
  CopyName(g, o.second_name().Address(), src.second_name().Address());
}

// Returns the new object, or 0 when there is no model, the handle is kNoHandle, or a duplication
// fails. A handle of 0 leaves the copy with the one its copy operation gave it.
u32 ObjectClone(Env& g, Guest<Object> self, u32 handle) {
  const Object o = g[self];
  if (o.model() == 0 || handle == kNoHandle) return 0;
  const u32 model = g.Call(sym::game::ModelDuplicate, u32{o.model()});
  if (model == 0) return 0;
  const u32 copy = g.Call(VirtualSlot<u32(u32)>(g, self.address, kSlotCopy), self.address);
  if (copy == 0) {
    // The duplicated model has no owner yet, so it is destroyed here when the object copy fails.
    g.Call(sym::game::ModelDestroyInWorld, model, 0);
    return 0;
  }
  const Object made = g[Guest<Object>{copy}];
  // Replaces the model the copy would share, and the animation state is then made from the new
  // one.
  made.model() = model;
  made.anim_state() = g.Call(sym::game::ModelMakeAnimState, model);
  for (u32 i = 0; i < kSlotCount; ++i) {
    const u32 resource = made.clips()[i].resource();
    // Both objects now refer to the same resources. Without this extra use, releasing one would
    // drop the use the other relies on.
    if (resource != 0) g.Call(sym::game::ResourceAddUse, resource);
  }
  g.Call(sym::game::ObjectSetInWorld, self.address, CurrentEngineWorld(g).address,
         u32{o.in_world()}, 0);
  if (handle != 0) made.handle() = handle;
  g.Call(sym::game::ObjectCloneFinish, copy, self.address);
  return copy;
}

// Returns 1 when the object ends up without a model, including when it had none. If the model
// can't be destroyed and force is 0, it returns 0 with the clip uses still held, so the release
// can be tried again.
u32 ObjectRelease(Env& g, Guest<Object> self, u32 force) {
  const Object o = g[self];
  if (o.model() == 0) return 1;
  const u32 world = g.Call(sym::game::ObjectRefreshInWorld, self.address, 1) != 0
                        ? CurrentEngineWorld(g).address
                        : 0;
  if (g.Call(sym::game::ModelDestroyInWorld, u32{o.model()}, world) == 0) {
    if (force == 0) return 0;
    // Under force the object lets go of the model and the release goes on.
    g.Call(sym::game::ObjectClearModel, self.address);
  }
  // Reads the resources from the clip slots, so it has to come before the object is reset.
  DropSlotUses(g, o);
  g.Call(sym::game::ObjectReset, self.address);
  return 1;
}

namespace {

// The byte order routine is the one Cdecl row, as it takes a plain record address and no object.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectStateConstruct),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSaveState),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRestoreState),
    QV_SYMBOL_ROW(Cdecl, game::ObjectStateFromLittleEndian),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCopyFrom),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClone),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRelease),
};

}  // namespace
}  // namespace qv::game
