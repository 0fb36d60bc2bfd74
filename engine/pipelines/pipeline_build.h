#pragma once
// The pipeline build: an open pipeline checked, its nodes put in run order from the entry
// node, its connections packed, its cluster slots assigned in the scratch arena, its work
// buffer shrunk and every node set up. Beside it the work-buffer routines that editing uses:
// resizing with the buffer's pointers moved along, and laying a buffer out for editing again
// (into the same pipeline or, copying the nodes, into another).

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The build's error codes.
constexpr u32 kErrorPipelineNotOpen = 52;
constexpr u32 kErrorBadEntryNode = 36;
constexpr u32 kErrorNodeWithoutInput = 34;
constexpr u32 kErrorNodeUnreached = 28;

// Bytes of the edit layout per node of the limit: the node record, its 32-word output list
// and its build record.
constexpr u32 kEditListBytes = 128;
constexpr u32 kEditBytesPerNode = PipelineNode::kSize + kEditListBytes + NodeBuildRecord::kSize;

// The ordering walk's state: the pipeline and the next position to give.
struct SortState : GuestRecord<8> {
  auto pipeline() const { return Field<u32, 0>(); }
  auto next() const { return Field<u32, 4>(); }
};

Guest<Pipeline> PipelineBuild(Env& g, Guest<Pipeline> pipeline);
// Register calls: the size in eax and the pipeline in esi; TRUE or FALSE.
u32 PipelineReserveWork(Env& g, u32 size, Guest<Pipeline> pipeline);
u32 PipelineLayoutForEdit(Env& g, Guest<Pipeline> destination, Guest<Pipeline> source);

// What PipelineRestoreEditLayout found: the edit layout in place, laid out anew in a grown
// buffer, or a growth refused (error 0x80000013 reported, the pipeline untouched).
enum class EditLayout { kKept, kRestored, kRefused };
// An open pipeline whose buffer is smaller than the edit layout was left in its built
// layout by a build whose set-up failed after the shrink and whose buffer could not grow
// back: its buffer grows to the edit layout's size and is laid out for editing, so that no
// edit or build writes past the buffer or through a cleared build record.
EditLayout PipelineRestoreEditLayout(Env& g, Guest<Pipeline> pipeline);
// Register calls: the slot count in eax, the pipeline in edx.
u32 PipelineTableBytes(Env& g, u32 slots, Guest<Pipeline> pipeline);
// Register calls with the pipeline in edx, in esi for the sort.
u32 PipelineNodeTableBytes(Env& g, Guest<Pipeline> pipeline);
Guest<Pipeline> PipelineSortNodes(Env& g, Guest<Pipeline> pipeline);
void PipelineCountInputs(Env& g, Guest<Pipeline> pipeline);
void PipelineVisitNode(Env& g, Guest<SortState> state, u32 node);

}  // namespace qv::game
