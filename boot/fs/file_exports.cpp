// The file system's kernel exports, entered in the export table among the program's
// static initialisers.

#include "boot/fs/directory.h"
#include "boot/fs/information.h"
#include "boot/fs/link_exports.h"
#include "boot/fs/open_files.h"
#include "boot/fs/transfers.h"
#include "runtime/calling.h"
#include "runtime/exports.h"

namespace qv::fs {
namespace {

using namespace kernel;

// The object is never used by name; constructing it does the work. Its 19 entries stand in the
// same order as the numbers in kFileExportOrdinals, from NtCreateFile at 190 to
// NtQuerySymbolicLinkObject at 215, so an export added here needs its ordinal at the same place
// there. The using directive above lets the entries name functions of the kernel namespace
// directly.
const exports::Registration kExports{
    QV_EXPORT(Stdcall, NtCreateFile),
    QV_EXPORT(Stdcall, NtOpenFile),
    QV_EXPORT(Stdcall, NtReadFile),
    QV_EXPORT(Stdcall, NtWriteFile),
    QV_EXPORT(Stdcall, NtReadFileScatter),
    QV_EXPORT(Stdcall, NtWriteFileGather),
    QV_EXPORT(Stdcall, NtQueryInformationFile),
    QV_EXPORT(Stdcall, NtSetInformationFile),
    QV_EXPORT(Stdcall, NtQueryVolumeInformationFile),
    QV_EXPORT(Stdcall, NtQueryDirectoryFile),
    QV_EXPORT(Stdcall, NtQueryFullAttributesFile),
    QV_EXPORT(Stdcall, NtDeleteFile),
    QV_EXPORT(Stdcall, NtFlushBuffersFile),
    QV_EXPORT(Stdcall, NtFsControlFile),
    QV_EXPORT(Stdcall, NtDeviceIoControlFile),
    QV_EXPORT(Stdcall, IoCreateSymbolicLink),
    QV_EXPORT(Stdcall, IoDeleteSymbolicLink),
    QV_EXPORT(Stdcall, NtOpenSymbolicLinkObject),
    QV_EXPORT(Stdcall, NtQuerySymbolicLinkObject),
};

}  // namespace
}  // namespace qv::fs
