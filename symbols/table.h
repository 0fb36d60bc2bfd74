#pragma once
// The one table of the engine's and the game's functions, assembled from the row files of
// every subsystem (symbols/function.h): each function named once by its canonical name, at
// its guest entry or at its stand-in when the entry is not known, with its thunk-table slot
// where it has one, its calling shape and its library. game::CheckSymbols holds the
// registered rows to it when the dispatcher is built. Other names of a function are
// aliases: no lookup takes one, since some of them are other functions' canonical names.

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/call_shape.h"
#include "runtime/dispatch_rows.h"

namespace qv::game {

enum class Library : uint8_t {
  kEngine,  // the engine library
  kGame,    // the game library
  kImage,   // translated code of the image that no library builds (the C runtime)
};

struct Symbol {
  std::string_view name;
  uint32_t address;  // the guest entry, or the stand-in
  uint32_t slot;     // the thunk-table slot that jumps to it, 0 when none
  CallShape shape;
  Library library;
  bool built;
  bool varargs;  // takes more stack words than its shape names
};

struct SymbolAlias {
  std::string_view alias;
  std::string_view name;
};

// Every row, in the order of the row files.
std::span<const Symbol> Symbols();
std::span<const SymbolAlias> SymbolAliases();

// The function at a guest entry, stand-in or slot, or null.
const Symbol* FindSymbol(uint32_t address);
// The function of a canonical name ("game::ErrorSet"), or null (an alias is no name).
const Symbol* FindSymbolNamed(std::string_view name);

// False, after a line for each, when a game:: row is at an address the table does not
// give its name, or a built function of `library` has not exactly one translated row at
// its entry and at its slot.
bool CheckSymbols(std::span<const dispatch::Row> rows, Library library);

}  // namespace qv::game
