/*
 * Brings a test image up to a running main thread in one pass. A false return stops at the step
 * that failed and undoes none of the earlier ones.
 */
#include "boot/testing/mini_boot.h"

#include <memory>

#include "boot/kernel_imports.h"
#include "runtime/allocators.h"
#include "runtime/dispatch_rows.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"

namespace qv::testing {

bool MiniBoot(const dispatch::Image& image, void (*load)(uint8_t* mem), uint32_t stack_size,
              uint32_t tls_size) {
  const dispatch::ImageDescriptor& d = image.descriptor;
  if (!memory::Reserve()) return false;
  uint8_t* mem = memory::Base();
  memory::CommitImage(d.image_base, d.image_size);
  memory::CommitImageTail(d.image_base + d.image_size, image.state_end);
  // The loader writes straight into guest memory, so its range has to be committed first.
  load(mem);
  if (!kernel::InitKernelData()) return false;
  if (!dispatch::BuildFrom(image, dispatch::RegisteredRows())) return false;
  boot::ResolveKernelImports(mem, d.kernel_thunk_table, d.image_base + d.image_size);
  const std::shared_ptr<kernel::Thread> main_thread =
      kernel::CreateThread(stack_size, tls_size, 0, d.entry, 0, false);
  if (!main_thread) return false;
  kernel::GateInit();
  // Starting comes last, so the image's entry finds its imports resolved and the gate set up.
  kernel::StartThread(main_thread);
  return true;
}

}  // namespace qv::testing
