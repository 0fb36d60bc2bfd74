#pragma once
// The passes that turn a generated base text into the variant a draw needs: points drawn as
// squares, and the edge unstretch. Both edit exact anchor lines of the base texts.

#include <string>

namespace qv::gpu {

// Every point becomes two triangles (six vertices carrying the point's attributes; the
// vertex index modulo 6 picks the corner), sized in pixels from the program's point-size
// output (`from_program`) or from the sprite constants with distance attenuation (the
// fixed-function pipeline), optionally with generated coordinates in set 3. Adds
// sprite[2] to DC, so the draw fills it.
std::string VertexShaderMain(std::string text, bool from_program);

// Undoes, in the texture coordinates, the half-pixel stretch of passes that the snap of
// the far edges moved: the vertex side records the position before and after the snap in
// VOut.e, the pixel side shifts each coordinate set by the move times its screen-space
// gradient. Runs on the vertex and the pixel text of one draw alike.
std::string AddEdgeUnstretch(std::string text);

}  // namespace qv::gpu
