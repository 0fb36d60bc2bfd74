// Shader compilation through the blob map, the DXBC cache files and the shader record file;
// the shader texts of a frame capture.

#include "gpu/d3d12/shader_cache.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_set>

#include "base/log.h"
#include "base/paths.h"
#include "gpu/core/shader_records.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/shadergen/hash.h"
#include "gpu/up/texture_pack.h"
#include "platform/wide_text.h"

namespace qv::gpu {
namespace {

namespace fs = std::filesystem;

// Names the compiler settings: other settings give other file names for the same keys.
constexpr char kCacheTag[] = "d3dcompile O1 v1";

using CreateBlobFn = HRESULT(WINAPI*)(SIZE_T, ID3DBlob**);

// Both pointers stay null when the library cannot be loaded, and either can be null alone when its
// export is missing, so a caller tests the one it uses.
struct CompilerLibrary {
  D3DCompileFn compile = nullptr;
  CreateBlobFn create_blob = nullptr;
};

// The lambda runs once, on the first call, and other threads wait for it. A failed load is kept as
// well and not tried again in this process. The module is never freed, so the pointers stay valid.
const CompilerLibrary& Compiler() {
  static const CompilerLibrary library = [] {
    CompilerLibrary loaded;
    HMODULE module = LoadLibraryW(L"d3dcompiler_47.dll");
    if (module == nullptr) return loaded;
    // Going through void* keeps compilers from warning about a cast between unlike function types.
    loaded.compile = reinterpret_cast<D3DCompileFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "D3DCompile")));
    loaded.create_blob = reinterpret_cast<CreateBlobFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "D3DCreateBlob")));
    return loaded;
  }();
  return library;
}

// Keeps StoreDxbc's temporary names apart within the process. The thread id in the name, unique
// among live threads on Windows, does so between two processes whose counts are equal.
std::atomic<uint64_t> temporary_counter{0};

// The record file of the process, its keys, and the lock of both.
struct RecordingState {
  std::mutex mutex;
  // Null until the first text is recorded and again after a reset; null is what makes RecordShader
  // read the old keys back.
  std::FILE* file = nullptr;
  std::unordered_set<uint64_t> keys;
};

// Never deleted, so no destructor can pull the lock away from a thread still recording at exit.
RecordingState& Recording() {
  static auto* state = new RecordingState();
  return *state;
}

// The environment is read once, so a later change has no effect. An unset variable gives an empty
// path, which turns recording off.
const std::string& RecordPath() {
  static const std::string path = [] {
    const char* value = std::getenv("XBE_SHADER_RECORD");
    return std::string(value != nullptr ? value : "");
  }();
  return path;
}

// Writes the length as four bytes, lowest first, then the text without a terminator: "main"
// becomes 04 00 00 00 and its four letters.
void WriteRecordString(std::FILE* file, std::string_view text) {
  const auto length = static_cast<uint32_t>(text.size());
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  std::fwrite(bytes, 1, 4, file);
  std::fwrite(text.data(), 1, text.size(), file);
}

// Gives "?" for a blob that is null, empty or only zeros. Trailing zeros are cut because the
// blob's size can count the terminator.
std::string BlobText(ID3DBlob* blob) {
  if (blob == nullptr || blob->GetBufferSize() == 0) return "?";
  std::string text(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text.empty() ? "?" : text;
}

}  // namespace

// Changing the order or the seed renames every cache file. The record file holds texts and has its
// keys recomputed on reading, so it would stay usable.
ShaderKey MakeShaderKey(std::string_view source, std::string_view entry, std::string_view profile) {
  const uint64_t h1 = Hash64(profile.data(), profile.size(), kHashSeed);
  const uint64_t h2 = Hash64(entry.data(), entry.size(), h1);
  return Hash64(source.data(), source.size(), h2);
}

fs::path DxbcCachePath(ShaderKey key) {
  // sizeof counts the terminating zero, so 17 bytes are hashed for the tag's 16 characters.
  const uint64_t name = Hash64(kCacheTag, sizeof kCacheTag, key);
  return app::ShaderCacheFolder() / (HexName(name) + ".dxbc");
}

D3DCompileFn ShaderCompiler() {
  return Compiler().compile;
}

Com<ID3DBlob> MakeBlob(size_t size) {
  Com<ID3DBlob> blob;
  const CreateBlobFn create = Compiler().create_blob;
  if (create == nullptr || FAILED(create(size, blob.Put()))) blob.Reset();
  return blob;
}

HRESULT CompileText(std::string_view source, const char* entry, const char* profile,
                    ID3DBlob** code, ID3DBlob** errors) {
  const D3DCompileFn compile = ShaderCompiler();
  if (compile == nullptr) return E_FAIL;
  // Flag word 0 means optimisation level 1, the O1 in kCacheTag. Other flags need another tag, or
  // bytecode built with the old ones would be loaded under the same name.
  return compile(source.data(), source.size(), nullptr, nullptr, nullptr, entry, profile, 0, 0,
                 code, errors);
}

Com<ID3DBlob> LoadDxbc(ShaderKey key) {
  // Opened at the end so that tellg gives the size; the read below therefore has to seek back
  // first.
  std::ifstream in(DxbcCachePath(key), std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff size = in.tellg();
  // An empty file counts as missing, so CompileShader compiles the text again and replaces it.
  if (size <= 0) return nullptr;
  Com<ID3DBlob> blob = MakeBlob(static_cast<size_t>(size));
  if (!blob) return nullptr;
  in.seekg(0);
  if (!in.read(static_cast<char*>(blob->GetBufferPointer()), size)) return nullptr;
  return blob;
}

void StoreDxbc(ShaderKey key, const void* bytes, size_t size) {
  const fs::path path = DxbcCachePath(key);
  std::error_code error;
  // The error is not looked at: without the folder the temporary cannot be opened, and written
  // stays false.
  fs::create_directories(path.parent_path(), error);
  fs::path temporary = path;
  temporary += ".tmp" + std::to_string(GetCurrentThreadId()) + "_" +
               std::to_string(temporary_counter.fetch_add(1));
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Closing flushes the last bytes, so a write that fails only then, as on a full disk, still
    // shows in the stream's state. The file must also be closed before it is renamed.
    out.close();
    written = static_cast<bool>(out);
  }
  if (written) {
    // The temporary lies in the same folder, and the rename replaces an existing file, so a reader
    // doesn't meet a half-written one under the final name.
    fs::rename(temporary, path, error);
    if (!error) return;
  }
  // Reached only when the write or the rename failed.
  fs::remove(temporary, error);
}

void RecordShader(ShaderKey key, std::string_view entry, std::string_view profile,
                  std::string_view source) {
  const std::string& path = RecordPath();
  if (path.empty()) return;
  RecordingState& state = Recording();
  std::lock_guard lock(state.mutex);
  if (state.file == nullptr) {
    const fs::path wide(platform::WideFromUtf8(path));
    const std::vector<ShaderRecord> old = ReadShaderRecords(wide);
    state.keys.clear();
    for (const ShaderRecord& record : old) {
      state.keys.insert(MakeShaderKey(record.source, record.entry, record.profile));
    }
    // With no old records, whether the file is missing or its content yields none, it is started
    // afresh with the magic; otherwise new records go after the old ones.
    state.file = _wfopen(wide.c_str(), old.empty() ? L"wb" : L"ab");
    // The file stays null, so the next call tries to open it again.
    if (state.file == nullptr) return;
    if (old.empty()) std::fwrite("KSS1", 1, 4, state.file);
  }
  if (!state.keys.insert(key).second) return;
  WriteRecordString(state.file, entry);
  WriteRecordString(state.file, profile);
  WriteRecordString(state.file, source);
  // Hands each record to the system at once, so a later crash of the program doesn't lose it.
  std::fflush(state.file);
}

void ResetShaderRecordingForTest() {
  RecordingState& state = Recording();
  std::lock_guard lock(state.mutex);
  if (state.file != nullptr) std::fclose(state.file);
  state.file = nullptr;
  state.keys.clear();
}

// Looks in the map, then the disk cache, then runs the compiler. The map owns the blob, so the
// caller gets a borrowed pointer. key_out is filled even when the result is null.
ID3DBlob* D3D12Backend::CompileShader(std::string_view source, const char* entry,
                                      const char* profile, ShaderKey* key_out) {
  const ShaderKey key = MakeShaderKey(source, entry, profile);
  if (key_out != nullptr) *key_out = key;
  const auto found = blobs_.find(key);
  // A refused text is kept as an empty entry, so it returns null here without another compiler
  // run.
  if (found != blobs_.end()) return found->second.Get();

  // Comes before the disk cache is tried, so that a text found there is recorded too.
  RecordShader(key, entry, profile, source);

  if (Com<ID3DBlob> cached = LoadDxbc(key)) {
    return (blobs_[key] = std::move(cached)).Get();
  }

  ++perfCounters.shaders_compiled;
  ++compiler_runs_;
  ScopedTimer timer(&perfCounters.compile_ms);
  Com<ID3DBlob> code;
  Com<ID3DBlob> errors;
  if (FAILED(CompileText(source, entry, profile, code.Put(), errors.Put())) || !code) {
    log::Write(log::Severity::kError, "d3d12: %s compile failed: %s", profile,
               BlobText(errors.Get()).c_str());
    // Passed as an argument and not as the format, because HLSL may contain percent signs.
    log::Write(log::Severity::kError, "%s", std::string(source).c_str());
    blobs_[key].Reset();
    return nullptr;
  }
  // Has to come before the next line, which moves the blob out of code.
  StoreDxbc(key, code->GetBufferPointer(), code->GetBufferSize());
  return (blobs_[key] = std::move(code)).Get();
}

void D3D12Backend::DumpShaderText(const char* kind, uint64_t key, const std::string& hlsl) {
  if (capture_.log == nullptr) return;
  // The key alone decides, whatever the kind. Outside a capture the function has already returned,
  // so the key isn't marked then.
  if (!capture_.shader_texts.insert(key).second) return;
  char name[64];
  std::snprintf(name, sizeof name, "%s_%016llX.hlsl", kind, static_cast<unsigned long long>(key));
  std::FILE* file = _wfopen((capture_.folder / name).c_str(), L"w");
  if (file == nullptr) return;
  std::fwrite(hlsl.data(), 1, hlsl.size(), file);
  std::fclose(file);
  // Only a text whose file could be opened is listed in the capture's log.
  std::fprintf(capture_.log, "     %s\n", name);
  std::fflush(capture_.log);
}

}  // namespace qv::gpu
