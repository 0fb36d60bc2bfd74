// The one copy of the stb_image decoder and the stb_image_write encoder in the program,
// shared by the splash and the texture packs so that the linker has no other copy to pick.
// Both work on memory only; files are read and written by their callers.

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// PNG and BMP alone: texture packs come from anyone, and the other readers are not fit for
// that (the JPEG reader writes past its Huffman tables on a table of more than 256 codes;
// TGA and the like decode a file of a few bytes into a picture of up to 16384 x 16384).
// The splash needs BMP; the pack reader lets nothing but a PNG signature through.
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#undef STB_IMAGE_IMPLEMENTATION
#undef STBI_NO_STDIO
#undef STBI_ONLY_PNG
#undef STBI_ONLY_BMP
#undef STB_IMAGE_WRITE_IMPLEMENTATION
#undef STBI_WRITE_NO_STDIO
