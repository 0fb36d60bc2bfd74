/*
 * Orders a sample point's polygon list roughly front to back, keeping polygons of one sector
 * together as a run. PvsComputeSortKeys fills the keys both sorts compare. PvsMarkRunEnds stores
 * each run's last polygon in its sector record, and PvsSortRuns and PvsSortWithinRuns find the
 * runs through it, so both calls must come first. Moving whole runs keeps those marks valid, but
 * sorting inside runs does not, so the ends must be marked again afterwards.
 */
#include "engine/geometry/pvs_order.h"

#include <utility>
#include <vector>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "symbols/engine/geometry.h"

namespace qv::game {
namespace {

constexpr u32 kSortKey = 4;
constexpr u32 kSectorIndex = 40;
constexpr u32 kSector = 44;
constexpr u32 kCentre = 56;

u32 NextOf(const Env& g, u32 polygon) {
  return g.Load<u32>(polygon + kPvsOccluderNext);
}

f32 KeyOf(const Env& g, u32 polygon) {
  return g.Load<f32>(polygon + kSortKey);
}

f32 SquaredDistance(const Env& g, const f32 (&a)[3], u32 point) {
  f32 sum = 0.0f;
  for (u32 k = 0; k < 3; ++k) {
    const f32 d = a[k] - g.Load<f32>(point + 4 * k);
    sum = k == 0 ? d * d : sum + d * d;
  }
  return sum;
}

f32 SectorKey(const Env& g, u32 polygon, u32 point) {
  const u32 record = PvsSectorRecordAddress(g, g.Load<u32>(polygon + kSector));
  // The viewer's sector gets a base below any squared distance, which favours its polygons; the
  // weighted centre distance is still added on top.
  if (record == g.Load<u32>(kPvsViewerData)) return -1.0f;
  f32 best = 0.0f;
  for (u32 corner = 0; corner < 8; ++corner) {
    f32 at[3];
    for (u32 k = 0; k < 3; ++k) {
      const u32 from =
          (corner >> k & 1) != 0 ? PvsSectorData::kBoundsMin : PvsSectorData::kBoundsMax;
      at[k] = g.Load<f32>(record + from + 4 * k);
    }
    const f32 d = SquaredDistance(g, at, point);
    if (corner == 0) {
      const f32 cap = g.Load<f32>(kSplitCostLimit);
      // Capping the first corner caps the result, because later corners can only lower `best`.
      best = d < cap ? d : cap;
    } else if (d < best) {
      best = d;
    }
  }
  return best;
}

// The polygons from the head word's to `last` (or to the end of the list).
std::vector<u32> Chain(const Env& g, u32 first, u32 last) {
  std::vector<u32> chain;
  for (u32 p = first; p != 0; p = NextOf(g, p)) {
    chain.push_back(p);
    // If `last` is not in the list the walk runs to its end, which Runs detects by comparing the
    // final element.
    if (p == last) break;
  }
  return chain;
}

u32 RunEnd(const Env& g, u32 first) {
  // One end is kept per sector, so its polygons must be contiguous. With A A B A and the last A
  // marked, all four would be taken as one run.
  return PvsSectorRecord(g, g.Load<u32>(first + kSector)).last_occluder();
}

// The runs from the head as {first, last}; none when a run's end is missing or out of
// the list, as a damaged lastOccluder would leave it.
std::vector<std::pair<u32, u32>> Runs(const Env& g, u32 head) {
  std::vector<std::pair<u32, u32>> runs;
  u32 left = static_cast<u32>(Chain(g, g.Load<u32>(head), 0).size());
  for (u32 first = g.Load<u32>(head); first != 0;) {
    const u32 last = RunEnd(g, first);
    const std::vector<u32> run = Chain(g, first, last);
    // An empty result makes both callers leave the list alone, rather than relink around a wrong
    // end.
    if (last == 0 || run.back() != last || run.size() > left) return {};
    left -= static_cast<u32>(run.size());
    runs.push_back({first, last});
    first = NextOf(g, last);
  }
  return runs;
}

}  // namespace

void PvsComputeSortKeys(Env& g, u32 head, u32 point) {
  f32 sector_key = g.Load<f32>(kFloatZero.address);
  // A polygon with index -1 at the head of the list matches this start value and takes the zero
  // constant as its sector key.
  s32 previous = -1;
  const f32 weight = g.Load<f32>(kPvsOwnDistanceWeight);
  for (u32 p = g.Load<u32>(head); p != 0; p = NextOf(g, p)) {
    const s32 index = g.Load<s32>(p + kSectorIndex);
    // The eight-corner search runs only when the index changes, so a run shares one sector key.
    if (index != previous) {
      sector_key = SectorKey(g, p, point);
      previous = index;
    }
    const f32 centre[3] = {g.Load<f32>(p + kCentre), g.Load<f32>(p + kCentre + 4),
                           g.Load<f32>(p + kCentre + 8)};
    g.Store<f32>(p + kSortKey, sector_key + weight * SquaredDistance(g, centre, point));
  }
}

void PvsMarkRunEnds(Env& g, u32 head) {
  for (u32 p = g.Load<u32>(head); p != 0; p = NextOf(g, p)) {
    const u32 next = NextOf(g, p);
    // If a sector appears in several separate runs, the last one's end stays in its record.
    if (next == 0 || g.Load<s32>(next + kSectorIndex) != g.Load<s32>(p + kSectorIndex))
      PvsSectorRecord(g, g.Load<u32>(p + kSector)).last_occluder() = p;
  }
}

// Bubble passes, each ending where the previous one last exchanged; the links are made
// once for the order they leave.
void PvsSortListByKey(Env& g, u32 head, u32 end) {
  const u32 first = g.Load<u32>(head);
  if (first == g.Load<u32>(end)) return;
  std::vector<u32> chain = Chain(g, first, g.Load<u32>(end));
  if (chain.empty()) return;
  // Saved before the links are rewritten, so that whatever follows the sorted part stays attached.
  const u32 beyond = NextOf(g, chain.back());
  for (size_t bound = chain.size(); bound > 1;) {
    size_t last_exchange = 0;
    for (size_t i = 0; i + 1 < bound; ++i) {
      // The strict comparison keeps equal keys in their order. Keys 3, 1, 2, 1 become 1, 2, 1, 3
      // with the last exchange at 3, then 1, 1, 2, 3 with it at 2, and the third pass finds
      // nothing.
      if (KeyOf(g, chain[i + 1]) < KeyOf(g, chain[i])) {
        std::swap(chain[i], chain[i + 1]);
        last_exchange = i + 1;
      }
    }
    bound = last_exchange;
  }
  g.Store<u32>(head, chain.front());
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    g.Store<u32>(chain[i] + kPvsOccluderNext, chain[i + 1]);
  g.Store<u32>(chain.back() + kPvsOccluderNext, beyond);
  // The caller's end word must follow, because another polygon may now be last.
  g.Store<u32>(end, chain.back());
}

void PvsSortRuns(Env& g, u32 head) {
  std::vector<std::pair<u32, u32>> runs = Runs(g, head);
  if (runs.size() < 2) return;
  const u32 last_run = runs.back().first;
  const u32 beyond = NextOf(g, runs.back().second);
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      // A run is ranked by its first polygon's key alone, even when a later one has a smaller key.
      if (KeyOf(g, runs[i + 1].first) < KeyOf(g, runs[i].first)) {
        std::swap(runs[i], runs[i + 1]);
        exchanged = true;
      }
      // The run that was last at the start moves forward at most one place per pass, each time
      // past the largest run before it. What lies behind it is therefore already in order and the
      // pass can stop.
      if (runs[i + 1].first == last_run) break;
    }
  }
  g.Store<u32>(head, runs.front().first);
  // Only the links between runs change; those inside a run stay as they were.
  for (size_t i = 0; i + 1 < runs.size(); ++i)
    g.Store<u32>(runs[i].second + kPvsOccluderNext, runs[i + 1].first);
  g.Store<u32>(runs.back().second + kPvsOccluderNext, beyond);
}

void PvsSortWithinRuns(Env& g, u32 head) {
  const std::vector<std::pair<u32, u32>> runs = Runs(g, head);
  StackLocal words(g, 8);
  const u32 run_head = words.Address(), run_end = run_head + 4;
  u32 link = head;
  for (const auto& [first, last] : runs) {
    // Taken before the run is cut off with a null link, which would otherwise lose the rest of the
    // list.
    const u32 after = NextOf(g, last);
    g.Store<u32>(last + kPvsOccluderNext, 0);
    g.Store<u32>(run_head, first);
    g.Store<u32>(run_end, last);
    PvsSortListByKey(g, run_head, run_end);
    // `link` is the word leading into this run: the head, or the previous run's new last polygon.
    // Its sorted first polygon replaces the old one there.
    g.Store<u32>(link, g.Load<u32>(run_head));
    const u32 new_last = g.Load<u32>(run_end);
    g.Store<u32>(new_last + kPvsOccluderNext, after);
    link = new_last + kPvsOccluderNext;
  }
  words.Release();
}

namespace {

// Registers are listed in parameter order: ecx carries the head and edx the point, so reordering
// the parameters means changing the row too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PvsComputeSortKeys, "ecx edx"),
    QV_SYMBOL_ROW(Regcall, game::PvsMarkRunEnds, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::PvsSortListByKey),
    QV_SYMBOL_ROW(Cdecl, game::PvsSortRuns),
    QV_SYMBOL_ROW(Cdecl, game::PvsSortWithinRuns),
};

}  // namespace
}  // namespace qv::game
