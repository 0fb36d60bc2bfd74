#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

// The engine's rows are held to the symbol table whenever the program that links the
// engine builds its dispatcher.
const bool kRowCheck = [] {
  dispatch::RegisterRowCheck(
      [](std::span<const dispatch::Row> rows) { return CheckSymbols(rows, Library::kEngine); });
  return true;
}();

}  // namespace
}  // namespace qv::game
