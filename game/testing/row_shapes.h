#pragma once
// The game's side of the row shape test: every game:: row of a span compared (not called)
// with the symbol table's shape for its name, no game row at an entry of the image's
// libraries, and rows of no adapter shape only where the listed table has them.

#include <span>

#include "runtime/dispatch_rows.h"

namespace qv::game::testing {

// A row of a hand-written host function (a frame tail) that no adapter describes.
struct ShapelessRow {
  const char* name;
  uint32_t address;
};
std::span<const ShapelessRow> ShapelessGameRows();

// Fails the test for each row that breaks one of the rules above, naming it.
void ExpectGameRowShapes(std::span<const dispatch::Row> rows,
                         std::span<const ShapelessRow> shapeless = ShapelessGameRows());

}  // namespace qv::game::testing
