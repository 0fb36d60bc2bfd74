/*
 * Describes the synthetic image and prepares its guest memory. LoadImage commits the range before
 * it writes the thunk table, so it has to run before other code touches the image's data.
 */
#include "runtime/testing/synthetic/image.h"

#include "runtime/memory.h"

namespace qv::synthetic {
namespace {

const uint32_t kResumeList[] = {kGuardedResume, kOuterResume, kInnerResume, kRepeatResume, 0};

const dispatch::Image kImage{
    {kCodeStart, kCodeEnd, kImageBase, kImageSize, kEntry, kThunkTable, {0x11111111, 0x22222222}},
    kResumeList,
    false};

}  // namespace

const dispatch::Image& Image() {
  return kImage;
}

void LoadImage(uint8_t* mem, bool resolved) {
  memory::Commit(kImageBase, kImageSize);
  uint32_t at = kThunkTable;
  for (uint32_t ordinal : kImports) {
    uint32_t entry = 0x80000000u | ordinal;
    if (resolved) {
      entry = exports::DataAddress(ordinal);
      // A data address of 0 means the ordinal has no data export, so the entry becomes its
      // callable thunk address instead.
      if (entry == 0) entry = exports::ThunkAddress(ordinal);
    }
    Store(mem, at, entry);
    at += 4;
  }
  Store<uint32_t>(mem, at, 0);
}

void FillCallbacks(uint8_t* mem, Guest<Callbacks> callbacks) {
  const Callbacks c = Deref(mem, callbacks);
  c.add_one() = {kAddOne};
  c.add_two() = {exports::ThunkAddress(kExportAdd2)};
  c.area() = {kRectArea};
}

}  // namespace qv::synthetic
