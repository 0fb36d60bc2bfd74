#pragma once
// The values of the game image that the engine reads, by role: each at the address the
// image has it, or at a slot of the placeholder block where its address is not known.
// They are read in place at each use; the program writes none of the image's values.
// Module state words with no known address take placeholder slots too, written by their
// modules.
//
// The placeholder block starts in the image region's tail past its last section, committed
// with the region, and runs on past the region's last 64 KB through kPlaceholderEnd, the
// state end the game's image registers (`dispatch::Image::state_end`), which the loader
// commits with the image; nothing hands it out. Its slots are one list, here
// and in the game folders' image_data.h files (whose ranges the list below names too),
// never renumbered: later modules take the next free slot.

#include <cstdint>

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::game {

// The engine globals record and, inside it, the memory-function table (+0x130) whose six
// words are allocate, free, reallocate, zero-allocate, pool-allocate and pool-free.
constexpr u32 kEngineGlobals = 0x352A40;
constexpr u32 kMemoryFunctions = 0x352B70;
static_assert(kMemoryFunctions == kEngineGlobals + 0x130);
// The engine globals' file-function table (+0xC4) and string-function table (+0xF0).
constexpr u32 kFileFunctions = 0x352B04;
static_assert(kFileFunctions == kEngineGlobals + 0xC4);
constexpr u32 kStringFunctions = 0x352B30;
static_assert(kStringFunctions == kEngineGlobals + 0xF0);

// The engine globals' plugin registry, {base size 0x154, 0x154, 0, 0, 0, 0} in the image,
// and the number of opened engines.
constexpr u32 kEngineGlobalsRegistry = 0x2E1AD0;
constexpr u32 kEngineOpenCount = 0x34C428;

constexpr u32 kPlaceholderBlock = 0x37B000;
// The end of the image region's last 64 KB: slots 0 to 5119 lie before it, the later ones
// past it.
constexpr u32 kPlaceholderImageEnd = 0x380000;
constexpr u32 kPlaceholderEnd = 0x3A0000;
// Placeholder slot i: a word at kPlaceholderBlock + 4 i.
constexpr u32 PlaceholderSlot(u32 index) {
  return kPlaceholderBlock + 4 * index;
}

// Slot 0: the error module's block offset inside the engine globals (its pending error).
constexpr u32 kErrorModuleOffset = PlaceholderSlot(0);
// Slot 1: the error module's open count.
constexpr u32 kErrorModuleOpenCount = PlaceholderSlot(1);
// Slots 2 and 3: the head of the engine-wide pool list, {next, previous}.
constexpr u32 kPoolList = PlaceholderSlot(2);

// Streams, chunks, the file functions and the device queries: slots 4 to 63.
// Slot 4: the stream module's block offset inside the engine globals; slot 5 its open
// count.
constexpr u32 kStreamModuleOffset = PlaceholderSlot(4);
constexpr u32 kStreamModuleOpenCount = PlaceholderSlot(5);
// Slots 6 to 8: the open-mode texts of file streams for read, write and append (4 bytes
// each).
constexpr u32 kStreamModeRead = PlaceholderSlot(6);
constexpr u32 kStreamModeWrite = PlaceholderSlot(7);
constexpr u32 kStreamModeAppend = PlaceholderSlot(8);
// Slot 9: the read-mode text with which game::FileExists opens.
constexpr u32 kFileExistsMode = PlaceholderSlot(9);
// Slot 10: the empty text written and measured in place of a NULL string.
constexpr u32 kEmptyText = PlaceholderSlot(10);
// Slots 11 to 36: game::ChunkTypeFlag's answers (words) for the chunk types 1 to 26.
constexpr u32 kChunkTypeFlags = PlaceholderSlot(11);
constexpr u32 kChunkTypeFlagCount = 26;
// Slots 37 to 44: the default sub-device name (32 bytes).
constexpr u32 kDefaultSubDeviceName = PlaceholderSlot(37);
constexpr u32 kDefaultSubDeviceNameSize = 32;
// Slots 45 to 63 stay free for these modules.

// The resource arena: slots 128 to 191.
// Slot 128: the arena module's block offset inside the engine globals; slot 129 its open
// count.
constexpr u32 kResourceArenaOffset = PlaceholderSlot(128);
constexpr u32 kResourceArenaOpenCount = PlaceholderSlot(129);
// Slots 130 to 191 stay free for these modules; slot 192 is the next free one elsewhere.

// Placement (matrices, vectors, frames and spline paths): slots 448 to 511.
// Slots 448 and 449: the matrix module's block offset inside the engine globals and its
// instance count; slots 450 and 451 the vector module's.
constexpr u32 kMatrixModuleOffset = PlaceholderSlot(448);
constexpr u32 kMatrixModuleCount = PlaceholderSlot(449);
constexpr u32 kVectorModuleOffset = PlaceholderSlot(450);
constexpr u32 kVectorModuleCount = PlaceholderSlot(451);
// Slot 452: the rotation query's radians-to-degrees factor (f32); slot 453 the length
// at or below which it takes a turn for a half turn (f32).
constexpr u32 kRadiansToDegrees = PlaceholderSlot(452);
constexpr u32 kHalfTurnThreshold = PlaceholderSlot(453);
// Slots 454 and 455: the frame module's block offset and its instance count.
constexpr u32 kFrameModuleOffset = PlaceholderSlot(454);
constexpr u32 kFrameModuleCount = PlaceholderSlot(455);
// Slots 456 to 511 stay free for these modules.
// Image values of these modules: the angle factor from degrees to radians (f32) and the
// vector module's zero length (f32).
constexpr u32 kDegreesToRadians = 0x2C6590;
constexpr Guest<f32> kFloatZero{0x2B9B30};
// Growable arrays, frame-list and camera streams, the heap and texel swizzling: the frame
// reader's matrix tolerance and determinant threshold (f32), and the word holding the
// swizzle's bit-spread table (0 while absent).
constexpr Guest<f32> kFrameReadTolerance{0x2B9B4C};
constexpr u32 kFrameReadDeterminantThreshold = 0x2C6E50;
constexpr u32 kBitSpreadTable = 0x34C594;
// Pictures: slots 704 to 767. Slots 704 to 735: the colour tree's spread table (32 u32,
// rebuilt at each open); slot 736 the channel scale (f32, a byte times it is a channel
// value), slot 737 the weight threshold (f32) and slot 738 the palette scale (f32).
constexpr u32 kPaletteSpreadTable = PlaceholderSlot(704);
constexpr u32 kPaletteChannelScale = PlaceholderSlot(736);
constexpr u32 kPaletteWeightThreshold = PlaceholderSlot(737);
constexpr u32 kPalettePaletteScale = PlaceholderSlot(738);
// Slots 739 to 743, the resampler's f32 scales: fixed-point length to pixels, pixel count
// to fixed point, the normalising numerator, the output scale and the output bias.
constexpr u32 kResampleFixedToFloat = PlaceholderSlot(739);
constexpr u32 kResampleFloatToFixed = PlaceholderSlot(740);
constexpr u32 kResampleNumerator = PlaceholderSlot(741);
constexpr u32 kResampleOutputScale = PlaceholderSlot(742);
constexpr u32 kResampleOutputBias = PlaceholderSlot(743);
// Slots 744 and 745: the raster module's block offset inside the engine globals and its
// open count; slots 746 and 747 the image module's.
constexpr u32 kRasterModuleOffset = PlaceholderSlot(744);
constexpr u32 kRasterModuleOpenCount = PlaceholderSlot(745);
constexpr u32 kImageModuleOffset = PlaceholderSlot(746);
constexpr u32 kImageModuleOpenCount = PlaceholderSlot(747);
// Slots 748 to 753: the image plugin registry, {base size 28, 28, 0, 0, 0, 0} in the image.
constexpr u32 kImageRegistry = PlaceholderSlot(748);
// Slots 754 to 757, the gamma tables' f32 constants: the exponent numerator, the scale from
// a table index to the unit range, the scale back to byte values and the addend applied
// before truncation.
constexpr u32 kGammaExponentNumerator = PlaceholderSlot(754);
constexpr u32 kGammaIndexScale = PlaceholderSlot(755);
constexpr u32 kGammaByteScale = PlaceholderSlot(756);
constexpr u32 kGammaAddend = PlaceholderSlot(757);
// Slots 758 to 767 stay free for these modules.
// Textures: slots 960 to 1023. Slots 960 and 961: the texture module's block offset inside
// the engine globals and its open count; slot 962 the address of its default dictionary.
constexpr u32 kTextureModuleOffset = PlaceholderSlot(960);
constexpr u32 kTextureModuleOpenCount = PlaceholderSlot(961);
constexpr u32 kDefaultTexDictionary = PlaceholderSlot(962);
// Slots 963 to 968: the dictionary plugin registry, {base size 24, 24, 0, 0, 0, 0} in the
// image.
constexpr u32 kTexDictRegistry = PlaceholderSlot(963);
// Slot 969: the text that stands in for a missing mask name (4 bytes).
constexpr u32 kMissingMaskText = PlaceholderSlot(969);
// Slots 970 to 973: the mip-level suffix table, 16 characters; entry L names level L.
constexpr u32 kMipLevelSuffixes = PlaceholderSlot(970);
constexpr u32 kMipLevelSuffixCount = 16;
// Slots 974 and 975: the suffix of DDS file names (8 bytes).
constexpr u32 kDdsSuffixText = PlaceholderSlot(974);
// Slots 976 to 1023 stay free for these modules.
// The texture plugin registry, {base size 88, 88, 0, 0, 0, 0} in the image.
constexpr u32 kTextureRegistry = 0x2E1C48;
// The patch tessellator's constants (f32): the Bernstein factor 3, the third-difference
// factor 6, 1/3, the 1.0 the walks divide by n, the normal grid's shortness threshold, the
// value that marks a quad patch's texture coordinate (the vector zero length's word), and
// the fourteen weights of the samples-to-net conversion.
constexpr Guest<f32> kPatchFactorThree{0x2BA7D0};
constexpr Guest<f32> kPatchFactorSix{0x2B9BEC};
constexpr u32 kPatchOneThird = 0x2C1BC4;
constexpr Guest<f32> kFloatOne{0x2B9BD4};
// The patch render node's definition, a record of the image.
constexpr u32 kPatchNodeDefinition = 0x2DFD78;
constexpr u32 kPatchShortLength = 0x2C1B74;
constexpr u32 kPatchQuadMarker = kFloatZero.address;
constexpr u32 kPatchWeightSixth = 0x2C1B6C;
constexpr Guest<f32> kPatchWeight5{0x2B9B2C};
constexpr u32 kPatchWeight9 = 0x2BC404;
constexpr u32 kPatchWeight18 = 0x2C1B70;
constexpr u32 kPatchWeight36th = 0x2C1B58;
constexpr Guest<f32> kPatchWeight4{0x2BAC6C};
constexpr Guest<f32> kPatchWeight10{0x2BAC88};
constexpr Guest<f32> kPatchWeight25{0x2BB02C};
constexpr u32 kPatchWeight36 = 0x2C1B60;
constexpr u32 kPatchWeight45 = 0x2BC454;
constexpr u32 kPatchWeight81 = 0x2C1B5C;
constexpr Guest<f32> kPatchWeight90{0x2B9D18};
constexpr u32 kPatchWeight162 = 0x2C1B64;
constexpr u32 kPatchWeight324 = 0x2C1B68;
// Image values of the 2-D library (f32): the zero against which depths, flatness, radii
// and determinants are compared; the unit (a parallel camera's depth, the miter length);
// the half (the view-corner and halving factor); the far view-corner factor; the round
// corner's control factor and the oval's two control factors. The 2-D library keeps no
// placeholder slot yet; slots 1152 to 1279 are its own.
constexpr Guest<f32> kFloatHalf{0x2B97BC};
constexpr u32 k2DFarCorner = 0x2BAE64;
constexpr u32 kRoundCornerFactor = 0x2C1DFC;
constexpr u32 kOvalOuterFactor = 0x2C1E00;
constexpr u32 kOvalInnerFactor = 0x2C1E04;
// The 2-D objects' colour-offset factors (f32): the setter's store factor and the getter's
// read factor; and the two morph weights at which a shape copies its first or its second
// shape's paths.
constexpr u32 k2DColourOffsetStore = 0x2B9BD0;
constexpr u32 k2DColourOffsetRead = 0x2B9BDC;
// Device texture functions: slots 1024 to 1087. Slots 1024 and 1025 hold six bytes, one
// for each raster type 0 to 5: how the device fits a raster of that type to an image, in
// the order the fitting lists its cases (0 plain, 1 power of two, 2 unchanged, 3 refused).
constexpr u32 kRasterTypeFitting = PlaceholderSlot(1024);
constexpr u32 kRasterTypeCount = 6;
// Slots 1026 to 1087 stay free for these modules.
// The offset of the device's data on every raster, the raster plugin's word.
constexpr u32 kRasterDeviceExtOffset = 0x351DD0;
// The device's raster formats: two groups of 11 entries {u32 device format, u8 depth,
// u8 has-alpha, 2 bytes}, group 0 for swizzled textures and group 1 for linear ones; and
// the device format of a z-buffer surface for each format code (u32).
constexpr u32 kRasterFormatTable = 0x2E1EE0;
constexpr u32 kRasterFormatGroupSize = 88;
constexpr u32 kDepthSurfaceFormats = 0x2E1F90;
// The ceiling of float paint colours (f32); the font layer's default search path, its
// file extension and the mode its files are opened with (strings).
constexpr u32 kFontDefaultSearchPath = 0x2C1FA0;
constexpr u32 kFontFileExtension = 0x2C1F78;
constexpr u32 kFontOpenMode = 0x2B9BCC;
// The debug font's glyph bits (91 glyphs of 15 row bytes) and the character the debug
// text printer makes no quad for (a byte the printer itself may clear).
constexpr u32 kDebugFontGlyphs = 0x2C2168;
constexpr u32 kDebugTextSkipChar = 0x2DFE50;
// Font files: the three first-line markers (picture list, picture grid, outline); the
// outline loader's scan formats (second line, glyph header, move, line, curve) and its
// begin, end and close lines; the picture loaders' formats (picture line, baseline, glyph
// line, cell character), the mask-name format, the list font's texture name, the grid's
// pitch margin (f32) and the table of bit lengths of a byte value (u8).
constexpr u32 kFontMarkerPictureList = 0x2C1FC0;
constexpr u32 kFontMarkerPictureGrid = 0x2C1FB4;
constexpr u32 kFontMarkerOutline = 0x2C1FA8;
constexpr u32 kOutlineSecondLineFormat = 0x2C1F70;
constexpr u32 kOutlineGlyphFormat = 0x2C1F68;
constexpr u32 kOutlineMoveFormat = 0x2C1F48;
constexpr u32 kOutlineLineFormat = 0x2C1F38;
constexpr u32 kOutlineCurveFormat = 0x2C1F1C;
constexpr u32 kOutlineBeginText = 0x2C1F60;
constexpr u32 kOutlineEndText = 0x2C1F58;
constexpr u32 kOutlineCloseText = 0x2C1F10;
constexpr u32 kPictureLineFormat = 0x2C1F94;
constexpr u32 kBaselineFormat = 0x2B9B40;
constexpr u32 kGlyphLineFormat = 0x2C1F80;
constexpr u32 kCellCharacterFormat = 0x2C1F9C;
constexpr u32 kMaskNameFormat = 0x2C1F90;
constexpr u32 kListFontTextureName = 0x2B9D14;
constexpr Guest<f32> kGridPitchMargin{0x2BA028};  // f64 to the assembly's sink step
constexpr u32 kBitLengths = 0x2E1AE8;
// Immediate-mode pipelines: slots 1280 to 1407. Slots 1280 to 1285 hold the addresses of
// the static node definitions of the transform, result, triangle-index, line-index,
// line-clip and line-submit nodes; slots 1286 to 1289 those of the four cluster definitions
// the module transform pipeline adds to its result node; slots 1290 to 1292 those of the
// name keys with which the module render pipeline finds its two nodes and the output that
// connects them.
constexpr u32 kTransformNodeDefinition = PlaceholderSlot(1280);
constexpr u32 kResultNodeDefinition = PlaceholderSlot(1281);
constexpr u32 kTriangleIndexNodeDefinition = PlaceholderSlot(1282);
constexpr u32 kLineIndexNodeDefinition = PlaceholderSlot(1283);
constexpr u32 kLineClipNodeDefinition = PlaceholderSlot(1284);
constexpr u32 kLineSubmitNodeDefinition = PlaceholderSlot(1285);
constexpr u32 kResultNodeExtraClusters = PlaceholderSlot(1286);
constexpr u32 kResultNodeExtraClusterCount = 4;
constexpr u32 kRenderPipelineSourceKey = PlaceholderSlot(1290);
constexpr u32 kRenderPipelineTargetKey = PlaceholderSlot(1291);
constexpr u32 kRenderPipelineOutputKey = PlaceholderSlot(1292);
// Slots 1293 to 1407 stay free for these modules.
// Keyframe animation: slots 1408 to 1471 for its words and values. Slot 1408 the animation
// pool, slot 1409 the spare keyframe pool, slot 1410 the f32 near-parallel threshold of the
// rotation slerp (0.9999 meets its contract). The kind table (16 kinds of 40 bytes) with
// its count after it does not fit the 64 slots: it takes slots 4959 to 5119, the block's
// last 644 bytes. The frame plugin's data offset has its image address.
constexpr u32 kAnimationPool = PlaceholderSlot(1408);
constexpr u32 kKeyframeSparePool = PlaceholderSlot(1409);
constexpr u32 kSlerpNearParallel = PlaceholderSlot(1410);
constexpr u32 kKeyframeKindTable = PlaceholderSlot(4959);
constexpr u32 kKeyframeKindCount = PlaceholderSlot(5119);
static_assert(kKeyframeKindCount == kKeyframeKindTable + 640);
static_assert(kKeyframeKindCount + 4 == kPlaceholderImageEnd);
constexpr u32 kFrameNodeLinkOffset = 0x357810;
// Collision tests and trees: f32 values of the image. Z, the sign threshold of the box and
// split tests (also the sphere test's degenerate-normal limit); E, the segment test's
// determinant threshold; K, its margin; K1, the factor on the largest extent below which
// a vertex spread counts as narrow; D, the extent ratio up to which an axis is weighted
// down; K3, the axis weight's numerator; K4, the bucket scale's numerator; K5, the cost a
// split must be below. The classification's four-entry jump table (guest code addresses)
// and three of its targets, the module's count and the plugin's data offsets.
constexpr u32 kSegmentDeterminantMin = 0x2C81AC;
constexpr u32 kSegmentMargin = 0x2C128C;
constexpr u32 kSplitSpreadFactor = 0x2BEDC4;
constexpr Guest<f32> kSplitBucketNumerator{0x2BAD68};
constexpr u32 kSplitCostLimit = 0x2C1360;
constexpr u32 kClassifyJumpTable = 0x145440;
constexpr u32 kClassifyLeft = 0x145383;
constexpr u32 kClassifyRight = 0x145395;
constexpr u32 kClassifyByReach = 0x1453A7;
constexpr u32 kCollisionModuleCount = 0x34BB14;
constexpr u32 kCollisionEngineOffset = 0x34BB18;
constexpr u32 kCollisionPartOffset = 0x34BB1C;
constexpr u32 kCollisionGeometryOffset = 0x34BB20;
constexpr u32 kCollisionSectorOffset = 0x34BB24;
// The collision queries: K1, the numerator of their reciprocals (f32); the sector query's
// jump table of five words by kind, and the case addresses its words select.
constexpr u32 kSectorQueryKindTable = 0x1C48F8;
constexpr u32 kSectorQueryPointCase = 0x1C4761;
constexpr u32 kSectorQuerySegmentCase = 0x1C47AE;
constexpr u32 kSectorQuerySphereCase = 0x1C486E;
constexpr u32 kSectorQueryBoxCase = 0x1C488E;
constexpr u32 kSectorQueryPartCase = 0x1C48AF;
// User data: the open count and, per object type, the plugin offset and the result of setting
// its stream functions (geometry, world sector, frame, camera, light, material, texture).
constexpr u32 kUserDataOpenCount = 0x35782C;
constexpr u32 kUserDataPluginOffsets = 0x34E6D4;
// Level of detail: the module's words, the numerator of the level factor (the word the patch
// weights also read) and the range reported for a part without a record.
constexpr u32 kLodEngineOffset = 0x350E30;
constexpr u32 kLodPartOffset = 0x350E34;
constexpr u32 kLodGlobalWord = 0x350E38;
constexpr u32 kLodPool = 0x350E3C;
constexpr Guest<f32> kNegatingFactor{0x2B9B28};
// Delta targets and morph sequences: the delta-target plugin's offset in geometries; slots
// 2240 to 2243 the delta-target offset in model parts, the morph-sequence offsets in
// geometries and model parts and the morph-sequence open count.
constexpr u32 kDeltaTargetGeometryOffset = 0x34CB54;
constexpr u32 kDeltaTargetPartOffset = PlaceholderSlot(2240);
constexpr u32 kMorphSequenceGeometryOffset = PlaceholderSlot(2241);
constexpr u32 kMorphSequencePartOffset = PlaceholderSlot(2242);
constexpr u32 kMorphSequenceOpenCount = PlaceholderSlot(2243);
// Slots 2244 to 2255 stay free for these modules.
// Skins: the module's offsets in model parts (the skeleton word) and geometries (the skin
// word); slots 3800 to 3833 the engine data offset, the scratch buffer and its aligned
// start, the skin pool, the open count, the pipeline, the block of the module's larger
// state (staging constants, saved constants, collected lights, shader cache, scratch
// matrices), the shader-cache flag, the loaded program pair; then the image's values: the
// address the program-table getter gives and that of the shader stub, the weight
// threshold, scale and bias, the colour scale, the texture-coordinate registers (eight
// sets) and the weight and index declaration types (five each).
constexpr u32 kSkinPartOffset = 0x34CE84;
constexpr u32 kSkinGeometryOffset = 0x34CE88;
constexpr u32 kSkinEngineOffset = PlaceholderSlot(3800);
constexpr u32 kSkinScratch = PlaceholderSlot(3801);
constexpr u32 kSkinScratchAligned = PlaceholderSlot(3802);
constexpr u32 kSkinPool = PlaceholderSlot(3803);
constexpr u32 kSkinOpenCount = PlaceholderSlot(3804);
constexpr u32 kSkinPipeline = PlaceholderSlot(3805);
constexpr u32 kSkinStateBlock = PlaceholderSlot(3806);
constexpr u32 kSkinShaderCacheOpened = PlaceholderSlot(3807);
constexpr u32 kSkinLoadedProgram = PlaceholderSlot(3808);
constexpr u32 kSkinProgramTable = PlaceholderSlot(3810);
constexpr u32 kSkinProgramStub = PlaceholderSlot(3811);
constexpr u32 kSkinWeightThreshold = PlaceholderSlot(3812);
constexpr u32 kSkinWeightScale = PlaceholderSlot(3813);
constexpr u32 kSkinWeightBias = PlaceholderSlot(3814);
constexpr u32 kSkinColourScale = PlaceholderSlot(3815);
constexpr u32 kSkinTexCoordRegisters = PlaceholderSlot(3816);
constexpr u32 kSkinWeightTypes = PlaceholderSlot(3824);
constexpr u32 kSkinIndexTypes = PlaceholderSlot(3829);
// Slots 3834 to 3899 stay free for this module.
// Patch meshes: the module's offsets in the engine globals, model parts and geometries, its
// open count, its two pools and its four pipeline words.
constexpr u32 kPatchEngineOffset = 0x34BAE8;
constexpr u32 kPatchPartOffset = 0x34BAEC;
constexpr u32 kPatchGeometryOffset = 0x34BAF0;
constexpr u32 kPatchOpenCount = 0x34BAF8;
constexpr u32 kPatchPartPool = 0x34BAFC;
constexpr u32 kPatchGeometryPool = 0x34BB00;
constexpr u32 kPatchPipelines = 0x34BB04;
// Billboard sets: the module's words (the set's offset in model parts and in the engine
// globals, the shared quad index list and its capacity in indices), the four default hooks,
// the corners' half-extent factor k and the centred matrix writer's sign factor m, and the
// world matrices of the quad and point-sprite draws.
constexpr u32 kBillboardPartOffset = 0x34BAD8;
constexpr u32 kBillboardEngineOffset = 0x34BADC;
constexpr u32 kBillboardIndexList = 0x34BAE0;
constexpr u32 kBillboardIndexCapacity = 0x34BAE4;
constexpr u32 kBillboardDefaultHooks = 0x2DFD58;
constexpr u32 kBillboardQuadWorld = 0x2C1570;
constexpr u32 kBillboardPointWorld = 0x2C1608;
// Cameras: slots 896 to 959. Slots 896 and 897: the camera module's block offset inside
// the engine globals and its instance count. Slots 898 to 900, f32 values of the image: k,
// the scale from the view window to the screen range; c, the screen centre (one half);
// and q, the fraction of the screen-Z range the depth mapping keeps free at each end.
constexpr u32 kCameraModuleOffset = PlaceholderSlot(896);
constexpr u32 kCameraModuleCount = PlaceholderSlot(897);
constexpr u32 kCameraWindowScale = PlaceholderSlot(898);
constexpr u32 kCameraScreenCentre = PlaceholderSlot(899);
constexpr u32 kCameraDepthMargin = PlaceholderSlot(900);
// Slots 901 to 959 stay free for these modules.
// The camera plugin registry, {base size 392, 392, 0, 0, 0, 0} in the image.
constexpr u32 kCameraRegistry = 0x2E1C00;
// Engine drawing: slots 1600 to 1663. Slot 1600 the clippers' colour scale S (f32: an
// intensity 0..1 times S is a weight 0..255); slot 1601 the line-clip node's reciprocal
// depth numerator K (f32); slots 1602 and 1603 its two variants, indexed by the truth of
// projection kind 1; slots 1604 to 1609 and 1610 to 1615 its perspective and parallel
// intersection routines, in the order near, far, top, bottom, left, right. Slots 1616 and
// 1617 hold six bytes, the clear's kind for each raster type 0 to 5 (0 render target, 1
// depth, 2 memory, 3 refused); slots 1618 to 1626 36 bytes, the raster draw's answer for
// each (context type x 6 + source type) pair (0 draw, 1 ignore, 2 refuse); slot 1627 the
// texel offset (f32) added to unnormalised texture coordinates.
constexpr u32 kClipColourScale = PlaceholderSlot(1600);
constexpr u32 kLineClipDepthNumerator = PlaceholderSlot(1601);
constexpr u32 kLineClipVariants = PlaceholderSlot(1602);
constexpr u32 kLineClipPerspectiveEdges = PlaceholderSlot(1604);
constexpr u32 kLineClipParallelEdges = PlaceholderSlot(1610);
constexpr u32 kRasterClearKinds = PlaceholderSlot(1616);
constexpr u32 kRasterDrawKinds = PlaceholderSlot(1618);
constexpr u32 kRasterTexelOffset = PlaceholderSlot(1627);
// Slots 1628 to 1663 stay free for these modules.
// The vertex pipeline's static node definitions (transform, cull, clip, submit), the cull
// and clip nodes' routine tables (parallel, perspective) and the clip node's two plane
// tables (six intersection routines each, near, far, top, bottom, left, right).
constexpr u32 kVertexTransformDefinition = 0x2E2068;
constexpr u32 kVertexCullDefinition = 0x2E2168;
constexpr u32 kVertexClipDefinition = 0x2E2288;
constexpr u32 kVertexSubmitDefinition = 0x2E2348;
constexpr u32 kCullRoutines = 0x2E20A8;
constexpr u32 kClipRoutines = 0x2E21A8;
constexpr u32 kClipPlanesParallel = 0x2C6FA0;
constexpr u32 kClipPlanesPerspective = 0x2C6F88;
// The vertex pipeline's nodes: slots 1800 to 1899. Slots 1800 and 1801 the engine's two
// f32 constants that bound the view volume's x and y, 0.0 and 1.0; the upper one is also
// the numerator of a reciprocal depth.
constexpr u32 kVertexBoundZero = PlaceholderSlot(1800);
constexpr u32 kVertexBoundOne = PlaceholderSlot(1801);
// Slots 1802 to 1899 stay free for these modules.
// The device's raster context word, its quad vertex block (four {x, y, z, rhw, u, v}), the
// engine-to-device primitive tables of the 2-D functions and the hardware node, and the
// stage-to-transform table of the texture stages.
constexpr u32 kRasterContext = 0x34C9E4;
constexpr u32 kQuadVertexBlock = 0x2E2AB8;
constexpr u32 k2DPrimitiveTypes = 0x2E2A98;
constexpr u32 kHardwarePrimitiveTypes = 0x2E2B18;
constexpr u32 kStageTransformStates = 0x2EAEB4;
// The overlay picture: the module's plugin offsets, the picture's size, shape factor and
// pixels, the width fraction, the reciprocal-depth numerator, the position error's text and
// the placement tables' case bytes per position code (their jump tables follow at 0x1A1CD1
// and 0x1A1CE6; without the cases' labels the byte picks the case in the order listed).
constexpr u32 kOverlayEngineOffset = 0x2EABF8;
constexpr u32 kOverlayCameraOffset = 0x2EABFC;
constexpr u32 kOverlayPictureWidth = 0x2C7990;
constexpr u32 kOverlayPictureHeight = 0x2C7994;
constexpr u32 kOverlayShapeFactor = 0x2C7998;
constexpr u32 kOverlayPixels = 0x2E2BF8;
constexpr Guest<f32> kOverlayWidthFraction{0x2BAD7C};
constexpr u32 kOverlayPositionText = 0x2C799C;
constexpr u32 kOverlayHorizontalCases = 0x1A1CDD;
constexpr u32 kOverlayVerticalCases = 0x1A1CF2;
// World meshes: slots 1472 to 1599. Slots 1472 and 1473: the material module's block
// offset inside the engine globals and its open count; slots 1474 to 1476 the default
// surface factors (f32 ambient, second, diffuse; 1, 1, 1 in the image); slots 1477 to 1482
// the material plugin registry, {base size 28, 28, 0, 0, 0, 0} in the image. Slot 1483 is
// no longer used (the mesh module's block offset word has its address, below); slots 1484
// and 1485: the mesh module's open count and the build-list pool; slots 1486
// and 1487 the strip-builder hook (callback, 0 standing for game::MeshBuildStripsOriented,
// and its data word); slots 1488 to 1491 the static empty mesh header, 16 zero bytes.
constexpr u32 kMaterialModuleOffset = PlaceholderSlot(1472);
constexpr u32 kMaterialModuleOpenCount = PlaceholderSlot(1473);
constexpr u32 kDefaultSurfaceFactors = PlaceholderSlot(1474);
constexpr u32 kMaterialRegistry = PlaceholderSlot(1477);
// The mesh module's block offset inside the engine globals.
constexpr u32 kMeshModuleOffset = 0x351D48;
constexpr u32 kMeshModuleOpenCount = PlaceholderSlot(1484);
constexpr u32 kBuildListPool = PlaceholderSlot(1485);
constexpr u32 kMeshStripBuilder = PlaceholderSlot(1486);
constexpr u32 kMeshStripBuilderData = PlaceholderSlot(1487);
constexpr u32 kEmptyMeshHeader = PlaceholderSlot(1488);
// Slots 1492 to 1599 stay free for these modules.
// Geometries: slots 1900 to 1999. Slots 1900 to 1905: the geometry plugin registry, {base
// size 108, 108, 0, 0, 0, 0} in the image; slots 1906 and 1907 the geometry module's block
// offset inside the engine globals and its open count; slots 1908 and 1909 the bounding
// sphere's constants (f32): the zero below which a squared radius is kept unrooted, and the
// slack factor the radius is multiplied by.
constexpr u32 kGeometryRegistry = PlaceholderSlot(1900);
constexpr u32 kGeometryModuleOffset = PlaceholderSlot(1906);
constexpr u32 kGeometryModuleOpenCount = PlaceholderSlot(1907);
constexpr u32 kGeometrySphereZero = PlaceholderSlot(1908);
constexpr u32 kGeometrySphereSlack = PlaceholderSlot(1909);
// Slots 1910 to 1999 stay free for these modules.
// Worlds: slots 2000 to 2099. Slots 2000 to 2005: the world plugin registry; slots 2006 to
// 2011 the world-sector registry (each {base size, base size, 0, 0, 0, 0} with the image's
// base size). Slots 2012 and 2013: the world module's block offset inside the engine
// globals and its open count; slots 2014 and 2015 the open counts of the world render and
// world-sector modules; slots 2016 to 2018 the default surface factors of new worlds (f32
// ambient, second, diffuse); slots 2019 and 2020 the world's pending selection {plugin id,
// data word}, slots 2021 and 2022 the world sector's. Slots 2023 and 2024: the tie pools'
// block offset and open count; slots 2025 to 2028 the world-record offsets on cameras,
// model parts, models and lights. Slot 2029: the origin factor of the world chunk (f32).
constexpr u32 kWorldRegistry = PlaceholderSlot(2000);
constexpr u32 kWorldSectorRegistry = PlaceholderSlot(2006);
constexpr u32 kWorldModuleOffset = PlaceholderSlot(2012);
constexpr u32 kWorldModuleOpenCount = PlaceholderSlot(2013);
constexpr u32 kWorldRenderModuleOpenCount = PlaceholderSlot(2014);
constexpr u32 kWorldSectorModuleOpenCount = PlaceholderSlot(2015);
constexpr u32 kWorldDefaultSurfaceFactors = PlaceholderSlot(2016);
constexpr u32 kWorldPendingSelectId = PlaceholderSlot(2019);
constexpr u32 kWorldPendingSelectData = PlaceholderSlot(2020);
constexpr u32 kSectorPendingSelectId = PlaceholderSlot(2021);
constexpr u32 kSectorPendingSelectData = PlaceholderSlot(2022);
constexpr u32 kTiePoolsOffset = PlaceholderSlot(2023);
constexpr u32 kTiePoolsOpenCount = PlaceholderSlot(2024);
constexpr u32 kCameraWorldDataOffset = PlaceholderSlot(2025);
constexpr u32 kModelPartWorldDataOffset = PlaceholderSlot(2026);
constexpr u32 kModelWorldDataOffset = PlaceholderSlot(2027);
constexpr u32 kLightWorldDataOffset = PlaceholderSlot(2028);
constexpr u32 kWorldOriginFactor = PlaceholderSlot(2029);
// Slots 2030 to 2099 stay free for these modules.
// The current world, the engine render stamp (a u16) and the device's visibility hook, of the
// engine globals.
constexpr u32 kCurrentWorld = kEngineGlobals + 4;
constexpr u32 kEngineRenderStamp = kEngineGlobals + 8;
constexpr u32 kDeviceVisibilityHook = kEngineGlobals + 160;
// Models, model parts and lights: slots 2100 to 2199. Slots 2100 to 2105: the model-part
// plugin registry; slots 2106 to 2111 the model registry; slots 2112 to 2117 the light
// registry (each {base size, base size, 0, 0, 0, 0} with the image's base size). Slots 2118
// and 2119: the model module's block offset inside the engine globals and its open count;
// slots 2120 and 2121 the light module's. Slots 2122 and 2123: the model-membership data
// offsets on cameras and on lights. Slots 2124 and 2125: the model-part pending selection
// {plugin id, data word} that the selection plugin's reader leaves. Slots 2126 and 2127 the
// cone angle's lower and upper bounds (f32).
constexpr u32 kModelPartRegistry = PlaceholderSlot(2100);
constexpr u32 kModelRegistry = PlaceholderSlot(2106);
constexpr u32 kLightRegistry = PlaceholderSlot(2112);
constexpr u32 kModelModuleOffset = PlaceholderSlot(2118);
constexpr u32 kModelModuleOpenCount = PlaceholderSlot(2119);
constexpr u32 kLightModuleOffset = PlaceholderSlot(2120);
constexpr u32 kLightModuleOpenCount = PlaceholderSlot(2121);
constexpr u32 kCameraModelMembershipOffset = PlaceholderSlot(2122);
constexpr u32 kLightModelMembershipOffset = PlaceholderSlot(2123);
constexpr u32 kModelPartPendingSelectId = PlaceholderSlot(2124);
constexpr u32 kModelPartPendingSelectData = PlaceholderSlot(2125);
constexpr u32 kLightConeAngleMin = PlaceholderSlot(2126);
constexpr u32 kLightConeAngleMax = PlaceholderSlot(2127);
// Slots 2128 to 2199 stay free for these modules.
// The engine light stamp, a u16 of the engine globals.
constexpr u32 kEngineLightStamp = kEngineGlobals + 10;
// Drawing on the device: slots 3000 to 3699. Slots 3000 to 3003: the lighting state of
// the object drawn last (device lighting, lit, material colour lit, factor colour); the
// rescaled flag is the image's word. Slot 3004: the number of enabled device lights (s32).
// Slot 3005: the platform word native device data are written with. Slots 3006 to 3009
// (f32): the constant over the squared radius of a local light's quadratic attenuation,
// the upper and lower squared-length tolerances of an unscaled matrix, and the
// signed-byte-to-unit factor of byte normals. Slots 3010 to 3013: the input registers of
// texture-coordinate sets 0 to 3. Slots 3014 to 3029: the world-sector node's world
// matrix (the identity). Slots 3030 to 3055 and 3056 to 3081: the directional and the
// local device light (104-byte D3DLIGHT8 records). Slots 3082 to 3097 and 3098 to 3113:
// the model-part and world-sector render nodes' definitions. Slot 3114: the vertex-format
// shader cache's validity word; slots 3115 to 3626 its 512 handles.
constexpr u32 kLightingDeviceLighting = PlaceholderSlot(3000);
constexpr u32 kLightingLit = PlaceholderSlot(3001);
constexpr u32 kLightingMaterialColourLit = PlaceholderSlot(3002);
constexpr u32 kLightingFactorColour = PlaceholderSlot(3003);
constexpr u32 kLightingRescaled = 0x34C3D0;
constexpr u32 kDeviceLightCount = PlaceholderSlot(3004);
constexpr u32 kNativeDataPlatform = PlaceholderSlot(3005);
constexpr u32 kLightAttenuationFactor = PlaceholderSlot(3006);
constexpr u32 kScaleToleranceUpper = PlaceholderSlot(3007);
constexpr u32 kScaleToleranceLower = PlaceholderSlot(3008);
constexpr u32 kByteNormalScale = PlaceholderSlot(3009);
constexpr u32 kTexCoordRegisters = PlaceholderSlot(3010);
constexpr u32 kSectorNodeWorldMatrix = PlaceholderSlot(3014);
constexpr u32 kDirectionalDeviceLight = PlaceholderSlot(3030);
constexpr u32 kLocalDeviceLight = PlaceholderSlot(3056);
constexpr u32 kPartRenderNodeDefinitionRecord = PlaceholderSlot(3082);
constexpr u32 kSectorRenderNodeDefinitionRecord = PlaceholderSlot(3098);
constexpr u32 kVertexShaderCacheValid = PlaceholderSlot(3114);
constexpr u32 kVertexShaderCache = PlaceholderSlot(3115);
constexpr u32 kVertexShaderCacheSlots = 512;
// Slots 3627 to 3679 stay free for these modules.
// Lighting on the processor: slots 3680 to 3695 the colour pack node's definition, slots
// 3696 and 3697 the seven bytes that pick a part instance's refresh by its lock flags (0
// nothing, 1 positions and normals, 2 everything), slots 3700 to 3795 the definitions of the
// part and sector instance nodes, the part and sector light-collection nodes, the material
// hand-off node and the vertex lighting node (16 slots each), slots 3796 to 3798 the default
// normal (three f32). Slot 3799 stays free.
constexpr u32 kColourPackNodeDefinitionRecord = PlaceholderSlot(3680);
constexpr u32 kLockFlagRefreshTable = PlaceholderSlot(3696);
constexpr u32 kLockFlagRefreshEntries = 7;
constexpr u32 kPartPacketInstanceNodeDefinitionRecord = PlaceholderSlot(3700);
constexpr u32 kSectorPacketInstanceNodeDefinitionRecord = PlaceholderSlot(3716);
constexpr u32 kPartLightCollectNodeDefinitionRecord = PlaceholderSlot(3732);
constexpr u32 kSectorLightCollectNodeDefinitionRecord = PlaceholderSlot(3748);
constexpr u32 kMaterialHandOffNodeDefinitionRecord = PlaceholderSlot(3764);
constexpr u32 kVertexLightingNodeDefinitionRecord = PlaceholderSlot(3780);
constexpr u32 kPacketDefaultNormal = PlaceholderSlot(3796);
// The device layer. Slots 1700 to 1702 hold eleven bytes, the handler the engine render-state
// set and get take for each of the states 5, 13, 18 and 21 to 28 (the image's jump table,
// counted in the order of the handlers: always-on switch, border colour, unsupported,
// stencil enable, fail, depth-fail and pass operations, compare function, reference, read
// mask, write mask); slots 1703 to 1709 28 bytes, the bits per pixel of the device surface
// formats 3 to 30. The conversion tables are indexed by engine code (filter entries are 12
// bytes: minification, magnification and mip filter); the dirty-bit tables hold word k for
// state k; the material is the 68-byte record the device is sent, the projection matrix 16
// floats, both written in place as the game does.
constexpr u32 kRenderStateHandlers = PlaceholderSlot(1700);
constexpr u32 kDisplayFormatBitsTable = PlaceholderSlot(1703);
constexpr u32 kShadeModeTable = 0x2E1C80;
constexpr u32 kFogTypeTable = 0x2E1C8C;
constexpr u32 kAddressModeTable = 0x2E1C9C;
constexpr u32 kBlendTable = 0x2E1CB0;
constexpr u32 kFilterTable = 0x2E1CE0;
constexpr u32 kFilterEntrySize = 12;
constexpr u32 kCullModeTable = 0x2E1D94;
constexpr u32 kStencilOpTable = 0x2E1DA4;
constexpr u32 kStencilFuncTable = 0x2E1DC8;
constexpr u32 kDeferredStateDirtyBits = 0x2B9258;
constexpr u32 kStageStateDirtyBits = 0x2B9358;
constexpr u32 kDeviceMaterial = 0x2E1E00;
constexpr u32 kAmbientLightColour = 0x2E1DF0;
constexpr u32 kClearFlagTable = 0x2E1E44;
constexpr u32 kProjectionMatrix = 0x2E1E68;
constexpr u32 kDeviceRecordImage = 0x2E1EA8;
constexpr u32 kDeviceNameText = 0x2C6BD4;
// Slots 1710 to 1799 stay free for these modules.
// The material effects: the numerator of a bump's texel step, the scale from an
// environment coefficient to a byte, the scales of a packed normal's x and y and of its z,
// the two pixel-shader definitions and two vertex declarations of the effects' shaders, the
// engine-to-console blend table (4 bytes an engine blend number), and the fixed texture
// matrices of stage 3 and stage 0.
constexpr u32 kPackedNormalScaleXY = 0x2C7A6C;
constexpr u32 kPackedNormalScaleZ = 0x2C7A68;
constexpr u32 kEffectPixelShader1 = 0x2EAC00;
constexpr u32 kEffectPixelShader2 = 0x2EACF0;
constexpr u32 kEffectVertexDeclarationA = 0x2EADE0;
constexpr u32 kEffectVertexDeclarationB = 0x2EADFC;
constexpr u32 kEffectBlendTable = 0x2EAE1C;
constexpr u32 kEffectStage3Matrix = 0x2EAEC8;
constexpr u32 kEffectStage0Matrix = 0x2EAF08;
constexpr u32 kFirstFreePlaceholder = 192;
static_assert(PlaceholderSlot(kFirstFreePlaceholder) <= kPlaceholderEnd);
static_assert(kChunkTypeFlags + 4 * kChunkTypeFlagCount <= kDefaultSubDeviceName);

// The placeholders so far: slot 0 the error module's offset word, slot 1 its open count,
// slots 2-3 the pool-list head, slots 4-44 the stream module's words and the texts and
// tables above, slots 128-129 the resource arena's words, slots 448-455 the placement modules'
// words and factors, slots 704-743 the colour tree's and the resampler's table and
// constants, slots 744-757 the raster and image modules' words, the image registry and the
// gamma constants, slots 896-900 the camera module's words and constants, slots 960-975 the
// texture module's words, the dictionary registry, the missing-mask text, the mip-level
// suffix table and the DDS suffix, slots 1024-1025 the device's raster-type fitting table,
// slots 1280-1292 the immediate-mode pipelines' definitions and keys, slots 1408-1410 the
// keyframe module's animation pool, spare pool and slerp threshold, slots 1472-1491 the
// material and mesh modules' words, the material registry and the empty mesh header, slots
// 1600-1627 the engine drawing's constants and tables, slots 1700-1709 the device layer's
// handler and format tables, slots 1900-1909 the geometry registry, the geometry module's
// words and the sphere constants, slots 2000-2029 the world and world-sector registries, the
// world modules' words, default factors, pending selections, record offsets and origin
// factor, slots 2100-2127 the model, model-part and light
// registries, module words, membership offsets, pending selection and cone bounds, slots
// 2240-2243 the delta-target and morph-sequence words, slots 3800-3833 the skin module's
// words and image values, slots 3000-3626 the device
// drawing's lighting state, light count, constants, records, node definitions and shader
// cache, slots 3680-3798 the processor lighting's node definitions, refresh table and
// default normal, and slots 4959-5119 the keyframe
// kind table and count. Every other value above has its image address.
// The game's folders name their ranges in their own image_data.h (audio and options; the
// others' values have addresses); the engine's device drawing keeps 3000-3626 (the cache's
// 512 slots from 3115) and the processor lighting 3680-3798, which none of them may take.
// Slots 5120 to 37887 lie past the image region.

// A {next, previous} pair of a circular doubly linked list.
struct ListLink : GuestRecord<8> {
  auto next() const { return Field<u32, 0>(); }
  auto previous() const { return Field<u32, 4>(); }
};

// The visibility sets (f32, the game's code reads both too): Ka, the visible-area factor
// (also the upper coplanarity bound of the splitting), and Kp, the percent scale.
constexpr Guest<f32> kPvsVisibleArea{0x2B9B24};
constexpr Guest<f32> kPvsPercentScale{0x2BA7CC};

// The visibility sets' other values, the render pipelines' connection names and the
// primitives' index text.
// Kt, added to the samples per unit before truncation.
constexpr u32 kPvsSamplesRounding = 0x2C1D28;
// The same-point window's bounds are the side thresholds; the area ratio's bounds.
constexpr u32 kPvsMergeRatioAbove = 0x2C1D18;
constexpr u32 kPvsMergeRatioBelow = 0x2BBAC0;  // a double
// The distance cap of a sector's first corner and the weight of a polygon's own distance.
constexpr u32 kPvsOwnDistanceWeight = 0x2C1D08;
// Ka, Kr, Kg and Kf: the visible-area factor, the smallest distance ratio, the grazing
// cosine limit and the front distance factor.
constexpr u32 kPvsGrazingCosine = 0x2C1D20;
constexpr u32 kPvsFrontFactor = 0x2C1D1C;
// Image constants of the set-up: K1, Kc and the level base Kb (a double).
constexpr u32 kPvsLevelBase = 0x2BB958;
// Ks, Kp, Kv and Kw: the pull towards the cell centre, the percent scale and the factors
// of the nearest-triangle radius.
constexpr u32 kPvsSampleShrink = 0x2C1D24;
// The side thresholds of a distance, the split product's threshold, the sign threshold of
// a distance (a double), the collinearity threshold and the coplanarity bounds.
constexpr u32 kPvsSideAbove = 0x2C1CF8;
constexpr u32 kPvsSideBelow = 0x2C1CFC;
constexpr u32 kPvsSplitProduct = 0x2C1D00;
constexpr Guest<f64> kPvsSignThreshold{0x2BB710};
constexpr u32 kPvsCollinear = 0x2C1D10;
constexpr u32 kPvsCoplanarBelow = 0x2C1D04;
// The image's names of the extra connection of both render pipelines: the source node,
// the target nodes of the triangle and line pipelines, and the source's output.
constexpr u32 kRenderSourceNodeName = 0x2C6AC4;
constexpr u32 kTriangleTargetNodeName = 0x2C6AA4;
constexpr u32 kLineTargetNodeName = 0x2C6AD8;
constexpr u32 kRenderSourceOutputName = 0x2C6A88;
constexpr u32 kPrimitiveIndexText = 0x2C7BB8;

// Node definitions and registries of the image, and the pipeline module's opening words.
// The visibility sets' cull node.
constexpr u32 kPvsCullNodeDefinition = 0x2DFE10;
// The raster plugin registry of the image.
constexpr u32 kRasterRegistry = 0x2E1BE8;
// The image's words the module opens with: the cluster heap's size and the node limit.
constexpr u32 kClusterHeapSizeWord = 0x2E1C78;
constexpr u32 kNodeLimitWord = 0x2E1C7C;
// The frame plugin registry of the image.
constexpr u32 kFrameRegistry = 0x2E1C18;
// The static definition of the first node of both immediate-mode render pipelines.
constexpr u32 kImmediateInstanceNode = 0x2E2760;
// The static definition of the node that draws immediate-mode vertices through the device.
constexpr u32 kImmediateDeviceDrawNode = 0x2E2BB8;

}  // namespace qv::game
