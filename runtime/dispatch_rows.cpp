/*
 * Gathers rows from static initialisers into one process-wide list and merges a span of rows into
 * a table with one function per address. A clash does not stop the merge: it is logged, the first
 * row of its kind is kept, and the result turns false once the rows have all been seen.
 */
#include "runtime/dispatch_rows.h"

#include <algorithm>

#include "base/log.h"

namespace qv::dispatch {
namespace {

// Made on first use, so a static initialiser may register rows whatever the order in which files
// are initialised.
std::vector<Row>& Rows() {
  static auto* rows = new std::vector<Row>();
  return *rows;
}

const char* KindName(RowKind kind) {
  return kind == RowKind::kReplacement ? "replacement" : "translated";
}

}  // namespace

RegisterRows::RegisterRows(std::initializer_list<Row> rows) {
  Rows().insert(Rows().end(), rows.begin(), rows.end());
}

// A later registration may move the storage and leave this span dangling.
std::span<const Row> RegisteredRows() {
  return Rows();
}

bool MergeRows(std::span<const Row> rows, std::vector<FunctionEntry>& table,
               std::vector<FunctionEntry>* displaced) {
  std::vector<const Row*> sorted;
  sorted.reserve(rows.size());
  for (const Row& row : rows) sorted.push_back(&row);
  // Stable, so that among clashing rows the earliest in the span wins.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Row* a, const Row* b) { return a->address < b->address; });

  table.clear();
  if (displaced != nullptr) displaced->clear();
  bool ok = true;
  for (size_t i = 0; i < sorted.size();) {
    const Row* translated = nullptr;
    const Row* replacement = nullptr;
    const uint32_t address = sorted[i]->address;
    for (; i < sorted.size() && sorted[i]->address == address; ++i) {
      // Dropped, since a null function would end the table early.
      if (sorted[i]->function == nullptr) {
        log::Write(log::Severity::kError, "dispatch: row %s at %08X has no function",
                   sorted[i]->name, address);
        ok = false;
        continue;
      }
      const Row*& slot = sorted[i]->kind == RowKind::kReplacement ? replacement : translated;
      if (slot != nullptr) {
        log::Write(log::Severity::kError, "dispatch: %s and %s are both %s rows at %08X",
                   slot->name, sorted[i]->name, KindName(sorted[i]->kind), address);
        ok = false;
        continue;
      }
      slot = sorted[i];
    }
    const Row* winner = replacement != nullptr ? replacement : translated;
    if (winner != nullptr) table.push_back({address, winner->function});
    if (displaced != nullptr && replacement != nullptr && translated != nullptr) {
      displaced->push_back({address, translated->function});
    }
  }
  table.push_back({0, nullptr});
  return ok;
}

}  // namespace qv::dispatch
