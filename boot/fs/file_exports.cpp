#include "boot/fs/file_exports.h"

#include "boot/fs/directory.h"
#include "boot/fs/information.h"
#include "boot/fs/link_exports.h"
#include "boot/fs/open_files.h"
#include "boot/fs/transfers.h"
#include "runtime/calling.h"
#include "runtime/exports.h"

namespace qv::fs {

bool RegisterExports() {
  using namespace kernel;
  constexpr Entry kRt = Entry::kRuntime;
  exports::Register(190, "NtCreateFile", Stdcall<kimpl_NtCreateFile, kRt>);
  exports::Register(202, "NtOpenFile", Stdcall<kimpl_NtOpenFile, kRt>);
  exports::Register(219, "NtReadFile", Stdcall<kimpl_NtReadFile, kRt>);
  exports::Register(236, "NtWriteFile", Stdcall<kimpl_NtWriteFile, kRt>);
  exports::Register(220, "NtReadFileScatter", Stdcall<kimpl_NtReadFileScatter, kRt>);
  exports::Register(237, "NtWriteFileGather", Stdcall<kimpl_NtWriteFileGather, kRt>);
  exports::Register(211, "NtQueryInformationFile", Stdcall<kimpl_NtQueryInformationFile, kRt>);
  exports::Register(226, "NtSetInformationFile", Stdcall<kimpl_NtSetInformationFile, kRt>);
  exports::Register(218, "NtQueryVolumeInformationFile",
                    Stdcall<kimpl_NtQueryVolumeInformationFile, kRt>);
  exports::Register(207, "NtQueryDirectoryFile", Stdcall<kimpl_NtQueryDirectoryFile, kRt>);
  exports::Register(210, "NtQueryFullAttributesFile",
                    Stdcall<kimpl_NtQueryFullAttributesFile, kRt>);
  exports::Register(195, "NtDeleteFile", Stdcall<kimpl_NtDeleteFile, kRt>);
  exports::Register(198, "NtFlushBuffersFile", Stdcall<kimpl_NtFlushBuffersFile, kRt>);
  exports::Register(200, "NtFsControlFile", Stdcall<kimpl_NtFsControlFile, kRt>);
  exports::Register(196, "NtDeviceIoControlFile", Stdcall<kimpl_NtDeviceIoControlFile, kRt>);
  exports::Register(67, "IoCreateSymbolicLink", Stdcall<kimpl_IoCreateSymbolicLink, kRt>);
  exports::Register(69, "IoDeleteSymbolicLink", Stdcall<kimpl_IoDeleteSymbolicLink, kRt>);
  exports::Register(203, "NtOpenSymbolicLinkObject", Stdcall<kimpl_NtOpenSymbolicLinkObject, kRt>);
  exports::Register(215, "NtQuerySymbolicLinkObject",
                    Stdcall<kimpl_NtQuerySymbolicLinkObject, kRt>);
  return true;
}

}  // namespace qv::fs

// Named on the link line of every program that links boot (boot/CMakeLists.txt), so that
// the linker keeps this object and its registration.
extern "C" {
extern const bool qv_fs_exports_registered;
const bool qv_fs_exports_registered = qv::fs::RegisterExports();
}
