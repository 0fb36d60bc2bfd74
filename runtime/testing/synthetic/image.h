#pragma once
// A small translated image for tests: its descriptor, resume list and thunk table, the
// records its functions use, and the guest addresses of a few dozen hand-written guest
// functions in every calling shape (registered as rows from their own static
// initialisers) and of the test exports it registers.

#include <cstdint>

#include "runtime/guest.h"

namespace qv::synthetic {

constexpr uint32_t kImageBase = 0x00C00000;
constexpr uint32_t kImageSize = 0x10000;
constexpr uint32_t kCodeStart = 0x00C01000;
constexpr uint32_t kCodeEnd = 0x00C03000;
// The upper half of the code range holds no function: fakes are installed there.
constexpr uint32_t kFakeStart = 0x00C02000;
constexpr uint32_t kThunkTable = 0x00C08000;
constexpr uint32_t kData = 0x00C09000;

// Functions, by guest address.
constexpr uint32_t kEntry = 0x00C01000;         // cdecl void(), the image's entry
constexpr uint32_t kAdd3 = 0x00C01010;          // stdcall u32(u32, u32, u32)
constexpr uint32_t kSubtract = 0x00C01020;      // cdecl s32(s32, s32)
constexpr uint32_t kRectWidth = 0x00C01030;     // thiscall f32(Rect*)
constexpr uint32_t kRectSetSize = 0x00C01040;   // thiscall void(Rect*, f32, f32)
constexpr uint32_t kMulAdd = 0x00C01050;        // fastcall u32(u32, u32, u32)
constexpr uint32_t kRegisterSum = 0x00C01060;   // register call u32(eax, esi)
constexpr uint32_t kWideProduct = 0x00C01070;   // cdecl u64(u32, u32)
constexpr uint32_t kHalf = 0x00C01080;          // cdecl f64(f64)
constexpr uint32_t kScaleWide = 0x00C01090;     // stdcall s64(s64, s32)
constexpr uint32_t kIsPositive = 0x00C010A0;    // cdecl bool(s32)
constexpr uint32_t kCallAddOne = 0x00C010B0;    // cdecl u32(Callbacks*, u32)
constexpr uint32_t kCallArea = 0x00C010C0;      // cdecl f32(Callbacks*, Rect*)
constexpr uint32_t kAddOne = 0x00C010D0;        // stdcall u32(u32)
constexpr uint32_t kRectArea = 0x00C010E0;      // cdecl f32(Rect*)
constexpr uint32_t kDirectCaller = 0x00C010F0;  // raw: Add3(1, 2, 3) by a direct call
constexpr uint32_t kExportCaller = 0x00C01100;  // raw: export 390 (20, 22) by ordinal
constexpr uint32_t kThunkCaller = 0x00C01110;   // raw: thunk 0 (20, 22) through the table
constexpr uint32_t kInt3 = 0x00C01120;          // int3 stub
constexpr uint32_t kGuarded = 0x00C01130;       // cdecl, holds resume point kGuardedResume
constexpr uint32_t kGuardedResume = 0x00C01138;
constexpr uint32_t kThrower = 0x00C01140;  // jumps to the resume point in kJumpTarget
constexpr uint32_t kOuter = 0x00C01150;    // cdecl, holds kOuterResume, calls kInner
constexpr uint32_t kOuterResume = 0x00C01158;
constexpr uint32_t kInner = 0x00C01160;  // cdecl, holds kInnerResume, calls kThrower
constexpr uint32_t kInnerResume = 0x00C01168;
constexpr uint32_t kRepeat = 0x00C01170;  // its continuation jumps back once more
constexpr uint32_t kRepeatResume = 0x00C01178;
constexpr uint32_t kSquare = 0x00C01180;             // translated; a replacement stands in
constexpr uint32_t kStdcallVoid = 0x00C01190;        // stdcall void(u32): leaves eax alone
constexpr uint32_t kCountWords = 0x00C011A0;         // cdecl u32(n, ...) through kernel::Args
constexpr uint32_t kFastOne = 0x00C011B0;            // fastcall u32(f32, u32): f32 on the stack
constexpr uint32_t kRegisterPush = 0x00C011C0;       // register call u32(ecx, stack word)
constexpr uint32_t kSignExtend = 0x00C011D0;         // cdecl s16(s16)
constexpr uint32_t kCallGuestFromHost = 0x00C011E0;  // stdcall u32(u32): CallGuest(Add3)
constexpr uint32_t kDivide = 0x00C011F0;             // cdecl s32(s32, s32): cpu::Divide

// Thread start routines (stdcall, called with the start context) and APC routines
// (stdcall, called with context, argument 1, argument 2).
constexpr uint32_t kThreadReturn = 0x00C01200;       // counts its start, returns context + 1
constexpr uint32_t kThreadSystem = 0x00C01210;       // (start routine, context): calls the start
                                                     // routine through the dispatcher
constexpr uint32_t kThreadExit = 0x00C01220;         // ends the thread with the context as status
constexpr uint32_t kThreadWait = 0x00C01230;         // alertable wait on the header at context
constexpr uint32_t kThreadSuspendSelf = 0x00C01240;  // suspends itself, then returns context
constexpr uint32_t kThreadSpin = 0x00C01250;         // runs until kSpinRelease is not 0
constexpr uint32_t kApcRecord = 0x00C01260;          // appends its context to the APC log
constexpr uint32_t kApcExit = 0x00C01270;            // ends the thread with its context as status

// Data words of the image.
constexpr uint32_t kEntered = kData + 0x00;        // kEntry stores 1
constexpr uint32_t kJumpTarget = kData + 0x04;     // resume point kThrower jumps to
constexpr uint32_t kJumpEsp = kData + 0x08;        // and the esp it jumps with
constexpr uint32_t kRepeats = kData + 0x0C;        // jumps kRepeat's continuation has made
constexpr uint32_t kLastResult = kData + 0x10;     // raw callers store their eax here
constexpr uint32_t kThreadEsp = kData + 0x18;      // esp on entry to kThreadReturn
constexpr uint32_t kThreadStarts = kData + 0x20;   // starts of kThreadReturn
constexpr uint32_t kThreadContext = kData + 0x24;  // the context kThreadReturn was given
constexpr uint32_t kSystemArgs = kData + 0x28;     // kThreadSystem's two arguments
constexpr uint32_t kWaitResult = kData + 0x30;     // kThreadWait's result
constexpr uint32_t kSpinRelease = kData + 0x34;    // set to let kThreadSpin return
constexpr uint32_t kUnwound = kData + 0x38;        // frames of kThreadExit and kApcExit unwound
constexpr uint32_t kSpinning = kData + 0x3C;       // kThreadSpin has started
constexpr uint32_t kApcLog = kData + 0x40;         // count, then the contexts in order
constexpr uint32_t kApcLogCapacity = 15;

// Test exports (ordinals the console kernel never had).
constexpr uint32_t kExportAdd2 = 390;     // stdcall u32(u32, u32)
constexpr uint32_t kExportVoid = 391;     // stdcall void(u32): stores 0 in eax
constexpr uint32_t kExportFormat = 392;   // cdecl, no gate check: u32(count, ...)
constexpr uint32_t kExportFastAdd = 393;  // fastcall u32(u32, u32, u32)
constexpr uint32_t kExportWide = 394;     // stdcall u64(u32)
// Imports of the thunk table, in order.
constexpr uint32_t kImports[] = {kExportAdd2, kExportVoid, 395};

struct Rect : GuestRecord<16> {
  auto width() const { return Field<f32, 0>(); }
  auto height() const { return Field<f32, 4>(); }
  auto tag() const { return Field<u32, 12>(); }
};

struct Callbacks : GuestRecord<12> {
  auto add_one() const { return Field<GuestFn<u32(u32), Convention::kStdcall>, 0>(); }
  auto add_two() const { return Field<GuestFn<u32(u32, u32), Convention::kStdcall>, 4>(); }
  auto area() const { return Field<GuestFn<f32(Guest<Rect>)>, 8>(); }
};

const dispatch::Image& Image();

// Commits the image's range and writes its thunk table, as boot would leave it when
// `resolved` (pseudo-addresses), or as the executable holds it (ordinals with bit 31).
void LoadImage(uint8_t* mem, bool resolved);

// Fills a Callbacks record with the image's own callbacks.
void FillCallbacks(uint8_t* mem, Guest<Callbacks> callbacks);

}  // namespace qv::synthetic
