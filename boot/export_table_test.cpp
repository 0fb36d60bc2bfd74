// The whole export table of a program that links the runtime, the file system and the
// synthetic test image: every slot of the 400 holds what it should and nothing else.

#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::boot::export_table_test {
namespace {

// Compares the live export table, slot by slot, with tables written out by hand. The rows below
// pair an ordinal with a name, and the array a row sits in says whether it is a function or a data
// export. The test folds the arrays into one map keyed by ordinal, then walks the slot numbers and
// asks the runtime what each one holds. An ordinal without a row must be empty, so a change to the
// set of registered exports needs a matching change here.
struct Slot {
  // The slot number and the map key, so it may appear once across all the arrays. Rows need no
  // numeric order: kFunctions is grouped by subject and goes from 328 back to 260.
  uint32_t ordinal;
  // Points at a string literal, so it stays valid for the whole run. It must match the registered
  // name exactly, case included.
  const char* name;
};

// The function exports of the kernel, the file system's among them.
constexpr Slot kFunctions[] = {
    // Memory manager and pools
    {14, "ExAllocatePool"},
    {15, "ExAllocatePoolWithTag"},
    {17, "ExFreePool"},
    {23, "ExQueryPoolBlockSize"},
    {165, "MmAllocateContiguousMemory"},
    {166, "MmAllocateContiguousMemoryEx"},
    {167, "MmAllocateSystemMemory"},
    {168, "MmClaimGpuInstanceMemory"},
    {169, "MmCreateKernelStack"},
    {170, "MmDeleteKernelStack"},
    {171, "MmFreeContiguousMemory"},
    {172, "MmFreeSystemMemory"},
    {173, "MmGetPhysicalAddress"},
    {174, "MmIsAddressValid"},
    {175, "MmLockUnlockBufferPages"},
    {176, "MmLockUnlockPhysicalPage"},
    {178, "MmPersistContiguousMemory"},
    {179, "MmQueryAddressProtect"},
    {180, "MmQueryAllocationSize"},
    {181, "MmQueryStatistics"},
    {182, "MmSetAddressProtect"},
    {184, "NtAllocateVirtualMemory"},
    {199, "NtFreeVirtualMemory"},
    {204, "NtProtectVirtualMemory"},
    {217, "NtQueryVirtualMemory"},
    {327, "XeLoadSection"},
    {328, "XeUnloadSection"},
    // Runtime library
    {260, "RtlAnsiStringToUnicodeString"},
    {261, "RtlAppendStringToString"},
    {262, "RtlAppendUnicodeStringToString"},
    {263, "RtlAppendUnicodeToString"},
    {266, "RtlCaptureStackBackTrace"},
    {267, "RtlCharToInteger"},
    {268, "RtlCompareMemory"},
    {269, "RtlCompareMemoryUlong"},
    {270, "RtlCompareString"},
    {271, "RtlCompareUnicodeString"},
    {272, "RtlCopyString"},
    {273, "RtlCopyUnicodeString"},
    {274, "RtlCreateUnicodeString"},
    {275, "RtlDowncaseUnicodeChar"},
    {276, "RtlDowncaseUnicodeString"},
    {279, "RtlEqualString"},
    {280, "RtlEqualUnicodeString"},
    {281, "RtlExtendedIntegerMultiply"},
    {282, "RtlExtendedLargeIntegerDivide"},
    {283, "RtlExtendedMagicDivide"},
    {284, "RtlFillMemory"},
    {285, "RtlFillMemoryUlong"},
    {286, "RtlFreeAnsiString"},
    {287, "RtlFreeUnicodeString"},
    {288, "RtlGetCallersAddress"},
    {289, "RtlInitAnsiString"},
    {290, "RtlInitUnicodeString"},
    {292, "RtlIntegerToChar"},
    {293, "RtlIntegerToUnicodeString"},
    {296, "RtlLowerChar"},
    {298, "RtlMoveMemory"},
    {299, "RtlMultiByteToUnicodeN"},
    {300, "RtlMultiByteToUnicodeSize"},
    {307, "RtlUlongByteSwap"},
    {308, "RtlUnicodeStringToAnsiString"},
    {309, "RtlUnicodeStringToInteger"},
    {310, "RtlUnicodeToMultiByteN"},
    {311, "RtlUnicodeToMultiByteSize"},
    {313, "RtlUpcaseUnicodeChar"},
    {314, "RtlUpcaseUnicodeString"},
    {315, "RtlUpcaseUnicodeToMultiByteN"},
    {316, "RtlUpperChar"},
    {317, "RtlUpperString"},
    {318, "RtlUshortByteSwap"},
    {319, "RtlWalkFrameChain"},
    {320, "RtlZeroMemory"},
    // Interlocked operations, singly linked lists and status codes
    {51, "InterlockedCompareExchange"},
    {52, "InterlockedDecrement"},
    {53, "InterlockedIncrement"},
    {54, "InterlockedExchange"},
    {55, "InterlockedExchangeAdd"},
    {56, "InterlockedFlushSList"},
    {57, "InterlockedPopEntrySList"},
    {58, "InterlockedPushEntrySList"},
    {232, "NtUserIoApcDispatcher"},
    {301, "RtlNtStatusToDosError"},
    // Exceptions and debug output
    {6, "DbgBreakPointWithStatus"},
    {8, "DbgPrint"},
    {26, "ExRaiseException"},
    {302, "RtlRaiseException"},
    {312, "RtlUnwind"},
    {361, "RtlSnprintf"},
    {362, "RtlSprintf"},
    // Objects, events, mutants, semaphores and waits
    {108, "KeInitializeEvent"},
    {110, "KeInitializeMutant"},
    {112, "KeInitializeSemaphore"},
    {123, "KePulseEvent"},
    {131, "KeReleaseMutant"},
    {132, "KeReleaseSemaphore"},
    {138, "KeResetEvent"},
    {145, "KeSetEvent"},
    {146, "KeSetEventBoostPriority"},
    {158, "KeWaitForMultipleObjects"},
    {159, "KeWaitForSingleObject"},
    {186, "NtClearEvent"},
    {187, "NtClose"},
    {189, "NtCreateEvent"},
    {192, "NtCreateMutant"},
    {193, "NtCreateSemaphore"},
    {197, "NtDuplicateObject"},
    {205, "NtPulseEvent"},
    {221, "NtReleaseMutant"},
    {222, "NtReleaseSemaphore"},
    {225, "NtSetEvent"},
    {230, "NtSignalAndWaitForSingleObjectEx"},
    {233, "NtWaitForSingleObject"},
    {234, "NtWaitForSingleObjectEx"},
    {235, "NtWaitForMultipleObjectsEx"},
    {246, "ObReferenceObjectByHandle"},
    {247, "ObReferenceObjectByName"},
    {250, "ObfDereferenceObject"},
    // Timers, DPCs and interrupts
    {44, "HalGetInterruptVector"},
    {97, "KeCancelTimer"},
    {98, "KeConnectInterrupt"},
    {100, "KeDisconnectInterrupt"},
    {107, "KeInitializeDpc"},
    {109, "KeInitializeInterrupt"},
    {113, "KeInitializeTimerEx"},
    {119, "KeInsertQueueDpc"},
    {137, "KeRemoveQueueDpc"},
    {149, "KeSetTimer"},
    {150, "KeSetTimerEx"},
    {153, "KeSynchronizeExecution"},
    {185, "NtCancelTimer"},
    {194, "NtCreateTimer"},
    {229, "NtSetTimerEx"},
    // Threads and critical sections
    {92, "KeAlertResumeThread"},
    {101, "KeEnterCriticalRegion"},
    {104, "KeGetCurrentThread"},
    {122, "KeLeaveCriticalRegion"},
    {124, "KeQueryBasePriorityThread"},
    {139, "KeRestoreFloatingPointState"},
    {140, "KeResumeThread"},
    {142, "KeSaveFloatingPointState"},
    {143, "KeSetBasePriorityThread"},
    {144, "KeSetDisableBoostThread"},
    {148, "KeSetPriorityThread"},
    {152, "KeSuspendThread"},
    {206, "NtQueueApcThread"},
    {224, "NtResumeThread"},
    {231, "NtSuspendThread"},
    {238, "NtYieldExecution"},
    {254, "PsCreateSystemThread"},
    {255, "PsCreateSystemThreadEx"},
    {258, "PsTerminateSystemThread"},
    {277, "RtlEnterCriticalSection"},
    {278, "RtlEnterCriticalSectionAndRegion"},
    {291, "RtlInitializeCriticalSection"},
    {294, "RtlLeaveCriticalSection"},
    {295, "RtlLeaveCriticalSectionAndRegion"},
    {306, "RtlTryEnterCriticalSection"},
    // Time and IRQL
    {99, "KeDelayExecutionThread"},
    {103, "KeGetCurrentIrql"},
    {121, "KeIsExecutingDpc"},
    {125, "KeQueryInterruptTime"},
    {126, "KeQueryPerformanceCounter"},
    {127, "KeQueryPerformanceFrequency"},
    {128, "KeQuerySystemTime"},
    {129, "KeRaiseIrqlToDpcLevel"},
    {130, "KeRaiseIrqlToSynchLevel"},
    {151, "KeStallExecutionProcessor"},
    {160, "KfRaiseIrql"},
    {161, "KfLowerIrql"},
    {228, "NtSetSystemTime"},
    {304, "RtlTimeFieldsToTime"},
    {305, "RtlTimeToTimeFields"},
    // HAL, debug, device and system
    {1, "AvGetSavedDataAddress"},
    {2, "AvSendTVEncoderOption"},
    {3, "AvSetDisplayMode"},
    {4, "AvSetSavedDataAddress"},
    {5, "DbgBreakPoint"},
    {24, "ExQueryNonVolatileSetting"},
    {29, "ExSaveNonVolatileSetting"},
    {35, "FscGetCacheSize"},
    {36, "FscInvalidateIdleBlocks"},
    {37, "FscSetCacheSize"},
    {46, "HalReadWritePCISpace"},
    {47, "HalRegisterShutdownNotification"},
    {49, "HalReturnToFirmware"},
    {62, "IoBuildSynchronousFsdRequest"},
    {65, "IoCreateDevice"},
    {74, "IoInvalidDeviceRequest"},
    {81, "IoStartNextPacket"},
    {83, "IoStartPacket"},
    {84, "IoSynchronousDeviceIoControlRequest"},
    {85, "IoSynchronousFsdRequest"},
    {86, "IofCallDriver"},
    {87, "IofCompleteRequest"},
    {90, "IoDismountVolume"},
    {91, "IoDismountVolumeByName"},
    {95, "KeBugCheck"},
    {248, "ObReferenceObjectByPointer"},
    {251, "ObfReferenceObject"},
    {252, "PhyGetLinkState"},
    {253, "PhyInitialize"},
    {264, "RtlAssert"},
    {352, "RtlRip"},
    {358, "HalIsResetOrShutdownPending"},
    {359, "IoMarkIrpMustComplete"},
    {360, "HalInitiateShutdown"},
    {365, "HalEnableSecureTrayEject"},
    {366, "HalWriteSMCScratchRegister"},
    // Cryptography
    {335, "XcSHAInit"},
    {336, "XcSHAUpdate"},
    {337, "XcSHAFinal"},
    {338, "XcRC4Key"},
    {339, "XcRC4Crypt"},
    {340, "XcHMAC"},
    {344, "XcVerifyPKCS1Signature"},
    {345, "XcModExp"},
    {346, "XcDESKeyParity"},
    {347, "XcKeyTable"},
    {349, "XcBlockCryptCBC"},
    // Files and symbolic links
    {67, "IoCreateSymbolicLink"},
    {69, "IoDeleteSymbolicLink"},
    {190, "NtCreateFile"},
    {195, "NtDeleteFile"},
    {196, "NtDeviceIoControlFile"},
    {198, "NtFlushBuffersFile"},
    {200, "NtFsControlFile"},
    {202, "NtOpenFile"},
    {203, "NtOpenSymbolicLinkObject"},
    {207, "NtQueryDirectoryFile"},
    {210, "NtQueryFullAttributesFile"},
    {211, "NtQueryInformationFile"},
    {215, "NtQuerySymbolicLinkObject"},
    {218, "NtQueryVolumeInformationFile"},
    {219, "NtReadFile"},
    {220, "NtReadFileScatter"},
    {226, "NtSetInformationFile"},
    {236, "NtWriteFile"},
    {237, "NtWriteFileGather"},
};

// Exports that are reached through an address instead of being called. Nothing in a row marks it
// as data; being in this array does. Moving a row to kFunctions would turn its expectations round:
// slot 16 must have a data address and no function, while slot 14 must have a function and no data
// address.
constexpr Slot kDataExports[] = {
    {16, "ExEventObjectType"},
    {22, "ExMutantObjectType"},
    {30, "ExSemaphoreObjectType"},
    {31, "ExTimerObjectType"},
    {40, "HalDiskCachePartitionCount"},
    {41, "HalDiskModelNumber"},
    {42, "HalDiskSerialNumber"},
    {64, "IoCompletionObjectType"},
    {70, "IoDeviceObjectType"},
    {71, "IoFileObjectType"},
    {88, "KdDebuggerEnabled"},
    {89, "KdDebuggerNotPresent"},
    {120, "KeInterruptTime"},
    {154, "KeSystemTime"},
    {156, "KeTickCount"},
    {157, "KeTimeIncrement"},
    {164, "LaunchDataPage"},
    {240, "ObDirectoryObjectType"},
    {249, "ObSymbolicLinkObjectType"},
    {259, "PsThreadObjectType"},
    {321, "XboxEEPROMKey"},
    {322, "XboxHardwareInfo"},
    {323, "XboxHDKey"},
    {324, "XboxKrnlVersion"},
    {325, "XboxSignatureKey"},
    {326, "XeImageFileName"},
    {353, "XboxLANKey"},
    {354, "XboxAlternateSignatureKeys"},
    {355, "XePublicKeyData"},
    {356, "HalBootSMCVideoMode"},
    {357, "IdexChannelObject"},
};

// The synthetic image's test exports lie above the kernel's ordinals; this program links
// the image (through the runtime's test support), so they are expected here too.
constexpr Slot kTestExports[] = {
    {synthetic::kExportAdd2, "SynthAdd2"},     {synthetic::kExportVoid, "SynthVoid"},
    {synthetic::kExportFormat, "SynthFormat"}, {synthetic::kExportFastAdd, "SynthFastAdd"},
    {synthetic::kExportWide, "SynthWide"},
};

// Works in two stages. Fatal assertions first prove that the expected tables are themselves
// consistent, since a wrong table would make the later results meaningless. Non-fatal expectations
// then compare the slots, so one run reports every slot that differs instead of stopping at the
// first.
TEST(ExportTable, EverySlotHoldsItsExportOrNothing) {
  // The counts are literals on purpose: a row lost or added by accident in an edit stops the test
  // here. Whoever adds or removes an export must change the count here and again in the sum below.
  ASSERT_EQ(std::size(kFunctions), 239u);
  ASSERT_EQ(std::size(kDataExports), 31u);
  // kNone is not stored in the map; it stands for an ordinal that the lookup does not find.
  enum class Kind { kNone, kFunction, kData };
  // Ordinal to kind and name. Only ordinals with a row get an entry, and the loop below must look
  // them up with find, because operator[] would insert the missing ones.
  std::map<uint32_t, std::pair<Kind, std::string>> expected;
  // Assignment through operator[] overwrites silently, so a repeated ordinal leaves no trace
  // except a map that is smaller than the number of rows. The size check after the three loops
  // relies on this.
  for (const Slot& s : kFunctions) expected[s.ordinal] = {Kind::kFunction, s.name};
  for (const Slot& s : kTestExports) expected[s.ordinal] = {Kind::kFunction, s.name};
  for (const Slot& s : kDataExports) expected[s.ordinal] = {Kind::kData, s.name};
  // With the five test exports the sum is 239 + 31 + 5 = 275. If one ordinal stood in two rows,
  // within one array or across two, the map would hold 274 entries and the test would end here.
  ASSERT_EQ(expected.size(), 239u + 31u + std::size(kTestExports));  // no ordinal twice

  // An expectation and not an assertion, so that the slots are still walked after a failure and
  // show which ones are affected.
  EXPECT_TRUE(exports::CheckRegistrations());
  // Runs over the slot numbers and not over the expected rows, because a walk over the rows could
  // not notice an export registered in a slot that should be empty. Slot 7, for example, lies
  // between the rows for 6 and 8 and has none of its own.
  for (uint32_t ordinal = 0; ordinal < exports::kSlotCount; ++ordinal) {
    // Adds the ordinal to any failure message of this pass. Without it the messages would show
    // only true against false, with no hint of the slot.
    SCOPED_TRACE(ordinal);
    const auto it = expected.find(ordinal);
    // The iterator is read only when the lookup succeeded; the end iterator must not be
    // dereferenced.
    const Kind kind = it == expected.end() ? Kind::kNone : it->second.first;
    // Both sides are booleans, so the check fails in either direction: a function that is missing,
    // and a function in a slot meant for data or for nothing.
    EXPECT_EQ(exports::Function(ordinal) != nullptr, kind == Kind::kFunction);
    // Zero means that the slot has no data address. Together with the line above, this keeps a
    // slot from being both function and data.
    EXPECT_EQ(exports::DataAddress(ordinal) != 0, kind == Kind::kData);
    // Must hold for both kinds of export. For an empty slot all three queries have to say no.
    EXPECT_EQ(exports::IsImplemented(ordinal), kind != Kind::kNone);
    // Guards the iterator again: for an empty slot it is the end iterator and there is no name to
    // compare. What the runtime returns as the name of such a slot is therefore not checked.
    if (kind != Kind::kNone) {
      // Compares the characters and not the pointers, as the two strings come from different
      // places. A null name counts as a mismatch here and does not crash the test. This check
      // catches two exports of the same kind with swapped ordinals, which the three checks above
      // would let through.
      EXPECT_STREQ(exports::Name(ordinal), it->second.second.c_str());
    }
  }
}

}  // namespace
}  // namespace qv::boot::export_table_test
