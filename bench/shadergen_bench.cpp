// The key path every draw runs: build the shader keys from the device state, hash them and
// find them among 1,000 cached keys, against the hash of the 368 key bytes alone.

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/state/device_state.h"

namespace qv {
namespace {

// Builds a device state, fills a KeyCache with 1,000 pixel-shader keys that differ in one word,
// then times building, hashing and finding the draw's own key. The fill starts from the unchanged
// word and puts it back afterwards, so the timed lookup should be a hit that includes the bytewise
// compare. Both draw benchmarks check for that hit after their loop, and main sets them against
// the hash of one key alone.
constexpr int kCachedKeys = 1000;

// Keys by hash, confirmed bytewise, as the backends' shader caches look them up.
template <typename Key>
class KeyCache {
 public:
  // The first key with a given hash wins: a repeat, or another key with the same hash, is dropped
  // and size() does not grow. The fill loops rely on this and run until 1,000 distinct hashes are
  // stored. The index holds positions, not pointers, because keys_ moves its elements when it
  // grows.
  void Add(const Key& key) {
    uint64_t hash = gpu::Hash64(&key, sizeof(Key), gpu::kHashSeed);
    if (index_.emplace(hash, keys_.size()).second) keys_.push_back(key);
  }
  // A key that shares a hash but differs in any byte, padding included, gives null, as an absent
  // hash does. The pointer holds only until the next Add, which may reallocate keys_.
  const Key* Find(uint64_t hash, const Key& key) const {
    auto it = index_.find(hash);
    if (it == index_.end()) return nullptr;
    const Key& cached = keys_[it->second];
    return std::memcmp(&cached, &key, sizeof(Key)) == 0 ? &cached : nullptr;
  }
  size_t size() const { return keys_.size(); }

 private:
  std::unordered_map<uint64_t, size_t> index_;
  std::vector<Key> keys_;
};

using StageTextures = std::array<gpu::StageTextureInfo, gpu::kTextureStageCount>;

uint32_t& StageState(gpu::DeviceState& state, int stage, int number) {
  return state.texture_stages[gpu::kTextureStageStateCount * stage + number];
}

// A lit draw with two textured stages and a colour key.
std::unique_ptr<gpu::DeviceState> FixedFunctionState() {
  auto state = std::make_unique<gpu::DeviceState>();
  state->render_states[102] = 1;
  state->render_states[103] = 1;
  state->render_states[105] = 1;
  state->render_states[111] = 1;
  state->lights[0].type = 3;
  state->lights[1].type = 1;
  state->light_enable_mask = 3;
  state->vertex_shader_handle = 0x252;
  StageState(*state, 0, 12) = 4;
  StageState(*state, 0, 14) = 2;
  StageState(*state, 0, 15) = 1;
  StageState(*state, 0, 9) = 1;
  StageState(*state, 1, 12) = 7;
  StageState(*state, 1, 14) = 2;
  StageState(*state, 1, 15) = 1;
  StageState(*state, 1, 28) = 1;
  StageState(*state, 2, 12) = 1;
  state->regs[0x37C / 4] = 0x1D01;
  return state;
}

std::unique_ptr<gpu::DeviceState> ProgrammableState() {
  auto state = std::make_unique<gpu::DeviceState>();
  auto vertex = std::make_shared<gpu::VertexShader>();
  vertex->handle = 0x8001;
  vertex->program.assign(40, 0);
  state->vertex_shader_handle = vertex->handle;
  state->vertex_shader = vertex;
  auto pixel = std::make_shared<gpu::PixelShader>();
  for (int n = 0; n < gpu::kPixelShaderDefinitionWords; ++n) pixel->definition[n] = 0x100u * n;
  state->pixel_shader = pixel;
  // The shifts bind before the ors: 1 + 32 + 17408 = 0x4421.
  state->render_states[136] = 1 | 1 << 5 | 17 << 10;
  return state;
}

constexpr StageTextures kTextures{{{1, 0, 0, 0}, {1, 0, 0, 0}, {}, {}}};

// 999 other keys around the draw's own: stage 0's colour-key colour differs.
template <typename Key, typename Make>
KeyCache<Key> CacheAround(gpu::DeviceState& state, Make make) {
  KeyCache<Key> cache;
  uint32_t own = StageState(state, 0, 30);
  // At n = 0 the draw's own key goes in. The varied word must reach the key, or size() would stay
  // at 1 and the loop would not end.
  for (uint32_t n = 0; cache.size() < kCachedKeys; ++n) {
    StageState(state, 0, 30) = own + n;
    Key key{};
    make(key, state);
    cache.Add(key);
  }
  StageState(state, 0, 30) = own;
  return cache;
}

void BM_DrawKeysFixedFunction(benchmark::State& bench_state) {
  auto state = FixedFunctionState();
  auto make_pixel = [](gpu::PixelShaderKey& key, const gpu::DeviceState& s) {
    gpu::MakePixelShaderKey(key, s, kTextures);
  };
  KeyCache<gpu::PixelShaderKey> pixel_cache = CacheAround<gpu::PixelShaderKey>(*state, make_pixel);
  gpu::FixedFunctionVertexKey vertex_key;
  gpu::PixelShaderKey pixel_key;
  for (auto _ : bench_state) {
    // Lets the state's address escape, so the compiler cannot build the keys once and reuse them.
    benchmark::DoNotOptimize(state.get());
    // The vertex key is built and hashed but not looked up: one iteration is two builds, two
    // hashes and one find.
    gpu::MakeFixedFunctionVertexKey(vertex_key, *state);
    uint64_t vertex_hash = gpu::Hash64(&vertex_key, sizeof(vertex_key), gpu::kHashSeed);
    gpu::MakePixelShaderKey(pixel_key, *state, kTextures);
    uint64_t pixel_hash = gpu::Hash64(&pixel_key, sizeof(pixel_key), gpu::kHashSeed);
    const gpu::PixelShaderKey* found = pixel_cache.Find(pixel_hash, pixel_key);
    benchmark::DoNotOptimize(vertex_hash);
    benchmark::DoNotOptimize(found);
  }
  // The loop leaves its last key in pixel_key; a miss here means the timed finds missed too, so
  // the run is reported as an error.
  if (pixel_cache.Find(gpu::Hash64(&pixel_key, sizeof(pixel_key), gpu::kHashSeed), pixel_key) ==
      nullptr) {
    bench_state.SkipWithError("the draw's key is not cached");
  }
}
BENCHMARK(BM_DrawKeysFixedFunction);

void BM_DrawKeysProgrammable(benchmark::State& bench_state) {
  auto state = ProgrammableState();
  // The definition's words are in the key, the colour key is not: vary a combiner word.
  KeyCache<gpu::PixelShaderKey> cache;
  gpu::PixelShaderKey key;
  // Word 34 starts as 0x100 * 34 = 0x2200, so without hash collisions the cached values run from
  // 0x2200 to 0x25E7. The shader object is changed in place, hence the write-back before the timed
  // loop.
  uint32_t own = state->pixel_shader->definition[34];
  for (uint32_t n = 0; cache.size() < kCachedKeys; ++n) {
    state->pixel_shader->definition[34] = own + n;
    gpu::MakePixelShaderKey(key, *state, kTextures);
    cache.Add(key);
  }
  state->pixel_shader->definition[34] = own;
  for (auto _ : bench_state) {
    benchmark::DoNotOptimize(state.get());
    gpu::MakePixelShaderKey(key, *state, kTextures);
    uint64_t hash = gpu::Hash64(&key, sizeof(key), gpu::kHashSeed);
    const gpu::PixelShaderKey* found = cache.Find(hash, key);
    benchmark::DoNotOptimize(found);
  }
  if (cache.Find(gpu::Hash64(&key, sizeof(key), gpu::kHashSeed), key) == nullptr) {
    bench_state.SkipWithError("the draw's key is not cached");
  }
}
BENCHMARK(BM_DrawKeysProgrammable);

void BM_Hash64Of368Bytes(benchmark::State& bench_state) {
  gpu::PixelShaderKey key;
  auto state = FixedFunctionState();
  gpu::MakePixelShaderKey(key, *state, kTextures);
  for (auto _ : bench_state) {
    // The length hashed is sizeof(key), so the 368 in the name has to follow the key type if its
    // size changes.
    benchmark::DoNotOptimize(&key);
    benchmark::DoNotOptimize(gpu::Hash64(&key, sizeof(key), gpu::kHashSeed));
  }
}
BENCHMARK(BM_Hash64Of368Bytes);

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv,
                                     {{"BM_DrawKeysFixedFunction", "BM_Hash64Of368Bytes"},
                                      {"BM_DrawKeysProgrammable", "BM_Hash64Of368Bytes"}});
}
