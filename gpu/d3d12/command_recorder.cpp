/*
 * Records a frame's Direct3D 12 commands, either straight into one command list or, in deferred
 * mode, as chunks that worker threads replay into lists of their own. A new command list inherits
 * no state, so the state setters also keep state_ up to date, and each chunk starts with a copy of
 * it. QueueChunk hands chunks to the workers and notes their order; Close waits for the workers
 * and returns the lists in that order, whichever finished first. BeginFrame then opens the next
 * recording. DirectList ends deferred recording until the next BeginFrame. The mutex guards the
 * work queue, the pending count and the stop flag.
 */
#include "gpu/d3d12/command_recorder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/d3d12/resource_desc.h"

namespace qv::gpu {
namespace {

log::LineBudget left_out_lines(1);

// Views a draw or pass takes at most before its next room check.
constexpr uint32_t kRtvRoomNeeded = 64;
constexpr uint32_t kDsvRoomNeeded = 16;

// What the fields of a RecordedCommand mean depends on its kind. The recording method that fills
// them and the matching case in Replay must be changed together.
enum Kind : uint8_t {
  kSetDescriptorHeaps,
  kSetRootSignature,
  kSetRootBuffer,
  kSetRootTable,
  kSetPipeline,
  kSetViewports,
  kSetScissors,
  kSetBlendFactor,
  kSetStencilRef,
  kSetRenderTargets,
  kSetTopology,
  kSetVertexBuffers,
  kSetIndexBuffer,
  kDraw,
  kDrawIndexed,
  kClearRtv,
  kClearDsv,
  kBarrier,
  kCopyTextureRegion,
  kCopyResource,
  kResolveSubresource,
  kBeginQuery,
  kEndQuery,
  kResolveQueryData,
};

// "XBE_D3D12_WORKERS": unset, not a number or below 1 gives none; above 8 gives 8.
uint32_t WorkersAsked() {
  const char* text = std::getenv("XBE_D3D12_WORKERS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  errno = 0;
  // Text after the digits is accepted: "4x" counts as 4, and only a text that does not start with
  // a number gives end == text.
  const long value = std::strtol(text, &end, 10);
  // A number past the range of long is still above 8 (strtol gives LONG_MAX and ERANGE).
  if (end == text || value < 1 || (errno != 0 && !(errno == ERANGE && value == LONG_MAX))) {
    return 0;
  }
  return static_cast<uint32_t>(std::min<long>(value, kMaxRecordingWorkers));
}

// The side data is a plain byte vector, so values are copied out instead of being read through a
// cast pointer. The index counts whole values: with offset 16, the 16 byte rectangle at index 2
// starts at byte 48.
template <typename T>
T SideAt(const CommandChunk& chunk, uint32_t offset, uint32_t index = 0) {
  T value;
  std::memcpy(&value, chunk.side.data() + offset + index * sizeof(T), sizeof(T));
  return value;
}

}  // namespace

// The threads use this object's members and must be joined before those are destroyed.
CommandRecorder::~CommandRecorder() {
  StopWorkers();
}

// Opens the main list, then decides between direct and deferred recording. Missing workers are no
// failure: true with workers_ at 0 means that everything goes into the main list. False means that
// this list could not be created or reopened.
bool CommandRecorder::Start(ID3D12Device* device, ID3D12CommandAllocator* allocator,
                            ID3D12CommandQueue* queue) {
  device_ = device;
  allocator_ = allocator;
  list_open_ =
      SUCCEEDED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                          __uuidof(ID3D12GraphicsCommandList), list_.PutVoid()));
  recording_ = true;
  frame_slot_ = 0;
  if (!list_open_) return false;
  const uint32_t asked = WorkersAsked();
  // StartWorkers launches its threads as its very last step, so after a failure there are none to
  // stop.
  if (asked == 0 || !StartWorkers(asked)) {
    workers_ = 0;
    return true;
  }
  // The test records into the main list and submits it, so it has to run while that list is still
  // open and empty. It leaves the list reopened if it can, which is why list_open_ is checked
  // again below.
  copy_views_ = ViewCopiesWork(queue);
  if (!copy_views_ && !own_views_for_test_) {
    // Without copies that hold, a recorded command could name whatever a view slot holds by
    // the time a worker replays it (a scratch view, a slot given to a new target).
    log::Write(log::Severity::kInfo,
               "d3d12: a render-target view copied between heaps does not keep its texture "
               "here: commands are recorded directly, without workers");
    StopWorkers();
    workers_ = 0;
    return list_open_;
  }
  if (!list_open_) return false;
  // In deferred mode the main list stays closed until DirectList needs it, since a list can only
  // be reset once it is closed.
  list_->Close();
  list_open_ = false;
  deferred_ = true;
  return true;
}

// Gives each frame slot its own view heaps, and each worker its own allocator and list pool in
// every slot. An allocator may not be used by two threads at once, nor reset while the GPU still
// runs its commands, so neither workers nor frames can share one.
bool CommandRecorder::StartWorkers(uint32_t count) {
  for (WorkerFrame& frame : worker_frames_) {
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    desc.NumDescriptors = rtv_views_;
    if (FAILED(device_->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap),
                                             frame.rtv_heap.PutVoid()))) {
      return false;
    }
    desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_DSV;
    desc.NumDescriptors = dsv_views_;
    if (FAILED(device_->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap),
                                             frame.dsv_heap.PutVoid()))) {
      return false;
    }
    frame.allocators.resize(count);
    frame.pools.resize(count);
    frame.cursors.assign(count, 0);
    for (Com<ID3D12CommandAllocator>& worker_allocator : frame.allocators) {
      if (FAILED(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                 __uuidof(ID3D12CommandAllocator),
                                                 worker_allocator.PutVoid()))) {
        return false;
      }
    }
  }
  rtv_increment_ = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
  dsv_increment_ = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
  workers_ = count;
  // Comes last: from here on the workers read the frames' vectors without a lock, so their sizes
  // must not change again.
  for (uint32_t w = 0; w < count; ++w) threads_.emplace_back([this, w] { WorkerLoop(w); });
  return true;
}

bool CommandRecorder::ViewCopiesWork(ID3D12CommandQueue* queue) {
  // Two 1x1 textures: a view of A is copied into the private heap, the original is then
  // pointed at B, and a clear through the copy must change A alone. With copies that follow
  // the original, a worker would draw a recorded command into whatever texture a reused view
  // slot names by the time it replays the command.
  const D3D12_HEAP_PROPERTIES default_heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC texture_desc =
      Texture2dDesc(1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
  Com<ID3D12Resource> textures[2];
  for (Com<ID3D12Resource>& texture : textures) {
    if (FAILED(device_->CreateCommittedResource(&default_heap, D3D12_HEAP_FLAG_NONE, &texture_desc,
                                                D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                                __uuidof(ID3D12Resource), texture.PutVoid()))) {
      return false;
    }
  }
  // A texture's rows in a buffer must start at a multiple of this alignment, so the two texels are
  // read back one such step apart.
  constexpr uint64_t kPlacement = D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT;
  const D3D12_HEAP_PROPERTIES read_heap = HeapOfType(D3D12_HEAP_TYPE_READBACK);
  const D3D12_RESOURCE_DESC read_desc = BufferDesc(2 * kPlacement);
  Com<ID3D12Resource> read_back;
  D3D12_DESCRIPTOR_HEAP_DESC heap_desc{};
  heap_desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
  heap_desc.NumDescriptors = 3;
  Com<ID3D12DescriptorHeap> heap;
  Com<ID3D12Fence> fence;
  if (FAILED(device_->CreateCommittedResource(&read_heap, D3D12_HEAP_FLAG_NONE, &read_desc,
                                              D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              __uuidof(ID3D12Resource), read_back.PutVoid())) ||
      FAILED(device_->CreateDescriptorHeap(&heap_desc, __uuidof(ID3D12DescriptorHeap),
                                           heap.PutVoid())) ||
      FAILED(
          device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), fence.PutVoid()))) {
    return false;
  }
  auto view = [&](uint32_t i) {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(i) * rtv_increment_;
    return handle;
  };
  // Borrows the first slot of the first frame's private heap. No command uses it yet, and
  // PrivateRtv overwrites it later.
  const D3D12_CPU_DESCRIPTOR_HANDLE copy =
      worker_frames_[0].rtv_heap->GetCPUDescriptorHandleForHeapStart();
  device_->CreateRenderTargetView(textures[0].Get(), nullptr, view(0));
  device_->CopyDescriptorsSimple(1, copy, view(0), D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
  // A CPU handle of a heap that is not shader visible is the address of the view's bytes: a
  // runtime that copied nothing (Wine's) left the copy unlike the original, and a clear
  // through it would read an empty view.
  if (std::memcmp(reinterpret_cast<const void*>(copy.ptr),
                  reinterpret_cast<const void*>(view(0).ptr), rtv_increment_) != 0) {
    return false;
  }
  // Only after the copy was made is the original pointed at the second texture. Slots 1 and 2 give
  // each texture a view that does not depend on the copy.
  device_->CreateRenderTargetView(textures[1].Get(), nullptr, view(0));
  device_->CreateRenderTargetView(textures[0].Get(), nullptr, view(1));
  device_->CreateRenderTargetView(textures[1].Get(), nullptr, view(2));
  const float black[4] = {0, 0, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  // Both textures start black, then the copy is cleared to white. A copy that holds leaves A white
  // and B black; one that follows the original leaves A black and B white.
  list_->ClearRenderTargetView(view(1), black, 0, nullptr);
  list_->ClearRenderTargetView(view(2), black, 0, nullptr);
  list_->ClearRenderTargetView(copy, white, 0, nullptr);
  for (uint32_t i = 0; i < 2; ++i) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = textures[i].Get();
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
    list_->ResourceBarrier(1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = textures[i].Get();
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION into{};
    into.pResource = read_back.Get();
    into.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    into.PlacedFootprint.Offset = i * kPlacement;
    into.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1, 1,
                                      D3D12_TEXTURE_DATA_PITCH_ALIGNMENT};
    list_->CopyTextureRegion(&into, 0, 0, 0, &from, nullptr);
  }
  if (FAILED(list_->Close())) {
    // Start goes on recording directly into this list when the test fails, so it is reopened here
    // too.
    list_open_ = SUCCEEDED(list_->Reset(allocator_, nullptr));
    return false;
  }
  ID3D12CommandList* lists[] = {list_.Get()};
  queue->ExecuteCommandLists(1, lists);
  queue->Signal(fence.Get(), 1);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  bool finished = false;
  if (done != nullptr) {
    finished = SUCCEEDED(fence->SetEventOnCompletion(1, done)) &&
               WaitForSingleObject(done, 10000) == WAIT_OBJECT_0;
    CloseHandle(done);
  }
  // The allocator is reset only once the GPU is done with it.
  if (!finished) {
    // After a wait that failed or ran out of time, polls until the fence is reached or the device
    // is gone. The test still counts as failed, but the allocator can be reset.
    while (fence->GetCompletedValue() < 1 && device_->GetDeviceRemovedReason() == S_OK) {
      Sleep(1);
    }
  }
  list_open_ = SUCCEEDED(allocator_->Reset()) && SUCCEEDED(list_->Reset(allocator_, nullptr));
  uint8_t* bytes = nullptr;
  const D3D12_RANGE range{0, static_cast<SIZE_T>(2 * kPlacement)};
  if (!finished || FAILED(read_back->Map(0, &range, reinterpret_cast<void**>(&bytes)))) {
    return false;
  }
  // The first byte of each texel is its red channel: 0xFF for texture A at offset 0, and 0 for
  // texture B one placement step further on.
  const bool held = bytes[0] == 0xFF && bytes[kPlacement] == 0;
  // An empty range tells Unmap that the CPU wrote nothing.
  const D3D12_RANGE nothing{0, 0};
  read_back->Unmap(0, &nothing);
  return held;
}

// Can be called more than once, as Start and the destructor may do, because the joined threads are
// removed from the list. Chunks still in the queue are replayed first: a worker leaves only when
// it finds the queue empty.
void CommandRecorder::StopWorkers() {
  {
    // Set under the mutex, so that a worker between its check of the condition and its sleep
    // cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_signal_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

// Returns the main list for calls the recorder has no method for, or that must go in at once. The
// chunk so far is queued first to keep its commands ahead, and the remembered state is then
// applied so that the list carries on where the chunk stopped.
ID3D12GraphicsCommandList* CommandRecorder::DirectList() {
  if (!deferred_) return list_.Get();
  QueueChunk();
  list_open_ = SUCCEEDED(list_->Reset(allocator_, nullptr));
  // Later calls go straight to the list and no longer update state_. BeginFrame is what turns
  // deferred recording on again.
  deferred_ = false;
  if (list_open_) ApplyState(list_.Get(), state_);
  return list_.Get();
}

// Ends the recording and fills the caller's vector with the lists to execute, in order. A second
// call without BeginFrame in between gives an empty vector and S_OK. When a list fails to close,
// the others are still returned, along with the first error.
HRESULT CommandRecorder::Close(std::vector<ID3D12CommandList*>* lists) {
  lists->clear();
  if (!recording_) return S_OK;
  recording_ = false;
  HRESULT result = S_OK;
  if (workers_ == 0) {
    if (!list_open_) return S_OK;
    list_open_ = false;
    result = list_->Close();
    if (SUCCEEDED(result)) lists->push_back(list_.Get());
    return result;
  }
  // The last chunk is queued before the main list is noted, since it was recorded earlier.
  if (deferred_) QueueChunk();
  if (list_open_) {
    list_open_ = false;
    result = list_->Close();
    // As the worker lists: one whose close failed is left out.
    if (SUCCEEDED(result)) submission_order_.push_back(nullptr);
  }
  {
    std::unique_lock lock(mutex_);
    // Until the count reaches zero, workers may still be writing the list and result fields read
    // below.
    done_signal_.wait(lock, [this] { return pending_ == 0; });
  }
  size_t left_out = 0;
  for (CommandChunk* chunk : submission_order_) {
    if (chunk == nullptr) {
      lists->push_back(list_.Get());
      continue;
    }
    // The worker had no usable list for this chunk. Its commands are counted for the log, and the
    // returned result stays as it is.
    if (chunk->list == nullptr) {
      left_out += chunk->commands.size();
      continue;
    }
    // A list whose close failed would remove the device when executed.
    if (FAILED(chunk->result)) {
      if (SUCCEEDED(result)) result = chunk->result;
      continue;
    }
    lists->push_back(chunk->list);
  }
  submission_order_.clear();
  if (left_out != 0 && left_out_lines.Take()) {
    log::Write(log::Severity::kError,
               "d3d12: %zu recorded commands could not be replayed on a worker and were left out",
               left_out);
  }
  // Chunks can be reused only now that no worker reads them. The free list holds plain pointers,
  // and all_chunks_ keeps owning the chunks.
  for (CommandChunk* chunk : chunks_this_frame_) free_chunks_.push_back(chunk);
  chunks_this_frame_.clear();
  return result;
}

// Starts recording into one of three frame slots. The GPU must have finished that slot's earlier
// work, including the lists recorded from the given allocator, because the allocators are reset
// here. Does little without a main list, that is, before a successful Start.
void CommandRecorder::BeginFrame(uint32_t slot, ID3D12CommandAllocator* allocator) {
  frame_slot_ = slot % 3;
  allocator_ = allocator;
  recording_ = true;
  keep_chunk_whole_ = false;
  if (!list_) return;
  // A list still open has nothing the GPU needs: it was never submitted.
  if (list_open_) list_->Close();
  if (workers_ == 0) {
    list_open_ = SUCCEEDED(list_->Reset(allocator, nullptr));
    return;
  }
  // An unfinished chunk of a recording that was never closed is dropped with it.
  if (current_ != nullptr) {
    free_chunks_.push_back(current_);
    current_ = nullptr;
  }
  WorkerFrame& frame = worker_frames_[frame_slot_];
  for (Com<ID3D12CommandAllocator>& worker_allocator : frame.allocators) {
    worker_allocator->Reset();
  }
  // The pooled lists are kept and handed out again from the first one.
  std::fill(frame.cursors.begin(), frame.cursors.end(), 0);
  frame.rtv_cursor = 0;
  frame.dsv_cursor = 0;
  list_open_ = false;
  deferred_ = true;
  // The new frame's lists inherit nothing, so the caller has to set its whole state again.
  state_ = RecorderState{};
}

// Tells whether the frame's private views could run out before the next check. With 1024 views and
// 961 taken, 63 are left, fewer than the 64 needed, so the answer is true. The minimum is for
// small heaps: one of 8 views counts as low once a view is taken, but not while it is untouched.
bool CommandRecorder::PrivateViewsLow() const {
  if (!deferred_ || !copy_views_) return false;
  const WorkerFrame& frame = worker_frames_[frame_slot_];
  return rtv_views_ - frame.rtv_cursor < std::min(kRtvRoomNeeded, rtv_views_) ||
         dsv_views_ - frame.dsv_cursor < std::min(kDsvRoomNeeded, dsv_views_);
}

// Takes a finished chunk if there is one, whose vectors keep their memory, or else makes a new
// one.
void CommandRecorder::NewChunk() {
  CommandChunk* chunk = nullptr;
  if (!free_chunks_.empty()) {
    chunk = free_chunks_.back();
    free_chunks_.pop_back();
  } else {
    all_chunks_.push_back(std::make_unique<CommandChunk>());
    chunk = all_chunks_.back().get();
  }
  chunk->commands.clear();
  chunk->side.clear();
  // A setter updates state_ before it appends, so this copy may already hold what the chunk's
  // first command sets. Replay then sets it twice, to the same value.
  chunk->start = state_;
  chunk->frame_slot = frame_slot_;
  chunk->list = nullptr;
  chunk->result = S_OK;
  chunk->done = false;
  current_ = chunk;
}

void CommandRecorder::QueueChunk() {
  // An empty chunk stays current and takes the next commands.
  if (current_ == nullptr || current_->commands.empty()) return;
  // From here the chunk belongs to the workers. With current_ at null, the next Append starts a
  // new one.
  CommandChunk* chunk = std::exchange(current_, nullptr);
  submission_order_.push_back(chunk);
  chunks_this_frame_.push_back(chunk);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(chunk);
    // Raised under the same lock as the push, so a quick worker cannot lower the count before it
    // was raised.
    ++pending_;
  }
  work_signal_.notify_one();
  handed_over_.fetch_add(1, std::memory_order_relaxed);
}

// Each worker takes the oldest chunk, replays it into a list from its own pool and reports back.
// It touches only its own allocator, pool and cursor, so only the queue and the count need the
// lock.
void CommandRecorder::WorkerLoop(uint32_t worker) {
  for (;;) {
    CommandChunk* chunk = nullptr;
    bool fail_reset = false;
    HRESULT close_result = S_OK;
    {
      std::unique_lock lock(mutex_);
      work_signal_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Awake with an empty queue means that stop_ is set.
      if (queue_.empty()) return;
      chunk = queue_.front();
      queue_.pop_front();
      // The test settings hold for one chunk only: taking them resets them.
      fail_reset = std::exchange(fail_reset_for_test_, false);
      close_result = std::exchange(close_result_for_test_, S_OK);
    }
    WorkerFrame& frame = worker_frames_[chunk->frame_slot];
    ID3D12CommandAllocator* allocator = frame.allocators[worker].Get();
    std::vector<Com<ID3D12GraphicsCommandList>>& pool = frame.pools[worker];
    uint32_t& cursor = frame.cursors[worker];
    // The pool grows when all of its lists are in use this frame. A list is created open, and is
    // closed at once so that the Reset below works the same for new and reused lists.
    if (cursor == pool.size()) {
      Com<ID3D12GraphicsCommandList> made;
      if (SUCCEEDED(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator,
                                               nullptr, __uuidof(ID3D12GraphicsCommandList),
                                               made.PutVoid()))) {
        made->Close();
        pool.push_back(std::move(made));
      }
    }
    // Stays null when the pool could not grow, which makes the chunk a failed one.
    ID3D12GraphicsCommandList* list = cursor < pool.size() ? pool[cursor++].Get() : nullptr;
    // A worker's lists share its allocator. Direct3D allows this as long as only one is being
    // recorded, and each is closed before the next is reset.
    if (list != nullptr && !fail_reset && SUCCEEDED(list->Reset(allocator, nullptr))) {
      Replay(list, *chunk);
      const HRESULT closed = list->Close();
      chunk->result = FAILED(close_result) ? close_result : closed;
      chunk->list = list;
    } else {
      // A null list is how Close tells that the commands were lost, as opposed to a list that was
      // replayed but failed to close.
      chunk->result = E_FAIL;
      chunk->list = nullptr;
    }
    {
      // The lock also publishes the list and result written above to the thread waiting in Close.
      std::lock_guard lock(mutex_);
      chunk->done = true;
      --pending_;
    }
    done_signal_.notify_all();
  }
}

// Brings a freshly reset list to a remembered state. Parts that were never set are skipped. The
// order matters: descriptor heaps come before the tables that point into them, and the root
// signature before its arguments, which it would otherwise discard.
void CommandRecorder::ApplyState(ID3D12GraphicsCommandList* list, const RecorderState& state) {
  if (state.heap_count != 0) {
    ID3D12DescriptorHeap* heaps[2] = {state.heaps[0], state.heaps[1]};
    list->SetDescriptorHeaps(state.heap_count, heaps);
  }
  if (state.root_signature != nullptr) {
    list->SetGraphicsRootSignature(state.root_signature);
    for (uint32_t i = 0; i < 8; ++i) {
      // Bit i stands for root parameter i: a mask of 5 sets parameters 0 and 2 and leaves the rest
      // alone.
      if ((state.buffer_mask >> i & 1) != 0) {
        list->SetGraphicsRootConstantBufferView(i, state.root_buffers[i]);
      }
      if ((state.table_mask >> i & 1) != 0) {
        list->SetGraphicsRootDescriptorTable(i, {state.root_tables[i]});
      }
    }
  }
  if (state.pipeline != nullptr) list->SetPipelineState(state.pipeline);
  if (state.viewport_count != 0) list->RSSetViewports(state.viewport_count, state.viewports.data());
  if (state.scissor_count != 0) list->RSSetScissorRects(state.scissor_count, state.scissors.data());
  if (state.blend_factor_set) list->OMSetBlendFactor(state.blend_factor.data());
  if (state.stencil_reference_set) list->OMSetStencilRef(state.stencil_reference);
  if (state.targets_set) {
    list->OMSetRenderTargets(state.render_target_count,
                             state.render_target_count != 0 ? state.render_targets.data() : nullptr,
                             FALSE, state.depth_view_present ? &state.depth_view : nullptr);
  }
  if (state.topology != 0) {
    list->IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(state.topology));
  }
  if (state.vertex_buffer_count != 0) {
    list->IASetVertexBuffers(0, state.vertex_buffer_count, state.vertex_buffers.data());
  }
  if (state.index_buffer_set) list->IASetIndexBuffer(&state.index_buffer);
}

// Runs on a worker thread. It reads only the chunk, never state_, which the recording thread may
// already be changing for later chunks.
void CommandRecorder::Replay(ID3D12GraphicsCommandList* list, const CommandChunk& chunk) {
  ApplyState(list, chunk.start);
  for (const RecordedCommand& c : chunk.commands) {
    switch (c.kind) {
      case kSetDescriptorHeaps: {
        ID3D12DescriptorHeap* heaps[2] = {static_cast<ID3D12DescriptorHeap*>(c.p),
                                          static_cast<ID3D12DescriptorHeap*>(c.q)};
        list->SetDescriptorHeaps(c.a, heaps);
        break;
      }
      case kSetRootSignature:
        list->SetGraphicsRootSignature(static_cast<ID3D12RootSignature*>(c.p));
        break;
      case kSetRootBuffer:
        list->SetGraphicsRootConstantBufferView(c.a, c.h);
        break;
      case kSetRootTable:
        list->SetGraphicsRootDescriptorTable(c.a, {c.h});
        break;
      case kSetPipeline:
        list->SetPipelineState(static_cast<ID3D12PipelineState*>(c.p));
        break;
      case kSetViewports: {
        std::array<D3D12_VIEWPORT, 4> viewports{};
        // The array has room for four, while RSSetViewport records one. A method that records more
        // has to stay within it.
        for (uint32_t i = 0; i < c.a; ++i) viewports[i] = SideAt<D3D12_VIEWPORT>(chunk, c.side, i);
        list->RSSetViewports(c.a, viewports.data());
        break;
      }
      case kSetScissors: {
        std::array<D3D12_RECT, 4> rects{};
        for (uint32_t i = 0; i < c.a; ++i) rects[i] = SideAt<D3D12_RECT>(chunk, c.side, i);
        list->RSSetScissorRects(c.a, rects.data());
        break;
      }
      case kSetBlendFactor:
        list->OMSetBlendFactor(c.inline_floats.data());
        break;
      case kSetStencilRef:
        list->OMSetStencilRef(c.a);
        break;
      case kSetRenderTargets: {
        std::array<D3D12_CPU_DESCRIPTOR_HANDLE, 8> views{};
        for (uint32_t i = 0; i < c.a; ++i) {
          views[i] = SideAt<D3D12_CPU_DESCRIPTOR_HANDLE>(chunk, c.side, i);
        }
        // The depth handle sits in the command itself. Field b tells whether there is one.
        const D3D12_CPU_DESCRIPTOR_HANDLE depth{static_cast<SIZE_T>(c.h)};
        list->OMSetRenderTargets(c.a, c.a != 0 ? views.data() : nullptr, FALSE,
                                 c.b != 0 ? &depth : nullptr);
        break;
      }
      case kSetTopology:
        list->IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(c.a));
        break;
      case kSetVertexBuffers: {
        std::array<D3D12_VERTEX_BUFFER_VIEW, 16> views{};
        for (uint32_t i = 0; i < c.b; ++i) {
          views[i] = SideAt<D3D12_VERTEX_BUFFER_VIEW>(chunk, c.side, i);
        }
        list->IASetVertexBuffers(c.a, c.b, views.data());
        break;
      }
      case kSetIndexBuffer: {
        if (c.a == 0) {
          list->IASetIndexBuffer(nullptr);
        } else {
          const auto view = SideAt<D3D12_INDEX_BUFFER_VIEW>(chunk, c.side);
          list->IASetIndexBuffer(&view);
        }
        break;
      }
      case kDraw:
        list->DrawInstanced(c.a, c.b, c.c, c.d);
        break;
      case kDrawIndexed:
        // The base vertex is kept in the signed field e, so the arguments do not follow the order
        // of the letters.
        list->DrawIndexedInstanced(c.a, c.b, c.c, c.e, c.d);
        break;
      case kClearRtv: {
        // No rectangles means the whole view, which Direct3D expects as a count of 0 and a null
        // pointer.
        std::vector<D3D12_RECT> rects(c.a);
        for (uint32_t i = 0; i < c.a; ++i) rects[i] = SideAt<D3D12_RECT>(chunk, c.side, i);
        list->ClearRenderTargetView({static_cast<SIZE_T>(c.h)}, c.inline_floats.data(), c.a,
                                    c.a != 0 ? rects.data() : nullptr);
        break;
      }
      case kClearDsv: {
        std::vector<D3D12_RECT> rects(c.a);
        for (uint32_t i = 0; i < c.a; ++i) rects[i] = SideAt<D3D12_RECT>(chunk, c.side, i);
        list->ClearDepthStencilView({static_cast<SIZE_T>(c.h)}, static_cast<D3D12_CLEAR_FLAGS>(c.b),
                                    c.inline_floats[0], static_cast<UINT8>(c.c & 0xFF), c.a,
                                    c.a != 0 ? rects.data() : nullptr);
        break;
      }
      case kBarrier: {
        std::vector<D3D12_RESOURCE_BARRIER> barriers(c.a);
        for (uint32_t i = 0; i < c.a; ++i) {
          barriers[i] = SideAt<D3D12_RESOURCE_BARRIER>(chunk, c.side, i);
        }
        list->ResourceBarrier(c.a, barriers.data());
        break;
      }
      case kCopyTextureRegion: {
        // CopyTextureRegion stores the target location, the source location and then the optional
        // box. This relies on AppendSide adding no padding between them, which holds because a
        // location's size is a multiple of 8.
        const auto to = SideAt<D3D12_TEXTURE_COPY_LOCATION>(chunk, c.side, 0);
        const auto from = SideAt<D3D12_TEXTURE_COPY_LOCATION>(chunk, c.side, 1);
        D3D12_BOX box{};
        if (c.d != 0) {
          std::memcpy(&box, chunk.side.data() + c.side + 2 * sizeof(D3D12_TEXTURE_COPY_LOCATION),
                      sizeof box);
        }
        list->CopyTextureRegion(&to, c.a, c.b, c.c, &from, c.d != 0 ? &box : nullptr);
        break;
      }
      case kCopyResource:
        list->CopyResource(static_cast<ID3D12Resource*>(c.p), static_cast<ID3D12Resource*>(c.q));
        break;
      case kResolveSubresource:
        list->ResolveSubresource(static_cast<ID3D12Resource*>(c.p), c.a,
                                 static_cast<ID3D12Resource*>(c.q), c.b,
                                 static_cast<DXGI_FORMAT>(c.c));
        break;
      case kBeginQuery:
        list->BeginQuery(static_cast<ID3D12QueryHeap*>(c.p), static_cast<D3D12_QUERY_TYPE>(c.a),
                         c.b);
        break;
      case kEndQuery:
        list->EndQuery(static_cast<ID3D12QueryHeap*>(c.p), static_cast<D3D12_QUERY_TYPE>(c.a), c.b);
        break;
      case kResolveQueryData:
        list->ResolveQueryData(static_cast<ID3D12QueryHeap*>(c.p),
                               static_cast<D3D12_QUERY_TYPE>(c.a), c.b, c.c,
                               static_cast<ID3D12Resource*>(c.q), c.h);
        break;
      default:
        break;
    }
  }
}

// Opens a chunk when there is none. The reference is good only until the next Append, which may
// move the commands, or until the chunk is queued.
RecordedCommand& CommandRecorder::Append(uint8_t kind) {
  if (current_ == nullptr) NewChunk();
  RecordedCommand& command = current_->commands.emplace_back();
  command.kind = kind;
  return command;
}

// Returns an offset and not a pointer, since the vector may move as it grows. Offsets are rounded
// up to a multiple of 8: after 13 bytes the next data starts at 16. With no bytes the data pointer
// may be null, as for a clear without rectangles.
uint32_t CommandRecorder::AppendSide(const void* data, size_t bytes) {
  if (current_ == nullptr) NewChunk();
  std::vector<uint8_t>& side = current_->side;
  const size_t offset = (side.size() + 7) & ~size_t{7};
  side.resize(offset + bytes);
  if (bytes != 0) std::memcpy(side.data() + offset, data, bytes);
  return static_cast<uint32_t>(offset);
}

// Queues the chunk once it holds kChunkCommands commands. Recording methods call it last, because
// the chunk may be in a worker's hands afterwards and the command must be complete. A chunk inside
// a query is kept whole, as Direct3D wants a query begun and ended in the same list.
void CommandRecorder::SplitRule() {
  if (current_ != nullptr && current_->commands.size() >= kChunkCommands && !keep_chunk_whole_) {
    QueueChunk();
  }
}

// Asks for room for all the views of one command at once. Callers must check deferred_ again
// afterwards, because the callback may leave deferred mode.
void CommandRecorder::EnsurePrivateRoom(uint32_t rtvs, uint32_t dsvs) {
  if (!copy_views_) return;
  const WorkerFrame& frame = worker_frames_[frame_slot_];
  if (frame.rtv_cursor + rtvs <= rtv_views_ && frame.dsv_cursor + dsvs <= dsv_views_) return;
  // The flag keeps commands recorded by the callback from calling it again. Without a callback the
  // cursors simply wrap in PrivateRtv and PrivateDsv.
  if (make_room_ == nullptr || making_room_) return;
  // The views handed out so far may still be read by workers and the GPU: their work is
  // finished before the cursors start again.
  making_room_ = true;
  make_room_(make_room_user_);
  making_room_ = false;
}

// Copies a view into the frame's own heap and returns the copy's handle. The recorded command
// keeps its texture even if the caller reuses the original slot before a worker replays it.
// Without view copies the original handle is returned.
D3D12_CPU_DESCRIPTOR_HANDLE CommandRecorder::PrivateRtv(D3D12_CPU_DESCRIPTOR_HANDLE view) {
  if (!copy_views_) return view;
  WorkerFrame& frame = worker_frames_[frame_slot_];
  if (frame.rtv_cursor >= rtv_views_) frame.rtv_cursor = 0;
  D3D12_CPU_DESCRIPTOR_HANDLE copy = frame.rtv_heap->GetCPUDescriptorHandleForHeapStart();
  copy.ptr += static_cast<SIZE_T>(frame.rtv_cursor++) * rtv_increment_;
  device_->CopyDescriptorsSimple(1, copy, view, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
  return copy;
}

// The depth counterpart of PrivateRtv, with a heap, cursor and handle size of its own.
D3D12_CPU_DESCRIPTOR_HANDLE CommandRecorder::PrivateDsv(D3D12_CPU_DESCRIPTOR_HANDLE view) {
  if (!copy_views_) return view;
  WorkerFrame& frame = worker_frames_[frame_slot_];
  if (frame.dsv_cursor >= dsv_views_) frame.dsv_cursor = 0;
  D3D12_CPU_DESCRIPTOR_HANDLE copy = frame.dsv_heap->GetCPUDescriptorHandleForHeapStart();
  copy.ptr += static_cast<SIZE_T>(frame.dsv_cursor++) * dsv_increment_;
  device_->CopyDescriptorsSimple(1, copy, view, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
  return copy;
}

// Like the recording methods after it, drops the call when nothing is being recorded and passes it
// straight on in direct mode, where state_ stays untouched. Only deferred mode goes past the
// switch.
void CommandRecorder::SetDescriptorHeaps(uint32_t count, ID3D12DescriptorHeap* const* heaps) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->SetDescriptorHeaps(count, heaps);
      return;
    case Mode::kDeferred:
      break;
  }
  // Direct3D takes at most two heaps at once, one for resource views and one for samplers.
  const uint32_t n = std::min(count, 2u);
  state_.heaps = {n > 0 ? heaps[0] : nullptr, n > 1 ? heaps[1] : nullptr};
  state_.heap_count = n;
  // The remembered tables point into the heaps being replaced, so a later chunk must not set them
  // again.
  state_.table_mask = 0;
  RecordedCommand& command = Append(kSetDescriptorHeaps);
  command.a = n;
  command.p = state_.heaps[0];
  command.q = state_.heaps[1];
  SplitRule();
}

void CommandRecorder::SetGraphicsRootSignature(ID3D12RootSignature* signature) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->SetGraphicsRootSignature(signature);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.root_signature = signature;
  // Root arguments belong to the signature they were set under. Those of the old one are
  // forgotten, so the caller must set them again after the change.
  state_.buffer_mask = 0;
  state_.table_mask = 0;
  Append(kSetRootSignature).p = signature;
  SplitRule();
}

void CommandRecorder::ResourceBarrier(const D3D12_RESOURCE_BARRIER& barrier) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->ResourceBarrier(1, &barrier);
      return;
    case Mode::kDeferred:
      break;
  }
  // The barrier itself is copied, but the resource it names is held only as a pointer and must
  // live until the list has run. Nothing goes into state_: a barrier happens once and must not be
  // repeated at the start of later chunks.
  const uint32_t side = AppendSide(&barrier, sizeof barrier);
  RecordedCommand& command = Append(kBarrier);
  command.a = 1;
  command.side = side;
  SplitRule();
}

void CommandRecorder::BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->BeginQuery(heap, type, index);
      return;
    case Mode::kDeferred:
      break;
  }
  // Set before the command is appended, so that the SplitRule below cannot queue the chunk between
  // the query's begin and end.
  keep_chunk_whole_ = true;
  RecordedCommand& command = Append(kBeginQuery);
  command.p = heap;
  command.a = type;
  command.b = index;
  SplitRule();
}

void CommandRecorder::EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->EndQuery(heap, type, index);
      return;
    case Mode::kDeferred:
      break;
  }
  // Lifted before SplitRule, so a chunk that grew past its limit during the query is queued right
  // after the end command.
  keep_chunk_whole_ = false;
  RecordedCommand& command = Append(kEndQuery);
  command.p = heap;
  command.a = type;
  command.b = index;
  SplitRule();
}

void CommandRecorder::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view, const float colour[4],
                                            uint32_t rect_count, const D3D12_RECT* rects) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->ClearRenderTargetView(view, colour, rect_count, rects);
      return;
    case Mode::kDeferred:
      break;
  }
  // Making room may run the callback, so it comes before anything of this clear is stored.
  EnsurePrivateRoom(1, 0);
  // The callback may have ended deferred recording, for instance through DirectList. The second
  // call then takes one of the other branches of the switch, so it goes no deeper.
  if (!deferred_) return ClearRenderTargetView(view, colour, rect_count, rects);
  const D3D12_CPU_DESCRIPTOR_HANDLE copy = PrivateRtv(view);
  const uint32_t side = AppendSide(rects, rect_count * sizeof(D3D12_RECT));
  RecordedCommand& command = Append(kClearRtv);
  command.h = copy.ptr;
  std::copy(colour, colour + 4, command.inline_floats.begin());
  command.a = rect_count;
  command.side = side;
  SplitRule();
}

void CommandRecorder::ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                            D3D12_CLEAR_FLAGS flags, float depth, uint8_t stencil,
                                            uint32_t rect_count, const D3D12_RECT* rects) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->ClearDepthStencilView(view, flags, depth, stencil, rect_count, rects);
      return;
    case Mode::kDeferred:
      break;
  }
  EnsurePrivateRoom(0, 1);
  if (!deferred_) return ClearDepthStencilView(view, flags, depth, stencil, rect_count, rects);
  const D3D12_CPU_DESCRIPTOR_HANDLE copy = PrivateDsv(view);
  const uint32_t side = AppendSide(rects, rect_count * sizeof(D3D12_RECT));
  RecordedCommand& command = Append(kClearDsv);
  command.h = copy.ptr;
  command.b = flags;
  // The depth goes into the first inline float, the flags into b and the stencil value into c,
  // where Replay looks for them.
  command.inline_floats[0] = depth;
  command.c = stencil;
  command.a = rect_count;
  command.side = side;
  SplitRule();
}

// The views are also kept in state_, so that a chunk started between this call and the draw binds
// them again. They hold GPU addresses and need no private copy.
void CommandRecorder::IASetVertexBuffers(uint32_t count, const D3D12_VERTEX_BUFFER_VIEW* views) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->IASetVertexBuffers(0, count, views);
      return;
    case Mode::kDeferred:
      break;
  }
  if (count <= 16) {
    std::copy(views, views + count, state_.vertex_buffers.begin());
    state_.vertex_buffer_count = count;
  }
  const uint32_t side = AppendSide(views, count * sizeof(D3D12_VERTEX_BUFFER_VIEW));
  RecordedCommand& command = Append(kSetVertexBuffers);
  command.a = 0;
  command.b = count;
  command.side = side;
  SplitRule();
}

void CommandRecorder::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->IASetPrimitiveTopology(topology);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.topology = topology;
  Append(kSetTopology).a = topology;
  SplitRule();
}

void CommandRecorder::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW& view) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->IASetIndexBuffer(&view);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.index_buffer = view;
  // A flag of its own marks the index buffer as set, since no value of the view stands for
  // absence.
  state_.index_buffer_set = true;
  const uint32_t side = AppendSide(&view, sizeof view);
  RecordedCommand& command = Append(kSetIndexBuffer);
  command.a = 1;
  command.side = side;
  SplitRule();
}

void CommandRecorder::DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count,
                                           uint32_t first_index, int32_t base_vertex,
                                           uint32_t first_instance) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->DrawIndexedInstanced(index_count, instance_count, first_index, base_vertex,
                                  first_instance);
      return;
    case Mode::kDeferred:
      break;
  }
  RecordedCommand& command = Append(kDrawIndexed);
  command.a = index_count;
  command.b = instance_count;
  command.c = first_index;
  // The base vertex may be negative, so it goes into the signed field.
  command.e = base_vertex;
  command.d = first_instance;
  SplitRule();
}

void CommandRecorder::DrawInstanced(uint32_t vertex_count, uint32_t instance_count,
                                    uint32_t first_vertex, uint32_t first_instance) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->DrawInstanced(vertex_count, instance_count, first_vertex, first_instance);
      return;
    case Mode::kDeferred:
      break;
  }
  RecordedCommand& command = Append(kDraw);
  command.a = vertex_count;
  command.b = instance_count;
  command.c = first_vertex;
  command.d = first_instance;
  SplitRule();
}

void CommandRecorder::SetPipelineState(ID3D12PipelineState* pipeline) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->SetPipelineState(pipeline);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.pipeline = pipeline;
  Append(kSetPipeline).p = pipeline;
  SplitRule();
}

void CommandRecorder::SetGraphicsRootConstantBufferView(uint32_t parameter, uint64_t address) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->SetGraphicsRootConstantBufferView(parameter, address);
      return;
    case Mode::kDeferred:
      break;
  }
  // Only parameters 0 to 7 are remembered for later chunks. A higher one is recorded in this chunk
  // alone.
  if (parameter < 8) {
    state_.root_buffers[parameter] = address;
    state_.buffer_mask |= 1u << parameter;
  }
  RecordedCommand& command = Append(kSetRootBuffer);
  command.a = parameter;
  command.h = address;
  SplitRule();
}

void CommandRecorder::SetGraphicsRootDescriptorTable(uint32_t parameter,
                                                     D3D12_GPU_DESCRIPTOR_HANDLE table) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->SetGraphicsRootDescriptorTable(parameter, table);
      return;
    case Mode::kDeferred:
      break;
  }
  // As with root buffers, only the first eight parameters carry over. SetDescriptorHeaps and
  // SetGraphicsRootSignature clear these bits again.
  if (parameter < 8) {
    state_.root_tables[parameter] = table.ptr;
    state_.table_mask |= 1u << parameter;
  }
  RecordedCommand& command = Append(kSetRootTable);
  command.a = parameter;
  command.h = table.ptr;
  SplitRule();
}

void CommandRecorder::OMSetRenderTargets(const D3D12_CPU_DESCRIPTOR_HANDLE* colour,
                                         const D3D12_CPU_DESCRIPTOR_HANDLE* depth) {
  OMSetRenderTargets(colour != nullptr ? 1 : 0, colour, depth);
}

void CommandRecorder::OMSetRenderTargets(uint32_t count, const D3D12_CPU_DESCRIPTOR_HANDLE* colours,
                                         const D3D12_CPU_DESCRIPTOR_HANDLE* depth) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->OMSetRenderTargets(count, count != 0 ? colours : nullptr, FALSE, depth);
      return;
    case Mode::kDeferred:
      break;
  }
  // Eight is Direct3D's limit for colour targets bound together.
  const uint32_t n = std::min(count, 8u);
  // Room for all views is made in one step. Made halfway through, the cursors could start again
  // and overwrite copies already taken for this very command.
  EnsurePrivateRoom(n, depth != nullptr ? 1 : 0);
  if (!deferred_) return OMSetRenderTargets(count, colours, depth);
  // state_ keeps the private copies, not the caller's handles, so later chunks bind the same views
  // without copying them again.
  for (uint32_t i = 0; i < n; ++i) state_.render_targets[i] = PrivateRtv(colours[i]);
  state_.render_target_count = n;
  state_.depth_view_present = depth != nullptr;
  state_.depth_view = depth != nullptr ? PrivateDsv(*depth) : D3D12_CPU_DESCRIPTOR_HANDLE{};
  state_.targets_set = true;
  const uint32_t side =
      AppendSide(state_.render_targets.data(), n * sizeof(D3D12_CPU_DESCRIPTOR_HANDLE));
  RecordedCommand& command = Append(kSetRenderTargets);
  command.a = n;
  command.b = depth != nullptr ? 1 : 0;
  // Zero when there is no depth view. Replay goes by b and does not look at this value then.
  command.h = state_.depth_view.ptr;
  command.side = side;
  SplitRule();
}

void CommandRecorder::OMSetBlendFactor(const float factor[4]) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->OMSetBlendFactor(factor);
      return;
    case Mode::kDeferred:
      break;
  }
  std::copy(factor, factor + 4, state_.blend_factor.begin());
  state_.blend_factor_set = true;
  Append(kSetBlendFactor).inline_floats = state_.blend_factor;
  SplitRule();
}

void CommandRecorder::OMSetStencilRef(uint32_t reference) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->OMSetStencilRef(reference);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.stencil_reference = reference;
  // Zero is a valid reference, so a flag tells whether one was set.
  state_.stencil_reference_set = true;
  Append(kSetStencilRef).a = reference;
  SplitRule();
}

void CommandRecorder::RSSetViewport(const D3D12_VIEWPORT& viewport) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->RSSetViewports(1, &viewport);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.viewports[0] = viewport;
  // Later chunks start with this single viewport, as a call in direct mode would also have
  // replaced any others.
  state_.viewport_count = 1;
  const uint32_t side = AppendSide(&viewport, sizeof viewport);
  RecordedCommand& command = Append(kSetViewports);
  command.a = 1;
  command.side = side;
  SplitRule();
}

void CommandRecorder::RSSetScissorRect(const D3D12_RECT& rect) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->RSSetScissorRects(1, &rect);
      return;
    case Mode::kDeferred:
      break;
  }
  state_.scissors[0] = rect;
  state_.scissor_count = 1;
  const uint32_t side = AppendSide(&rect, sizeof rect);
  RecordedCommand& command = Append(kSetScissors);
  command.a = 1;
  command.side = side;
  SplitRule();
}

void CommandRecorder::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION& to, uint32_t x,
                                        uint32_t y, const D3D12_TEXTURE_COPY_LOCATION& from,
                                        const D3D12_BOX* box) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->CopyTextureRegion(&to, x, y, 0, &from, box);
      return;
    case Mode::kDeferred:
      break;
  }
  // The order of these appends is the layout Replay reads. Only the first offset is kept, and the
  // others follow from the sizes.
  const uint32_t side = AppendSide(&to, sizeof to);
  AppendSide(&from, sizeof from);
  if (box != nullptr) AppendSide(box, sizeof *box);
  RecordedCommand& command = Append(kCopyTextureRegion);
  command.a = x;
  command.b = y;
  command.c = 0;
  // Tells Replay whether a box was stored. Without one the whole source is copied.
  command.d = box != nullptr ? 1 : 0;
  command.side = side;
  SplitRule();
}

void CommandRecorder::CopyResource(ID3D12Resource* to, ID3D12Resource* from) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->CopyResource(to, from);
      return;
    case Mode::kDeferred:
      break;
  }
  // Both resources are kept as plain pointers, so the caller must keep them alive until the GPU
  // has run the list.
  RecordedCommand& command = Append(kCopyResource);
  command.p = to;
  command.q = from;
  SplitRule();
}

void CommandRecorder::ResolveSubresource(ID3D12Resource* to, uint32_t to_subresource,
                                         ID3D12Resource* from, uint32_t from_subresource,
                                         DXGI_FORMAT format) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->ResolveSubresource(to, to_subresource, from, from_subresource, format);
      return;
    case Mode::kDeferred:
      break;
  }
  // The letters are split by side: p and a name the target and its subresource, q and b the source
  // and its own.
  RecordedCommand& command = Append(kResolveSubresource);
  command.p = to;
  command.a = to_subresource;
  command.q = from;
  command.b = from_subresource;
  command.c = format;
  SplitRule();
}

void CommandRecorder::ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index,
                                       ID3D12Resource* buffer, uint64_t offset) {
  switch (RecordingMode()) {
    case Mode::kNone:
      return;
    case Mode::kDirect:
      list_->ResolveQueryData(heap, type, index, 1, buffer, offset);
      return;
    case Mode::kDeferred:
      break;
  }
  RecordedCommand& command = Append(kResolveQueryData);
  command.p = heap;
  command.a = type;
  command.b = index;
  // One query is resolved per call, the same count that direct mode passes.
  command.c = 1;
  command.q = buffer;
  command.h = offset;
  SplitRule();
}

}  // namespace qv::gpu
