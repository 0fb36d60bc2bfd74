#include "engine/fonts/module_2d.h"

#include "engine/fonts/engine_calls_2d.h"

namespace qv::game {
namespace {

constexpr u32 kPaintSize = 9324;
constexpr u32 kObject2DSize = 272;
constexpr u32 kRecordsPerBlock = 20;
constexpr s32 kRecordAlignment = 16;

}  // namespace

u32 PaintPoolOpen(Env& g) {
  Module2DBlock(g).paint_pool() =
      Guest<FixedPool>{g.Call(kFixedPoolCreate, kPaintSize, kRecordsPerBlock, kRecordAlignment)};
  return 1;
}

u32 PaintPoolClose(Env& g) {
  const Module2D m = Module2DBlock(g);
  g.Call(kFixedPoolDestroy, m.paint_pool().Get().address);
  m.paint_pool() = Guest<FixedPool>{};
  return 1;
}

u32 Object2DPoolOpen(Env& g) {
  Module2DBlock(g).object2d_pool() =
      Guest<FixedPool>{g.Call(kFixedPoolCreate, kObject2DSize, kRecordsPerBlock, kRecordAlignment)};
  return 1;
}

u32 Object2DPoolClose(Env& g) {
  const Module2D m = Module2DBlock(g);
  g.Call(kFixedPoolDestroy, m.object2d_pool().Get().address);
  m.object2d_pool() = Guest<FixedPool>{};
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
