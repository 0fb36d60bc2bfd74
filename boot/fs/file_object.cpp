/*
 * Turns a guest handle into its file or link object, giving null for an unknown handle or another
 * kind, and finishes a file when its last owner lets go: close first, then delete if marked.
 */
#include "boot/fs/file_object.h"

#include <system_error>

#include "base/log.h"
#include "boot/fs/device_map.h"
#include "runtime/guest_types.h"

namespace qv::fs {

FileObject::~FileObject() {
  if (stream != nullptr) {
    std::error_code error;
    if (!stream->Close(error)) {
      log::Write(log::Severity::kWarn, "files: %s could not be closed (%s)", guest_path.c_str(),
                 error.message().c_str());
    }
    // The host handle is released before the removal below, because some hosts refuse to delete a
    // file that is open.
    stream.reset();
  }
  if (delete_on_close && !host_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove(host_path, ignored);
    ForgetHostNames();
  }
}

std::shared_ptr<FileObject> LookupFile(u32 handle) {
  std::shared_ptr<kernel::Object> object = kernel::LookupHandle(handle);
  if (object == nullptr || object->kind != kernel::ObjectKind::kFile) return nullptr;
  return std::dynamic_pointer_cast<FileObject>(object);
}

std::shared_ptr<LinkObject> LookupLink(u32 handle) {
  std::shared_ptr<kernel::Object> object = kernel::LookupHandle(handle);
  if (object == nullptr || object->kind != kernel::ObjectKind::kLink) return nullptr;
  return std::dynamic_pointer_cast<LinkObject>(object);
}

}  // namespace qv::fs
