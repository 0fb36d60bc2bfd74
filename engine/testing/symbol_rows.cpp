/*
 * Each row is looked up by its address and its adapter's shape compared field by field with the
 * symbol found, the row's name being checked against the symbol's as well.
 */
#include "engine/testing/symbol_rows.h"

#include <string_view>

#include <gtest/gtest.h>

#include "symbols/table.h"

namespace qv::testing {

void ExpectRowShapesMatchTable(std::span<const dispatch::Row> rows) {
  for (const dispatch::Row& row : rows) {
    const std::string_view name = row.name;
    if (!name.starts_with("game::")) continue;
    SCOPED_TRACE(row.name);
    const game::Symbol* symbol = game::FindSymbol(row.address);
    // A failed ASSERT leaves the function, so later rows go unchecked; a failed EXPECT lets the
    // loop go on.
    ASSERT_NE(symbol, nullptr) << std::hex << row.address << " is not in the table";
    EXPECT_EQ(symbol->name, name);
    ASSERT_TRUE(row.shape.known) << "the row's adapter gives no shape";
    EXPECT_EQ(row.shape.convention, symbol->shape.convention);
    EXPECT_EQ(row.shape.stack_words, symbol->shape.stack_words);
    EXPECT_EQ(row.shape.result, symbol->shape.result);
    EXPECT_EQ(row.shape.register_args, symbol->shape.register_args);
    EXPECT_EQ(row.shape.entry, Entry::kGuest);
  }
}

}  // namespace qv::testing
