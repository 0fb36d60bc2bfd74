/*
 * Turns the runtime's linked breadcrumb nodes into records of its own, then writes error lines for
 * unfinished command lists and for a page fault. Reading and logging are separate steps joined
 * only by the record vector, so logging breadcrumbs never touches the runtime's nodes.
 */
#include "gpu/d3d12/dred.h"

#include "base/log.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kMostBreadcrumbLines = 8;
// A list longer than any the runtime keeps is a damaged one.
constexpr uint32_t kMostNodes = 65536;
// Printed as 4294967295 when no operation code is held for the point where the list stopped.
constexpr uint32_t kNoOperation = 0xFFFFFFFF;

}  // namespace

const IID kIidDredSettings = {
    0x82BC481C, 0x6B9B, 0x4030, {0xAE, 0xDB, 0x7E, 0xE3, 0xD1, 0xDF, 0x1E, 0x63}};
const IID kIidDredData = {
    0x98931D33, 0x5AE8, 0x4791, {0xAA, 0x3C, 0x1A, 0x73, 0xA2, 0x93, 0x4E, 0x71}};

std::vector<BreadcrumbRecord> ReadBreadcrumbs(const DredBreadcrumbNode* head) {
  std::vector<BreadcrumbRecord> records;
  for (const DredBreadcrumbNode* node = head; node != nullptr && records.size() < kMostNodes;
       node = node->next) {
    BreadcrumbRecord record;
    record.count = node->breadcrumb_count;
    if (node->last_breadcrumb_value != nullptr) record.completed = *node->last_breadcrumb_value;
    if (node->command_history != nullptr) {
      record.history.assign(node->command_history, node->command_history + record.count);
    }
    records.push_back(std::move(record));
  }
  return records;
}

void LogBreadcrumbs(const std::vector<BreadcrumbRecord>& records) {
  uint32_t lines = 0;
  for (const BreadcrumbRecord& record : records) {
    if (lines == kMostBreadcrumbLines) break;
    // Finished lists (8 of 8) and empty ones (0 of 0) are passed over without using up one of the
    // eight lines.
    if (record.completed >= record.count) continue;
    // The completed count doubles as the index of the first unfinished operation: 3 completed of 5
    // picks history[3], the fourth.
    const uint32_t next =
        record.completed < record.history.size() ? record.history[record.completed] : kNoOperation;
    log::Write(log::Severity::kError,
               "d3d12: DRED: a command list stopped at operation %u of %u (next op %u)",
               record.completed, record.count, next);
    ++lines;
  }
}

void LogPageFault(uint64_t address) {
  if (address == 0) return;
  log::Write(log::Severity::kError, "d3d12: DRED: page fault at GPU address %016llX",
             static_cast<unsigned long long>(address));
}

}  // namespace qv::gpu
