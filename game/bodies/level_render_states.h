#pragma once
// The level's render-state record, carried as a chunk of its own in the level-object stream,
// scaled per game mode when read and applied through the engine after every render pass of
// the level objects; and the binding of the manager's spin nodes by game mode.

#include "game/bodies/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct LevelObjectManager;

struct LevelRenderStates : GuestRecord<20> {
  auto red() const { return Field<u8, 0>(); }
  auto green() const { return Field<u8, 1>(); }
  auto blue() const { return Field<u8, 2>(); }
  auto colour() const { return Field<u32, 0>(); }
  auto state17() const { return Field<f32, 4>(); }
  auto engine_value() const { return Field<f32, 8>(); }
  auto state14() const { return Field<u32, 12>(); }
  auto mode() const { return Field<u32, 16>(); }
  static constexpr u32 kState17 = 4;
};

inline constexpr u32 kRenderStatesChunk = 0x26AA620;

u32 LevelRenderStatesRead(Env& g, u32 stream);
u32 LevelRenderStatesWrite(Env& g, u32 stream);
void LevelRenderStatesApply(Env& g);
void LevelRenderStatesReset(Env& g);
void LevelObjectsBindSpinNodes(Env& g, Guest<LevelObjectManager> self);

}  // namespace qv::game
