#pragma once
// Device-removed extended data: the breadcrumbs and page fault the Direct3D 12 runtime keeps
// when it was asked to at start, read after the device is lost. This build's system headers
// lack the interfaces, so they are declared here as the runtime lays them out; the report
// itself works on records of our own.

#include <cstdint>
#include <vector>

#include <d3d12.h>

namespace qv::gpu {

constexpr int32_t kDredForcedOn = 2;

struct DredBreadcrumbNode {
  const char* command_list_name_a;
  const wchar_t* command_list_name_w;
  const char* queue_name_a;
  const wchar_t* queue_name_w;
  ID3D12GraphicsCommandList* command_list;
  ID3D12CommandQueue* queue;
  uint32_t breadcrumb_count;
  const uint32_t* last_breadcrumb_value;  // null: none completed
  const int32_t* command_history;         // breadcrumb_count operation codes, or null
  const DredBreadcrumbNode* next;
};

struct DredBreadcrumbsOutput {
  const DredBreadcrumbNode* head;
};

struct DredPageFaultOutput {
  uint64_t page_fault_address;
  const void* existing_allocations;
  const void* freed_allocations;
};

// ID3D12DeviceRemovedExtendedDataSettings.
struct IDredSettings : public IUnknown {
  virtual void STDMETHODCALLTYPE SetAutoBreadcrumbsEnablement(int32_t enablement) = 0;
  virtual void STDMETHODCALLTYPE SetPageFaultEnablement(int32_t enablement) = 0;
  virtual void STDMETHODCALLTYPE SetWatsonDumpEnablement(int32_t enablement) = 0;
};

// ID3D12DeviceRemovedExtendedData.
struct IDredData : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAutoBreadcrumbsOutput(DredBreadcrumbsOutput* output) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageFaultAllocationOutput(DredPageFaultOutput* output) = 0;
};

extern const IID kIidDredSettings;
extern const IID kIidDredData;

// One command list's breadcrumbs: operations completed, operations in all, and the
// operation codes in order (empty when the runtime kept none).
struct BreadcrumbRecord {
  uint32_t completed = 0;
  uint32_t count = 0;
  std::vector<uint32_t> history;
};

// The list from its head, in order.
std::vector<BreadcrumbRecord> ReadBreadcrumbs(const DredBreadcrumbNode* head);
// A line for each unfinished list, at most eight.
void LogBreadcrumbs(const std::vector<BreadcrumbRecord>& records);
// A line unless the address is 0.
void LogPageFault(uint64_t address);

}  // namespace qv::gpu
