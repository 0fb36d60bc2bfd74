#pragma once
// Registration rows: each binds a guest address to a host function under its canonical
// name. Rows registered from static initialisers anywhere in the program are merged into
// the guest function table when the dispatcher is built; a replacement row stands in for
// the translated row at its address.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "runtime/call_shape.h"
#include "runtime/x86_context.h"

namespace qv::dispatch {

struct FunctionEntry {
  uint64_t guest_address;
  HostFunction host_function;
};
static_assert(sizeof(FunctionEntry) == 16);

enum class RowKind : uint8_t { kTranslated, kReplacement };

struct Row {
  uint32_t address = 0;
  HostFunction function = nullptr;
  const char* name = "";
  RowKind kind = RowKind::kTranslated;
  CallShape shape;

  Row(uint32_t row_address, HostFunction row_function, const char* row_name,
      RowKind row_kind = RowKind::kTranslated, CallShape row_shape = {})
      : address(row_address),
        function(row_function),
        name(row_name),
        kind(row_kind),
        shape(row_shape) {}

  // From a calling-convention adapter (Stdcall<F>, Thiscall<F>, ...), which knows its shape.
  template <class Adapter>
  requires requires {
    Adapter::kShape;
    &Adapter::Call;
  }
  Row(uint32_t row_address, const Adapter&, const char* row_name,
      RowKind row_kind = RowKind::kTranslated)
      : address(row_address),
        function(&Adapter::Call),
        name(row_name),
        kind(row_kind),
        shape(Adapter::kShape) {}
};

// Registers its rows when constructed; meant for namespace-scope objects:
//   const dispatch::RegisterRows kRows{QV_ROW(0x1317F, Thiscall, game::HandleSetInWorld)};
// The library that holds them must be linked whole (WHOLE_ARCHIVE) so that no row is lost.
class RegisterRows {
 public:
  RegisterRows(std::initializer_list<Row> rows);
};

// Every row registered so far, in registration order.
std::span<const Row> RegisteredRows();

// The guest function table of the rows: sorted by address, one function per address,
// ended by an entry with a null host function. False, after an error line per clash,
// when two rows of one kind share an address. `displaced`, when given, receives the
// translated rows a replacement stands in for, sorted by address and not ended.
bool MergeRows(std::span<const Row> rows, std::vector<FunctionEntry>& table,
               std::vector<FunctionEntry>* displaced = nullptr);

}  // namespace qv::dispatch

// A translated row named by its function's qualified name, written once:
// QV_ROW(0x11B20, Thiscall, game::BillboardGrow) is Thiscall<game::BillboardGrow> at 0x11B20
// under "game::BillboardGrow". Further template arguments follow the function
// (QV_ROW(0x11B40, Regcall, game::Sum, "eax esi")).
#define QV_ROW(address, adapter, function, ...) \
  ::qv::dispatch::Row(address, adapter<function __VA_OPT__(, ) __VA_ARGS__>, #function)
// The replacement row that stands in for the translated row at the address.
#define QV_REPLACEMENT_ROW(address, adapter, function, ...)                             \
  ::qv::dispatch::Row(address, adapter<function __VA_OPT__(, ) __VA_ARGS__>, #function, \
                      ::qv::dispatch::RowKind::kReplacement)
// The replacement row of a pass-through prologue (Prologue of runtime/calling.h) in front
// of the translated function at the address: QV_PROLOGUE_ROW(0x1FD730, Stdcall,
// d3d::hle_D3D_LockSurfaceHook) reads the typed arguments as stdcall lays them out.
#define QV_PROLOGUE_ROW(address, convention, function)                                             \
  ::qv::dispatch::Row(address, ::qv::Prologue<function, ::qv::Convention::k##convention, address>, \
                      #function, ::qv::dispatch::RowKind::kReplacement)
// A row of a hand-written host function, of the given shape or of none known.
#define QV_HOST_ROW(address, function, ...)         \
  ::qv::dispatch::Row(address, function, #function, \
                      ::qv::dispatch::RowKind::kTranslated __VA_OPT__(, ) __VA_ARGS__)
