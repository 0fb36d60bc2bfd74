#pragma once
// The console's status codes, open results, create dispositions and create options as the
// file exports use them.

#include <cstdint>

namespace qv::fs {

constexpr uint32_t kStatusSuccess = 0;
constexpr uint32_t kStatusPending = 0x103;
constexpr uint32_t kStatusNoMoreFiles = 0x80000006;
constexpr uint32_t kStatusUnsuccessful = 0xC0000001;
constexpr uint32_t kStatusAccessViolation = 0xC0000005;
constexpr uint32_t kStatusInvalidHandle = 0xC0000008;
constexpr uint32_t kStatusInvalidParameter = 0xC000000D;
constexpr uint32_t kStatusNoSuchFile = 0xC000000F;
constexpr uint32_t kStatusEndOfFile = 0xC0000011;
constexpr uint32_t kStatusAccessDenied = 0xC0000022;
constexpr uint32_t kStatusBufferTooSmall = 0xC0000023;
constexpr uint32_t kStatusObjectNameNotFound = 0xC0000034;
constexpr uint32_t kStatusObjectNameCollision = 0xC0000035;
constexpr uint32_t kStatusObjectPathNotFound = 0xC000003A;
constexpr uint32_t kStatusDiskFull = 0xC000007F;
constexpr uint32_t kStatusFileIsADirectory = 0xC00000BA;

// The Information of an open.
constexpr uint32_t kFileOpened = 1;
constexpr uint32_t kFileCreated = 2;
constexpr uint32_t kFileOverwritten = 3;
constexpr uint32_t kFileExists = 4;
constexpr uint32_t kFileDoesNotExist = 5;

constexpr uint32_t kFileSupersede = 0;
constexpr uint32_t kFileOpen = 1;
constexpr uint32_t kFileCreate = 2;
constexpr uint32_t kFileOpenIf = 3;
constexpr uint32_t kFileOverwrite = 4;
constexpr uint32_t kFileOverwriteIf = 5;

constexpr uint32_t kFileDirectoryFile = 0x1;
constexpr uint32_t kFileSynchronousIoAlert = 0x10;
constexpr uint32_t kFileSynchronousIoNonalert = 0x20;
constexpr uint32_t kFileNonDirectoryFile = 0x40;
constexpr uint32_t kFileDeleteOnClose = 0x1000;

constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

}  // namespace qv::fs
