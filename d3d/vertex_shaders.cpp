/*
 * Keeps the host side of guest vertex shaders. Creation turns a declaration and function in guest
 * memory into a record under an odd handle, loading copies instructions into emulated program
 * memory, and selection pairs one record's declaration with the program found at a slot. Setting
 * or selecting ends in the shared device state, which receives the current shader, its handle and
 * the declared constants. The tables have no lock of their own, so callers must hold the device
 * lock.
 */
#include "d3d/vertex_shaders.h"

#include <algorithm>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/resources.h"
#include "d3d/targets.h"
#include "runtime/allocators.h"
#include "runtime/status.h"

namespace qv::d3d {

// Heap objects that are not deleted, so no destructor runs at process exit under code that still
// uses the tables.
std::unordered_map<u32, std::shared_ptr<gpu::VertexShader>>& vertexShaders =
    *new std::unordered_map<u32, std::shared_ptr<gpu::VertexShader>>();
std::vector<u32>& programMemory = *new std::vector<u32>();
// Grows and empties together with programMemory, which stays four times as long. ProgramAt checks
// a slot against this vector and then indexes the other.
std::vector<u32>& programSlotType = *new std::vector<u32>();
std::map<std::pair<u32, u32>, SelectedShader>& selectedShaders =
    *new std::map<std::pair<u32, u32>, SelectedShader>();

namespace {

constexpr u32 kMaxDeclarationTokens = 1024;
constexpr u32 kEndToken = 0xFFFFFFFF;
// LoadVertexProgram turns this type into mark 0, so the slots it writes read as empty. A guest
// function header cannot produce it, because its type is masked to 16 bits.
constexpr u32 kUnloadedType = 0xFFFFFFFF;

// One budget per message, so a flood of one kind does not silence the others.
log::LineBudget created_lines{64};
log::LineBudget set_unknown_lines{8};
log::LineBudget select_unknown_lines{8};
log::LineBudget load_lines{16};
log::LineBudget load_no_program_lines{8};
log::LineBudget load_left_out_lines{8};
log::LineBudget program_lines{16};
log::LineBudget program_left_out_lines{8};
log::LineBudget nothing_loaded_lines{8};
log::LineBudget no_handle_line{1};

std::shared_ptr<gpu::VertexShader> Find(u32 handle) {
  const auto it = vertexShaders.find(handle);
  return it != vertexShaders.end() ? it->second : nullptr;
}

// Registers past the constant file stay in the record but are skipped here, which keeps a
// declaration from writing beyond the array.
void ApplyDeclaredConstants(const gpu::VertexShader& record) {
  gpu::DeviceState& state = *GetDeviceState();
  for (const gpu::DeclaredConstant& c : record.constants) {
    if (c.reg < gpu::kVertexConstantCount) state.vertex_constants[c.reg] = c.value;
  }
}

// Needs reg below kVertexConstantCount, or the subtraction wraps and the clamp is lost. The count
// is cut at the last register: with 192 registers, 4 from register 190 copies 2.
void CopyConstants(Env& g, u32 reg, u32 data, u32 count) {
  gpu::DeviceState& state = *GetDeviceState();
  const u32 n = std::min<u32>(count, gpu::kVertexConstantCount - reg);
  for (u32 i = 0; i < n; ++i) {
    CopyFromGuest(g, data + 16 * i, state.vertex_constants[reg + i].data(), 16);
  }
}

// The program's words from the slot on, up to the instruction with the end flag.
std::vector<u32> ProgramAt(u32 slot, u32& type) {
  std::vector<u32> words;
  type = 0;
  // A slot past the grown memory and a slot marked 0 both give no words and type 0.
  if (slot >= programSlotType.size() || programSlotType[slot] == 0) return words;
  type = programSlotType[slot] - 1;
  // The instruction with the end flag, bit 0 of its fourth word, is included. Without one the copy
  // runs to the end of the grown memory.
  for (size_t at = slot; at < programSlotType.size(); ++at) {
    const u32* instruction = &programMemory[4 * at];
    words.insert(words.end(), instruction, instruction + 4);
    if (instruction[3] & 1) break;
  }
  return words;
}

}  // namespace

void LoadVertexProgram(const gpu::VertexShader& record, u32 first_slot) {
  // Division drops a trailing partial instruction. The sum is 64-bit so that a slot near the
  // 32-bit limit cannot wrap past the check.
  const uint64_t n = record.program.size() / 4;
  const uint64_t end = uint64_t{first_slot} + n;
  if (n == 0 || end > 0xFFFFFFFFu) return;
  // Slots added by growth start at 0, so a gap below first_slot reads as not loaded.
  if (programSlotType.size() < end) {
    programSlotType.resize(end, 0);
    programMemory.resize(4 * end, 0);
  }
  std::copy(record.program.begin(), record.program.begin() + 4 * n,
            programMemory.begin() + 4 * uint64_t{first_slot});
  // Type 7 is stored as 8, which leaves 0 free to mean an empty slot.
  const u32 mark = record.type == kUnloadedType ? 0 : record.type + 1;
  std::fill(programSlotType.begin() + first_slot, programSlotType.begin() + end, mark);
}

u32 hle_D3DDevice_CreateVertexShader(Env& g, u32 declaration, u32 function, Out<u32> handle_out,
                                     u32 /*usage*/) {
  const DeviceEntry entry(g.mem);
  auto record = std::make_shared<gpu::VertexShader>();
  if (declaration != 0) {
    // The end token is stored too. The limit stops the loop when guest memory holds no end token.
    for (u32 i = 0; i < kMaxDeclarationTokens; ++i) {
      const u32 token = g.Load<u32>(declaration + 4 * i);
      record->declaration.push_back(token);
      if (token == kEndToken) break;
    }
  }
  if (function != 0) {
    const u32 header = g.Load<u32>(function);
    record->type = header & 0xFFFF;
    // The header's upper half counts instructions of four words: 0x00030007 is 3 instructions, so
    // 12 words, of type 7.
    record->program.resize(uint64_t{header >> 16} * 4);
    for (size_t i = 0; i < record->program.size(); ++i) {
      record->program[i] = g.Load<u32>(function + 4 + 4 * static_cast<u32>(i));
    }
  }
  record->ParseDeclaration();
  // The guest block only supplies a unique address. Its 16-byte alignment leaves bit 0 free for
  // the mark that tells a handle from a vertex format code.
  const u32 block = memory::AllocateSystem(g.mem, 16, 16);
  if (block == 0) {
    // A handle of 1 would be shared by every shader made without memory.
    if (no_handle_line.Take()) {
      log::Write(log::Severity::kError, "d3d: no memory for a vertex shader handle");
    }
    return 0;
  }
  record->handle = block | 1;
  vertexShaders[record->handle] = record;
  handle_out.Set(record->handle);
  if (created_lines.Take()) {
    log::Write(
        log::Severity::kInfo, "d3d: vertex shader %08X, %zu decl tokens, %zu instructions, type %X",
        record->handle, record->declaration.size(), record->program.size() / 4, record->type);
  }
  return 0;
}

u32 hle_D3DDevice_DeleteVertexShader(Env& g, u32 handle) {
  const DeviceEntry entry(g.mem);
  // Returning for an unknown handle keeps FreeSystem from getting an address that creation did not
  // hand out, or one already freed.
  if (vertexShaders.erase(handle) == 0) return 0;
  memory::FreeSystem(handle & ~u32{1});
  // Keys sort by handle and then slot, so these bounds span every slot of this handle. The block's
  // address may come back as a new handle, which must not find old compositions.
  const auto from = selectedShaders.lower_bound({handle, 0});
  const auto to = selectedShaders.upper_bound({handle, 0xFFFFFFFF});
  selectedShaders.erase(from, to);
  return 0;
}

u32 hle_D3DDevice_GetVertexShaderFunction(Env& g, u32 handle, u32 data, u32 size_address) {
  const DeviceEntry entry(g.mem);
  const std::shared_ptr<gpu::VertexShader> record = Find(handle);
  if (record == nullptr || record->program.empty()) {
    g.Store<u32>(size_address, 0);
    return 0;
  }
  const uint64_t words = record->program.size();
  // One header word plus the program: 2 instructions take 4 + 4 * 8 = 36 bytes.
  const uint64_t need = 4 * words + 4;
  // Must be read before the next store, which puts the needed size in the same place even when the
  // copy is refused.
  const u32 capacity = g.Load<u32>(size_address);
  g.Store<u32>(size_address, static_cast<u32>(need));
  // With a null data address this is a size query and succeeds; otherwise a short buffer gets
  // kMoreData and no program words.
  if (capacity < need || !InSpace(data, need)) return data != 0 ? status::kMoreData : 0;
  if (data == 0) return 0;
  g.Store<u32>(data, static_cast<u32>(words / 4) << 16 | record->type);
  for (uint64_t i = 0; i < words; ++i) {
    g.Store<u32>(data + 4 + 4 * static_cast<u32>(i), record->program[i]);
  }
  return 0;
}

u32 hle_D3DDevice_SetVertexShader(Env& g, u32 handle) {
  const DeviceEntry entry(g.mem);
  gpu::DeviceState& state = *GetDeviceState();
  // The handle is kept even when no record matches, and the old shader is dropped first, so an
  // unknown handle leaves no shader current.
  state.vertex_shader_handle = handle;
  state.vertex_shader.reset();
  if ((handle & 1) == 0) return 0;  // a fixed-function vertex format code
  const std::shared_ptr<gpu::VertexShader> record = Find(handle);
  if (record == nullptr) {
    if (set_unknown_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d: SetVertexShader with unknown handle %08X", handle);
    }
    return 0;
  }
  state.vertex_shader = record;
  // A record without a program leaves program memory as it was, but its constants still apply.
  if (!record->program.empty()) LoadVertexProgram(*record, 0);
  ApplyDeclaredConstants(*record);
  return 0;
}

u32 hle_D3DDevice_SetVertexShaderConstant1(Env& g, u32 reg, u32 data) {
  const DeviceEntry entry(g.mem);
  // This test also guards the subtraction in CopyConstants.
  if (reg < gpu::kVertexConstantCount) CopyConstants(g, reg, data, 1);
  return 0;
}

u32 hle_D3DDevice_SetVertexShaderConstant1Alt(Env& g, u32 reg, u32 data) {
  const DeviceEntry entry(g.mem);
  if (reg < gpu::kVertexConstantCount) CopyConstants(g, reg, data, 1);
  return 0;
}

u32 hle_D3DDevice_SetVertexShaderConstant4(Env& g, u32 reg, u32 data) {
  const DeviceEntry entry(g.mem);
  if (reg < gpu::kVertexConstantCount) CopyConstants(g, reg, data, 4);
  return 0;
}

u32 hle_D3DDevice_SetVertexShaderConstants(Env& g, u32 reg, u32 data, u32 words) {
  const DeviceEntry entry(g.mem);
  // Partial registers are dropped: 9 words set 2 registers, 3 words set none.
  if (reg < gpu::kVertexConstantCount && words >= 4) CopyConstants(g, reg, data, words / 4);
  return 0;
}

u32 hle_D3DDevice_LoadVertexShader(Env& g, u32 handle, u32 first_slot) {
  const DeviceEntry entry(g.mem);
  const std::shared_ptr<gpu::VertexShader> record = Find(handle);
  if (record == nullptr || record->program.empty()) {
    if (load_no_program_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d: LoadVertexShader %08X at %u has no program", handle,
                 first_slot);
    }
    return 0;
  }
  // Four instructions fit at slot 132, ending at 136, but not at 133.
  const u32 count = static_cast<u32>(record->program.size() / 4);
  // The console's program memory bounds it; unbounded, a large slot would grow ours
  // without end.
  if (uint64_t{first_slot} + count > kProgramSlots) {
    if (load_left_out_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: LoadVertexShader %08X at %u of %u instructions left out", handle, first_slot,
                 count);
    }
    return 0;
  }
  LoadVertexProgram(*record, first_slot);
  if (load_lines.Take()) {
    log::Write(log::Severity::kInfo, "d3d: LoadVertexShader %08X at %u, %u instructions", handle,
               first_slot, count);
  }
  return 0;
}

u32 hle_D3DDevice_LoadVertexShaderProgram(Env& g, u32 function, u32 first_slot) {
  const DeviceEntry entry(g.mem);
  if (function == 0) return 0;
  const u32 header = g.Load<u32>(function);
  const u32 n = header >> 16;
  // After this check n is at most 136, so 4 * n below stays small.
  if (n == 0 || uint64_t{first_slot} + n > kProgramSlots) {
    if (program_left_out_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: LoadVertexShaderProgram at %u of %u instructions left out", first_slot, n);
    }
    return 0;
  }
  // A stand-alone record lets the shared loader do the copy; it gets no handle and is not entered
  // in vertexShaders.
  gpu::VertexShader temporary;
  temporary.type = header & 0xFFFF;
  temporary.program.resize(4 * n);
  for (u32 i = 0; i < 4 * n; ++i) temporary.program[i] = g.Load<u32>(function + 4 + 4 * i);
  LoadVertexProgram(temporary, first_slot);
  if (program_lines.Take()) {
    log::Write(log::Severity::kInfo, "d3d: LoadVertexShaderProgram at %u, %u instructions, type %X",
               first_slot, n, temporary.type);
  }
  return 0;
}

u32 hle_D3DDevice_SelectVertexShader(Env& g, u32 handle, u32 slot) {
  const DeviceEntry entry(g.mem);
  gpu::DeviceState& state = *GetDeviceState();
  std::shared_ptr<gpu::VertexShader> base;
  if (handle & 1) {
    // An odd handle names a record and 0 means the current shader. Other even values find no base,
    // and the state stays unchanged.
    base = Find(handle);
  } else if (handle == 0) {
    base = state.vertex_shader;
  }
  if (base == nullptr) {
    if (select_unknown_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d: SelectVertexShader with unknown handle %08X", handle);
    }
    return 0;
  }
  u32 type = 0;
  std::vector<u32> words = ProgramAt(slot, type);
  // A composition keeps its base's handle, so selecting with 0 while one is current reaches the
  // same key.
  const std::pair<u32, u32> key{base->handle, slot};
  std::shared_ptr<gpu::VertexShader> chosen;
  const auto it = selectedShaders.find(key);
  // Program memory may have been reloaded since, so the cached words and type must still match. A
  // hit returns the same object, along with its programHash.
  if (it != selectedShaders.end() && it->second.words == words && it->second.shader->type == type) {
    chosen = it->second.shader;
  } else {
    chosen = std::make_shared<gpu::VertexShader>(*base);
    // The copy brings the base's hash along, which would belong to a different program.
    chosen->programHash = 0;
    chosen->program = words;
    chosen->type = type;
    // The emptiness test comes first so that the budget is spent only on lines that are written.
    if (words.empty() && nothing_loaded_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d: SelectVertexShader %08X at %u: nothing loaded there",
                 handle, slot);
    }
    // Replaces an outdated composition for this key; a device state still holding the old one
    // keeps it alive.
    selectedShaders[key] = {std::move(words), chosen};
  }
  state.vertex_shader = chosen;
  state.vertex_shader_handle = base->handle;
  ApplyDeclaredConstants(*base);
  return 0;
}

u32 hle_D3DDevice_SetShaderConstantMode(Env& g, u32 mode) {
  const DeviceEntry entry(g.mem);
  // Must be set before the update, which leaves the viewport constants alone while the title owns
  // them.
  title_owns_viewport_constants = (mode & 0x10) != 0;
  UpdateViewportConstants();
  WriteGuestViewport(g);
  return 0;
}

void ResetVertexShadersForTest() {
  vertexShaders.clear();
  programMemory.clear();
  programSlotType.clear();
  selectedShaders.clear();
  // A new budget must be added to this list, or its count carries over between tests.
  for (log::LineBudget* budget :
       {&created_lines, &set_unknown_lines, &select_unknown_lines, &load_lines,
        &load_no_program_lines, &load_left_out_lines, &program_lines, &program_left_out_lines,
        &nothing_loaded_lines, &no_handle_line}) {
    budget->ResetForTest();
  }
}

}  // namespace qv::d3d
