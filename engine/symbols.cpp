/*
 * Looks symbols up by address and holds dispatcher rows to the symbol table. The check registered
 * at start-up passes the rows to CheckSymbols, which works both ways: rows must match a symbol,
 * and built symbols must have their rows.
 */
#include "engine/symbols.h"

#include <string>
#include <string_view>

#include "base/log.h"

namespace qv::game {
namespace {

const Symbol* FindByName(std::string_view name) {
  for (const Symbol& symbol : kSymbols) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

uint32_t TranslatedRowsAt(std::span<const dispatch::Row> rows, uint32_t address) {
  uint32_t count = 0;
  for (const dispatch::Row& row : rows) {
    if (row.address == address && row.kind == dispatch::RowKind::kTranslated) ++count;
  }
  return count;
}

// Zero rows and duplicates both fail; the count in the message tells them apart.
bool CheckBuiltRows(std::span<const dispatch::Row> rows, const Symbol& symbol, uint32_t address) {
  const uint32_t count = TranslatedRowsAt(rows, address);
  if (count == 1) return true;
  log::Write(log::Severity::kError, "symbols: %s is built but has %u rows at %08X",
             std::string(symbol.name).c_str(), count, address);
  return false;
}

// The engine's rows are checked whenever the program that links the engine builds its
// dispatcher.
const bool kRowCheck = [] {
  dispatch::RegisterRowCheck(
      [](std::span<const dispatch::Row> rows) { return CheckSymbols(rows, Library::kEngine); });
  return true;
}();

}  // namespace

// A slot of 0 means the symbol has none, so it must not match address 0.
const Symbol* FindSymbol(uint32_t address) {
  for (const Symbol& symbol : kSymbols) {
    if (symbol.address == address || (symbol.slot != 0 && symbol.slot == address)) return &symbol;
  }
  return nullptr;
}

bool CheckSymbols(std::span<const dispatch::Row> rows, Library library) {
  bool pass = true;
  for (const dispatch::Row& row : rows) {
    const std::string_view name = row.name;
    // Rows of other namespaces are ignored.
    if (!name.starts_with("game::")) continue;
    const Symbol* symbol = FindByName(name);
    if (symbol == nullptr || (symbol->address != row.address && symbol->slot != row.address)) {
      log::Write(log::Severity::kError, "symbols: %s at %08X is not in the table", row.name,
                 row.address);
      pass = false;
    }
  }
  for (const Symbol& symbol : kSymbols) {
    if (!symbol.built || symbol.library != library) continue;
    // The call stands before pass so that it still runs after a failure and logs each bad symbol.
    // One with a slot needs a row at both addresses.
    pass = CheckBuiltRows(rows, symbol, symbol.address) && pass;
    if (symbol.slot != 0) pass = CheckBuiltRows(rows, symbol, symbol.slot) && pass;
  }
  return pass;
}

}  // namespace qv::game
