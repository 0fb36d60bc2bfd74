#pragma once
// The constructors of the world record's managers that level control builds: each stores
// its class's virtual table and the members it initialises, leaves every other byte as the
// allocator gave it and gives the object back.

#include "game/camera/camera_state.h"
#include "game/camera/entry_list.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_list_owner.h"
#include "game/common/shadow_caster.h"
#include "game/records/ribbon.h"
#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ChildListOwnerCtor(Env& g, Guest<ChildListOwner> self);
u32 CameraRecordCtor(Env& g, Guest<CameraController> self);
u32 PathEntryManagerCtor(Env& g, Guest<EntryList> self);
u32 ModelPartVisitorCtor(Env& g, Guest<TextureEffectTable> self);
u32 ContactTriggerRecordCtor(Env& g, Guest<ActionRunner> self);
u32 ShadowCasterConstruct(Env& g, Guest<ShadowCaster> self);
u32 RibbonCtor(Env& g, Guest<Ribbon> self);

}  // namespace qv::game
