#pragma once
// Where the backend's commands are recorded. Direct: each command goes at once on the main
// command list. Deferred (with "XBE_D3D12_WORKERS"): commands are stored in chunks that up to
// eight worker threads replay on command lists of their own, executed in recording order;
// code that needs the real list switches the frame to direct mode from there on.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <d3d12.h>

#include "gpu/d3d12/com.h"

namespace qv::gpu {

constexpr uint32_t kMaxRecordingWorkers = 8;
constexpr uint32_t kPrivateRtvViews = 32768;
constexpr uint32_t kPrivateDsvViews = 8192;
// A chunk goes to a worker once it holds this many commands, unless a query is open.
constexpr size_t kChunkCommands = 6000;

// The state the next recorded command sees; a chunk starts with a copy of it.
struct RecorderState {
  std::array<ID3D12DescriptorHeap*, 2> heaps{};
  uint32_t heap_count = 0;
  ID3D12RootSignature* root_signature = nullptr;
  std::array<uint64_t, 8> root_buffers{};
  std::array<uint64_t, 8> root_tables{};
  uint32_t buffer_mask = 0, table_mask = 0;
  ID3D12PipelineState* pipeline = nullptr;
  std::array<D3D12_VIEWPORT, 4> viewports{};
  uint32_t viewport_count = 0;
  std::array<D3D12_RECT, 4> scissors{};
  uint32_t scissor_count = 0;
  std::array<float, 4> blend_factor{};
  bool blend_factor_set = false;
  uint32_t stencil_reference = 0;
  bool stencil_reference_set = false;
  std::array<D3D12_CPU_DESCRIPTOR_HANDLE, 8> render_targets{};
  uint32_t render_target_count = 0;
  D3D12_CPU_DESCRIPTOR_HANDLE depth_view{};
  bool depth_view_present = false, targets_set = false;
  uint32_t topology = 0;
  std::array<D3D12_VERTEX_BUFFER_VIEW, 16> vertex_buffers{};
  uint32_t vertex_buffer_count = 0;
  D3D12_INDEX_BUFFER_VIEW index_buffer{};
  bool index_buffer_set = false;
};

struct RecordedCommand {
  uint8_t kind = 0;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  int32_t e = 0;
  std::array<float, 4> inline_floats{};
  void* p = nullptr;
  void* q = nullptr;
  uint64_t h = 0;
  uint32_t side = 0;
};

struct CommandChunk {
  RecorderState start;
  std::vector<RecordedCommand> commands;
  // The arrays the commands point into, each at an offset aligned to 8.
  std::vector<uint8_t> side;
  uint32_t frame_slot = 0;
  ID3D12GraphicsCommandList* list = nullptr;
  HRESULT result = S_OK;
  bool done = false;
};

// One frame slot's worker resources.
struct WorkerFrame {
  std::vector<Com<ID3D12CommandAllocator>> allocators;
  std::vector<std::vector<Com<ID3D12GraphicsCommandList>>> pools;
  std::vector<uint32_t> cursors;
  Com<ID3D12DescriptorHeap> rtv_heap;
  Com<ID3D12DescriptorHeap> dsv_heap;
  uint32_t rtv_cursor = 0, dsv_cursor = 0;
};

class CommandRecorder {
 public:
  CommandRecorder() = default;
  ~CommandRecorder();
  CommandRecorder(const CommandRecorder&) = delete;
  CommandRecorder& operator=(const CommandRecorder&) = delete;

  // Makes the main list, open for recording on the allocator, and with "XBE_D3D12_WORKERS"
  // the workers; false when the main list cannot be made. Workers that cannot be set up, or
  // a runtime whose copied views do not keep their texture (checked on the queue, which is
  // idle), leave the recorder direct.
  bool Start(ID3D12Device* device, ID3D12CommandAllocator* allocator, ID3D12CommandQueue* queue);
  uint32_t WorkerCount() const { return workers_; }
  // Called when a private view heap is about to pass its end: the frame's work is submitted
  // and waited for (the recorder begins the slot again) before the command records.
  void SetMakeRoom(void (*make_room)(void* user), void* user) {
    make_room_ = make_room;
    make_room_user_ = user;
  }

  // The main list, switched to direct mode for the rest of the frame; null before Start.
  ID3D12GraphicsCommandList* DirectList();
  // The main list as it is, for the owner's own checks.
  ID3D12GraphicsCommandList* MainList() const { return list_.Get(); }
  // Ends the recording: the lists to execute, in order, and the first failure of closing
  // them. A list whose close failed is left out.
  HRESULT Close(std::vector<ID3D12CommandList*>* lists);
  // The frame slot's recording begins again: the slot's allocators reset, deferred again
  // with workers, else the main list reset on the allocator.
  void BeginFrame(uint32_t slot, ID3D12CommandAllocator* allocator);
  uint32_t FrameSlot() const { return frame_slot_; }
  // False between Close and the next BeginFrame: nothing can be recorded.
  bool Open() const { return recording_ && (deferred_ || list_open_); }
  bool Deferred() const { return deferred_; }
  // Whether the private view heaps have room for a draw's views without making room.
  bool PrivateViewsLow() const;

  void SetDescriptorHeaps(uint32_t count, ID3D12DescriptorHeap* const* heaps);
  void SetGraphicsRootSignature(ID3D12RootSignature* signature);
  void ResourceBarrier(const D3D12_RESOURCE_BARRIER& barrier);
  void BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index);
  void EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index);
  // No rectangles: the whole view.
  void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view, const float colour[4],
                             uint32_t rect_count = 0, const D3D12_RECT* rects = nullptr);
  void ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view, D3D12_CLEAR_FLAGS flags, float depth,
                             uint8_t stencil, uint32_t rect_count = 0,
                             const D3D12_RECT* rects = nullptr);
  void IASetVertexBuffers(uint32_t count, const D3D12_VERTEX_BUFFER_VIEW* views);
  void IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology);
  void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW& view);
  void DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                            int32_t base_vertex, uint32_t first_instance);
  void DrawInstanced(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                     uint32_t first_instance);
  void SetPipelineState(ID3D12PipelineState* pipeline);
  void SetGraphicsRootConstantBufferView(uint32_t parameter, uint64_t address);
  void SetGraphicsRootDescriptorTable(uint32_t parameter, D3D12_GPU_DESCRIPTOR_HANDLE table);
  // One colour target or none, and the depth view or none.
  void OMSetRenderTargets(const D3D12_CPU_DESCRIPTOR_HANDLE* colour,
                          const D3D12_CPU_DESCRIPTOR_HANDLE* depth);
  // `count` colour targets (the draw's colour with its motion and reactive targets).
  void OMSetRenderTargets(uint32_t count, const D3D12_CPU_DESCRIPTOR_HANDLE* colours,
                          const D3D12_CPU_DESCRIPTOR_HANDLE* depth);
  void OMSetBlendFactor(const float factor[4]);
  void OMSetStencilRef(uint32_t reference);
  void RSSetViewport(const D3D12_VIEWPORT& viewport);
  void RSSetScissorRect(const D3D12_RECT& rect);
  void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION& to, uint32_t x, uint32_t y,
                         const D3D12_TEXTURE_COPY_LOCATION& from, const D3D12_BOX* box);
  void CopyResource(ID3D12Resource* to, ID3D12Resource* from);
  void ResolveSubresource(ID3D12Resource* to, uint32_t to_subresource, ID3D12Resource* from,
                          uint32_t from_subresource, DXGI_FORMAT format);
  void ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index,
                        ID3D12Resource* buffer, uint64_t offset);

  // Issues a state shadow on a list.
  static void ApplyState(ID3D12GraphicsCommandList* list, const RecorderState& state);
  // Hands the current chunk to the workers (none without commands) and starts none.
  void QueueChunk();
  void NewChunk();
  void StopWorkers();

  // Test hooks and statistics.
  // Before Start: where copied views do not keep their texture, the workers still record,
  // naming the backend's own views, which a test keeps valid by rewriting no view slot its
  // recorded work names before that work has run. Wine's runtime copies no such views, so
  // this is how its tests reach the workers.
  void RecordOwnViewsForTest() { own_views_for_test_ = true; }
  bool CopiesViews() const { return copy_views_; }
  uint64_t ChunksHandedOver() const { return handed_over_; }
  size_t CurrentChunkCommands() const { return current_ ? current_->commands.size() : 0; }
  // The next chunk a worker takes cannot reset its list, or closes it with this result.
  void FailNextWorkerResetForTest() { fail_reset_for_test_ = true; }
  void FailNextWorkerCloseForTest(HRESULT result) { close_result_for_test_ = result; }
  // Room of the private heaps in place of 32,768 and 8,192 views; before Start.
  void SetPrivateViewsForTest(uint32_t rtv, uint32_t dsv) {
    rtv_views_ = rtv;
    dsv_views_ = dsv;
  }

 private:
  enum class Mode { kNone, kDirect, kDeferred };
  Mode RecordingMode() const {
    if (!recording_) return Mode::kNone;
    if (deferred_) return Mode::kDeferred;
    return list_open_ ? Mode::kDirect : Mode::kNone;
  }
  // The current chunk (made when there is none) with one more command of the kind.
  RecordedCommand& Append(uint8_t kind);
  // Room for `bytes` in the current chunk's side data; the offset.
  uint32_t AppendSide(const void* data, size_t bytes);
  void SplitRule();
  // The view copied into the frame slot's private heap; the copy's handle.
  D3D12_CPU_DESCRIPTOR_HANDLE PrivateRtv(D3D12_CPU_DESCRIPTOR_HANDLE view);
  D3D12_CPU_DESCRIPTOR_HANDLE PrivateDsv(D3D12_CPU_DESCRIPTOR_HANDLE view);
  // Submits with waiting when the heaps cannot take `rtvs` and `dsvs` more views.
  void EnsurePrivateRoom(uint32_t rtvs, uint32_t dsvs);
  void WorkerLoop(uint32_t worker);
  static void Replay(ID3D12GraphicsCommandList* list, const CommandChunk& chunk);
  bool StartWorkers(uint32_t count);
  // Whether a clear through a render-target view copied between heaps still reaches the
  // original's texture after the original is pointed at another; runs and waits on the queue.
  bool ViewCopiesWork(ID3D12CommandQueue* queue);

  ID3D12Device* device_ = nullptr;
  Com<ID3D12GraphicsCommandList> list_;
  ID3D12CommandAllocator* allocator_ = nullptr;
  bool list_open_ = true;
  bool recording_ = true;
  bool deferred_ = false;
  bool keep_chunk_whole_ = false;
  uint32_t workers_ = 0;
  uint32_t frame_slot_ = 0;
  uint32_t rtv_increment_ = 0, dsv_increment_ = 0;
  uint32_t rtv_views_ = kPrivateRtvViews, dsv_views_ = kPrivateDsvViews;
  // False: views are recorded as the backend's own (only under RecordOwnViewsForTest).
  bool copy_views_ = true;
  bool own_views_for_test_ = false;
  RecorderState state_;
  CommandChunk* current_ = nullptr;
  std::vector<std::unique_ptr<CommandChunk>> all_chunks_;
  std::vector<CommandChunk*> free_chunks_;
  std::vector<CommandChunk*> chunks_this_frame_;
  // Null chunk: the main list.
  std::vector<CommandChunk*> submission_order_;
  std::array<WorkerFrame, 3> worker_frames_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_signal_, done_signal_;
  std::deque<CommandChunk*> queue_;
  uint64_t pending_ = 0;
  bool stop_ = false;
  std::atomic<uint64_t> handed_over_{0};
  void (*make_room_)(void* user) = nullptr;
  void* make_room_user_ = nullptr;
  bool making_room_ = false;
  // Read by the workers under the mutex.
  bool fail_reset_for_test_ = false;
  HRESULT close_result_for_test_ = S_OK;
};

}  // namespace qv::gpu
