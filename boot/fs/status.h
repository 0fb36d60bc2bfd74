/*
 * Gives the file code its own spelling of the runtime's status values, so codes returned by an
 * export compare equal to the status:: constants without conversion. The other groups are plain
 * numbers that guest code passes in or reads back, so renumbering one would break the game's side
 * of the call.
 */
#pragma once
// The console's status codes (runtime/status.h, under the names the file code uses), open
// results, create dispositions and create options as the file exports use them.

#include <cstdint>

#include "runtime/status.h"

namespace qv::fs {

constexpr uint32_t kStatusSuccess = status::kSuccess;
constexpr uint32_t kStatusPending = status::kPending;
constexpr uint32_t kStatusNoMoreFiles = status::kNoMoreFiles;
constexpr uint32_t kStatusUnsuccessful = status::kUnsuccessful;
constexpr uint32_t kStatusAccessViolation = status::kAccessViolation;
constexpr uint32_t kStatusInvalidHandle = status::kInvalidHandle;
constexpr uint32_t kStatusInvalidParameter = status::kInvalidParameter;
constexpr uint32_t kStatusNoSuchFile = status::kNoSuchFile;
constexpr uint32_t kStatusEndOfFile = status::kEndOfFile;
constexpr uint32_t kStatusAccessDenied = status::kAccessDenied;
constexpr uint32_t kStatusBufferTooSmall = status::kBufferTooSmall;
constexpr uint32_t kStatusObjectNameNotFound = status::kObjectNameNotFound;
constexpr uint32_t kStatusObjectNameCollision = status::kObjectNameCollision;
constexpr uint32_t kStatusObjectPathNotFound = status::kObjectPathNotFound;
constexpr uint32_t kStatusDiskFull = status::kDiskFull;
constexpr uint32_t kStatusFileIsADirectory = status::kFileIsADirectory;

// The Information of an open.
constexpr uint32_t kFileOpened = 1;
constexpr uint32_t kFileCreated = 2;
constexpr uint32_t kFileOverwritten = 3;
constexpr uint32_t kFileExists = 4;
constexpr uint32_t kFileDoesNotExist = 5;

// One disposition is chosen per open; these are consecutive values, not bits to combine. kFileOpen
// as a request and kFileOpened as a result share the value 1 but not the meaning.
constexpr uint32_t kFileSupersede = 0;
constexpr uint32_t kFileOpen = 1;
constexpr uint32_t kFileCreate = 2;
constexpr uint32_t kFileOpenIf = 3;
constexpr uint32_t kFileOverwrite = 4;
constexpr uint32_t kFileOverwriteIf = 5;

// Single bits, combined with or. An open with neither synchronous bit gives a file whose transfers
// answer kStatusPending.
constexpr uint32_t kFileDirectoryFile = 0x1;
constexpr uint32_t kFileSynchronousIoAlert = 0x10;
constexpr uint32_t kFileSynchronousIoNonalert = 0x20;
constexpr uint32_t kFileNonDirectoryFile = 0x40;
constexpr uint32_t kFileDeleteOnClose = 0x1000;

// Attributes are numbered apart from the options: 0x10 is a directory here but
// kFileSynchronousIoAlert above.
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

}  // namespace qv::fs
