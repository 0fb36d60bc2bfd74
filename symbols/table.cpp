/*
 * Builds one compile-time table of symbols from the row files and answers lookups on it. The row
 * files are included twice with their macros redefined: the first pass makes a Symbol of each
 * function row, the second a SymbolAlias of each alias row. ShapeOf derives a row's calling shape
 * from its signature. Lookups go through an index of pointers into the table, sorted once at first
 * use, and match a name or an address exactly. CheckSymbols compares the dispatcher's rows with
 * the table in both directions, logs each mismatch and returns false if it found one.
 */
#include "symbols/table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "base/log.h"
#include "symbols/function.h"

namespace qv::game {
namespace {

using sym::kEax;
using sym::kEbp;
using sym::kEbx;
using sym::kEcx;
using sym::kEdi;
using sym::kEdx;
using sym::kEsi;
using sym::StandIn;

// Declared without a body, so a row whose signature is not a function type fails to compile.
template <class Signature>
struct ShapeOf;
// How a row's signature meets the guest stack and registers, as the adapters lay out a
// host function of that signature: this in ecx for a method, the first two integer words
// in ecx and edx for fastcall, the register call's registers taking the first words.
template <class R, class... A>
struct ShapeOf<R(A...)> {
  static constexpr CallShape Make(Convention convention, uint8_t registers) {
    constexpr std::array<uint32_t, sizeof...(A)> words = {::qv::detail::WordCount<A>()...};
    // Pointers count as integers here: the test is one word wide and not floating point.
    constexpr std::array<bool, sizeof...(A)> integer = {
        (!std::is_floating_point_v<A> && ::qv::detail::WordCount<A>() == 1)...};
    // Registers still free for arguments. It stays 0 for the conventions not named here, so all
    // their words go to the stack.
    uint32_t in_registers =
        convention == Convention::kThiscall   ? 1
        : convention == Convention::kFastcall ? 2
        : convention == Convention::kRegister || convention == Convention::kRegisterPop
            ? static_cast<uint32_t>(std::popcount(registers))
            : 0;
    uint8_t mask = convention == Convention::kThiscall ? sym::kEcx
                   : convention == Convention::kFastcall
                       ? static_cast<uint8_t>(sym::kEcx | sym::kEdx)
                       : registers;
    uint32_t stack = 0;
    bool first = true;
    for (size_t i = 0; i < sizeof...(A); ++i) {
      // Under thiscall only the first parameter qualifies. Under fastcall a float or a two-word
      // argument goes to the stack and leaves the register for a later integer: for R(uint32_t,
      // float, uint32_t, uint32_t) the first and third take ecx and edx, and stack ends at 2.
      // Under the register conventions any one-word argument qualifies, a float too.
      const bool eligible = convention == Convention::kThiscall   ? first
                            : convention == Convention::kFastcall ? integer[i]
                                                                  : words[i] == 1;
      first = false;
      if (in_registers > 0 && eligible) {
        --in_registers;
      } else {
        stack += words[i];
      }
    }
    ResultKind result = ResultKind::kEax;
    // Void is tested first, so that WordCount is not instantiated for it. Floating point comes
    // before the width test, so that a double is taken from st0 and not from edx:eax.
    if constexpr (std::is_void_v<R>) {
      result = ResultKind::kNone;
    } else if constexpr (std::is_floating_point_v<R>) {
      result = ResultKind::kSt0;
    } else if constexpr (::qv::detail::WordCount<R>() == 2) {
      result = ResultKind::kEdxEax;
    }
    return {convention, Entry::kGuest, result, static_cast<uint8_t>(stack), mask, true};
  }
};
// A function that takes more words than it names: the named ones are its shape.
template <class R, class... A>
struct ShapeOf<R(A..., ...)> {
  static constexpr CallShape Make(Convention convention, uint8_t registers) {
    // The registers and stack words cover the named parameters only; kVarargs records that more
    // may follow.
    return ShapeOf<R(A...)>::Make(convention, registers);
  }
};

template <class Signature>
constexpr bool kVarargs = false;
template <class R, class... A>
constexpr bool kVarargs<R(A..., ...)> = true;

// The built column of a row is pasted onto a k, so a row file writes Built or Unbuilt there.
constexpr bool kBuilt = true;
constexpr bool kUnbuilt = false;

// The signature comes last, as the variadic part, so that a comma in it outside parentheses, as in
// a template argument list, does not split it into two arguments.
#define QV_TABLE_ROW(text, address, slot, convention, registers, library, built, ...) \
  Symbol{text,                                                                        \
         address,                                                                     \
         slot,                                                                        \
         ShapeOf<__VA_ARGS__>::Make(Convention::k##convention, registers),            \
         Library::k##library,                                                         \
         k##built,                                                                    \
         kVarargs<__VA_ARGS__>},
#pragma push_macro("QV_FN")
#pragma push_macro("QV_FN_SLOT")
#pragma push_macro("QV_FN_REG")
#pragma push_macro("QV_FN_AT")
#pragma push_macro("QV_ALIAS")
#undef QV_FN
#undef QV_FN_SLOT
#undef QV_FN_REG
#undef QV_FN_AT
#undef QV_ALIAS
#define QV_FN(name, address, convention, library, built, ...) \
  QV_TABLE_ROW("game::" #name, address, 0, convention, 0, library, built, __VA_ARGS__)
#define QV_FN_SLOT(name, address, slot, convention, library, built, ...) \
  QV_TABLE_ROW("game::" #name, address, slot, convention, 0, library, built, __VA_ARGS__)
#define QV_FN_REG(name, address, convention, registers, library, built, ...) \
  QV_TABLE_ROW("game::" #name, address, 0, convention, registers, library, built, __VA_ARGS__)
// The entry is spelled into the name as the row file writes it, so each entry of a family has a
// canonical name of its own, and a lookup must use that same spelling.
#define QV_FN_AT(family, entry, convention, library, built, ...)                         \
  QV_TABLE_ROW("game::" #family "<" #entry ">", entry, 0, convention, 0, library, built, \
               __VA_ARGS__)
// Empty in this pass: an alias adds no Symbol.
#define QV_ALIAS(alias, name)

constexpr Symbol kSymbols[] = {
#include "symbols/row_files.def"
};

#undef QV_FN
#undef QV_FN_SLOT
#undef QV_FN_REG
#undef QV_FN_AT
#undef QV_ALIAS
// For the second pass the function macros expand to nothing and only QV_ALIAS yields an element.
#define QV_FN(name, address, convention, library, built, ...)
#define QV_FN_SLOT(name, address, slot, convention, library, built, ...)
#define QV_FN_REG(name, address, convention, registers, library, built, ...)
#define QV_FN_AT(family, entry, convention, library, built, ...)
#define QV_ALIAS(alias, name) SymbolAlias{"game::" #alias, "game::" #name},

constexpr SymbolAlias kSymbolAliases[] = {
#include "symbols/row_files.def"
};

#undef QV_TABLE_ROW
#pragma pop_macro("QV_FN")
#pragma pop_macro("QV_FN_SLOT")
#pragma pop_macro("QV_FN_REG")
#pragma pop_macro("QV_FN_AT")
#pragma pop_macro("QV_ALIAS")

// Indexes of the rows by name and by address (entries and slots), for binary searches.
struct Index {
  std::vector<const Symbol*> by_name;
  // A row with a slot stands here twice, under its entry and under its slot, both pointing to the
  // same Symbol.
  std::vector<std::pair<uint32_t, const Symbol*>> by_address;
};

const Index& TheIndex() {
  // Built on the first call and constant afterwards; the language makes this initialisation happen
  // once even when threads race to it. The stored pointers stay valid because kSymbols has static
  // storage.
  static const Index index = [] {
    Index made;
    for (const Symbol& symbol : kSymbols) {
      made.by_name.push_back(&symbol);
      made.by_address.emplace_back(symbol.address, &symbol);
      // A slot of 0 means none, and indexing it would file every such row under address 0.
      if (symbol.slot != 0) made.by_address.emplace_back(symbol.slot, &symbol);
    }
    std::sort(made.by_name.begin(), made.by_name.end(),
              [](const Symbol* a, const Symbol* b) { return a->name < b->name; });
    // Stable, so that if two rows shared an address, the one earlier in the table would be found.
    std::stable_sort(made.by_address.begin(), made.by_address.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return made;
  }();
  return index;
}

// The addresses of the translated rows, sorted, so that each built function's rows are
// counted by a search rather than a pass over every row.
std::vector<uint32_t> TranslatedAddresses(std::span<const dispatch::Row> rows) {
  std::vector<uint32_t> addresses;
  for (const dispatch::Row& row : rows) {
    if (row.kind == dispatch::RowKind::kTranslated) addresses.push_back(row.address);
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

bool CheckBuiltRows(const std::vector<uint32_t>& translated, const Symbol& symbol,
                    uint32_t address) {
  // The range of equal addresses gives the count: empty when no translated row is registered
  // there, longer than one when several are.
  const auto [first, last] = std::equal_range(translated.begin(), translated.end(), address);
  const auto count = static_cast<uint32_t>(last - first);
  if (count == 1) return true;
  // The name is copied into a std::string because %s needs a terminated string, which a
  // string_view does not promise.
  log::Write(log::Severity::kError, "symbols: %s is built but has %u rows at %08X",
             std::string(symbol.name).c_str(), count, address);
  return false;
}

}  // namespace

std::span<const Symbol> Symbols() {
  return kSymbols;
}

std::span<const SymbolAlias> SymbolAliases() {
  return kSymbolAliases;
}

const Symbol* FindSymbol(uint32_t address) {
  const auto& rows = TheIndex().by_address;
  const auto at = std::lower_bound(rows.begin(), rows.end(), address,
                                   [](const auto& row, uint32_t a) { return row.first < a; });
  // The search stops at the first address not below the one asked for, so an address inside a
  // function's body gives null and not that function.
  return at != rows.end() && at->first == address ? at->second : nullptr;
}

const Symbol* FindSymbolNamed(std::string_view name) {
  const auto& rows = TheIndex().by_name;
  const auto at =
      std::lower_bound(rows.begin(), rows.end(), name,
                       [](const Symbol* row, std::string_view n) { return row->name < n; });
  return at != rows.end() && (*at)->name == name ? *at : nullptr;
}

bool CheckSymbols(std::span<const dispatch::Row> rows, Library library) {
  bool pass = true;
  for (const dispatch::Row& row : rows) {
    const std::string_view name = row.name;
    // Rows under other prefixes are not held to the table by name, though a translated one still
    // counts in the address check below.
    if (!name.starts_with("game::")) continue;
    const Symbol* symbol = FindSymbolNamed(name);
    // A row may stand at the entry or at the slot of its symbol. This pass covers the rows of
    // every library, whatever the library argument is.
    if (symbol == nullptr || (symbol->address != row.address && symbol->slot != row.address)) {
      log::Write(log::Severity::kError, "symbols: %s at %08X is not in the table", row.name,
                 row.address);
      pass = false;
    }
  }
  const std::vector<uint32_t> translated = TranslatedAddresses(rows);
  for (const Symbol& symbol : kSymbols) {
    if (!symbol.built || symbol.library != library) continue;
    // The check stands before && so that it still runs, and logs, after an earlier failure.
    pass = CheckBuiltRows(translated, symbol, symbol.address) && pass;
    if (symbol.slot != 0) pass = CheckBuiltRows(translated, symbol, symbol.slot) && pass;
  }
  return pass;
}

}  // namespace qv::game
