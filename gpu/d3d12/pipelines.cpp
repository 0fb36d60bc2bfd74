// Pipelines: the draw path's lookup and creation, the pipeline list of earlier runs with its
// seeds and the warm-up thread that makes them again, and the full-screen utility passes.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shader_cache.h"
#include "gpu/shadergen/hash.h"
#include "platform/wide_text.h"

namespace qv::gpu {
namespace {

namespace fs = std::filesystem;

constexpr char kListMagic[4] = {'K', 'P', 'L', '2'};
// Bounds the keys known from the list file, those read from it and those appended; seed records
// don't count towards it.
constexpr size_t kMaxListedPipelines = 50000;
constexpr uint32_t kComponentMapping = 0x1688;

// The four bytes after the magic are the record size as a little-endian u32, 192, 0, 0, 0. A
// change of record size thus invalidates old lists by itself; a change of layout at the same size
// needs a new magic.
bool ValidHeader(const std::array<unsigned char, 8>& header) {
  return std::memcmp(header.data(), kListMagic, 4) == 0 && header[4] == kPipelineRecordSize &&
         header[5] == 0 && header[6] == 0 && header[7] == 0;
}

// The records of a list file in order; false when its header is not the list's. `whole_size`
// is the header and every complete record, where an append must begin.
bool ReadPipelineList(const fs::path& path, std::vector<PipelineRecord>* records,
                      uint64_t* whole_size) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 8> header{};
  // A file shorter than 8 bytes fails the read and counts as having no valid header, and the
  // records vector is left as it was.
  if (!in || !in.read(reinterpret_cast<char*>(header.data()), 8) || !ValidHeader(header)) {
    return false;
  }
  uint64_t size = 8;
  PipelineRecord record;
  // A partial record at the end makes the read fail, so its bytes are neither returned nor
  // counted. With one record and 100 stray bytes the file has 300 bytes and whole_size is 8 + 192
  // = 200.
  while (in.read(reinterpret_cast<char*>(&record), sizeof record)) {
    records->push_back(record);
    size += sizeof record;
  }
  if (whole_size != nullptr) *whole_size = size;
  return true;
}

// The blobs of the warm-up thread: each key's cache file read once, a miss remembered.
class WarmUpShaders {
 public:
  // The map owns the blob, so the pointer is good for as long as this object. There is no lock:
  // one thread uses it.
  ID3DBlob* Find(uint64_t key) {
    const auto found = blobs_.find(key);
    if (found != blobs_.end()) return found->second.Get();
    // A null blob is stored too, which is what keeps a missing file from being looked for again
    // for each record that names it.
    return (blobs_[key] = LoadDxbc(key)).Get();
  }

 private:
  std::unordered_map<uint64_t, Com<ID3DBlob>> blobs_;
};

// Acts on the calling thread only, so each worker calls it for itself. It sets a fixed level, so
// calling it twice does no more than once.
void LowerPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

// The steady clock keeps the figure right when the system time is changed meanwhile.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// hardware_concurrency may return 0 when it can't tell; the lower bound still gives one worker. 6
// threads give 3 workers, 16 give 8 cut to 4.
uint32_t SeedCompileWorkers(uint32_t hardware_threads) {
  return std::clamp<uint32_t>(hardware_threads / 2, 1, 4);
}

// The body of each seed worker. Workers share the index list and draw from it through one atomic
// counter, so each shader is compiled once and a slow one doesn't hold up the rest. The stop flag
// is read between shaders: a compile already running is finished first.
void CompileSeedShaders(const D3D12Backend& backend, std::atomic<size_t>& next,
                        const std::vector<size_t>& missing, const std::vector<ShaderRecord>& seeds,
                        std::atomic<size_t>& compiled) {
  LowerPriority();
  while (!backend.WarmUpStopping()) {
    // Each worker takes one index past the end before it leaves, so the counter may finish above
    // the list's size.
    const size_t at = next.fetch_add(1);
    if (at >= missing.size()) break;
    const ShaderRecord& seed = seeds[missing[at]];
    Com<ID3DBlob> code;
    Com<ID3DBlob> errors;
    if (FAILED(CompileText(seed.source, seed.entry.c_str(), seed.profile.c_str(), code.Put(),
                           errors.Put())) ||
        !code) {
      // Nothing is stored or logged for a refused shader, so the next run finds it uncached and
      // tries again.
      continue;
    }
    // The key must be made from the same source, entry and profile as in WarmUp's cache check, or
    // the shader would be compiled on every start.
    StoreDxbc(MakeShaderKey(seed.source, seed.entry, seed.profile), code->GetBufferPointer(),
              code->GetBufferSize());
    compiled.fetch_add(1);
  }
}

// Reads the list, makes the file fit for appending, adds the seeds and starts the warm-up thread.
// listed_keys_ is filled before that thread exists, and WarmUp doesn't touch it, so it needs no
// lock.
void D3D12Backend::LoadPipelineList() {
  const fs::path list_path = app::ShaderCacheFolder() / "pipelines.bin";
  std::vector<PipelineRecord> pipelines;
  std::vector<PipelineRecord> from_file;
  uint64_t whole_size = 0;
  const bool valid = ReadPipelineList(list_path, &from_file, &whole_size);
  for (const PipelineRecord& record : from_file) {
    // Drops repeats within the file while keeping the first one's place; the file itself isn't
    // rewritten.
    if (listed_keys_.insert(PipelineKey(record)).second) pipelines.push_back(record);
  }
  const size_t from_earlier_runs = pipelines.size();

  std::error_code error;
  // An error here is not acted on: if the folder can't be made, opening the file fails below and
  // gives the warning.
  fs::create_directories(list_path.parent_path(), error);
  if (valid) {
    // A run that ended while it wrote leaves part of a record: appending after it would put
    // every later record off the grid.
    if (fs::file_size(list_path, error) != whole_size && !error) {
      fs::resize_file(list_path, whole_size, error);
    }
    pipeline_list_ = _wfopen(list_path.c_str(), L"ab");
  } else {
    // Reached when the file is absent or its header doesn't match; \"wb\" empties it, so old
    // records are dropped.
    pipeline_list_ = _wfopen(list_path.c_str(), L"wb");
    if (pipeline_list_ != nullptr) {
      const unsigned char header[8] = {'K', 'P', 'L', '2', kPipelineRecordSize, 0, 0, 0};
      std::fwrite(header, 1, sizeof header, pipeline_list_);
      // Flushed at once so that a run that ends early still leaves a valid, empty list.
      std::fflush(pipeline_list_);
    }
  }
  if (pipeline_list_ == nullptr) {
    log::Write(log::Severity::kWarn,
               "d3d12: the pipeline list %s can't be written; no warm-up next time",
               platform::Utf8FromWide(list_path.wstring()).c_str());
  }

  // Seeds are checked against a set of their own and not put into listed_keys_. If they were,
  // AppendPipelineRecord would take a seed pipeline made by a draw as already in the file and
  // leave it out.
  std::unordered_set<uint64_t> in_list;
  for (const PipelineRecord& record : pipelines) in_list.insert(PipelineKey(record));
  std::vector<PipelineRecord> seed_records;
  ReadPipelineList(app::ExeFolder() / "pipelines.seed", &seed_records, nullptr);
  for (const PipelineRecord& record : seed_records) {
    if (in_list.insert(PipelineKey(record)).second) pipelines.push_back(record);
  }
  std::vector<ShaderRecord> seeds = ReadShaderRecords(app::ExeFolder() / "shaders.seed");

  // With no work the thread isn't started, and warm_up_ stays as it was.
  if (pipelines.empty() && seeds.empty()) return;
  log::Write(log::Severity::kAlways,
             "d3d12: warming up %zu pipelines from earlier runs and %zu from the seed, %zu seed "
             "shaders",
             from_earlier_runs, pipelines.size() - from_earlier_runs, seeds.size());
  // The vectors move into the thread, so nothing it reads belongs to this call. The counts above
  // are taken before the move empties them.
  warm_up_ = std::thread(&D3D12Backend::WarmUp, this, std::move(pipelines), std::move(seeds));
}

// Writes a key once, and only while the file is open and below the limit. Each record is flushed
// on its own, so a run that ends abruptly leaves at most a partial tail, which the next
// LoadPipelineList cuts off.
void D3D12Backend::AppendPipelineRecord(const PipelineRecord& record, uint64_t key) {
  if (pipeline_list_ == nullptr || listed_keys_.size() >= kMaxListedPipelines) return;
  if (!listed_keys_.insert(key).second) return;
  std::fwrite(&record, 1, sizeof record, pipeline_list_);
  std::fflush(pipeline_list_);
}

// Runs on the warm-up thread in two stages: compile the seed shaders that aren't cached, then make
// the pipelines. The order matters, because the pipeline stage reads shaders from the cache only
// and remembers each miss for good.
void D3D12Backend::WarmUp(std::vector<PipelineRecord> pipelines, std::vector<ShaderRecord> seeds) {
  if (!seeds.empty()) {
    LowerPriority();
    const auto start = std::chrono::steady_clock::now();
    std::vector<size_t> missing;
    for (size_t i = 0; i < seeds.size(); ++i) {
      const ShaderRecord& seed = seeds[i];
      std::error_code error;
      // With an error code exists doesn't throw; a path that can't be checked returns false and is
      // compiled again.
      if (!fs::exists(DxbcCachePath(MakeShaderKey(seed.source, seed.entry, seed.profile)), error)) {
        missing.push_back(i);
      }
    }
    if (!missing.empty()) {
      const uint32_t hardware = hardware_threads_for_test_ != 0
                                    ? hardware_threads_for_test_
                                    : std::thread::hardware_concurrency();
      const uint32_t count = SeedCompileWorkers(hardware);
      seed_workers_used_ = count;
      std::atomic<size_t> next{0};
      std::atomic<size_t> compiled{0};
      std::vector<std::thread> workers;
      for (uint32_t i = 0; i < count; ++i) {
        workers.emplace_back(CompileSeedShaders, std::cref(*this), std::ref(next),
                             std::cref(missing), std::cref(seeds), std::ref(compiled));
      }
      // The workers hold references to locals of this block, so all must be joined before it ends.
      for (std::thread& worker : workers) worker.join();
      log::Write(log::Severity::kAlways,
                 "d3d12: compiled %zu seed shaders in %.1f s (%zu were cached already)",
                 compiled.load(), SecondsSince(start), seeds.size() - missing.size());
    }
  }

  // Needed here as well, since without seeds the first call is skipped.
  LowerPriority();
  const auto start = std::chrono::steady_clock::now();
  WarmUpShaders shaders;
  size_t made = 0;
  bool shaders_missing = false;
  for (size_t i = 0; i < pipelines.size(); ++i) {
    if (warm_up_hooks_.before_record != nullptr) {
      warm_up_hooks_.before_record(*this, i, warm_up_hooks_.user);
    }
    if (warm_up_stop_.load()) break;
    const PipelineRecord& record = pipelines[i];
    const uint64_t key = PipelineKey(record);
    {
      std::lock_guard lock(pipeline_mutex_);
      // claimed_ holds keys that a draw has taken on or that were handed over. This early look
      // only saves work; the insert below is what decides. The lock is let go before the slow
      // creation so that draws don't wait for it.
      if (claimed_.contains(key)) continue;
    }
    ID3DBlob* vertex = shaders.Find(record.vertex_shader);
    ID3DBlob* pixel = shaders.Find(record.pixel_shader);
    // The record is skipped for this run only; its key stays unclaimed, so a draw can still make
    // the pipeline.
    if (vertex == nullptr || pixel == nullptr) {
      shaders_missing = true;
      continue;
    }
    const std::vector<D3D12_INPUT_ELEMENT_DESC> layout = PipelineInputLayout(record);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.InputLayout = {layout.data(), static_cast<UINT>(layout.size())};
    BuildPipelineDesc(root_signature_.Get(), record, vertex, pixel, &desc);
    Com<ID3D12PipelineState> pipeline;
    if (FAILED(device_->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                    pipeline.PutVoid()))) {
      continue;
    }
    // Called without the lock, so a draw can claim the key while the hook waits.
    if (warm_up_hooks_.before_hand_over != nullptr) {
      warm_up_hooks_.before_hand_over(*this, key, warm_up_hooks_.user);
    }
    std::lock_guard lock(pipeline_mutex_);
    // A draw may have claimed the key since the first look. Then the insert fails and this
    // pipeline is released; otherwise claim and hand-over happen under one lock, so a draw sees
    // both or neither.
    if (claimed_.insert(key).second) {
      warm_pipelines_[key] = std::move(pipeline);
      ++made;
    }
  }
  log::Write(log::Severity::kAlways, "d3d12: warm-up made %zu pipelines in %.1f s%s", made,
             SecondsSince(start), shaders_missing ? " (some cached shaders were missing)" : "");
}

// Looks in the draw path's own map, then among the warm pipelines, and only then creates. The
// first map is read without the lock because the warm-up doesn't use it. A null result means
// creation failed, now or earlier.
ID3D12PipelineState* D3D12Backend::DrawPipeline(const PipelineRecord& record, ID3DBlob* vertex,
                                                ID3DBlob* pixel) {
  const uint64_t key = PipelineKey(record);
  const auto found = draw_pipelines_.find(key);
  if (found != draw_pipelines_.end()) return found->second.Get();
  {
    std::lock_guard lock(pipeline_mutex_);
    const auto warm = warm_pipelines_.find(key);
    if (warm != warm_pipelines_.end()) {
      // The key was claimed when the warm-up handed the pipeline over, so it needs no claim here,
      // and nothing is appended to the list.
      Com<ID3D12PipelineState>& taken = draw_pipelines_[key];
      taken = std::move(warm->second);
      warm_pipelines_.erase(warm);
      return taken.Get();
    }
    // Claimed under the same lock as the lookup: between the two the warm-up could otherwise hand
    // over a pipeline that nobody would take.
    claimed_.insert(key);
  }
  const std::vector<D3D12_INPUT_ELEMENT_DESC> layout = PipelineInputLayout(record);
  D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
  desc.InputLayout = {layout.data(), static_cast<UINT>(layout.size())};
  BuildPipelineDesc(root_signature_.Get(), record, vertex, pixel, &desc);
  ++perfCounters.pipelines_made;
  Com<ID3D12PipelineState> pipeline;
  {
    ScopedTimer timer(&perfCounters.pipelines_ms);
    if (FAILED(device_->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                    pipeline.PutVoid()))) {
      log::Write(log::Severity::kError, "d3d12: pipeline creation failed");
      // The empty pointer is stored below all the same, so a failing record costs one attempt and
      // one log line, not one per draw.
      pipeline.Reset();
    }
  }
  // Taken before the move, which empties the local pointer.
  ID3D12PipelineState* made = pipeline.Get();
  draw_pipelines_[key] = std::move(pipeline);
  if (made != nullptr) AppendPipelineRecord(record, key);
  return made;
}

// Makes or finds the pipeline of a full-screen pass. Only the sign of the weight matters here: 0
// or more selects blending, and the value itself is set on the command list, so all weights share
// one pipeline.
ID3D12PipelineState* D3D12Backend::UtilityPipeline(const char* text, const char* pixel_entry,
                                                   uint32_t format, float weight) {
  const bool blend = weight >= 0.0f;
  // Each hash seeds the next, so text, entry, format and blending all count. Doubling the format
  // frees the low bit for blending: format 87 gives 174 without and 175 with it.
  const uint64_t key =
      Hash64(pixel_entry, std::strlen(pixel_entry),
             Hash64(text, std::strlen(text), uint64_t{2} * format + (blend ? 1 : 0)));
  Com<ID3D12PipelineState>& pipeline = utility_pipelines_[key];
  // An empty slot is one just added or one whose creation failed, so a failed utility pipeline is
  // tried again at the next call, unlike a draw's.
  if (pipeline) return pipeline.Get();
  ID3DBlob* vertex = CompileShader(text, "vs", "vs_5_0");
  ID3DBlob* pixel = CompileShader(text, pixel_entry, "ps_5_0");
  if (vertex == nullptr || pixel == nullptr) return nullptr;
  D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
  desc.pRootSignature = root_signature_.Get();
  desc.VS = {vertex->GetBufferPointer(), vertex->GetBufferSize()};
  desc.PS = {pixel->GetBufferPointer(), pixel->GetBufferSize()};
  D3D12_RENDER_TARGET_BLEND_DESC& target = desc.BlendState.RenderTarget[0];
  target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
  target.LogicOp = D3D12_LOGIC_OP_NOOP;
  target.SrcBlend = target.SrcBlendAlpha = D3D12_BLEND_ONE;
  target.DestBlend = target.DestBlendAlpha = D3D12_BLEND_ZERO;
  target.BlendOp = target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
  // The result is new x factor + old x (1 - factor): 0.25 keeps three quarters of the old colour,
  // 0 keeps all of it.
  if (blend) {
    target.BlendEnable = TRUE;
    target.SrcBlend = target.SrcBlendAlpha = D3D12_BLEND_BLEND_FACTOR;
    target.DestBlend = target.DestBlendAlpha = D3D12_BLEND_INV_BLEND_FACTOR;
  }
  OneTargetTriangles(desc, format);
  if (FAILED(device_->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                  pipeline.PutVoid()))) {
    pipeline.Reset();
  }
  return pipeline.Get();
}

// Records one full-screen pass and returns false if it can't. Both checks that can fail come
// before the target is bound. The constants must hold 32 readable bytes.
bool D3D12Backend::UtilityPass(const char* text, const char* pixel_entry, uint32_t format,
                               D3D12_CPU_DESCRIPTOR_HANDLE rtv, uint32_t width, uint32_t height,
                               ID3D12Resource* const textures[3], const uint32_t view_formats[3],
                               const uint8_t constants[32], float blend_factor) {
  // First, so that a text that doesn't compile uses up no descriptors.
  ID3D12PipelineState* pipeline = UtilityPipeline(text, pixel_entry, format, blend_factor);
  if (pipeline == nullptr) return false;
  EnsureRingRoom();
  const DescriptorTable views = TakeDescriptors(4);
  D3D12_CPU_DESCRIPTOR_HANDLE at = views.cpu;
  for (uint32_t i = 0; i < 4; ++i) {
    // The table has four views but the pass has three textures; the last is always a null view.
    ID3D12Resource* texture = i < 3 ? textures[i] : nullptr;
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    // Direct3D 12 needs a format and a dimension even for a null view, as there is no resource to
    // take them from.
    view.Format =
        texture != nullptr ? static_cast<DXGI_FORMAT>(view_formats[i]) : DXGI_FORMAT_B8G8R8A8_UNORM;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    // A mapping of 0 would read the first component into all four channels.
    view.Shader4ComponentMapping = kComponentMapping;
    view.Texture2D.MipLevels = 1;
    device_->CreateShaderResourceView(texture, &view, at);
    at.ptr += view_increment_;
  }
  // Direct3D 12 wants constant buffers on 256-byte boundaries; only the first 32 bytes are
  // written.
  const UploadAllocation block = AllocUpload(256, 256);
  if (block.resource == nullptr) return false;
  std::memcpy(block.cpu, constants, 32);
  BindPassTarget(rtv, width, height);
  // Marks the remembered blend factor as unknown, so that a later draw doesn't take the value set
  // by this pass for its own.
  draw_state_.blend_factor = {-1, -1, -1, -1};
  if (blend_factor >= 0.0f) {
    const float factor[4] = {blend_factor, blend_factor, blend_factor, blend_factor};
    recorder_.OMSetBlendFactor(factor);
  }
  RunPass(pipeline, block.gpu, views.index);
  // The pass has bound its own target, so the remembered draw targets no longer hold.
  ForgetTargets();
  return true;
}

}  // namespace qv::gpu
