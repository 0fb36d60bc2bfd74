# Turns a font file into a C++ source whose function FUNCTION, declared in HEADER, returns
# its bytes as NAMESPACE::EmbeddedFont: cmake -DINPUT=file.ttf -DOUTPUT=out.cpp
# -DFUNCTION=Name -DHEADER=menu/embedded_fonts.h -DNAMESPACE=qv::menu -P this.
file(READ "${INPUT}" hex HEX)
# The file's name alone, so that the source is the same in every clone's build folder.
get_filename_component(name "${INPUT}" NAME)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}.tmp"
  "// Made by the build from ${name}.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace ${NAMESPACE} {\nnamespace {\n\n"
  "const unsigned char kBytes[${bytes}] = {\n${body}};\n\n"
  "}  // namespace\n\n"
  "EmbeddedFont ${FUNCTION}() {\n  return {kBytes, static_cast<int>(sizeof kBytes)};\n}\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
