#pragma once
// The HAL, debug, device and system exports: a PC has no encoder, disk cache, PCI space or
// network PHY, so most report success and change nothing; a few answer with fixed values
// that describe the PC as a console would, the debug ones log, the non-volatile settings
// answer from fixed values and the switches, and the title's exits end the process or
// start it again on another image.

#include <cstdint>

#include "runtime/calling.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/args.h"
#include "runtime/status.h"

namespace qv::kernel {

constexpr u32 kLaunchDataPageSize = 4096;
constexpr u32 kLaunchPathOffset = 8;
constexpr u32 kLaunchPathLimit = 520;

// The settings' audio word: XBE_AUDIO_FLAGS read once as hexadecimal, else 0x10001 for
// stereo and 0x10002 for 5.1 output.
u32 AudioFlags();
// The settings' video word: 0x80000, or 0x90000 while widescreen is active.
u32 VideoFlags();

// Arguments in stack order (fastcall ones in ecx and edx); pointers are guest addresses.
u32 kimpl_AvGetSavedDataAddress();
u32 kimpl_AvSendTVEncoderOption(Env& g, u32 register_base, u32 option, u32 parameter,
                                Guest<u32> result);
u32 kimpl_AvSetDisplayMode(u32 register_base, u32 step, u32 mode, u32 format, u32 pitch,
                           u32 frame_buffer);
u32 kimpl_AvSetSavedDataAddress(u32 address);
u32 kimpl_DbgBreakPoint(const Args& args);
u32 kimpl_ExQueryNonVolatileSetting(Env& g, u32 index, Out<u32> type, u32 value, u32 value_length,
                                    Out<u32> result_length);
u32 kimpl_ExSaveNonVolatileSetting(u32 index, u32 type, u32 value, u32 value_length);
u32 kimpl_FscGetCacheSize();
u32 kimpl_FscInvalidateIdleBlocks();
u32 kimpl_FscSetCacheSize(u32 pages);
u32 kimpl_HalReadWritePCISpace(Env& g, u32 bus, u32 slot, u32 register_number, u32 buffer,
                               u32 length, u32 write);
u32 kimpl_HalRegisterShutdownNotification(u32 registration, u32 do_register);
[[noreturn]] void kimpl_HalReturnToFirmware(Env& g, u32 routine);
u32 kimpl_IoBuildSynchronousFsdRequest(u32 major_function, u32 device, u32 buffer, u32 length,
                                       u32 offset, u32 event, u32 status_block);
u32 kimpl_IoCreateDevice(u32 driver, u32 extension_size, u32 name, u32 type, u32 exclusive,
                         u32 device);
u32 kimpl_IoInvalidDeviceRequest(u32 device, u32 irp);
u32 kimpl_IoStartNextPacket(u32 device);
u32 kimpl_IoStartPacket(u32 device, u32 irp, u32 key);
u32 kimpl_IoSynchronousDeviceIoControlRequest(Env& g, u32 control_code, u32 device, u32 input,
                                              u32 input_length, u32 output, u32 output_length,
                                              Out<u32> returned_length, u32 internal);
u32 kimpl_IoSynchronousFsdRequest(u32 major_function, u32 device, u32 buffer, u32 length,
                                  u32 offset);
u32 kimpl_IofCallDriver(u32 device, u32 irp);
u32 kimpl_IofCompleteRequest(u32 irp, u32 priority_boost);
u32 kimpl_IoDismountVolume(u32 device);
u32 kimpl_IoDismountVolumeByName(u32 name);
[[noreturn]] void kimpl_KeBugCheck(Env& g, const Args& args, u32 code);
u32 kimpl_ObReferenceObjectByPointer(u32 object, u32 type);
u32 kimpl_ObfReferenceObject(u32 object);
u32 kimpl_PhyGetLinkState(u32 verify);
u32 kimpl_PhyInitialize(u32 force_reset, u32 parameter);
u32 kimpl_RtlAssert(Env& g, u32 assertion, u32 file_name, u32 line, u32 message);
[[noreturn]] void kimpl_RtlRip(Env& g, const Args& args, u32 api_name, u32 expression, u32 message);
u32 kimpl_HalIsResetOrShutdownPending();
u32 kimpl_IoMarkIrpMustComplete(u32 irp);
[[noreturn]] void kimpl_HalInitiateShutdown();
u32 kimpl_HalEnableSecureTrayEject();
u32 kimpl_HalWriteSMCScratchRegister(u32 value);

// Test hooks: the rate-limited lines count from 0 again; the disk cache size is 16 again.
void ResetHalStateForTest();

}  // namespace qv::kernel
