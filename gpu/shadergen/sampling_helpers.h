#pragma once
// The small text builders of the pixel generator's texture reads and value mappings: the
// fixed-function stage arguments, the read of each texture kind (with the colour key and
// the filter taps of 2D reads), the dot-product lines of the combiner path's stage modes
// and the output scale and bias of a combiner stage.

#include <cstdint>
#include <string>

#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/stage_texture_info.h"

namespace qv::gpu {

// One fixed-function stage argument, such as "((1 - t1)).rgb".
std::string StageArgumentText(uint32_t argument, int stage, bool alpha);

// What every 2D coordinate of the stage gets appended: the linear texture's divide and the
// draw's offset.
std::string CoordinateSuffix(int stage, const StageTextureInfo& texture);

// A 2D read at `coordinate`: the colour key when the stage has one, else the first filter
// tap of the record's flags, else a plain Sample.
std::string Sample2D(int stage, const StageTextureInfo& texture, const PixelShaderKey& key,
                     const std::string& coordinate);

// A cube read: the installed hooks' text when not empty, else a plain Sample.
std::string SampleCube(int stage, const StageTextureInfo& texture, const std::string& coordinate);

// Reads through a two- or three-component coordinate, by the kind of the bound texture.
// They take the key for the colour key of 2D reads.
std::string Lookup2D(int stage, const StageTextureInfo& texture, const PixelShaderKey& key,
                     const std::string& coordinate);
std::string Lookup3D(int stage, const StageTextureInfo& texture, const PixelShaderKey& key,
                     const std::string& coordinate);

// The whole line defining the stage's result from a depth compare at the coordinate set
// `coordinate_name` divided by its w.
std::string ShadowLookup(int stage, const StageTextureInfo& texture,
                         const std::string& coordinate_name, const std::string& z);

// "float dp<a>[n] = dot(tc<b>.xyz, <source texel of stage s mapped by m>);\n".
std::string DotProductLine(int result, int coordinates, uint32_t mapping, uint32_t source);

// `operation` is the output word's scale field times 8, as (word >> 12) & 0x38 gives it.
std::string CombinerOutputMapping(const std::string& value, uint32_t operation);

}  // namespace qv::gpu
