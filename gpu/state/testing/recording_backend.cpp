/*
 * Turns calls on a backend into stored records and answers them from a script the test can edit.
 * Each slot builds a Call on the calling thread, copying the lists and state facts it needs, then
 * passes it to Recording::Record with a small answer function. Record takes the lock, works out
 * the answer, stores the call, releases the lock and runs the slot's hook. The recording is
 * shared, so a test that keeps a reference can read it after the backend is gone.
 */
#include "gpu/state/testing/recording_backend.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace qv::gpu::testing {
namespace {

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Takes the running hash and returns it extended, so separate byte ranges chain into one digest; a
// size of 0 leaves the hash as it was.
uint64_t Fnv(uint64_t hash, const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * kFnvPrime;
  return hash;
}

Call MakeCall(Slot slot, std::vector<uint32_t> args = {}) {
  Call call;
  call.slot = slot;
  call.thread = std::this_thread::get_id();
  call.args = std::move(args);
  return call;
}

uint32_t Bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

}  // namespace

uint64_t StateDigest(const DeviceState& state) {
  // The record has no padding, so every byte outside the references is a field's.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
  // Bytes from `vertex_shader` up to `vertex_constants` are skipped, so a plain field placed
  // between them would not reach the digest.
  constexpr size_t kRefsBegin = offsetof(DeviceState, vertex_shader);
  constexpr size_t kRefsEnd = offsetof(DeviceState, vertex_constants);
  uint64_t hash = Fnv(kFnvOffset, bytes, kRefsBegin);
  hash = Fnv(hash, bytes + kRefsEnd, sizeof(DeviceState) - kRefsEnd);
  // Addresses stand in for the shaders, so digests of states with shaders compare meaningfully
  // only within one run and while those shaders are still alive.
  const void* shaders[2] = {state.vertex_shader.get(), state.pixel_shader.get()};
  return Fnv(hash, shaders, sizeof(shaders));
}

std::vector<Call> Recording::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Slot> Recording::Slots() const {
  std::lock_guard lock(mutex_);
  std::vector<Slot> slots;
  for (const Call& call : calls_) slots.push_back(call.slot);
  return slots;
}

void Recording::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// `edit` runs with the mutex held and the mutex is not recursive, so it must not call back into
// the recording or a backend that uses it.
void Recording::Edit(const std::function<void(Script&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(script_);
}

void Recording::SetHook(Slot slot, Hook hook) {
  std::lock_guard lock(mutex_);
  hooks_[static_cast<size_t>(slot)] = std::move(hook);
}

template <typename Answer>
auto Recording::Record(Call call, Answer answer) {
  Hook hook;
  std::unique_lock lock(mutex_);
  // The answer is worked out before the hook runs, so a script change made by the hook shows from
  // the next call on.
  auto result = answer(script_);
  // Copied under the lock, so the slot's hook can be replaced, even by the hook itself, while this
  // copy runs.
  hook = hooks_[static_cast<size_t>(call.slot)];
  // Stored as a copy: the hook below gets the local `call`, which stays valid if another thread
  // grows or clears `calls_`.
  calls_.push_back(call);
  lock.unlock();
  if (hook) hook(call);
  return result;
}

namespace {
// For the slots that answer nothing.
constexpr auto kNoAnswer = [](Script&) { return 0; };
}  // namespace

RecordingBackend::RecordingBackend(const uint8_t* guest_memory)
    : recording_(std::make_shared<Recording>()), guest_memory_(guest_memory) {}

RecordingBackend::~RecordingBackend() {
  // Runs in the destructor's body, while `recording_` still exists, so a kDestroy hook works like
  // the others.
  recording_->Record(MakeCall(Slot::kDestroy), kNoAnswer);
}

bool RecordingBackend::Start(uint32_t width, uint32_t height) {
  return recording_->Record(MakeCall(Slot::kStart, {width, height}),
                            [](Script& s) { return s.start; });
}

const char* RecordingBackend::StartError() {
  return recording_->Record(MakeCall(Slot::kStartError), [](Script& s) { return s.start_error; });
}

void RecordingBackend::Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags,
                             uint32_t color, float depth, uint32_t stencil) {
  Call call = MakeCall(Slot::kClear, {rects.count, flags, color, Bits(depth), stencil});
  call.state_digest = StateDigest(*state);
  call.rect_address = rects.address;
  // With no bytes to read, `rects` stays empty while args[0] still gives the count the caller
  // passed.
  if (const uint8_t* bytes = rects.Bytes(guest_memory_)) {
    for (uint32_t i = 0; i < rects.count; ++i) call.rects.push_back(ListElement<Rect>(bytes, i));
  }
  recording_->Record(std::move(call), kNoAnswer);
}

void RecordingBackend::Draw(const DeviceState* state, const DrawCall& draw) {
  Call call = MakeCall(Slot::kDraw, {draw.primitive, draw.start, draw.count});
  call.state_digest = StateDigest(*state);
  call.index_address = draw.index_address;
  call.indexed = draw.Indexed();
  if (const uint8_t* bytes = draw.IndexBytes(guest_memory_)) {
    for (uint32_t i = 0; i < draw.count; ++i)
      call.indices.push_back(ListElement<uint16_t>(bytes, i));
  }
  call.same_state = draw.same_state;
  call.prepared = draw.prepared;
  call.prepared_ok = draw.prepared_ok;
  recording_->Record(std::move(call), kNoAnswer);
}

void RecordingBackend::CopyRects(const SurfaceRef* source, const SurfaceRef* destination,
                                 uint32_t rect_count, uint32_t source_rects, uint32_t dest_points) {
  // The two list arguments are kept as plain numbers and not read, but both surfaces are
  // dereferenced, so neither pointer may be null.
  Call call = MakeCall(Slot::kCopyRects, {rect_count, source_rects, dest_points});
  call.source = *source;
  call.destination = *destination;
  recording_->Record(std::move(call), kNoAnswer);
}

void RecordingBackend::Present(const PresentInfo* info) {
  Call call = MakeCall(Slot::kPresent);
  call.source = *info;
  recording_->Record(std::move(call), kNoAnswer);
}

void RecordingBackend::FrameStart() {
  recording_->Record(MakeCall(Slot::kFrameStart), kNoAnswer);
}

void RecordingBackend::CountFrame(bool new_frame) {
  recording_->Record(MakeCall(Slot::kCountFrame, {new_frame ? 1u : 0u}), kNoAnswer);
}

void RecordingBackend::ReadBack(uint32_t data_address, uint32_t byte_count) {
  recording_->Record(MakeCall(Slot::kReadBack, {data_address, byte_count}), kNoAnswer);
}

void RecordingBackend::LateReadBack(uint32_t data_address) {
  recording_->Record(MakeCall(Slot::kLateReadBack, {data_address}), kNoAnswer);
}

bool RecordingBackend::LateReadBackReady(uint32_t data_address) {
  return recording_->Record(MakeCall(Slot::kLateReadBackReady, {data_address}),
                            [&](Script& s) { return s.late_ready.count(data_address) != 0; });
}

void RecordingBackend::FinishLateReadBack(uint32_t data_address) {
  recording_->Record(MakeCall(Slot::kFinishLateReadBack, {data_address}), kNoAnswer);
}

void RecordingBackend::Flush() {
  recording_->Record(MakeCall(Slot::kFlush), kNoAnswer);
}

void RecordingBackend::SetGammaRamp(const uint8_t* ramp) {
  Call call = MakeCall(Slot::kSetGammaRamp);
  // Needs 768 readable bytes at `ramp`; copying them lets the caller reuse its buffer.
  call.gamma_ramp.assign(ramp, ramp + 768);
  recording_->Record(std::move(call), kNoAnswer);
}

void RecordingBackend::BeginVisibilityTest() {
  recording_->Record(MakeCall(Slot::kBeginVisibilityTest), kNoAnswer);
}

void RecordingBackend::EndVisibilityTest(uint32_t index) {
  recording_->Record(MakeCall(Slot::kEndVisibilityTest, {index}), kNoAnswer);
}

bool RecordingBackend::VisibilityResult(uint32_t index, uint32_t* pixel_count) {
  return recording_->Record(MakeCall(Slot::kVisibilityResult, {index}), [&](Script& s) {
    auto it = s.visibility.find(index);
    // With no scripted entry the answer is false and `*pixel_count` is left untouched.
    if (it == s.visibility.end()) return false;
    *pixel_count = it->second;
    return true;
  });
}

bool RecordingBackend::OcclusionAvailable() {
  return recording_->Record(MakeCall(Slot::kOcclusionAvailable),
                            [](Script& s) { return s.occlusion_available; });
}

uint32_t RecordingBackend::InsertFence() {
  // The base counter, under the recording's lock.
  return recording_->Record(MakeCall(Slot::kInsertFence),
                            [this](Script&) { return Backend::InsertFence(); });
}

bool RecordingBackend::IsFencePending(uint32_t fence) {
  // A fence counts as pending only if the script lists it; inserting one does not add it.
  return recording_->Record(MakeCall(Slot::kIsFencePending, {fence}),
                            [&](Script& s) { return s.pending_fences.count(fence) != 0; });
}

void RecordingBackend::WaitFence(uint32_t fence) {
  // Returns without waiting: erasing the fence makes the next IsFencePending answer false. The 0
  // gives Record a value to return.
  recording_->Record(MakeCall(Slot::kWaitFence, {fence}), [&](Script& s) {
    s.pending_fences.erase(fence);
    return 0;
  });
}

bool RecordingBackend::IsResourceBusy(uint32_t resource) {
  return recording_->Record(MakeCall(Slot::kIsResourceBusy, {resource}),
                            [&](Script& s) { return s.busy_resources.count(resource) != 0; });
}

void RecordingBackend::WaitResource(uint32_t resource) {
  recording_->Record(MakeCall(Slot::kWaitResource, {resource}), [&](Script& s) {
    s.busy_resources.erase(resource);
    return 0;
  });
}

}  // namespace qv::gpu::testing
