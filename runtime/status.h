#pragma once
// The console's status codes, by their console names, for every export, the exception
// codes and the status-to-error table. Below 0x40000000 a success, from 0x80000000 a
// warning, from 0xC0000000 an error. Last, the result codes of the game's libraries.

#include <cstdint>

namespace qv::status {

constexpr uint32_t kSuccess = 0x00000000;
constexpr uint32_t kUserApc = 0x000000C0;
constexpr uint32_t kTimeout = 0x00000102;
constexpr uint32_t kPending = 0x00000103;
constexpr uint32_t kObjectNameExists = 0x40000000;
constexpr uint32_t kBreakpoint = 0x80000003;
constexpr uint32_t kBufferOverflow = 0x80000005;
constexpr uint32_t kNoMoreFiles = 0x80000006;
constexpr uint32_t kUnsuccessful = 0xC0000001;
constexpr uint32_t kNotImplemented = 0xC0000002;
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInvalidHandle = 0xC0000008;
constexpr uint32_t kInvalidParameter = 0xC000000D;
constexpr uint32_t kNoSuchFile = 0xC000000F;
constexpr uint32_t kInvalidDeviceRequest = 0xC0000010;
constexpr uint32_t kEndOfFile = 0xC0000011;
constexpr uint32_t kNoMemory = 0xC0000017;
constexpr uint32_t kConflictingAddresses = 0xC0000018;
constexpr uint32_t kUnableToFreeVm = 0xC000001A;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kAccessDenied = 0xC0000022;
constexpr uint32_t kBufferTooSmall = 0xC0000023;
constexpr uint32_t kObjectTypeMismatch = 0xC0000024;
constexpr uint32_t kUnwind = 0xC0000027;
constexpr uint32_t kObjectNameInvalid = 0xC0000033;
constexpr uint32_t kObjectNameNotFound = 0xC0000034;
constexpr uint32_t kObjectNameCollision = 0xC0000035;
constexpr uint32_t kObjectPathNotFound = 0xC000003A;
constexpr uint32_t kInvalidPageProtection = 0xC0000045;
constexpr uint32_t kMutantNotOwned = 0xC0000046;
constexpr uint32_t kSemaphoreLimitExceeded = 0xC0000047;
constexpr uint32_t kDiskFull = 0xC000007F;
constexpr uint32_t kIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kDeviceNotConnected = 0xC000009D;
constexpr uint32_t kMemoryNotAllocated = 0xC000009F;
constexpr uint32_t kFileIsADirectory = 0xC00000BA;
constexpr uint32_t kNotSupported = 0xC00000BB;
constexpr uint32_t kNotADirectory = 0xC0000103;
constexpr uint32_t kCannotDelete = 0xC0000121;

// The results of the game's libraries (Direct3D, DirectSound), also given by the host's
// picture reader.
constexpr uint32_t kFail = 0x80004005;
constexpr uint32_t kTestIncomplete = 0x88760834;  // a visibility test not finished yet
constexpr uint32_t kMoreData = 0x88760867;        // a buffer too small for the data

}  // namespace qv::status
