/*
 * Describes functions as constant records and answers lookups in them by name while the program is
 * compiled. Small constexpr builders each fix the library, the built flag and most of the calling
 * shape, so a row of kSymbols states only what varies between functions of one kind. SymbolAddress
 * and SymbolSlot scan that array inside the compiler and leave plain constants, which the two row
 * macros pass to QV_ROW with the function whose spelling was the key. The opposite direction, from
 * an address to its record, is declared here as FindSymbol. The data is constant, so no lookup
 * depends on an earlier one.
 */
#pragma once
// The one table of the engine's and the game's functions: each named once by its
// canonical name, at its guest entry or at its stand-in when the entry is not known, with
// its thunk-table slot where it has one, its calling shape and its library. Rows name
// their function once through it (QV_SYMBOL_ROW), functions built elsewhere or later are
// called through their table address, and game::CheckSymbols holds the registered rows to
// it when the dispatcher is built. Other names of a function are aliases: no lookup takes
// one, since some of them are other functions' canonical names.

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/call_shape.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"

namespace qv::game {

// A row gets this value from the builder it calls and never writes it itself, so moving a function
// to another library means changing the builder, which may change the calling shape and the built
// flag as well. CheckSymbols takes one of these values to choose whose built functions must have
// rows.
enum class Library : uint8_t {
  // Engine rows come from Built, Unbuilt and BuiltRegisters. They are cdecl apart from the three
  // BuiltRegisters rows, game::PrimitiveSequence, game::Clear24ByteRecord and game::Clear64Bytes,
  // which take an argument in eax or edx.
  kEngine,  // the engine library
  // Game rows are a mixture of methods with this in ecx and cdecl functions, often next to each
  // other and with the same number of stack words, so the builder has to be chosen function by
  // function. The one stdcall row is game::Direct3DSetBufferSizes.
  kGame,    // the game library
  // No row with this value is marked built, because InImage and InImageAs both pass false. The
  // demand of CheckSymbols that built functions have rows therefore asks nothing for this library,
  // while a row that uses one of these names still has to stand at the table's address.
  kImage,   // translated code of the image that no library builds (the C runtime)
};

// One function of the guest program. The builders below fill the members by position, so a member
// added, removed or moved here has to be followed in each of them; address and slot have the same
// type, and exchanging those two would still compile. The record owns nothing: the name is a view
// of a string literal, which lives as long as the program, so records can be copied and pointed to
// freely.
struct Symbol {
  // The lookup key, compared character by character with the text the row macros make from their
  // function argument. It must therefore be spelled exactly as the code spells the function: with
  // the game:: prefix but no qv:: before it, and for a template with its argument written the same
  // way, as in game::GetWord<0x112AD>. A lower-case digit in that argument would name the same
  // function to the compiler but would not match here.
  std::string_view name;
  uint32_t address;  // the guest entry, or the stand-in
  // Zero doubles as the mark for no slot, so a real slot can never be 0. Only GamePlainSlot sets
  // another value, and two rows use it: game::DebugOutput at slot 0x13D69 and
  // game::EmptyRoutine11C71 at slot 0x11C71. A built function with a slot needs two rows in the
  // dispatcher, one made by QV_SYMBOL_ROW and one by QV_SYMBOL_SLOT_ROW.
  uint32_t slot;     // the thunk-table slot that jumps to it, 0 when none
  // How a call reaches the function: its convention, the kind of its result, its stack words and
  // its register arguments. Stack words are 32-bit and leave out what travels in registers, so
  // game::SetMemberPair counts 2 although this comes in ecx as well. A result in st0 is a
  // floating-point value on the x87 stack, which a caller has to take from there and not from eax.
  CallShape shape;
  // Set by the builder, never by the row. CheckSymbols filters on it, so a built function filed
  // under the wrong library is demanded from rows that do not hold it and is not asked for when
  // its own library is checked.
  Library library;
  bool built;
};

// A note that a function also goes by another name. The list kSymbolAliases stands apart from
// kSymbols, and neither SymbolAddress nor SymbolSlot reads it, so adding an alias changes no
// lookup and cannot make a rejected name compile.
struct SymbolAlias {
  // Not a unique key: game::PluginDefaultFn stands in three entries, for the default constructor,
  // destructor and copy. Code that turned an alias into one function by taking the first match
  // would pick the constructor for all three, so a search through this member has to expect
  // several answers.
  std::string_view alias;
  // The canonical name, spelled as in kSymbols; each entry of the list names an existing row
  // there. Nothing in this header ties the two together at compile time, so renaming a row means
  // changing the matching entries by hand. For game::HeapAllocBlock this is game::HeapAlloc, the
  // name that SymbolAddress accepts.
  std::string_view name;
};

namespace detail {

// The shape shared by the plain functions of all three libraries, kept in one place so that Built,
// Unbuilt, InImage, GamePlain, GamePlainSlot and GameUnbuilt cannot drift apart. In cdecl the
// caller removes the arguments, which is why a function with variable arguments fits as well:
// game::CrtFprintf counts 2, its stream and its format, and the words after them are the caller's
// own business.
constexpr CallShape CdeclShape(uint8_t stack_words, ResultKind result) {
  // The values are matched by position with the members of CallShape: convention, entry kind,
  // result, stack words, register mask and a flag that every builder here sets to true. The mask
  // is 0 because a cdecl function takes no argument in a register. For
  // game::StreamWriteChunkHeader the count is 5, so a caller pushes five words and takes 20 bytes
  // off the stack afterwards.
  return {Convention::kCdecl, Entry::kGuest, result, stack_words, 0, true};
}
// For an engine function that has a body in the engine library. The count is a uint8_t, so a
// literal above 255 would be cut down on its way in, 256 to 0; the largest count in the table is
// 6, for game::PluginRegistryAdd. The address may be a guest entry or the result of StandIn, and
// the record does not say which of the two it holds.
constexpr Symbol Built(std::string_view name, uint32_t address, uint8_t stack_words,
                       ResultKind result) {
  // The 0 is the slot, meaning none. The row for game::ErrorSet, with address 0x18AB50, one stack
  // word and a result in eax, becomes that name and address, slot 0, a cdecl shape of one word
  // with an empty register mask, the engine library and built as true. CheckSymbols then expects
  // exactly one row at 0x18AB50 when it checks the engine.
  return {name, address, 0, CdeclShape(stack_words, result), Library::kEngine, true};
}
// Takes the same arguments as Built, so once a body exists the row needs nothing but the other
// builder's name, provided its count and result kind were right. Until then these two values
// describe the guest function to its callers, so they matter even with no body behind them.
constexpr Symbol Unbuilt(std::string_view name, uint32_t address, uint8_t stack_words,
                         ResultKind result) {
  // Differs from Built in the last value alone. With false, CheckSymbols does not ask for a row at
  // this address; a row that carries the name is still compared with the table, so a body
  // registered ahead of this flag has to stand at the right place too.
  return {name, address, 0, CdeclShape(stack_words, result), Library::kEngine, false};
}
constexpr Symbol InImage(std::string_view name, uint32_t address, uint8_t stack_words,
                         ResultKind result) {
  // The built flag is fixed to false, since no library supplies these bodies. For game::CrtQsort
  // the row gives four stack words, 16 bytes for the caller to remove, and no result; a caller
  // must not read eax after a shape whose result kind is kNone.
  return {name, address, 0, CdeclShape(stack_words, result), Library::kImage, false};
}
// A routine of the image's libraries whose convention is not cdecl.
constexpr Symbol InImageAs(std::string_view name, uint32_t address, Convention convention,
                           uint8_t stack_words, ResultKind result) {
  // Only thiscall passes an argument in a register here, and the mask marks it by setting the bit
  // numbered by Reg::kEcx; for any other convention the mask is 0. A function with further
  // register arguments would lose them through this builder. The value is stored in a uint8_t
  // first because it depends on a parameter: written straight into the braces below it would be a
  // non-constant unsigned int, which brace initialisation refuses to narrow.
  const uint8_t ecx = convention == Convention::kThiscall ? 1u << static_cast<int>(Reg::kEcx) : 0;
  // The shape is written out because CdeclShape fixes the convention. Two rows show both sides:
  // game::CrtExceptionConstruct is thiscall with one stack word and the ecx bit set, while
  // game::CrtThrow is stdcall with two stack words and an empty mask. Both conventions have the
  // callee remove its stack words, so after a call to game::CrtThrow with a cdecl shape the caller
  // would take off 8 bytes a second time.
  return {name,
          address,
          0,
          {convention, Entry::kGuest, result, stack_words, ecx, true},
          Library::kImage,
          false};
}
// Functions of the game library: a method (this in ecx, its stack words popped by itself)
// and a plain function (cdecl).
constexpr Symbol GameMethod(std::string_view name, uint32_t address, uint8_t stack_words,
                            ResultKind result) {
  // The count must leave out this: game::SetMemberQuad has 4, the four words the method pops, and
  // its object comes in ecx through the mask. Counting this as a fifth word would put the stack 4
  // bytes off after each call. The shift can stand directly in the braces, unlike in InImageAs,
  // because it is a constant whose value the compiler can check against the member's type.
  return {name,
          address,
          0,
          {Convention::kThiscall, Entry::kGuest, result, stack_words,
           1u << static_cast<int>(Reg::kEcx), true},
          Library::kGame,
          true};
}
// For game functions without an object in ecx, even when the first stack word is a pointer to one,
// as in game::SetPointeeWord<0x13F26>, whose two words are both on the stack. Choosing GameMethod
// for such a function would compile, but its shape would announce an argument in ecx and a callee
// that cleans the stack, and both would be wrong.
constexpr Symbol GamePlain(std::string_view name, uint32_t address, uint8_t stack_words,
                           ResultKind result) {
  // The same as Built but for the library. Slot 0 means that CheckSymbols looks for one row, at
  // the address itself. For game::GetTimeMs that is 0x141E2, with no stack words and the result in
  // eax. A function that is also reached through a thunk-table slot belongs in GamePlainSlot, or
  // QV_SYMBOL_SLOT_ROW will refuse its name.
  return {name, address, 0, CdeclShape(stack_words, result), Library::kGame, true};
}
// A plain game function whose body lies at `address` and whose thunk-table slot jumps to it.
constexpr Symbol GamePlainSlot(std::string_view name, uint32_t address, uint32_t slot,
                               uint8_t stack_words, ResultKind result) {
  // The address and the slot are neighbouring parameters of one type, so exchanging them compiles
  // and would make SymbolAddress hand out the slot. The body comes first: game::EmptyRoutine11C71
  // has its body at 0x20020 and its slot at 0x11C71. Since the record is built and its slot is not
  // 0, both places need a translated row. A slot of 0 would turn this into a plain GamePlain
  // record.
  return {name, address, slot, CdeclShape(stack_words, result), Library::kGame, true};
}
// Game functions that other changes build: called at their entries, faked in tests.
constexpr Symbol GameUnbuilt(std::string_view name, uint32_t address, uint8_t stack_words,
                             ResultKind result) {
  return {name, address, 0, CdeclShape(stack_words, result), Library::kGame, false};
}
// Separate from GameUnbuilt because the callee removes its arguments. The difference lies in the
// shape alone, so nothing but the choice of builder records it. No builder here makes a built
// stdcall record for the game library, so a function of this kind cannot be marked built just by
// exchanging builder names.
constexpr Symbol GameUnbuiltStdcall(std::string_view name, uint32_t address, uint8_t stack_words,
                                    ResultKind result) {
  // stdcall passes everything on the stack, hence the empty register mask. The one user,
  // game::Direct3DSetBufferSizes, has three words: the caller pushes 12 bytes and the function has
  // removed them when it returns. A caller that removed them too, as after a cdecl call, would
  // leave the stack pointer 12 bytes too high.
  return {name,
          address,
          0,
          {Convention::kStdcall, Entry::kGuest, result, stack_words, 0, true},
          Library::kGame,
          false};
}
// An engine function with arguments in registers (`registers`: bit i for general register i)
// and on the stack, removed by the caller.
constexpr Symbol BuiltRegisters(std::string_view name, uint32_t address, uint8_t stack_words,
                                uint8_t registers, ResultKind result) {
  // Here the mask comes from the row, as the registers differ by function: game::PrimitiveSequence
  // has two stack words and the eax bit, and game::Clear64Bytes no stack words and the edx bit.
  // The count and the mask are neighbouring uint8_t parameters, so exchanging them compiles and
  // gives a wrong shape. The mask tells which registers carry arguments but not which parameter
  // goes where.
  return {name,
          address,
          0,
          {Convention::kRegister, Entry::kGuest, result, stack_words, registers, true},
          Library::kEngine,
          true};
}
// Stand-in indexes are allotted here, once; see runtime/dispatch.h.
constexpr uint32_t StandIn(uint32_t index) {
  // The address depends on the index alone, so two rows with one index would share an address, and
  // FindSymbol could return only one of them. Indexes run in blocks with a note of the next one to
  // allot, but rows do not stand in index order: 541 to 548 are divided between the placement rows
  // and the unbuilt modules further down. Search the whole table before taking a number for free.
  // The indexes from 1500 have no such note; the highest in use is 1570.
  return dispatch::StandInAddress(index);
}

}  // namespace detail

// clang-format off
inline constexpr Symbol kSymbols[] = {
    // The C runtime of the image.
    detail::InImage("game::CrtMalloc", detail::StandIn(0), 1, ResultKind::kEax),
    detail::InImage("game::CrtFree", detail::StandIn(1), 1, ResultKind::kNone),
    detail::InImage("game::CrtRealloc", detail::StandIn(2), 2, ResultKind::kEax),
    detail::InImage("game::CrtQsort", 0x1B7F00, 4, ResultKind::kNone),
    detail::InImage("game::CrtOperatorNew", 0x1B4580, 1, ResultKind::kEax),
    detail::InImage("game::CrtOperatorDelete", 0x1B4778, 1, ResultKind::kNone),
    detail::InImage("game::CrtFopen", 0x1B5E41, 2, ResultKind::kEax),
    detail::InImage("game::CrtFclose", 0x1B5D36, 1, ResultKind::kEax),

    // Engine errors (engine/core/errors.h).
    detail::Built("game::ErrorCodePassThrough", 0x18ABF0, 1, ResultKind::kEax),
    detail::Built("game::ErrorSet", 0x18AB50, 1, ResultKind::kEax),
    detail::Built("game::ErrorGet", 0x18ABB0, 1, ResultKind::kEax),
    detail::Built("game::ErrorModuleOpen", detail::StandIn(3), 3, ResultKind::kEax),
    detail::Built("game::ErrorModuleClose", detail::StandIn(4), 3, ResultKind::kEax),

    // Fixed-size pools (engine/worlds/fixed_pool.h, engine/core/pool_walks.h) and the
    // memory functions (engine/worlds/memory_functions.h).
    detail::Built("game::FixedPoolCreate", 0x180FD0, 3, ResultKind::kEax),
    detail::Built("game::FixedPoolDestroy", 0x180E70, 1, ResultKind::kEax),
    detail::Built("game::FixedPoolPurgeAll", 0x1811C0, 0, ResultKind::kEax),
    detail::Built("game::FixedPoolAlloc", detail::StandIn(5), 1, ResultKind::kEax),
    detail::Built("game::FixedPoolFree", detail::StandIn(6), 2, ResultKind::kEax),
    detail::Built("game::FixedPoolPurge", detail::StandIn(7), 1, ResultKind::kEax),
    detail::Built("game::FixedPoolCompareSlots", detail::StandIn(8), 2, ResultKind::kEax),
    detail::Built("game::FixedPoolSortBlocks", detail::StandIn(9), 1, ResultKind::kNone),
    detail::Built("game::FixedPoolReleaseFreeBlocks", detail::StandIn(10), 1, ResultKind::kEax),
    detail::Built("game::FixedPoolForAllUsed", detail::StandIn(11), 3, ResultKind::kEax),
    detail::Built("game::PoolHookTakeAllocated", detail::StandIn(12), 1, ResultKind::kEax),
    detail::Built("game::PoolHookGiveBackAllocated", detail::StandIn(13), 2, ResultKind::kNone),
    detail::Built("game::EngineZeroAlloc", detail::StandIn(14), 2, ResultKind::kEax),
    detail::Built("game::EngineGetMemoryFunctions", detail::StandIn(15), 0, ResultKind::kEax),

    // Streams, chunks, the file functions and the device calls (engine/core/streams.h,
    // chunks.h, file_functions.h, device_queries.h, device_calls.h), with the C runtime's
    // file functions they default to. Stand-in indexes 16 to 199.
    detail::InImage("game::CrtFread", detail::StandIn(16), 4, ResultKind::kEax),
    detail::InImage("game::CrtFwrite", detail::StandIn(17), 4, ResultKind::kEax),
    detail::InImage("game::CrtFgets", detail::StandIn(18), 3, ResultKind::kEax),
    detail::InImage("game::CrtFputs", detail::StandIn(19), 2, ResultKind::kEax),
    detail::InImage("game::CrtFeof", detail::StandIn(20), 1, ResultKind::kEax),
    detail::InImage("game::CrtFseek", detail::StandIn(21), 3, ResultKind::kEax),
    detail::InImage("game::CrtFflush", detail::StandIn(22), 1, ResultKind::kEax),
    detail::InImage("game::CrtFtell", detail::StandIn(23), 1, ResultKind::kEax),
    detail::Built("game::StreamRead", 0x181A90, 3, ResultKind::kEax),
    detail::Built("game::StreamWrite", 0x181BE0, 3, ResultKind::kEax),
    detail::Built("game::StreamClose", 0x181EB0, 2, ResultKind::kEax),
    detail::Built("game::StreamOpen", 0x181F80, 3, ResultKind::kEax),
    detail::Built("game::VideoModeCount", 0x1822A0, 0, ResultKind::kEax),
    detail::Built("game::VideoModeInfo", 0x1822F0, 2, ResultKind::kEax),
    detail::Built("game::VideoModeCurrent", 0x182340, 0, ResultKind::kEax),
    detail::Built("game::VideoModeSelect", 0x182390, 1, ResultKind::kEax),
    detail::Built("game::FileFunctionsGet", 0x187E20, 0, ResultKind::kEax),
    detail::Built("game::Screen2DNearZ", 0x189DE0, 0, ResultKind::kSt0),
    detail::Built("game::EngineSetRenderState", 0x189E00, 2, ResultKind::kEax),
    detail::Built("game::EngineGetRenderState", 0x189E50, 2, ResultKind::kEax),
    detail::Built("game::Draw2DPrimitive", 0x189E80, 3, ResultKind::kEax),
    detail::Built("game::MemToLittleEndian32", 0x18A5E0, 2, ResultKind::kEax),
    detail::Built("game::MemFromLittleEndian32", 0x18A600, 2, ResultKind::kEax),
    detail::Built("game::MemFromLittleEndian16", 0x18A610, 2, ResultKind::kEax),
    detail::Built("game::MemFloatsFromLittleEndian", 0x18A640, 2, ResultKind::kEax),
    detail::Built("game::StreamWriteInt32s", 0x18A660, 3, ResultKind::kEax),
    detail::Built("game::StreamWritePlain", 0x18A700, 3, ResultKind::kEax),
    detail::Built("game::StreamReadInt32s", 0x18A790, 3, ResultKind::kEax),
    detail::Built("game::StreamReadPlain", 0x18A800, 3, ResultKind::kEax),
    detail::Built("game::StreamWriteChunkHeader", 0x18A920, 5, ResultKind::kEax),
    detail::Built("game::StreamFindChunk", 0x18A980, 4, ResultKind::kEax),
    detail::Built("game::StreamOpenInto", detail::StandIn(24), 5, ResultKind::kEax),
    detail::Built("game::StreamSkip", detail::StandIn(25), 2, ResultKind::kEax),
    detail::Built("game::StreamModuleOpen", detail::StandIn(26), 3, ResultKind::kEax),
    detail::Built("game::StreamModuleClose", detail::StandIn(27), 3, ResultKind::kEax),
    detail::Built("game::StreamReadChunkHeader", detail::StandIn(28), 5, ResultKind::kEax),
    detail::Built("game::StreamReadChunkInfo", detail::StandIn(29), 2, ResultKind::kEax),
    detail::Built("game::ChunkTypeFlag", detail::StandIn(30), 1, ResultKind::kEax),
    detail::Built("game::StreamWriteInt16s", detail::StandIn(31), 3, ResultKind::kEax),
    detail::Built("game::StreamReadInt16s", detail::StandIn(32), 3, ResultKind::kEax),
    detail::Built("game::MemToLittleEndian16", detail::StandIn(33), 2, ResultKind::kEax),
    detail::Built("game::MemFloatsToLittleEndian", detail::StandIn(34), 2, ResultKind::kEax),
    detail::Built("game::StringChunkSize", detail::StandIn(35), 1, ResultKind::kEax),
    detail::Built("game::StreamWriteStringChunk", detail::StandIn(36), 2, ResultKind::kEax),
    detail::Built("game::StreamReadStringChunk", detail::StandIn(37), 2, ResultKind::kEax),
    detail::Built("game::StreamReadStringPayload", detail::StandIn(38), 3, ResultKind::kEax),
    detail::Built("game::StreamReadWideStringPayload", detail::StandIn(39), 3, ResultKind::kEax),
    detail::Built("game::StringFree", detail::StandIn(40), 1, ResultKind::kEax),
    detail::Built("game::FileFunctionsOpen", detail::StandIn(41), 0, ResultKind::kEax),
    detail::Built("game::FileFunctionsClose", detail::StandIn(42), 0, ResultKind::kNone),
    detail::Built("game::FileExists", detail::StandIn(43), 1, ResultKind::kEax),
    detail::Built("game::Screen2DFarZ", detail::StandIn(44), 0, ResultKind::kSt0),
    detail::Built("game::Draw2DIndexedPrimitive", detail::StandIn(45), 5, ResultKind::kEax),
    detail::Built("game::Draw2DDeviceCall28", detail::StandIn(46), 0, ResultKind::kEax),
    detail::Built("game::Draw2DDeviceCall2C", detail::StandIn(47), 0, ResultKind::kEax),
    detail::Built("game::DeviceStandardQuery2", detail::StandIn(48), 2, ResultKind::kEax),
    detail::Built("game::DeviceStandardCall3", detail::StandIn(49), 3, ResultKind::kEax),
    detail::Built("game::DeviceSetValue8", detail::StandIn(50), 1, ResultKind::kEax),
    detail::Built("game::DeviceQuery12", detail::StandIn(51), 0, ResultKind::kEax),
    detail::Built("game::DeviceQuery19", detail::StandIn(52), 0, ResultKind::kEax),
    detail::Built("game::SubDeviceCount", detail::StandIn(53), 0, ResultKind::kEax),
    detail::Built("game::SubDeviceName", detail::StandIn(54), 2, ResultKind::kEax),
    detail::Built("game::SubDeviceCurrent", detail::StandIn(55), 0, ResultKind::kEax),
    detail::Built("game::SubDeviceSelect", detail::StandIn(56), 1, ResultKind::kEax),
    detail::Built("game::DeviceRequest", detail::StandIn(57), 5, ResultKind::kEax),
    // The device layer's driver record, which the engine's open asks for.
    detail::Unbuilt("game::DeviceRecordGet", detail::StandIn(58), 0, ResultKind::kEax),
    // Stand-in index 59 is the next to allot (up to 199).
    // Plugin registries, the engine's lifecycle, the resource arena, random numbers and the
    // counted plugin (engine/pipelines/plugin_registries.h, engine/core/engine_lifecycle.h,
    // resource_arena.h, engine/utilities/random.h, counted_plugin.h). Stand-in indexes 500
    // to 699.
    detail::Built("game::PluginRegistriesOpen", detail::StandIn(500), 0, ResultKind::kEax),
    detail::Built("game::PluginRegistriesClose", detail::StandIn(501), 0, ResultKind::kEax),
    detail::Built("game::PluginRegistryAdd", detail::StandIn(502), 6, ResultKind::kEax),
    detail::Built("game::PluginRegistryGetOffset", detail::StandIn(503), 2, ResultKind::kEax),
    detail::Built("game::PluginRegistrySetStaticSize", detail::StandIn(504), 2, ResultKind::kEax),
    detail::Built("game::PluginRegistrySetStreamFns", detail::StandIn(505), 5, ResultKind::kEax),
    detail::Built("game::PluginRegistrySetPostReadFn", detail::StandIn(506), 3, ResultKind::kEax),
    detail::Built("game::PluginRegistrySetSelectFn", detail::StandIn(507), 3, ResultKind::kEax),
    detail::Built("game::PluginsConstruct", detail::StandIn(508), 2, ResultKind::kEax),
    detail::Built("game::PluginsDestruct", detail::StandIn(509), 2, ResultKind::kEax),
    detail::Built("game::PluginsCopy", detail::StandIn(510), 3, ResultKind::kEax),
    detail::Built("game::PluginCallSelectFn", detail::StandIn(511), 4, ResultKind::kEax),
    detail::Built("game::PluginsStreamSize", detail::StandIn(512), 2, ResultKind::kEax),
    detail::Built("game::PluginsWriteExtension", 0x1943D0, 3, ResultKind::kEax),
    detail::Built("game::PluginsReadExtension", 0x194210, 3, ResultKind::kEax),
    detail::Built("game::PluginsSkipExtension", detail::StandIn(513), 2, ResultKind::kEax),
    detail::Built("game::PluginEntryRelease", detail::StandIn(514), 2, ResultKind::kEax),
    detail::Built("game::PluginDefaultConstructor", detail::StandIn(515), 3, ResultKind::kEax),
    detail::Built("game::PluginDefaultDestructor", detail::StandIn(516), 3, ResultKind::kEax),
    detail::Built("game::PluginDefaultCopy", detail::StandIn(517), 4, ResultKind::kEax),
    detail::Built("game::EngineInit", 0x182A50, 3, ResultKind::kEax),
    detail::Built("game::EngineOpen", 0x1829A0, 1, ResultKind::kEax),
    detail::Built("game::EngineStart", 0x182560, 0, ResultKind::kEax),
    detail::Built("game::EngineStop", 0x1824E0, 0, ResultKind::kEax),
    detail::Built("game::EngineClose", 0x182630, 0, ResultKind::kEax),
    detail::Built("game::EngineTerm", 0x182690, 0, ResultKind::kEax),
    detail::Built("game::MemoryHooksOpen", detail::StandIn(518), 1, ResultKind::kEax),
    detail::Built("game::MemoryHooksClose", detail::StandIn(519), 0, ResultKind::kEax),
    detail::Built("game::EngineRegisterModules", detail::StandIn(520), 0, ResultKind::kEax),
    detail::Built("game::EngineRegisterPlugin", 0x182120, 4, ResultKind::kEax),
    detail::Built("game::EnginePluginOffset", detail::StandIn(521), 1, ResultKind::kEax),
    detail::Built("game::EngineOpenCount", detail::StandIn(522), 0, ResultKind::kEax),
    detail::Built("game::EngineVersion", detail::StandIn(523), 0, ResultKind::kEax),
    detail::Built("game::EngineGlobalsExtra", detail::StandIn(524), 0, ResultKind::kEax),
    detail::Built("game::ResourceArenaAlloc", 0x181460, 4, ResultKind::kEax),
    detail::Built("game::ResourceArenaFree", 0x1813A0, 1, ResultKind::kEax),
    detail::Built("game::ResourceArenaFreeAll", 0x181610, 0, ResultKind::kEax),
    detail::Built("game::ResourceArenaAge", detail::StandIn(525), 0, ResultKind::kEax),
    detail::Built("game::ResourceArenaCapacity", detail::StandIn(526), 0, ResultKind::kEax),
    detail::Built("game::ResourceArenaFrameBytes", detail::StandIn(527), 0, ResultKind::kEax),
    detail::Built("game::ResourceArenaSetCapacity", detail::StandIn(528), 1, ResultKind::kEax),
    detail::Built("game::ResourceArenaModuleOpen", detail::StandIn(529), 3, ResultKind::kEax),
    detail::Built("game::ResourceArenaModuleClose", detail::StandIn(530), 3, ResultKind::kEax),
    detail::Built("game::RandomRegister", detail::StandIn(531), 0, ResultKind::kEax),
    detail::Built("game::RandomOpen", detail::StandIn(532), 3, ResultKind::kEax),
    detail::Built("game::RandomClose", detail::StandIn(533), 3, ResultKind::kEax),
    detail::Built("game::SeedRandom", 0x1A8DF0, 1, ResultKind::kNone),
    detail::Built("game::Random", 0x1A8D70, 0, ResultKind::kEax),
    detail::Built("game::CountedPluginOpen", detail::StandIn(534), 3, ResultKind::kEax),
    detail::Built("game::CountedPluginClose", detail::StandIn(535), 3, ResultKind::kEax),
    detail::Built("game::FloatToIntTruncatedCopy", detail::StandIn(536), 1, ResultKind::kEax),
    // Resource dictionaries and their streams (engine/utilities/resource_dictionaries.h,
    // resource_streams.h).
    detail::Built("game::ResRegister", detail::StandIn(564), 0, ResultKind::kEax),
    detail::Built("game::ResPluginOpen", detail::StandIn(565), 3, ResultKind::kEax),
    detail::Built("game::ResPluginClose", detail::StandIn(566), 3, ResultKind::kEax),
    detail::Built("game::ResModuleOpen", detail::StandIn(567), 0, ResultKind::kEax),
    detail::Built("game::ResModuleClose", detail::StandIn(568), 0, ResultKind::kEax),
    detail::Built("game::ResKindsClear", detail::StandIn(569), 0, ResultKind::kEax),
    detail::Built("game::ResKindRegister", detail::StandIn(570), 5, ResultKind::kEax),
    detail::Built("game::ResPathSet", detail::StandIn(571), 1, ResultKind::kEax),
    detail::Built("game::ResPathGet", detail::StandIn(572), 0, ResultKind::kEax),
    detail::Built("game::ResDictCreate", detail::StandIn(573), 0, ResultKind::kEax),
    detail::Built("game::ResDictDestroy", detail::StandIn(574), 1, ResultKind::kEax),
    detail::Built("game::ResDictAdd", detail::StandIn(575), 2, ResultKind::kEax),
    detail::Built("game::ResRemove", detail::StandIn(576), 1, ResultKind::kEax),
    detail::Built("game::ResDictFind", detail::StandIn(577), 2, ResultKind::kEax),
    detail::Built("game::ResDictForAll", detail::StandIn(578), 2, ResultKind::kEax),
    detail::Built("game::ResDictForAllEntries", detail::StandIn(579), 3, ResultKind::kEax),
    detail::Built("game::ResDictSetCurrent", detail::StandIn(580), 1, ResultKind::kEax),
    detail::Built("game::ResDictGetCurrent", detail::StandIn(581), 0, ResultKind::kEax),
    detail::Built("game::ResCreate", detail::StandIn(582), 0, ResultKind::kEax),
    detail::Built("game::ResInit", detail::StandIn(583), 2, ResultKind::kEax),
    detail::Built("game::ResAddRef", detail::StandIn(584), 1, ResultKind::kEax),
    detail::Built("game::ResRelease", detail::StandIn(585), 1, ResultKind::kEax),
    detail::Built("game::ResSetName", detail::StandIn(586), 2, ResultKind::kEax),
    detail::Built("game::ResGetName", detail::StandIn(587), 1, ResultKind::kEax),
    detail::Built("game::ResStreamSize", detail::StandIn(588), 1, ResultKind::kEax),
    detail::Built("game::ResStreamWrite", detail::StandIn(589), 2, ResultKind::kEax),
    detail::Built("game::ResStreamRead", detail::StandIn(590), 1, ResultKind::kEax),
    detail::Built("game::ResSave", detail::StandIn(591), 1, ResultKind::kEax),
    detail::Built("game::ResDictStreamSize", detail::StandIn(592), 1, ResultKind::kEax),
    detail::Built("game::ResDictStreamWrite", detail::StandIn(593), 2, ResultKind::kEax),
    detail::Built("game::ResDictStreamRead", detail::StandIn(594), 1, ResultKind::kEax),
    detail::Built("game::ResFind", detail::StandIn(595), 1, ResultKind::kEax),
    // Placement: matrices, vectors, frames and spline paths.
    detail::Built("game::VectorModuleOpen", detail::StandIn(541), 3, ResultKind::kEax),
    detail::Built("game::VectorModuleClose", detail::StandIn(542), 3, ResultKind::kEax),
    detail::Built("game::MatrixModuleOpen", detail::StandIn(545), 3, ResultKind::kEax),
    detail::Built("game::MatrixModuleClose", detail::StandIn(546), 3, ResultKind::kEax),
    detail::Built("game::MatrixMarkChanged", 0x185D40, 1, ResultKind::kEax),
    detail::Built("game::MatrixMultiply", 0x185D50, 3, ResultKind::kEax),
    detail::Built("game::MatrixRotate", 0x186060, 4, ResultKind::kEax),
    detail::Built("game::MatrixInvert", 0x186110, 2, ResultKind::kEax),
    detail::Built("game::MatrixScale", 0x186160, 3, ResultKind::kEax),
    detail::Built("game::MatrixTranslate", 0x1862F0, 3, ResultKind::kEax),
    detail::Built("game::MatrixDestroy", 0x186540, 1, ResultKind::kEax),
    detail::Built("game::MatrixCreate", 0x186570, 0, ResultKind::kEax),
    detail::Built("game::Vec3Normalize", 0x189B30, 2, ResultKind::kSt0),
    detail::Built("game::Vec3Length", 0x189C00, 1, ResultKind::kSt0),
    detail::Built("game::Vec3TransformPoints", 0x189D80, 4, ResultKind::kEax),
    detail::Built("game::Vec3TransformVectors", 0x189D90, 4, ResultKind::kEax),
    detail::Built("game::MatrixStreamSize", 0x18B7F0, 0, ResultKind::kEax),
    detail::Built("game::MatrixStreamWrite", 0x18B800, 2, ResultKind::kEax),
    detail::Built("game::MatrixMultiplyPlain", detail::StandIn(1500), 3, ResultKind::kEax),
    detail::Built("game::MatrixRotateCosSin", detail::StandIn(1501), 5, ResultKind::kEax),
    detail::Built("game::MatrixTransform", detail::StandIn(1502), 3, ResultKind::kEax),
    detail::Built("game::MatrixOrthoNormalize", detail::StandIn(1503), 2, ResultKind::kEax),
    detail::Built("game::MatrixSetMultiplyFunction", detail::StandIn(1504), 1, ResultKind::kEax),
    detail::Built("game::MatrixDeterminant", detail::StandIn(1505), 1, ResultKind::kSt0),
    detail::Built("game::MatrixNormalError", detail::StandIn(1506), 1, ResultKind::kSt0),
    detail::Built("game::MatrixOrthogonalError", detail::StandIn(1507), 1, ResultKind::kSt0),
    detail::Built("game::MatrixIdentityError", detail::StandIn(1508), 1, ResultKind::kSt0),
    detail::Built("game::MatrixUpdateTypeFlags", detail::StandIn(1509), 2, ResultKind::kEax),
    detail::Built("game::MatrixGetTolerances", detail::StandIn(1510), 1, ResultKind::kEax),
    detail::Built("game::MatrixSetTolerances", detail::StandIn(1511), 1, ResultKind::kEax),
    detail::Built("game::MatrixSetOptimizations", detail::StandIn(1512), 1, ResultKind::kEax),
    detail::Built("game::MatrixQueryRotate", detail::StandIn(1513), 4, ResultKind::kEax),
    detail::Built("game::MatrixInvertGeneral", detail::StandIn(1514), 2, ResultKind::kEax),
    detail::Built("game::MatrixAxisFromDiagonal", detail::StandIn(1515), 2, ResultKind::kEax),
    detail::Built("game::Vec2Length", detail::StandIn(1516), 1, ResultKind::kSt0),
    detail::Built("game::Vec2Normalize", detail::StandIn(1517), 2, ResultKind::kSt0),
    detail::Built("game::Vec3NormalizeFast", detail::StandIn(1518), 2, ResultKind::kSt0),
    detail::Built("game::Vec3TransformPointsDefault", detail::StandIn(1519), 4, ResultKind::kEax),
    detail::Built("game::Vec3TransformVectorsDefault", detail::StandIn(1520), 4, ResultKind::kEax),
    detail::Built("game::VectorSetTransformFunctions", detail::StandIn(1521), 2, ResultKind::kEax),
    detail::Built("game::FrameModuleOpen", detail::StandIn(547), 3, ResultKind::kEax),
    detail::Built("game::FrameModuleClose", detail::StandIn(548), 3, ResultKind::kEax),
    detail::Built("game::FrameCreate", 0x184730, 0, ResultKind::kEax),
    detail::Built("game::FrameMarkDirty", 0x184880, 1, ResultKind::kEax),
    detail::Built("game::FrameGetWorldMatrix", 0x1848E0, 1, ResultKind::kEax),
    detail::Built("game::FrameForAllChildren", 0x184980, 3, ResultKind::kEax),
    detail::Built("game::FrameTranslate", 0x1849F0, 3, ResultKind::kEax),
    detail::Built("game::FrameTransform", 0x184A50, 3, ResultKind::kEax),
    detail::Built("game::FrameRotate", 0x184A80, 4, ResultKind::kEax),
    detail::Built("game::FrameSetIdentity", 0x184AB0, 1, ResultKind::kEax),
    detail::Built("game::FrameRegisterPlugin", 0x184B80, 5, ResultKind::kEax),
    detail::Built("game::FrameDestroy", 0x184DE0, 1, ResultKind::kEax),
    detail::Built("game::ObjectSetFrame", 0x184EA0, 2, ResultKind::kEax),
    detail::Built("game::FrameInit", detail::StandIn(1522), 1, ResultKind::kEax),
    detail::Built("game::FrameInitStatic", detail::StandIn(1523), 1, ResultKind::kEax),
    detail::Built("game::FrameDeinitStatic", detail::StandIn(1524), 1, ResultKind::kEax),
    detail::Built("game::FrameDeinit", detail::StandIn(1525), 1, ResultKind::kNone),
    detail::Built("game::FrameRelease", detail::StandIn(1526), 1, ResultKind::kNone),
    detail::Built("game::FrameFree", detail::StandIn(1527), 1, ResultKind::kNone),
    detail::Built("game::FrameDestroyHierarchy", detail::StandIn(1528), 1, ResultKind::kEax),
    detail::Built("game::FrameAddChild", detail::StandIn(1529), 2, ResultKind::kEax),
    detail::Built("game::FrameRemoveChild", detail::StandIn(1530), 1, ResultKind::kEax),
    detail::Built("game::FrameSetRoot", detail::StandIn(1531), 2, ResultKind::kEax),
    detail::Built("game::FrameUpdateRoot", detail::StandIn(1532), 1, ResultKind::kEax),
    detail::Built("game::FrameGetRoot", detail::StandIn(1533), 1, ResultKind::kEax),
    detail::Built("game::FrameIsDirty", detail::StandIn(1534), 1, ResultKind::kEax),
    detail::Built("game::FrameScale", detail::StandIn(1535), 3, ResultKind::kEax),
    detail::Built("game::FrameOrthoNormalize", detail::StandIn(1536), 1, ResultKind::kEax),
    detail::Built("game::FrameForAllObjects", detail::StandIn(1537), 3, ResultKind::kEax),
    detail::Built("game::FrameCountHierarchy", detail::StandIn(1538), 1, ResultKind::kEax),
    detail::Built("game::FrameCloneHierarchy", detail::StandIn(1539), 1, ResultKind::kEax),
    detail::Built("game::FrameCloneHierarchyMapped", detail::StandIn(1540), 1, ResultKind::kEax),
    detail::Built("game::ObjectUnlinkFromFrame", detail::StandIn(1541), 1, ResultKind::kNone),
    detail::Built("game::FrameGetPluginOffset", detail::StandIn(1542), 1, ResultKind::kEax),
    detail::Built("game::FrameSetStaticPluginSize", detail::StandIn(1543), 1, ResultKind::kEax),
    detail::Built("game::FrameStubTrue", detail::StandIn(1544), 0, ResultKind::kEax),
    detail::Built("game::FramesSyncAllDirty", detail::StandIn(1545), 0, ResultKind::kEax),
    detail::Built("game::FrameSyncDirtyHierarchy", detail::StandIn(1546), 1, ResultKind::kNone),
    detail::Built("game::FrameSyncRoot", detail::StandIn(1547), 1, ResultKind::kNone),
    detail::Built("game::FrameSyncChildren", detail::StandIn(1548), 2, ResultKind::kNone),
    detail::Built("game::FrameSyncChildObjects", detail::StandIn(1549), 1, ResultKind::kNone),
    detail::Built("game::FrameSyncChildMatrices", detail::StandIn(1550), 2, ResultKind::kNone),
    detail::Built("game::FrameObjectSync", detail::StandIn(1551), 2, ResultKind::kEax),
    detail::Built("game::PathIsAbsolute", detail::StandIn(1552), 1, ResultKind::kEax),
    detail::Built("game::TimeText", detail::StandIn(1553), 2, ResultKind::kEax),
    detail::InImage("game::CrtTime", detail::StandIn(1554), 1, ResultKind::kEax),
    detail::InImage("game::CrtCtime", detail::StandIn(1555), 1, ResultKind::kEax),
    detail::Built("game::PrimitiveCount", 0x1A74E0, 1, ResultKind::kEax),
    detail::Built("game::GetPrimitiveVertex", 0x1A7530, 3, ResultKind::kEax),
    detail::Built("game::DestroyPrimitive", 0x1A7F50, 1, ResultKind::kEax),
    detail::Built("game::PrimitiveRegister", detail::StandIn(1556), 0, ResultKind::kEax),
    detail::Built("game::PrimitiveModuleOpen", detail::StandIn(1557), 3, ResultKind::kEax),
    detail::Built("game::PrimitiveModuleClose", detail::StandIn(1558), 3, ResultKind::kEax),
    detail::Built("game::PrimitiveBasisTablesBuild", detail::StandIn(1559), 0, ResultKind::kEax),
    detail::Built("game::PrimitiveMatricesBuild", detail::StandIn(1560), 0, ResultKind::kEax),
    detail::Built("game::PrimitiveInverseBuild", detail::StandIn(1561), 1, ResultKind::kEax),
    detail::BuiltRegisters("game::PrimitiveSequence", detail::StandIn(1562), 2, 1u << static_cast<int>(Reg::kEax), ResultKind::kEax),
    detail::Built("game::PrimitiveCreate", detail::StandIn(1563), 3, ResultKind::kEax),
    detail::Built("game::PrimitiveClone", detail::StandIn(1564), 1, ResultKind::kEax),
    detail::Built("game::PrimitiveSetVertex", detail::StandIn(1565), 3, ResultKind::kEax),
    detail::Built("game::PrimitiveSolve", detail::StandIn(1566), 2, ResultKind::kEax),
    detail::Built("game::PrimitiveQueryA", 0x1A75B0, 5, ResultKind::kEax),
    detail::Built("game::PrimitiveQueryB", 0x1A78D0, 5, ResultKind::kSt0),
    detail::Built("game::PrimitiveStreamSize", 0x1A8820, 1, ResultKind::kEax),
    detail::Built("game::PrimitiveStreamRead", 0x1A8AA0, 1, ResultKind::kEax),
    detail::Built("game::PrimitiveStreamWrite", 0x1A8B70, 2, ResultKind::kEax),
    detail::Built("game::PrimitiveLoad", detail::StandIn(1567), 1, ResultKind::kEax),
    detail::Built("game::PrimitiveSave", detail::StandIn(1568), 2, ResultKind::kEax),
    detail::BuiltRegisters("game::Clear24ByteRecord", detail::StandIn(1569), 0,
                           1u << static_cast<int>(Reg::kEax), ResultKind::kNone),
    detail::BuiltRegisters("game::Clear64Bytes", detail::StandIn(1570), 0,
                           1u << static_cast<int>(Reg::kEdx), ResultKind::kEax),
    // What the lifecycle and the arena call of modules other issues build.
    detail::Unbuilt("game::StringFunctionsInstall", detail::StandIn(537), 0, ResultKind::kEax),
    detail::Unbuilt("game::StringFunctionsRemove", detail::StandIn(538), 0, ResultKind::kEax),
    detail::Unbuilt("game::PipelineModuleAttach", detail::StandIn(539), 0, ResultKind::kEax),
    detail::Unbuilt("game::ImageSetGamma", detail::StandIn(540), 1, ResultKind::kEax),
    detail::Unbuilt("game::CountingPluginOpen", detail::StandIn(543), 3, ResultKind::kEax),
    detail::Unbuilt("game::CountingPluginClose", detail::StandIn(544), 3, ResultKind::kEax),
    detail::Unbuilt("game::CameraModuleOpen", detail::StandIn(549), 3, ResultKind::kEax),
    detail::Unbuilt("game::CameraModuleClose", detail::StandIn(550), 3, ResultKind::kEax),
    detail::Unbuilt("game::ImageModuleOpen", detail::StandIn(551), 3, ResultKind::kEax),
    detail::Unbuilt("game::ImageModuleClose", detail::StandIn(552), 3, ResultKind::kEax),
    detail::Unbuilt("game::RasterModuleOpen", detail::StandIn(553), 3, ResultKind::kEax),
    detail::Unbuilt("game::RasterModuleClose", detail::StandIn(554), 3, ResultKind::kEax),
    detail::Unbuilt("game::TextureModuleOpen", detail::StandIn(555), 3, ResultKind::kEax),
    detail::Unbuilt("game::TextureModuleClose", detail::StandIn(556), 3, ResultKind::kEax),
    detail::Unbuilt("game::PipelinePluginOpen", detail::StandIn(557), 3, ResultKind::kEax),
    detail::Unbuilt("game::PipelinePluginClose", detail::StandIn(558), 3, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DModuleOpen", detail::StandIn(559), 3, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DModuleClose", detail::StandIn(560), 3, ResultKind::kEax),
    detail::Unbuilt("game::HeapInitBlock", detail::StandIn(561), 2, ResultKind::kEax),
    detail::Unbuilt("game::HeapAlloc", detail::StandIn(562), 2, ResultKind::kEax),
    detail::Unbuilt("game::HeapFreeBlock", detail::StandIn(563), 1, ResultKind::kNone),
    // Stand-in index 596 is the next to allot (up to 699).


    // Entries of the engine's base, utilities and pipelines that no issue has built yet.
    // Variable-argument functions (game::PipelineAddNodes) count their fixed words.
    detail::Unbuilt("game::RasterUnlock", 0x182B80, 1, ResultKind::kEax),
    detail::Unbuilt("game::RasterDestroy", 0x182CB0, 1, ResultKind::kEax),
    detail::Unbuilt("game::RasterCreate", 0x182E90, 4, ResultKind::kEax),
    detail::Unbuilt("game::RasterLock", 0x182F20, 3, ResultKind::kEax),
    detail::Unbuilt("game::CameraEndUpdate", 0x184140, 1, ResultKind::kEax),
    detail::Unbuilt("game::CameraBeginUpdate", 0x184150, 1, ResultKind::kEax),
    detail::Unbuilt("game::CameraSetViewOffset", 0x184160, 2, ResultKind::kEax),
    detail::Unbuilt("game::CameraSetNearClip", 0x184190, 2, ResultKind::kEax),
    detail::Unbuilt("game::CameraSetFarClip", 0x1841C0, 2, ResultKind::kEax),
    detail::Unbuilt("game::CameraTestSphere", 0x1841F0, 2, ResultKind::kEax),
    detail::Unbuilt("game::CameraClear", 0x184260, 3, ResultKind::kEax),
    detail::Unbuilt("game::CameraShowRaster", 0x184290, 3, ResultKind::kEax),
    detail::Unbuilt("game::CameraSetProjection", 0x1842C0, 2, ResultKind::kEax),
    detail::Unbuilt("game::CameraSetViewWindow", 0x184330, 2, ResultKind::kEax),
    detail::Unbuilt("game::CameraRegisterPlugin", 0x184370, 5, ResultKind::kEax),
    detail::Unbuilt("game::CameraDestroy", 0x1843D0, 1, ResultKind::kEax),
    detail::Unbuilt("game::CameraCreate", 0x184410, 0, ResultKind::kEax),
    detail::Unbuilt("game::ImageCreate", 0x186850, 3, ResultKind::kEax),
    detail::Unbuilt("game::ImageAllocatePixels", 0x1868A0, 1, ResultKind::kEax),
    detail::Unbuilt("game::ImageSetSearchPath", 0x186BE0, 1, ResultKind::kEax),
    detail::Unbuilt("game::ImageGetSearchPath", 0x186C80, 0, ResultKind::kEax),
    detail::Unbuilt("game::ImageRegisterFileFormat", 0x186F70, 3, ResultKind::kEax),
    detail::Unbuilt("game::ImageDestroy", 0x187970, 1, ResultKind::kEax),
    detail::Unbuilt("game::ImageFromRaster", 0x187BE0, 2, ResultKind::kEax),
    detail::Unbuilt("game::RasterFromImage", 0x187C10, 2, ResultKind::kEax),
    detail::Unbuilt("game::TextureSetReadHook", 0x188820, 1, ResultKind::kEax),
    detail::Unbuilt("game::TextureGetReadHook", 0x188840, 0, ResultKind::kEax),
    detail::Unbuilt("game::TextureSetLoadMipmaps", 0x188850, 1, ResultKind::kEax),
    detail::Unbuilt("game::TextureGetLoadMipmaps", 0x188870, 0, ResultKind::kEax),
    detail::Unbuilt("game::TextureSetGenerateMipmaps", 0x188880, 1, ResultKind::kEax),
    detail::Unbuilt("game::TextureGetGenerateMipmaps", 0x1888A0, 0, ResultKind::kEax),
    detail::Unbuilt("game::TextureSetRaster", 0x1888E0, 2, ResultKind::kEax),
    detail::Unbuilt("game::TexDictCreate", 0x188910, 0, ResultKind::kEax),
    detail::Unbuilt("game::TexDictForAllTextures", 0x1889A0, 3, ResultKind::kEax),
    detail::Unbuilt("game::TexDictForAll", 0x1889F0, 2, ResultKind::kEax),
    detail::Unbuilt("game::TextureCreate", 0x188A40, 1, ResultKind::kEax),
    detail::Unbuilt("game::TextureRelease", 0x188AA0, 1, ResultKind::kEax),
    detail::Unbuilt("game::TextureSetName", 0x188AC0, 2, ResultKind::kEax),
    detail::Unbuilt("game::TexDictFindTexture", 0x188C10, 2, ResultKind::kEax),
    detail::Unbuilt("game::TexDictSetCurrent", 0x188C50, 1, ResultKind::kEax),
    detail::Unbuilt("game::TexDictGetCurrent", 0x188C70, 0, ResultKind::kEax),
    detail::Unbuilt("game::TextureRegisterPlugin", 0x188CA0, 5, ResultKind::kEax),
    detail::Unbuilt("game::TexDictDestroy", 0x1895D0, 1, ResultKind::kEax),
    detail::Unbuilt("game::TextureRead", 0x189640, 2, ResultKind::kEax),
    detail::Unbuilt("game::ImageReadFile", 0x18A450, 2, ResultKind::kEax),
    detail::Unbuilt("game::TextureSetPluginStreamFns", 0x18AF30, 4, ResultKind::kEax),
    detail::Unbuilt("game::TexDictStreamWrite", 0x18B480, 2, ResultKind::kEax),
    detail::Unbuilt("game::TexDictStreamRead", 0x18B580, 1, ResultKind::kEax),
    detail::Unbuilt("game::ReadMatrixChunk", 0x18BAB0, 2, ResultKind::kEax),
    detail::Unbuilt("game::PipelineCreate", 0x18C400, 0, ResultKind::kEax),
    detail::Unbuilt("game::PipelineDestroy", 0x18C460, 1, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DTransform", 0x18C4D0, 4, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DEnd", 0x18C570, 0, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DDrawIndexed", 0x18C5A0, 3, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DDraw", 0x18C6C0, 1, ResultKind::kEax),
    detail::Unbuilt("game::Immediate3DDrawLine", 0x18C8C0, 2, ResultKind::kEax),
    detail::Unbuilt("game::BoxFromPoints", 0x18D190, 3, ResultKind::kEax),
    detail::Unbuilt("game::BoxFromPoint", 0x18D250, 2, ResultKind::kEax),
    detail::Unbuilt("game::BoxAddPoint", 0x18D290, 2, ResultKind::kEax),
    detail::Unbuilt("game::DeviceSetVertexShaderCached", 0x18DEA0, 1, ResultKind::kEax),
    detail::Unbuilt("game::DeviceSetPixelShaderCached", 0x18DED0, 1, ResultKind::kEax),
    detail::Unbuilt("game::PipelineBuild", 0x18EDB0, 1, ResultKind::kEax),
    detail::Unbuilt("game::PipelineOpenForEdit", 0x18F170, 1, ResultKind::kEax),
    detail::Unbuilt("game::PipelineFindNode", 0x18F2F0, 4, ResultKind::kEax),
    detail::Unbuilt("game::PipelineAddNodes", 0x18F5F0, 1, ResultKind::kEax),
    detail::Unbuilt("game::DeviceSetMaterialColour", 0x18FC20, 3, ResultKind::kEax),
    detail::Unbuilt("game::DeviceRenderStateGet", 0x191110, 2, ResultKind::kEax),
    detail::Unbuilt("game::DeviceDrawIndexedVertices", 0x191EE0, 3, ResultKind::kEax),
    detail::Unbuilt("game::DeviceDrawVertices", 0x191F30, 3, ResultKind::kEax),
    detail::Unbuilt("game::FrameSetPluginStreamFns", 0x194500, 4, ResultKind::kEax),
    detail::Unbuilt("game::CameraSetPluginStreamFns", 0x194B50, 4, ResultKind::kEax),
    detail::Unbuilt("game::EnginePluginBlock", 0x1A20C0, 0, ResultKind::kEax),
    detail::Unbuilt("game::WriteIfReady", 0x1A2290, 2, ResultKind::kEax),
    detail::Unbuilt("game::EnsureSlotInitialised", 0x1A2E00, 1, ResultKind::kEax),
    detail::Unbuilt("game::TexSlotFlags", 0x1A2E80, 1, ResultKind::kEax),
    detail::Unbuilt("game::TexSlotTexture", 0x1A3450, 1, ResultKind::kEax),
    detail::Unbuilt("game::GetOrCreateContextBlock", 0x1A3660, 2, ResultKind::kEax),
    detail::Unbuilt("game::ContextCallA", 0x1A3750, 4, ResultKind::kEax),
    detail::Unbuilt("game::ContextCallB", 0x1A37A0, 5, ResultKind::kEax),
    detail::Unbuilt("game::ContextCallC", 0x1A3800, 4, ResultKind::kEax),
    // The engine's text buffers and image readers that no issue has built yet.
    detail::Unbuilt("game::TextBuffersClose", 0x155FF0, 0, ResultKind::kNone),
    detail::Unbuilt("game::TextBuffersOpen", 0x156030, 0, ResultKind::kEax),
    detail::Unbuilt("game::BmpReadFile", 0x1570D0, 1, ResultKind::kEax),
    detail::Unbuilt("game::PngReadFile", 0x157A50, 1, ResultKind::kEax),

    // The C runtime and SDK routines that game code calls at their entries.
    detail::InImage("game::CrtAssert", 0x1B51DE, 3, ResultKind::kNone),
    detail::InImage("game::CrtRand", 0x1B69A4, 0, ResultKind::kEax),
    detail::InImage("game::CrtFprintf", 0x1B5D87, 2, ResultKind::kEax),
    detail::InImageAs("game::CrtExceptionConstruct", 0x1B64B8, Convention::kThiscall, 1,
                      ResultKind::kEax),
    detail::InImageAs("game::CrtThrow", 0x1B65FA, Convention::kStdcall, 2, ResultKind::kNone),
    detail::InImage("game::CrtRound", 0x1B6797, 2, ResultKind::kSt0),
    detail::InImageAs("game::SdkDebugPrint", 0x12872D, Convention::kStdcall, 1, ResultKind::kNone),
    detail::InImageAs("game::SdkGetTickCount", 0x128D78, Convention::kStdcall, 0, ResultKind::kEax),
    detail::InImageAs("game::SdkXLaunchNewImage", 0x128956, Convention::kStdcall, 2,
                      ResultKind::kEax),
    detail::InImageAs("game::SdkEnumAdapterModes", 0x1F10E0, Convention::kStdcall, 3,
                      ResultKind::kEax),
    // The SDK's video queries, whose entries are not known yet: an empty stand-in traps.
    detail::InImageAs("game::SdkXGetAVPack", detail::StandIn(701), Convention::kStdcall, 0,
                      ResultKind::kEax),
    detail::InImageAs("game::SdkXGetVideoStandard", detail::StandIn(702), Convention::kStdcall,
                      0, ResultKind::kEax),
    detail::InImageAs("game::SdkXGetVideoFlags", detail::StandIn(703), Convention::kStdcall, 0,
                      ResultKind::kEax),

    // Game accessors and setters (game/common/accessors.h).
    detail::GameMethod("game::GetMember1", 0x11591, 0, ResultKind::kEax),
    detail::GameMethod("game::GetMember1B", 0x1260D, 0, ResultKind::kEax),
    detail::GameMethod("game::TextureEffectFirst", 0x13A9E, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x112AD>", 0x112AD, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x11375>", 0x11375, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x140B1>", 0x140B1, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x11AE1>", 0x11AE1, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x12833>", 0x12833, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x13F7B>", 0x13F7B, 0, ResultKind::kEax),
    detail::GameMethod("game::GetMember48", 0x113F7, 0, ResultKind::kEax),
    detail::GameMethod("game::GetWord<0x12FEF>", 0x12FEF, 0, ResultKind::kEax),
    detail::GameMethod("game::ScreenGetState", 0x12BBC, 0, ResultKind::kEax),
    detail::GameMethod("game::GetSelf<0x13918>", 0x13918, 0, ResultKind::kEax),
    detail::GameMethod("game::GetEmbeddedIfFree", 0x13724, 0, ResultKind::kEax),
    detail::GameMethod("game::GetIndexedWord<0x11988>", 0x11988, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgWord<0x116FE>", 0x116FE, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgWord<0x129B9>", 0x129B9, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgWord<0x126C1>", 0x126C1, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgWord<0x13F62>", 0x13F62, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgWord<0x134FE>", 0x134FE, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgWordOrZero<0x1186B>", 0x1186B, 1, ResultKind::kEax),
    detail::GameMethod("game::GetArgFieldAddress<0x126E4>", 0x126E4, 1, ResultKind::kEax),
    detail::GameMethod("game::GetRefWord<0x13189>", 0x13189, 1, ResultKind::kEax),
    detail::GameMethod("game::GetRefWordX<0x13409>", 0x13409, 2, ResultKind::kEax),
    detail::GameMethod("game::GetRefWordX<0x13B7A>", 0x13B7A, 2, ResultKind::kEax),
    detail::GameMethod("game::GetRefWordX<0x14228>", 0x14228, 2, ResultKind::kEax),
    detail::GameMethod("game::SetRefWordX<0x14002>", 0x14002, 3, ResultKind::kEax),
    detail::GameMethod("game::MarkRefX<0x14098>", 0x14098, 2, ResultKind::kEax),
    detail::GameMethod("game::SetRefBounded<0x11140>", 0x11140, 2, ResultKind::kEax),
    detail::GameMethod("game::SetRefBoundedX<0x11C1C>", 0x11C1C, 3, ResultKind::kEax),
    detail::GamePlain("game::SetPointeeWord<0x13F26>", 0x13F26, 2, ResultKind::kEax),
    detail::GamePlain("game::AddPointeeFloat<0x12B94>", 0x12B94, 2, ResultKind::kEax),
    detail::GamePlain("game::GetPointeeFloat<0x12DD3>", 0x12DD3, 1, ResultKind::kSt0),
    detail::GamePlain("game::PointPathGetState", 0x1280B, 1, ResultKind::kEax),
    detail::GameMethod("game::SetMember1", 0x110C8, 1, ResultKind::kEax),
    detail::GameMethod("game::SetMemberPair", 0x11299, 2, ResultKind::kEax),
    detail::GameMethod("game::SetMemberQuad", 0x1255E, 4, ResultKind::kEax),
    detail::GameMethod("game::SetMember4", 0x11456, 1, ResultKind::kEax),
    detail::GameMethod("game::SetWord<0x136DE>", 0x136DE, 1, ResultKind::kEax),
    detail::GameMethod("game::SetWord<0x138E6>", 0x138E6, 1, ResultKind::kEax),
    detail::GameMethod("game::SetPendingRequest", 0x136ED, 1, ResultKind::kEax),
    detail::GameMethod("game::WidgetSetColourA", 0x11E51, 4, ResultKind::kEax),
    detail::GameMethod("game::ClearWord<0x1136B>", 0x1136B, 0, ResultKind::kEax),
    detail::GameMethod("game::ClearByte<0x12040>", 0x12040, 0, ResultKind::kEax),
    detail::GameMethod("game::ClearWord<0x1343B>", 0x1343B, 0, ResultKind::kEax),
    detail::GamePlain("game::StoreThrough<0x11172>", 0x11172, 2, ResultKind::kEax),
    detail::GamePlain("game::FrameStoreFirstChild", 0x117B2, 2, ResultKind::kEax),
    detail::GamePlain("game::CountThrough<0x115A5>", 0x115A5, 2, ResultKind::kEax),
    detail::GamePlain("game::PartCountCallback", 0x12D60, 2, ResultKind::kEax),
    detail::GamePlain("game::PassThrough<0x13562>", 0x13562, 1, ResultKind::kEax),

    // Game empty methods, constant results, constructors and initialisers
    // (game/common/trivial_methods.h).
    detail::GameMethod("game::EmptyMethod<0x1108C>", 0x1108C, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x110F5>", 0x110F5, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11131>", 0x11131, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11226>", 0x11226, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1124E>", 0x1124E, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1152D>", 0x1152D, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x115E6>", 0x115E6, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11AF0>", 0x11AF0, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11B54>", 0x11B54, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11B9A>", 0x11B9A, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11DE8>", 0x11DE8, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x11ED3>", 0x11ED3, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1200E>", 0x1200E, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1208B>", 0x1208B, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x120BD>", 0x120BD, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1211C>", 0x1211C, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x123B0>", 0x123B0, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1241E>", 0x1241E, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x12C0C>", 0x12C0C, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x12C89>", 0x12C89, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x12ED7>", 0x12ED7, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x12FC7>", 0x12FC7, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1337D>", 0x1337D, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1339B>", 0x1339B, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x135C1>", 0x135C1, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1386E>", 0x1386E, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13A30>", 0x13A30, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13AEE>", 0x13AEE, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13C1A>", 0x13C1A, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13CBF>", 0x13CBF, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13DBE>", 0x13DBE, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13DD7>", 0x13DD7, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13E22>", 0x13E22, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13E59>", 0x13E59, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x13E8B>", 0x13E8B, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethod<0x1415B>", 0x1415B, 0, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodOneArg<0x112CB>", 0x112CB, 1, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodOneArg<0x11A5F>", 0x11A5F, 1, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodOneArg<0x11CE4>", 0x11CE4, 1, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodOneArg<0x128A1>", 0x128A1, 1, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodOneArg<0x141FB>", 0x141FB, 1, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodTwoArgs<0x12F22>", 0x12F22, 2, ResultKind::kNone),
    detail::GameMethod("game::EmptyMethodThreeArgs<0x12D51>", 0x12D51, 3, ResultKind::kNone),
    detail::GamePlain("game::EmptyFunction<0x111C7>", 0x111C7, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyFunction<0x11776>", 0x11776, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyFunction<0x11785>", 0x11785, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyFunction<0x13517>", 0x13517, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyFunction<0x13BFC>", 0x13BFC, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyFunction<0x13C42>", 0x13C42, 0, ResultKind::kNone),
    detail::GameMethod("game::ConstantMethod<0x1145B>", 0x1145B, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x116D6>", 0x116D6, 0, ResultKind::kEax),
    detail::GamePlain("game::ConstantFunction<0x12E78>", 0x12E78, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethodOneArg<0x12266>", 0x12266, 1, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethodOneArg<0x13418>", 0x13418, 1, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x114C9>", 0x114C9, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x12D6F>", 0x12D6F, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x12DD8>", 0x12DD8, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x13ADA>", 0x13ADA, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x13B89>", 0x13B89, 0, ResultKind::kEax),
    detail::GamePlain("game::ConstantFunction<0x13E4A>", 0x13E4A, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethodOneArg<0x1436D>", 0x1436D, 1, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethod<0x13BF7>", 0x13BF7, 0, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethodOneArg<0x13251>", 0x13251, 1, ResultKind::kEax),
    detail::GameMethod("game::ConstantMethodFourArgs<0x1131B>", 0x1131B, 4, ResultKind::kEax),
    detail::GameMethod("game::ComponentRefBaseCtor", 0x1162C, 0, ResultKind::kEax),
    detail::GameMethod("game::ComponentRefBaseDtor", 0x138FA, 0, ResultKind::kEax),
    detail::GameMethod("game::SetVtable<0x11640>", 0x11640, 0, ResultKind::kEax),
    detail::GameMethod("game::SetVtable<0x11CB2>", 0x11CB2, 0, ResultKind::kEax),
    detail::GameMethod("game::SetVtable<0x121A8>", 0x121A8, 0, ResultKind::kEax),
    detail::GameMethod("game::EmptyInterfaceConstruct", 0x12275, 0, ResultKind::kEax),
    detail::GameMethod("game::EntryListDestroy", 0x1170D, 0, ResultKind::kEax),
    detail::GameMethod("game::LightListConstruct", 0x1425F, 0, ResultKind::kEax),
    detail::GameMethod("game::IdAllocatorConstruct", 0x12A0E, 0, ResultKind::kEax),
    detail::GameMethod("game::LevelObjectManagerConstruct", 0x113DE, 0, ResultKind::kEax),
    detail::GameMethod("game::CrystalConstruct", 0x12DE7, 0, ResultKind::kEax),
    detail::GameMethod("game::InitScaleRecord", 0x123C4, 0, ResultKind::kEax),
    detail::GameMethod("game::WidgetResetScale", 0x12D6A, 0, ResultKind::kEax),
    detail::GameMethod("game::InitByteSettings", 0x139AE, 0, ResultKind::kEax),
    detail::GameMethod("game::InitFloats<0x130DA>", 0x130DA, 0, ResultKind::kEax),
    detail::GameMethod("game::ClearMembers<0x11361>", 0x11361, 0, ResultKind::kEax),

    // The game's entry and event dispatch, application record, clock, shell utilities,
    // paths and engine start-up (game/shell/). Stand-in indexes 700 to 899: 704 is the next
    // to allot.
    detail::GamePlain("game::Main", 0x1285B, 3, ResultKind::kEax),
    detail::GamePlain("game::DispatchEvent", 0x14296, 2, ResultKind::kEax),
    detail::GamePlain("game::HandleGameEvent", 0x12315, 2, ResultKind::kEax),
    detail::GamePlain("game::AppStateInit", 0x110C3, 0, ResultKind::kEax),
    detail::GamePlain("game::AppStateInitHook", 0x12428, 0, ResultKind::kEax),
    detail::GamePlain("game::InstallEventHandler", 0x11A4B, 2, ResultKind::kEax),
    detail::GamePlain("game::PostToSink0", 0x13B70, 2, ResultKind::kEax),
    detail::GamePlain("game::PostToSink1", 0x134C2, 2, ResultKind::kEax),
    detail::GamePlain("game::PostToSink2", 0x127E8, 2, ResultKind::kEax),
    detail::GamePlain("game::FatalMessage", 0x13DC3, 1, ResultKind::kNone),
    detail::GamePlain("game::FatalMessageB", 0x141F1, 1, ResultKind::kNone),
    detail::GamePlainSlot("game::DebugOutput", 0x20040, 0x13D69, 1, ResultKind::kNone),
    detail::GamePlain("game::DebugOutputB", 0x11195, 1, ResultKind::kNone),
    detail::GamePlain("game::DebugOutputSecond", 0x11726, 2, ResultKind::kNone),
    // The frame tails inside game::EmptyRoutine11C71 and game::DebugOutput, host rows of
    // no adapter shape.
    detail::GamePlain("game::EmptyRoutineTail<0x20021>", 0x20021, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x20023>", 0x20023, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x20026>", 0x20026, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x20027>", 0x20027, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x20028>", 0x20028, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x20029>", 0x20029, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x2002A>", 0x2002A, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x2002B>", 0x2002B, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x2002C>", 0x2002C, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutineTail<0x2002F>", 0x2002F, 0, ResultKind::kNone),
    detail::GamePlain("game::DebugOutputTail<0x2005C>", 0x2005C, 0, ResultKind::kNone),
    detail::GamePlain("game::DebugOutputTail<0x2005D>", 0x2005D, 0, ResultKind::kNone),
    detail::GamePlain("game::DebugOutputTail<0x2005E>", 0x2005E, 0, ResultKind::kNone),
    detail::GamePlain("game::DebugOutputTail<0x2005F>", 0x2005F, 0, ResultKind::kNone),
    detail::GamePlain("game::GetTimeMs", 0x141E2, 0, ResultKind::kEax),
    detail::GamePlain("game::ReadTickCount", 0x124FA, 0, ResultKind::kEax),
    detail::GamePlain("game::GetPathSeparator", 0x13661, 0, ResultKind::kEax),
    detail::GamePlain("game::PathSeparatorByte", 0x13F30, 0, ResultKind::kEax),
    detail::GamePlain("game::NormalizePath", 0x12829, 1, ResultKind::kEax),
    detail::GamePlain("game::NormalizePathBuild", 0x13E3B, 1, ResultKind::kEax),
    detail::GamePlain("game::ReleaseIfSet", 0x12063, 1, ResultKind::kNone),
    detail::GamePlain("game::ReleaseIfSetCopy", 0x11FD7, 1, ResultKind::kNone),
    detail::GamePlain("game::PresentCamera", 0x1319D, 1, ResultKind::kEax),
    detail::GamePlain("game::ShowCameraRaster", 0x12BFD, 1, ResultKind::kEax),
    detail::GamePlainSlot("game::EmptyRoutine11C71", 0x20020, 0x11C71, 0, ResultKind::kNone),
    detail::GamePlain("game::CallbackEmptyRoutine", 0x1433B, 1, ResultKind::kNone),
    detail::GamePlain("game::CallbackEmpty115B9", 0x13878, 1, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutine115B9", 0x115B9, 1, ResultKind::kNone),
    detail::GamePlain("game::CallbackEmpty12568", 0x114F6, 1, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutine12568", 0x12568, 1, ResultKind::kNone),
    detail::GamePlain("game::CallbackReturnOne", 0x13FD0, 1, ResultKind::kEax),
    detail::GamePlain("game::ReturnOne1420F", 0x1420F, 0, ResultKind::kEax),
    detail::GamePlain("game::CallbackCameraRasterImage", 0x113E3, 1, ResultKind::kEax),
    detail::GamePlain("game::CameraRasterImage", 0x12E0A, 1, ResultKind::kEax),
    detail::GamePlain("game::TextureReadHook", 0x20220, 2, ResultKind::kEax),
    detail::GamePlain("game::InstallTextureReadHook", 0x135DA, 0, ResultKind::kEax),
    detail::GameMethod("game::ObjectGetModel12E05", 0x12E05, 0, ResultKind::kEax),
    detail::GameMethod("game::ClearMember1", 0x12CDE, 0, ResultKind::kEax),
    detail::GameMethod("game::ClearMember1Entry", 0x12301, 0, ResultKind::kEax),
    detail::GameMethod("game::SceneAdvanceClock", 0x11B45, 1, ResultKind::kEax),
    detail::GamePlain("game::ReturnZeroHook", 0x1377E, 0, ResultKind::kEax),
    detail::GameMethod("game::PathJoinBase", 0x13C6F, 0, ResultKind::kEax),
    detail::GameMethod("game::PathJoinAlt", 0x11550, 0, ResultKind::kEax),
    detail::GameMethod("game::PathJoinChoice", 0x13EB3, 0, ResultKind::kEax),
    detail::GameMethod("game::PathJoinLevelFile", 0x14223, 0, ResultKind::kEax),
    detail::GameMethod("game::PathJoinLevelDir", 0x13BA7, 0, ResultKind::kEax),
    detail::GameMethod("game::ShellCopyBaseFolder", 0x136A2, 0, ResultKind::kNone),
    detail::GamePlain("game::StartEngine", 0x12716, 1, ResultKind::kEax),
    detail::GamePlain("game::StartEngineHook", 0x132C4, 0, ResultKind::kEax),
    detail::GamePlain("game::StopEngine", 0x13C5B, 0, ResultKind::kEax),
    detail::GamePlain("game::DestroyTexDictCallback", 0x1E600, 2, ResultKind::kEax),
    detail::GamePlain("game::RegisterImageFormats", 0x112E9, 0, ResultKind::kEax),
    detail::GamePlain("game::PickVideoMode", 0x13454, 0, ResultKind::kEax),
    detail::GamePlain("game::VideoModePick", 0x11348, 1, ResultKind::kEax),
    detail::GamePlain("game::HandleModeOption", 0x1E510, 1, ResultKind::kEax),
    detail::GamePlain("game::AcceptEvent", 0x1E4C0, 0, ResultKind::kEax),
    detail::GamePlain("game::ForwardAsEvent2", 0x1E4E0, 1, ResultKind::kEax),
    detail::GamePlain("game::CallEmptyHook", 0x121F8, 0, ResultKind::kNone),
    detail::GamePlain("game::EmptyRoutine113A7", 0x113A7, 0, ResultKind::kNone),

    // Game functions the shell calls that other changes build: the game's event handlers
    // (the camera-size step at a stand-in) and the push-buffer sizing.
    detail::GameUnbuilt("game::OnInitialise", 0x19480, 0, ResultKind::kEax),
    detail::GameUnbuilt("game::OnStart", 0x19500, 1, ResultKind::kEax),
    detail::GameUnbuilt("game::OnShutdown", 0x19610, 0, ResultKind::kNone),
    detail::GameUnbuilt("game::OnAttachPlugins", 0x19660, 0, ResultKind::kEax),
    detail::GameUnbuilt("game::OnFrame", 0x197C0, 0, ResultKind::kNone),
    detail::GameUnbuilt("game::OnCameraSize", detail::StandIn(700), 1, ResultKind::kEax),
    detail::GameUnbuiltStdcall("game::Direct3DSetBufferSizes", 0x20D40, 3, ResultKind::kEax),
};
// clang-format on

inline constexpr SymbolAlias kSymbolAliases[] = {
    {"game::FixedPoolReleaseEmptyBlocks", "game::FixedPoolReleaseFreeBlocks"},
    {"game::MemoryAllocZeroed", "game::EngineZeroAlloc"},
    {"game::MemNativeNoOp", "game::MemFromLittleEndian16"},
    {"game::DeviceDriverGet", "game::DeviceRecordGet"},
    {"game::PluginDefaultFn", "game::PluginDefaultConstructor"},
    {"game::PluginDefaultFn", "game::PluginDefaultDestructor"},
    {"game::PluginDefaultFn", "game::PluginDefaultCopy"},
    {"game::EngineMemoryOpen", "game::MemoryHooksOpen"},
    {"game::StringFunctionsOpen", "game::StringFunctionsInstall"},
    {"game::StringFunctionsClose", "game::StringFunctionsRemove"},
    {"game::HeapAllocBlock", "game::HeapAlloc"},
    {"game::DeltaTargetEngineOpen", "game::CountedPluginOpen"},
    {"game::DeltaTargetEngineClose", "game::CountedPluginClose"},
    {"game::FloatToIntTruncated", "game::FloatToIntTruncatedCopy"},
    {"game::CurveStreamSize", "game::PrimitiveStreamSize"},
    {"game::CurveStreamRead", "game::PrimitiveStreamRead"},
    {"game::CurveStreamWrite", "game::PrimitiveStreamWrite"},
};

namespace detail {
// Works as a compile-time stop: a call to a function that is not constexpr cannot be part of a
// constant expression, so reaching it makes the consteval lookup an error where it was used, and
// the function's name shows up in the compiler's message. Making it constexpr would take that
// away, and the lookups would then return 0 for unknown names.
void NotInTheSymbolTable();  // not constexpr: an unknown name or an alias does not compile
}  // namespace detail

// The table address of a function by its canonical name, at compile time.
consteval uint32_t SymbolAddress(std::string_view name) {
  // Starts at the first row for each use and stops at the first match. Looking up game::CrtQsort
  // passes game::CrtMalloc, game::CrtFree and game::CrtRealloc and returns 0x1B7F00 from the
  // fourth row. The work is done by the compiler, and the running program is left with the
  // constant. If a name stood in two rows the earlier one would win without a message, so a new
  // row needs a name that is not yet in the table.
  for (const Symbol& symbol : kSymbols) {
    // The comparison covers the length and every character, so a name that merely begins like
    // another does not match: game::GetMember1 and game::GetMember1B stay apart and give 0x11591
    // and 0x1260D. The built flag is not looked at, so unbuilt functions and routines of the image
    // get their address in the same way. That is what lets callers use a function before it has a
    // body.
    if (symbol.name == name) return symbol.address;
  }
  // Reached only when no row has the name, as with a misspelling or an alias such as
  // game::HeapAllocBlock. The branch may stand in a consteval function because it matters only
  // when it is evaluated: a name that matched has already returned from the loop and never comes
  // here.
  detail::NotInTheSymbolTable();
  // Gives the function a return on this path, as the call above is not declared noreturn. No
  // caller can receive this 0, because evaluation has already failed by then, so an address of 0
  // need not be tested for.
  return 0;
}
// The thunk-table slot of a function that has one, at compile time.
consteval uint32_t SymbolSlot(std::string_view name) {
  // Separate from SymbolAddress so that asking for a slot a function does not have is an error and
  // not a quiet fall back to its entry. For game::DebugOutput this gives 0x13D69 where
  // SymbolAddress gives 0x20040, and QV_SYMBOL_SLOT_ROW and QV_SYMBOL_ROW use the two values to
  // place the same function at both.
  for (const Symbol& symbol : kSymbols) {
    // The second condition makes a function without a slot count as not found. For game::ErrorSet
    // the name matches but its slot is 0, so the loop runs on to the end and the build stops.
    // Without that test the lookup would return 0, and QV_SYMBOL_SLOT_ROW would place a row at
    // address 0.
    if (symbol.name == name && symbol.slot != 0) return symbol.slot;
  }
  // Stops the build for two different reasons, an unknown name and a known function with slot 0,
  // and the compiler's message does not tell them apart. If the name compiles with SymbolAddress,
  // the missing part is the slot, and the row in kSymbols has to come from GamePlainSlot.
  detail::NotInTheSymbolTable();
  // Only completes the function for the compiler, as in SymbolAddress. The value is the same one
  // that marks a missing slot in a record, but it cannot come out of this lookup and be mistaken
  // for that mark.
  return 0;
}

// The function at a guest entry, stand-in or slot, or null.
const Symbol* FindSymbol(uint32_t address);

// False, after a line for each, when a game:: row is at an address the table does not
// give its name, or a built function of `library` has not exactly one translated row at
// its entry and at its slot.
bool CheckSymbols(std::span<const dispatch::Row> rows, Library library);

}  // namespace qv::game

// A row at the table's address for the function's name, which is written once:
// QV_SYMBOL_ROW(Cdecl, game::ErrorSet). An unknown name or an alias does not compile.
#define QV_SYMBOL_ROW(adapter, function, ...) \
  QV_ROW(::qv::game::SymbolAddress(#function), adapter, function __VA_OPT__(, ) __VA_ARGS__)
// The row at the function's thunk-table slot.
#define QV_SYMBOL_SLOT_ROW(adapter, function, ...) \
  QV_ROW(::qv::game::SymbolSlot(#function), adapter, function __VA_OPT__(, ) __VA_ARGS__)
