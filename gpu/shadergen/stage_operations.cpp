/*
 * Turns a numbered texture-stage operation into HLSL text by joining the argument texts; nothing
 * is evaluated here. StageOpHlsl overwrites out on every path. Many results have no outer
 * parentheses, so a caller that puts one into a larger expression must add them. The receiving
 * shader must declare the names used here, such as v0, cur and tfactor.
 */
#include "gpu/shadergen/stage_operations.h"

#include "gpu/shadergen/format_text.h"

namespace qv::gpu {

namespace {

// The argument's source without its ".rgb", so that ".a" reaches its alpha.
std::string Base(const std::string& a) {
  // Cuts four characters, so "t0.rgb" gives "t0". Only the colour forms of operations 18 to 21
  // call it, where the argument ends in ".rgb".
  return a.size() < 4 ? a : a.substr(0, a.size() - 4);
}

}  // namespace

void StageOpHlsl(std::string& out, uint32_t operation, const std::string& a, const std::string& b,
                 const std::string& c, uint32_t stage, bool alpha) {
  switch (operation) {
    case 2:
      out = a;
      return;
    case 3:
      out = b;
      return;
    case 4:
      out = a + " * " + b;
      return;
    case 5:
      out = a + " * " + b + " * 2";
      return;
    case 6:
      out = a + " * " + b + " * 4";
      return;
    case 7:
      out = a + " + " + b;
      return;
    case 8:
      out = a + " + " + b + " - 0.5";
      return;
    case 9:
      out = "(" + a + " + " + b + " - 0.5) * 2";
      return;
    case 10:
      out = a + " - " + b;
      return;
    case 11:
      out = a + " + " + b + " * (1 - " + a + ")";
      return;
    case 12:
      // lerp(x, y, s) runs from x to y, so b stands first: a weight of 1 gives a and 0 gives b.
      out = "lerp(" + b + ", " + a + ", v0.a)";
      return;
    case 13:
      out = "lerp(" + b + ", " + a + ", cur.a)";
      return;
    case 14:
      out = "lerp(" + b + ", " + a + FormatText(", t%u.a)", stage);
      return;
    case 15:
      out = "lerp(" + b + ", " + a + ", tfactor.a)";
      return;
    case 16:
      out = a + " + " + b + FormatText(" * (1 - t%u.a)", stage);
      return;
    case 18:
      // The conditional covers the whole concatenation: the alpha form is plain a, and only the
      // colour form adds b scaled by the alpha of a.
      out = alpha ? a : a + " + " + b + " * " + Base(a) + ".a";
      return;
    case 19:
      out = alpha ? a : a + " * " + b + " + " + Base(a) + ".a";
      return;
    case 20:
      out = alpha ? a : a + " + " + b + " * (1 - " + Base(a) + ".a)";
      return;
    case 21:
      out = alpha ? a : "(1 - " + a + ") * " + b + " + " + Base(a) + ".a";
      return;
    case 22: {
      // The alpha form pads both scalars to vectors; what the console computes there is
      // not known.
      std::string x = alpha ? "float3(" + a + ",0,0)" : a;
      std::string y = alpha ? "float3(" + b + ",0,0)" : b;
      // Maps 0..1 to -1..1 before the dot product, so 0.5 counts as zero, and limits the result to
      // 0..1.
      out = "saturate(dot((" + x + " - 0.5) * 2, (" + y + " - 0.5) * 2))";
      return;
    }
    case 23:
      out = c + " + " + a + " * " + b;
      return;
    case 24:
      out = "lerp(" + b + ", " + a + ", " + c + ")";
      return;
    default:
      out = alpha ? "cur.a" : "cur.rgb";
      return;
  }
}

}  // namespace qv::gpu
