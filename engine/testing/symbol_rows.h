#pragma once
// The symbol table's side of a row test: every game:: row of a span is compared (not
// called) with the table's shape for its name.

#include <span>

#include "runtime/dispatch_rows.h"

namespace qv::testing {

// Fails the test for every game:: row whose adapter shape differs from the table's, or
// whose address the table does not give its name.
void ExpectRowShapesMatchTable(std::span<const dispatch::Row> rows);

}  // namespace qv::testing
