#pragma once
// The console library's words at the guest addresses the game's code uses, written out
// apart from the library's record view so that tests check the view's offsets too.

#include <cstdint>

namespace qv::d3d::testing::words {

constexpr uint32_t kDeviceData = 0x2182B0;
constexpr uint32_t kPushPut = 0x2182B0;
constexpr uint32_t kPushThreshold = 0x2182B4;
constexpr uint32_t kZScaleWord = 0x2187C0;
constexpr uint32_t kScalePair1 = 0x2187C8;
constexpr uint32_t kScalePair2 = 0x2187D8;
constexpr uint32_t kGuestTransforms = 0x218AC0;  // one 64-byte matrix a state
constexpr uint32_t kGuestViewport = 0x218D40;
constexpr uint32_t kRenderTargetWord = 0x21A464;
constexpr uint32_t kDepthWord = 0x21A468;
constexpr uint32_t kNextBackBufferWord = 0x21A470;
constexpr uint32_t kLastFrontBufferWord = 0x21A474;
constexpr uint32_t kDepthWord2 = 0x21A47C;
constexpr uint32_t kVBlankCallbackWord = 0x21A800;
constexpr uint32_t kVBlankEventHeader = 0x21A804;
constexpr uint32_t kDisplayFlagsWord = 0x21A824;
constexpr uint32_t kGuestVBlankCount = 0x21A830;
constexpr uint32_t kGammaRamps = 0x21A84C;
constexpr uint32_t kDevicePointer = 0x21AE10;
constexpr uint32_t kGammaPending = 0x21AE4C;
constexpr uint32_t kSwapCountWord = 0x21AEC0;

}  // namespace qv::d3d::testing::words
