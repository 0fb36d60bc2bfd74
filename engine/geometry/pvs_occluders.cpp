#include "engine/geometry/pvs_occluders.h"

#include "engine/core/guest_locals.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/symbols.h"

namespace qv::game {

void PvsBuildAllOccluders(Env& g) {
  const u32 world = g.Load<u32>(kPvsCurrentWorld);
  StackLocal data(g, 4);
  g.Store<u32>(data.Address(), 0);
  g.Call(kPvsWorldForAllSectors, world, SymbolAddress("game::PvsBuildSectorOccluders"),
         data.Address());
  data.Release();
  PvsWorldRecord(g, world).occluders_ready() = 1;
}

u32 PvsOccluderAppendCopy(Env& g, u32 tail, u32 record) {
  const u32 copy = PvsOccluderCopy(g, record);
  if (copy != 0) PvsLinkAtTail(g, tail, copy, kPvsOccluderNext);
  return copy;
}

u32 PvsOccluderCount(Env& g, u32 first) {
  u32 n = 0;
  for (u32 p = first; p != 0; p = g.Load<u32>(p + kPvsOccluderNext)) ++n;
  return n;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsBuildAllOccluders),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderAppendCopy),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderCount),
};

}  // namespace
}  // namespace qv::game
