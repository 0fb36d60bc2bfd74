#include "game/testing/row_shapes.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/symbols.h"
#include "engine/testing/symbol_rows.h"

namespace qv::game::testing {

std::span<const ShapelessRow> ShapelessGameRows() {
  // None yet: the frame tails come with the shell's clock and application record.
  return {};
}

void ExpectGameRowShapes(std::span<const dispatch::Row> rows,
                         std::span<const ShapelessRow> shapeless) {
  std::vector<dispatch::Row> shaped;
  for (const dispatch::Row& row : rows) {
    const std::string_view name = row.name;
    if (!name.starts_with("game::")) continue;
    const Symbol* symbol = FindSymbol(row.address);
    if (symbol != nullptr && symbol->library == Library::kImage) {
      ADD_FAILURE() << row.name << " is a row at " << std::hex << row.address
                    << ", an entry of the image's libraries";
    }
    if (row.shape.known) {
      shaped.push_back(row);
      continue;
    }
    bool listed = false;
    for (const ShapelessRow& s : shapeless) {
      listed = listed || (name == s.name && row.address == s.address);
    }
    if (!listed) ADD_FAILURE() << row.name << " has no adapter shape and is not listed";
  }
  qv::testing::ExpectRowShapesMatchTable(shaped);
}

}  // namespace qv::game::testing
