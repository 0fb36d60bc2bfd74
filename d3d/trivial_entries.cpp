/*
 * Answers seven guest library calls with a constant: each function counts the call through
 * CountEntry and returns 1 or 0 without looking at its arguments. The row table at the end ties
 * each function to the guest address it replaces.
 */
#include "d3d/trivial_entries.h"

#include "d3d/entry.h"
#include "runtime/guest.h"

namespace qv::d3d {

u32 hle_D3D_ReturnTrue() {
  CountEntry();
  return 1;
}

u32 hle_D3D_ReturnZero() {
  CountEntry();
  return 0;
}

u32 hle_D3D_ReturnZero2() {
  CountEntry();
  return 0;
}

u32 hle_D3D_IgnoreOneArgument(u32 /*ignored*/) {
  CountEntry();
  return 0;
}

u32 hle_D3D_IgnoreOneArgument2(u32 /*ignored*/) {
  CountEntry();
  return 0;
}

u32 hle_D3D_IgnoreOneArgument3(u32 /*ignored*/) {
  CountEntry();
  return 0;
}

u32 hle_D3D_IgnoreTwoArguments(u32 /*ignored*/, u32 /*ignored2*/) {
  CountEntry();
  return 0;
}

}  // namespace qv::d3d

namespace qv {
namespace {

// Under Stdcall the callee pops its arguments, so an ignored parameter still has to stand in the
// signature; dropping one would leave the guest's esp 4 bytes off.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x1F1CA0, Stdcall, d3d::hle_D3D_ReturnTrue, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FC7C0, Stdcall, d3d::hle_D3D_ReturnZero, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F37F0, Stdcall, d3d::hle_D3D_ReturnZero2, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F5AE0, Stdcall, d3d::hle_D3D_IgnoreOneArgument, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F1F30, Stdcall, d3d::hle_D3D_IgnoreOneArgument2, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F1F80, Stdcall, d3d::hle_D3D_IgnoreOneArgument3, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F3B00, Stdcall, d3d::hle_D3D_IgnoreTwoArguments, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
