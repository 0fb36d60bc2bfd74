/*
 * Sorts the game's dispatch rows into those with an adapter shape, which go on together to the
 * engine's comparison with the symbol table, and those without, which must be on a given list.
 * Failures are recorded without stopping the loop, so one run names the faulty rows together.
 */
#include "game/testing/row_shapes.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/symbol_rows.h"
#include "symbols/table.h"

namespace qv::game::testing {

// The array is static, so the returned span stays valid after the call. A new tail with no adapter
// shape needs its entry here with the name spelled exactly as in its dispatch row.
std::span<const ShapelessRow> ShapelessGameRows() {
  // The frame tails inside game::EmptyRoutine11C71 and game::DebugOutput, and the tail of
  // game::ActorPathStepB.
  // clang-format off
  static constexpr ShapelessRow kRows[] = {
      {"game::EmptyRoutineTail<0x20021>", 0x20021}, {"game::EmptyRoutineTail<0x20023>", 0x20023},
      {"game::EmptyRoutineTail<0x20026>", 0x20026}, {"game::EmptyRoutineTail<0x20027>", 0x20027},
      {"game::EmptyRoutineTail<0x20028>", 0x20028}, {"game::EmptyRoutineTail<0x20029>", 0x20029},
      {"game::EmptyRoutineTail<0x2002A>", 0x2002A}, {"game::EmptyRoutineTail<0x2002B>", 0x2002B},
      {"game::EmptyRoutineTail<0x2002C>", 0x2002C}, {"game::EmptyRoutineTail<0x2002F>", 0x2002F},
      {"game::DebugOutputTail<0x2005C>", 0x2005C},  {"game::DebugOutputTail<0x2005D>", 0x2005D},
      {"game::DebugOutputTail<0x2005E>", 0x2005E},  {"game::DebugOutputTail<0x2005F>", 0x2005F},
      {"game::ActorPathStepBTail<0x1000C6>", 0x1000C6},
      {"game::ActorPathStepBTail<0x1000C8>", 0x1000C8},
      {"game::ActorPathStepBTail<0x1000CA>", 0x1000CA},
      {"game::ActorPathStepBTail<0x1000CD>", 0x1000CD},
      {"game::ActorPathStepBTail<0x1000D0>", 0x1000D0},
      {"game::ActorPathStepBTail<0x1000D3>", 0x1000D3},
      {"game::ActorPathStepBTail<0x1000D6>", 0x1000D6},
      {"game::ActorPathStepBTail<0x1000D9>", 0x1000D9},
      {"game::ActorPathStepBTail<0x1000DE>", 0x1000DE},
  };
  // clang-format on
  return kRows;
}

void ExpectGameRowShapes(std::span<const dispatch::Row> rows,
                         std::span<const ShapelessRow> shapeless) {
  std::vector<dispatch::Row> shaped;
  for (const dispatch::Row& row : rows) {
    const std::string_view name = row.name;
    // Rows outside the game's namespace are passed over, so a span may mix them in freely.
    if (!name.starts_with("game::")) continue;
    const Symbol* symbol = FindSymbol(row.address);
    if (symbol != nullptr && symbol->library == Library::kImage) {
      // The row still goes through the shape checks after this failure, so it can be reported
      // twice for separate reasons.
      ADD_FAILURE() << row.name << " is a row at " << std::hex << row.address
                    << ", an entry of the image's libraries";
    }
    if (row.shape.known) {
      shaped.push_back(row);
      continue;
    }
    // Name and address must agree in the same entry: a listed name at another address, such as the
    // 0x20021 tail found at 0x20023, still fails.
    bool listed = false;
    for (const ShapelessRow& s : shapeless) {
      listed = listed || (name == s.name && row.address == s.address);
    }
    if (!listed) ADD_FAILURE() << row.name << " has no adapter shape and is not listed";
  }
  // This runs once after the loop, with the listed rows left out, because they have no shape to
  // compare.
  qv::testing::ExpectRowShapesMatchTable(shaped);
}

}  // namespace qv::game::testing
