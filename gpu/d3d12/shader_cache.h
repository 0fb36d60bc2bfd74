#pragma once
// Compiled shaders kept across runs: the key of a text compiled for an entry and profile,
// one DXBC file per key in the shader cache folder (raw bytecode, written under a unique
// temporary name and renamed), the compiler's entry points, and the record file of every
// text asked for ("XBE_SHADER_RECORD") that becomes a later run's shaders.seed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <d3dcommon.h>
#include <d3dcompiler.h>

#include "gpu/d3d12/com.h"

namespace qv::gpu {

// The identity of a compiled shader: the source hashed, seeded with the entry's hash, seeded
// with the profile's.
using ShaderKey = uint64_t;
ShaderKey MakeShaderKey(std::string_view source, std::string_view entry, std::string_view profile);

// "<16 hex digits>.dxbc" in the shader cache folder; the name carries the compiler settings.
std::filesystem::path DxbcCachePath(ShaderKey key);
// The cache file read whole; null when missing, empty or unreadable.
Com<ID3DBlob> LoadDxbc(ShaderKey key);
// Any thread; failures are silent (a later run compiles again).
void StoreDxbc(ShaderKey key, const void* bytes, size_t size);

using D3DCompileFn = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*,
                                      ID3DInclude*, const char*, const char*, UINT, UINT,
                                      ID3DBlob**, ID3DBlob**);
// D3DCompile of d3dcompiler_47.dll, loaded once; null when it is missing.
D3DCompileFn ShaderCompiler();
// A blob of the size from the same library; null when it cannot be had.
Com<ID3DBlob> MakeBlob(size_t size);
// D3DCompile with no name, macros or include handler and both flag words 0.
HRESULT CompileText(std::string_view source, const char* entry, const char* profile,
                    ID3DBlob** code, ID3DBlob** errors);

// With "XBE_SHADER_RECORD" naming a file: the text joins the record file unless its key is
// there already. Any thread.
void RecordShader(ShaderKey key, std::string_view entry, std::string_view profile,
                  std::string_view source);
// As in a new process: the record file closed, its keys forgotten.
void ResetShaderRecordingForTest();

}  // namespace qv::gpu
