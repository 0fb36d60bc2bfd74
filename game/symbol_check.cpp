// The game's rows are held to the symbol table whenever the program that links the game
// builds its dispatcher: a misplaced row, or a built function of the game without its
// row, fails the start.

#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

const bool kRowCheck = [] {
  dispatch::RegisterRowCheck(
      [](std::span<const dispatch::Row> rows) { return CheckSymbols(rows, Library::kGame); });
  return true;
}();

}  // namespace
}  // namespace qv::game
