/*
 * Creates and destroys the record pools for paints and 2-D objects, and keeps each pool's address
 * in its word of the module block, where null means closed. An open writes that word without
 * reading it, so each open is to be paired with a close before the next.
 */
#include "engine/fonts/module_2d.h"

#include "engine/fonts/engine_calls_2d.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kPaintSize = 9324;
// Has to stay equal to Object2D::kSize, since record copies move that many bytes.
constexpr u32 kObject2DSize = 272;
constexpr u32 kRecordsPerBlock = 20;
constexpr s32 kRecordAlignment = 16;

// The pool argument is a view of a guest word, so assigning to it changes the module block, not a
// local copy.
template <class PoolWord>
void OpenPool(Env& g, PoolWord pool, u32 element_size) {
  pool = Guest<FixedPool>{
      g.Call(sym::game::FixedPoolCreate, element_size, kRecordsPerBlock, kRecordAlignment)};
}

template <class PoolWord>
void ClosePool(Env& g, PoolWord pool) {
  g.Call(sym::game::FixedPoolDestroy, pool.Get().address);
  pool = Guest<FixedPool>{};
}

}  // namespace

u32 PaintPoolOpen(Env& g) {
  OpenPool(g, Module2DBlock(g).paint_pool(), kPaintSize);
  return 1;
}

u32 PaintPoolClose(Env& g) {
  ClosePool(g, Module2DBlock(g).paint_pool());
  return 1;
}

u32 Object2DPoolOpen(Env& g) {
  OpenPool(g, Module2DBlock(g).object2d_pool(), kObject2DSize);
  return 1;
}

u32 Object2DPoolClose(Env& g) {
  ClosePool(g, Module2DBlock(g).object2d_pool());
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PaintPoolOpen),
    QV_SYMBOL_ROW(Cdecl, game::PaintPoolClose),
    QV_SYMBOL_ROW(Cdecl, game::Object2DPoolOpen),
    QV_SYMBOL_ROW(Cdecl, game::Object2DPoolClose),
};

}  // namespace
}  // namespace qv::game
