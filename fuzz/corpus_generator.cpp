// Writes the seed inputs of the fuzz corpora with the project's own test fixtures:
// `fuzz_corpus_generator <folder>` makes <folder>/<target>/seed_* (the committed seeds
// live in fuzz/corpus/). Each seed is small, so the fuzzer mutates it quickly.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/settings/schema.h"
#include "base/settings/writer.h"
#include "boot/testing/temp_folder.h"
#include "boot/testing/xbe_writer.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xbe_format.h"
#include "boot/xiso/image.h"
#include "fuzz/engine_seeds.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/testing/vertex_instruction.h"
#include "netplay/datagram.h"

#if QV_FUZZ_PICTURES
#include <stb_image_write.h>

#include "gpu/up/image_writer.h"
#endif

namespace qv {
namespace {

namespace bf = boot::fixtures;
namespace xf = xiso::fixtures;

std::vector<uint8_t> Filled(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 13);
  return data;
}

void Emit(const std::filesystem::path& folder, const std::string& name,
          const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(folder);
  bf::WriteFile(folder / ("seed_" + name), bytes);
}

void EmitText(const std::filesystem::path& folder, const std::string& name, std::string_view text) {
  Emit(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Code, read-only data with the thunk table, data with a zero-filled tail, a TLS
// directory and libraries (one name of the full eight characters): the typical
// executable with sections small enough for a seed.
bf::XbeSpec SmallXbe() {
  bf::XbeSpec spec;
  spec.sections.push_back({".text", boot::xbe::kSectionPreload | boot::xbe::kSectionExecutable, 0,
                           0, Filled(96, 0x90)});
  spec.sections.push_back({".rdata", boot::xbe::kSectionPreload, 0, 0, Filled(64, 0x11)});
  spec.sections.push_back({".data", boot::xbe::kSectionPreload | boot::xbe::kSectionWritable, 0,
                           0x200, Filled(32, 0x22)});
  spec.sections.push_back({"BINK", boot::xbe::kSectionExecutable, 0, 0, Filled(48, 0x33)});
  spec.libraries = {{"XAPILIB", 1, 0, 5849, 0}, {"D3D8LTCG", 1, 0, 5849, 0}};
  spec.kernel_imports = {49, 187, 302};
  spec.thunk_section = 1;
  spec.thunk_offset = 0x10;
  bf::XbeLayout layout;
  bf::BuildXbe(spec, &layout);
  boot::XbeTls tls;
  tls.raw_data_start = layout.section_address[2];
  tls.raw_data_end = layout.section_address[2] + 8;
  tls.index_address = layout.section_address[2] + 0x100;
  tls.zero_fill_size = 8;
  spec.tls = tls;
  return spec;
}

// The writer puts each section's raw bytes on a page of its own; a seed packs them right
// after the headers, 16-byte aligned, and points the section headers there.
std::vector<uint8_t> Packed(const bf::XbeSpec& spec) {
  bf::XbeLayout layout;
  std::vector<uint8_t> paged = bf::BuildXbe(spec, &layout);
  std::vector<uint8_t> packed(paged.begin(), paged.begin() + layout.headers_size);
  for (size_t i = 0; i < layout.section_raw.size(); ++i) {
    size_t header = layout.section_headers + boot::xbe::kSectionHeaderSize * i;
    uint32_t raw_size = boot::xbe::ReadU32(paged, header + boot::xbe::kSectionRawSize);
    packed.resize((packed.size() + 15) / 16 * 16);
    bf::PutU32(packed, header + boot::xbe::kSectionRawAddress,
               static_cast<uint32_t>(packed.size()));
    size_t from = std::min(layout.section_raw[i], paged.size());
    size_t to = std::min(from + raw_size, paged.size());
    packed.insert(packed.end(), paged.begin() + from, paged.begin() + to);
  }
  packed.resize(std::max(packed.size(), boot::xbe::kMinimumFileSize));
  return packed;
}

void XbeSeeds(const std::filesystem::path& folder) {
  Emit(folder, "small", Packed(SmallXbe()));

  bf::XbeSpec debug = SmallXbe();
  debug.debug_keys = true;
  debug.certificate = false;
  debug.libraries.clear();
  debug.tls.reset();
  Emit(folder, "debug_keys", Packed(debug));

  bf::XbeSpec bare;
  Emit(folder, "no_sections", Packed(bare));

  // The first section's name points past the headers; the last section's raw bytes are cut.
  bf::XbeSpec damaged = SmallXbe();
  bf::XbeLayout layout;
  bf::BuildXbe(damaged, &layout);
  damaged.overrides.push_back(
      {layout.section_headers + boot::xbe::kSectionNameAddress, damaged.base_address + 0x100000});
  std::vector<uint8_t> cut = Packed(damaged);
  cut.resize(cut.size() - 24);
  Emit(folder, "odd_name_cut_short", cut);
}

// The seed of an image: the flag byte, the lookup paths, then the file from the
// descriptor on (the layout the xiso target reads).
std::vector<uint8_t> ImageSeed(const xf::IsoWriter& writer, std::string_view paths) {
  bf::TempFolder temp;
  std::filesystem::path file = temp / "image.iso";
  writer.Write(file);
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(writer.Base() +
                                       uint64_t{xiso::kDescriptorSector} * xiso::kSectorSize));
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::vector<uint8_t> seed{static_cast<uint8_t>(writer.Base() != 0 ? 1 : 0),
                            static_cast<uint8_t>(paths.size())};
  seed.insert(seed.end(), paths.begin(), paths.end());
  seed.insert(seed.end(), image.begin(), image.end());
  return seed;
}

xf::IsoBuilder GameTree(uint64_t base) {
  xf::IsoBuilder builder(base);
  builder.Text("default.xbe", "XBEH and the rest")
      .Text("Media\\readme.txt", "read me")
      .File("Media\\empty.bin", {})
      .PatternFile("Media\\Movies\\intro.xmv", 3000)
      .Folder("Saves")
      .Text("Alpha", "a");
  return builder;
}

void XisoSeeds(const std::filesystem::path& folder) {
  const std::string paths =
      "default.xbe\nMEDIA\\readme.TXT\n\\..\\default.xbe\nMedia\\.\\Movies\\..\\empty.bin\n"
      "Media\\Movies\\intro.xmv";
  Emit(folder, "game_tree", ImageSeed(GameTree(0).Writer(), paths));
  xf::IsoBuilder small(xiso::kWholeDiscBase);
  small.Text("default.xbe", "XBEH").Text("Media\\readme.txt", "read me");
  Emit(folder, "whole_disc", ImageSeed(small.Writer(), "DEFAULT.XBE\nmedia\\README.txt"));

  // Raw tables: an entry whose subtree points at itself, an unused slot with its right
  // value set, and two folders sharing one table.
  xf::IsoWriter writer;
  uint32_t root = writer.Allocate(xiso::kSectorSize);
  uint32_t inner = writer.Allocate(xiso::kSectorSize);
  uint32_t data = writer.Allocate(5);
  writer.Put(
      root, xf::EncodeTable({{0, 10, 5, inner, xiso::kSectorSize, xiso::kFolderAttribute, "shared"},
                             {20, 16, 5, data, 5, 0, "self"},
                             {40, 0xFFFF, 5, data, 5, 0, "unused"},
                             {64, 0, 0, inner, xiso::kSectorSize, xiso::kFolderAttribute, "inner"}},
                            xiso::kSectorSize));
  writer.Put(inner, xf::EncodeTable({{0, 0, 0, data, 5, 0, "file"}}, xiso::kSectorSize));
  writer.Put(data, {'h', 'e', 'l', 'l', 'o'});
  writer.SetRoot(root, xiso::kSectorSize);
  Emit(folder, "raw_tables", ImageSeed(writer, "inner\\file\nself\nunused"));

  xf::IsoBuilder deep;
  deep.Text("a\\b\\c\\leaf.txt", "leaf");
  Emit(folder, "nested", ImageSeed(deep.Writer(), "A\\B\\C\\LEAF.TXT\\..\\.."));
}

void SettingsSeeds(const std::filesystem::path& folder) {
  std::vector<settings::Entry> schema;
  settings::BuildSchema(schema);
  EmitText(folder, "defaults", settings::ApplyToml(schema, {}));

  // The old flat layout, then values of every kind in the wrong form and out of range.
  std::string flat;
  std::string odd;
  std::string section;
  for (const settings::Entry& entry : schema) {
    std::string value = settings::FormatValue(entry);
    if (entry.flat_key != nullptr) flat += std::string(entry.flat_key) + " = " + value + "\n";
    if (section != entry.section) {
      section = entry.section;
      odd += "\n[" + section + "]\n";
    }
    switch (entry.type) {
      case settings::kBool:
        odd += std::string(entry.key) + " = 1\n";
        break;
      case settings::kInt:
        odd += std::string(entry.key) + " = " + std::to_string(entry.upper + 1) + "\n";
        break;
      case settings::kFloat:
        odd += std::string(entry.key) + " = nan\n";
        break;
      case settings::kChoice:
        odd += std::string(entry.key) + " = true\n";
        break;
      default:
        odd += std::string(entry.key) + " = \"\\u00e9\\t\\\"x\\\"\"\n";
        break;
    }
  }
  EmitText(folder, "flat_layout", flat);
  EmitText(folder, "odd_values", odd);

  EmitText(folder, "kept_unknowns",
           "top = 'kept'\nwhen = 1979-05-27T07:32:00Z\nlist = [1, [2.5, \"x\"], {a = 1}]\n"
           "[graphics]\nnested = { deep = { deeper = [] } }\n[[graphics.rows]]\nk = 1\n"
           "[\"odd key\".sub]\n'quoted' = \"\"\"multi\nline\"\"\"\n");
  EmitText(folder, "broken", "[graphics\nwidth = \n\"unterminated");
}

// Operation lines of the paths target: the links a game makes, names of every shape
// (other case, "." and "..", separators doubled or forward, drive letters, devices), names
// relative to an open folder, and links that lead back to each other.
void PathSeeds(const std::filesystem::path& folder) {
  EmitText(folder, "title_drives",
           "L\\??\\E:\t\\Device\\Harddisk0\\Partition1\n"
           "L\\??\\T:\t\\Device\\Harddisk0\\Partition1\\TDATA\\4D530004\n"
           "L\\??\\Z:\t\\Device\\Harddisk0\\Partition5\n"
           ".D:\\default.xbe\n.d:\\MEDIA\\intro.xmv\n.D:/media//sub/DEEP.TXT\n"
           ".E:\\udata\\4D530004\\savemeta.XBX\n.T:\\settings.dat\n.Z:\\\n"
           "U\\??\\Z:\n.Z:\\cache.bin\n");
  EmitText(folder, "climbing",
           "L\\??\\E:\t\\Device\\Harddisk0\\Partition1\\..\\..\n"
           ".E:\\..\\..\\..\\etc\\passwd\n.D:\\.\\Media\\..\\..\\default.xbe\n"
           ".\\Device\\Harddisk0\\Partition2\\..\\Partition1\\x\n"
           ".\\Device\\CdRom0\\..\n.\\Device\\CdRom0..\\x\n");
  EmitText(folder, "relative",
           "R\\Device\\Harddisk0\\Partition1\\UDATA\n"
           "r4d530004\\SaveMeta.xbx\nr..\\..\\..\\..\\x\nrD:\\default.xbe\n"
           "RD:\\Media\nrSub\\deep.txt\nF\nrsub\\DEEP.txt\n");
  EmitText(folder, "odd_names",
           "L\\??\\A:\t\\??\\B:\nL\\??\\B:\t\\??\\A:\n.A:\\x\n"
           ".D:\\media\\a:b\n.D:\\Media\\\x01x\n.D:\\Media\\\x7F\n"
           ".\\\\?\\D:\\default.xbe\n.\\??\\D:\n.d:\n.:\n.\\\n"
           "L\t\nLD:\tD:\n.D:\\x\n");
  // A counted guest name may hold a NUL; the host would end the name there.
  using namespace std::string_view_literals;
  EmitText(folder, "nul_in_name", ".D:\\default.xbe\0\\..\\..\n.E:\0\n"sv);
}

// The layout of the format target: a flag byte, the format and its NUL, then the argument
// area, placed at this guest address.
constexpr uint32_t kFormatArguments = 0x00012000;

std::vector<uint8_t> FormatSeed(uint8_t flags, std::string_view format,
                                const std::vector<uint32_t>& words, std::string_view texts = {}) {
  std::vector<uint8_t> seed{flags};
  seed.insert(seed.end(), format.begin(), format.end());
  seed.push_back(0);
  for (uint32_t word : words) {
    for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  seed.insert(seed.end(), texts.begin(), texts.end());
  return seed;
}

std::vector<uint32_t> DoubleWords(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}

void FormatSeeds(const std::filesystem::path& folder) {
  Emit(folder, "integers",
       FormatSeed(
           0, "%d %i %u %x %X %o %c %p %% %5d|%-5u|%05x|%+d|% d|%#o",
           {0xFFFFFFFF, 0x80000000, 42, 0xBEEF, 0xBEEF, 8, 'A', 0x12345678, 7, 8, 9, 10, 11, 12}));
  // Two texts after the four argument words; the last word is a null text.
  Emit(folder, "texts",
       FormatSeed(0, "[%s] [%-12s] [%.3s] [%s]",
                  {kFormatArguments + 16, kFormatArguments + 22, kFormatArguments + 16, 0},
                  std::string_view("hello\0world", 12)));
  std::vector<uint32_t> floats;
  for (double value : {3.25, -0.0, 1e300}) {
    std::vector<uint32_t> words = DoubleWords(value);
    floats.insert(floats.end(), words.begin(), words.end());
  }
  floats.insert(floats.end(), {5, 6, 7, 8});
  Emit(folder, "lengths_and_floats", FormatSeed(0, "%08.3f %e %g %I64d %lu %hd %ld %lx", floats));
  Emit(folder, "unsafe_directives",
       FormatSeed(0, "%999999999d|%.999999999f|%n|%S|%Z|%*d|%-0#+ 12.9x|%", {1, 2, 3, 4, 5, 6, 7}));
  Emit(folder, "line_ends", FormatSeed(1, "line %d\r\n\n\r", {1}));
  Emit(folder, "at_the_top",
       FormatSeed(2, "%s and a text with no end", {kFormatArguments + 4}, "text"));
}

// Attribute mask, input kinds, then the program's words.
std::vector<uint8_t> VertexProgramSeed(uint32_t mask, uint64_t kinds,
                                       const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(12 + 4 * words.size());
  std::memcpy(bytes.data(), &mask, 4);
  std::memcpy(bytes.data() + 4, &kinds, 8);
  if (!words.empty()) std::memcpy(bytes.data() + 12, words.data(), 4 * words.size());
  return bytes;
}

void VertexProgramSeeds(const std::filesystem::path& folder) {
  namespace vt = gpu::testing;
  vt::VertexInstructionFields mov;  // oPos = v0
  mov.mac = 1;
  mov.a = {vt::kInput, 0};
  mov.output_mask = 15;
  mov.last = true;
  Emit(folder, "mov", VertexProgramSeed(1, 0, vt::EncodeVertexProgram({mov})));

  // A multiply-add into a temporary paired with a reciprocal, a relative constant read,
  // a write to fog and the last instruction before trailing words.
  vt::VertexInstructionFields mad;
  mad.mac = 4;
  mad.ilu = 2;
  mad.a = {vt::kInput, 0};
  mad.b = {vt::kConstant};
  mad.c = {vt::kTemporary, 1, true, {3, 2, 1, 0}};
  mad.input = 3;
  mad.constant = 96;
  mad.mac_mask = 7;
  mad.temporary = 2;
  mad.ilu_mask = 8;
  vt::VertexInstructionFields relative = mov;
  relative.last = false;
  relative.a = {vt::kConstant};
  relative.relative = true;
  relative.constant = 10;
  relative.output_register = 5;
  relative.output_mask = 8;
  std::vector<uint32_t> words = vt::EncodeVertexProgram({mad, relative, mov});
  words.insert(words.end(), {7, 8});
  Emit(folder, "mixed", VertexProgramSeed(0x1F, 0x4321, words));
  Emit(folder, "empty", VertexProgramSeed(0, 0x7, {}));
}

void PadScriptSeeds(const std::filesystem::path& folder) {
  EmitText(folder, "presses",
           "0.5 A\n1 START 0.3\n2.25 LX- 1\n3 LT 0.05\n4 SHOT\n# a comment\n5 NOPE 1\n");
  EmitText(folder, "every_name",
           "0 A\n0 B\n0 X\n0 Y\n0 BLACK\n0 WHITE\n0 LT\n0 RT\n0 UP\n0 DOWN\n0 LEFT\n"
           "0 RIGHT\n0 START\n0 BACK\n0 LX-\n0 LX+\n0 LY-\n0 LY+\n0 SHOT\n");
  EmitText(folder, "odd_numbers", "-1 A 5\n1e300 B 1e300\n0 X -2\n\r\n7 Y 0\n");
}

// achievements.txt as the game writes it, and as a hand or another program might.
void AchievementsSeeds(const std::filesystem::path& folder) {
  EmitText(folder, "written",
           "; Achievements earned in this game (kept by the game; Veskara shows them).\r\n"
           "[unlocked]\r\nfirst = 2024-05-01 18:30\r\n\r\n[counters]\r\nsteps = 12\r\n\r\n"
           "[list]\r\nfirst = First steps | Walk a little.\r\nsecond = Further | Walk a lot.\r\n");
  EmitText(folder, "hand_edited",
           "[Unlocked]\nfirst = a\n[unlocked]\n\t second \t=\t t = u \n= empty\nnope = x\n"
           "first\n;second = c\n[counters]\nn = 12abc\nm = -1\nbig = 99999999999999999999\n"
           "[counters]\n x = + 7\n[other]\nfirst = z");
}

// The shader record file: "KSS1", then entry point, profile and source per record, each a
// u32 length and its bytes.
// Datagrams as the netplay target reads them: each a 2-byte little-endian length and its
// bytes.
std::vector<uint8_t> Framed(std::initializer_list<netplay::Datagram> datagrams) {
  std::vector<uint8_t> out;
  for (const netplay::Datagram& d : datagrams) {
    out.push_back(static_cast<uint8_t>(d.size()));
    out.push_back(static_cast<uint8_t>(d.size() >> 8));
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

void NetplaySeeds(const std::filesystem::path& folder) {
  namespace np = netplay;
  input::PadTail pad{};
  for (size_t i = 0; i < pad.size(); ++i) pad[i] = static_cast<uint8_t>(i);
  const std::vector<input::PadTail> two = {pad, pad};
  const std::vector<input::PadTail> one = {pad};
  Emit(folder, "inputs", Framed({np::BuildInputs(0, 5, two), np::BuildInputs(90, 30, one)}));
  const std::vector<np::HashPair> pairs = {{59, 7}, {119, 8}};
  Emit(folder, "hashes", Framed({np::BuildStateHashes(pairs), np::BuildStateHashes({})}));
  const std::vector<uint8_t> full = Filled(1024, 1);
  const std::vector<uint8_t> tail = Filled(476, 2);
  const std::vector<uint8_t> small = Filled(4, 3);
  Emit(
      folder, "chunks",
      Framed({np::BuildFileChunk(0, 0, 1500, "settings.toml", full),
              np::BuildFileChunk(0, 1, 1500, "settings.toml", tail),
              np::BuildFileChunk(1, 0, 4, "saves/../bad", small), np::BuildTransferSummary(2, 0)}));
  netplay::Datagram unused = np::BuildAlive();
  unused[4] = 200;
  Emit(folder, "control",
       Framed({np::BuildJoinRequest(1), np::BuildJoinAccepted(), np::BuildVersionRefused(),
               np::BuildChunkAck(0, 1), np::BuildTransferComplete(), np::BuildAlive(),
               np::BuildPing(1), np::BuildPong(1), np::BuildLeft(), unused,
               netplay::Datagram{'j', 'u', 'n', 'k'}}));
}

void PutString(std::vector<uint8_t>& out, std::string_view text) {
  bf::PutU32(out, out.size(), static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> ShaderRecordsSeed(const std::vector<std::string_view>& strings) {
  std::vector<uint8_t> bytes{'K', 'S', 'S', '1'};
  for (std::string_view text : strings) PutString(bytes, text);
  return bytes;
}

void ShaderRecordSeeds(const std::filesystem::path& folder) {
  constexpr std::string_view kVertex =
      "VOut main(float4 p : POSITION) { VOut o = (VOut)0; o.pos = p; return o; }\n";
  constexpr std::string_view kPixel = "float4 main() : SV_Target { return 1; }\n";
  Emit(folder, "two_records",
       ShaderRecordsSeed({"main", "vs_5_0", kVertex, "main", "ps_5_0", kPixel}));
  Emit(folder, "empty_strings", ShaderRecordsSeed({"", "", "", "main", "ps_5_0", ""}));
  // The last record ends inside its source; then one whose length is past 16 MiB.
  std::vector<uint8_t> cut =
      ShaderRecordsSeed({"main", "vs_5_0", kVertex, "main", "ps_5_0", kPixel});
  cut.resize(cut.size() - 9);
  Emit(folder, "cut_short", cut);
  std::vector<uint8_t> over = ShaderRecordsSeed({"main", "vs_5_0", kVertex});
  bf::PutU32(over, over.size(), 0x1000001);
  over.insert(over.end(), 16, 'x');
  Emit(folder, "past_the_limit", over);
  Emit(folder, "wrong_magic", {'K', 'S', 'S', '2', 0, 0, 0, 0});
}

// Little-endian words at their offsets in n zero bytes.
std::vector<uint8_t> Words(std::initializer_list<std::pair<size_t, uint32_t>> words, size_t n) {
  std::vector<uint8_t> bytes(n, 0);
  for (const auto& [offset, value] : words) bf::PutU32(bytes, offset, value);
  return bytes;
}

// Pixel-shader keys as their 368 bytes: one modulating stage, two stages over a 2D and a
// cube texture with a colour key, and a two-stage combiner program with a dependent mode.
std::vector<uint8_t> KeyBytes(const gpu::PixelShaderKey& key) {
  std::vector<uint8_t> bytes(sizeof key);
  std::memcpy(bytes.data(), &key, sizeof key);
  return bytes;
}

void PixelKeySeeds(const std::filesystem::path& folder) {
  gpu::PixelShaderKey fixed;
  fixed.stages[0].color_op = 4;  // modulate texture and diffuse
  fixed.stages[0].color_arg1 = 2;
  fixed.stages[0].alpha_op = 2;
  fixed.stages[1].color_op = 1;  // disabled
  Emit(folder, "fixed_default", KeyBytes(fixed));
  gpu::PixelShaderKey stages = fixed;
  stages.stages[1] = {4, 2, 1, 0, 4, 2, 1, 0, 0};
  stages.stage_textures[0] = {1, 1, 0, 0};
  stages.stage_textures[1] = {3, 0, 0, 0};
  stages.color_key_ops = 0x5;
  stages.color_key_colors[0] = 0xFF00FF;
  stages.alpha_test = 1;
  Emit(folder, "two_stages_colour_key", KeyBytes(stages));
  gpu::PixelShaderKey combiners;
  combiners.programmable = 1;
  combiners.combiner_count = 2;
  combiners.rgb_inputs[0] = 0x04200000;
  combiners.rgb_outputs[0] = 0x00000C00;
  combiners.alpha_inputs[0] = 0x14200000;
  combiners.alpha_outputs[0] = 0x00000C00;
  combiners.final_inputs_abcd = 0x0000001C;
  combiners.texture_modes = 1 | (8 << 5);
  combiners.stage_textures[0] = {1, 0, 0, 0};
  combiners.stage_textures[1] = {1, 0, 0, 0};
  Emit(folder, "combiners", KeyBytes(combiners));
}

// Cached SPIR-V files: a whole module that validates for Vulkan (a compute entry that
// returns), the bare header, one with a few instruction words, a short one and one of another
// magic; all but the first are refused.
void SpirvCacheSeeds(const std::filesystem::path& folder) {
  // clang-format off
  const uint32_t module[] = {
      0x07230203, 0x00010300, 0, 5, 0,  // magic, version 1.3, generator, bound, schema
      0x00020011, 1,                    // OpCapability Shader
      0x0003000E, 0, 1,                 // OpMemoryModel Logical GLSL450
      0x0005000F, 5, 1, 0x6E69616D, 0,  // OpEntryPoint GLCompute %1 "main"
      0x00060010, 1, 17, 1, 1, 1,       // OpExecutionMode %1 LocalSize 1 1 1
      0x00020013, 2,                    // %2 = OpTypeVoid
      0x00030021, 3, 2,                 // %3 = OpTypeFunction %2
      0x00050036, 2, 1, 0, 3,           // %1 = OpFunction %2 None %3
      0x000200F8, 4,                    // %4 = OpLabel
      0x000100FD,                       // OpReturn
      0x00010038,                       // OpFunctionEnd
  };
  // clang-format on
  std::vector<uint8_t> bytes(sizeof module);
  std::memcpy(bytes.data(), module, sizeof module);
  Emit(folder, "module", bytes);
  Emit(folder, "header_only", Words({{0, 0x07230203}, {4, 0x00010000}, {12, 8}}, 20));
  Emit(folder, "with_words",
       Words({{0, 0x07230203}, {4, 0x00010300}, {12, 8}, {20, 0x00020011}, {24, 1}}, 28));
  Emit(folder, "short", Words({{0, 0x07230203}}, 16));
  Emit(folder, "wrong_magic", Words({{0, 0x03022307}}, 20));
}

// Pipeline lists: the header alone, one record, a partial tail, a record repeated, the
// record size of an older build and a wrong magic.
void PipelineListSeeds(const std::filesystem::path& folder) {
  const auto list = [](uint32_t record_size, size_t records, size_t tail, bool repeat) {
    std::vector<uint8_t> bytes = {'V', 'P', 'L', '2'};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(record_size >> (8 * i)));
    for (size_t r = 0; r < records; ++r) {
      std::vector<uint8_t> record = Filled(256, static_cast<uint8_t>(repeat ? 7 : r + 1));
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.resize(bytes.size() + tail, 0x5A);
    return bytes;
  };
  Emit(folder, "header_only", list(256, 0, 0, false));
  Emit(folder, "one_record", list(256, 1, 0, false));
  Emit(folder, "partial_tail", list(256, 2, 100, false));
  Emit(folder, "repeated", list(256, 3, 0, true));
  Emit(folder, "older_record_size", list(192, 1, 0, false));
  std::vector<uint8_t> wrong = list(256, 1, 0, false);
  wrong[3] = '1';
  Emit(folder, "wrong_magic", wrong);
}

// Effects images: too short for a count, two effects with their segment sizes, a count past
// the limit, and the count's offset moved by the two words at 2052 and 2060.
void EffectsImageSeeds(const std::filesystem::path& folder) {
  Emit(folder, "short", std::vector<uint8_t>(2055, 0));
  Emit(
      folder, "two_effects",
      Words({{2072, 2}, {2076, 0x40}, {2084, 100}, {2092, 200}, {2116, 64}, {2124, 1}}, 2080 + 64));
  Emit(folder, "count_past_the_limit", Words({{2072, 100}, {2076, 8}}, 2080 + 32 * 4));
  Emit(folder, "moved_count", Words({{2052, 3}, {2060, 1}, {2088, 1}, {2100, 0x1000}}, 2200));
}

// The layout of the sound_reader target: switches, the wave format, the play and loop
// regions, position and frequency, then the buffer's bytes.
struct SoundSeed {
  uint8_t switches = 0;
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 48000;
  uint16_t block_align = 2;
  uint16_t bits = 16;
  uint32_t play_start = 0, play_length = 0, loop_start = 0, loop_length = 0;
  uint32_t position = 0, frequency = 0;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> Encode(const SoundSeed& s) {
  std::vector<uint8_t> bytes{s.switches};
  auto put16 = [&](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(s.tag);
  put16(s.channels);
  bf::PutU32(bytes, bytes.size(), s.rate);
  put16(s.block_align);
  put16(s.bits);
  for (uint32_t v :
       {s.play_start, s.play_length, s.loop_start, s.loop_length, s.position, s.frequency}) {
    bf::PutU32(bytes, bytes.size(), v);
  }
  bytes.insert(bytes.end(), s.data.begin(), s.data.end());
  return bytes;
}

// One Xbox ADPCM block of m channels: each channel's header (predictor, step index, 0),
// then eight groups of four bytes per channel in turn.
std::vector<uint8_t> AdpcmBlock(uint32_t m, uint8_t seed) {
  std::vector<uint8_t> block;
  for (uint32_t c = 0; c < m; ++c) {
    const int16_t predictor = static_cast<int16_t>(1000 * (c + 1));
    block.push_back(static_cast<uint8_t>(predictor));
    block.push_back(static_cast<uint8_t>(predictor >> 8));
    block.push_back(static_cast<uint8_t>(20 + c));
    block.push_back(0);
  }
  std::vector<uint8_t> nibbles = Filled(32 * m, seed);
  block.insert(block.end(), nibbles.begin(), nibbles.end());
  return block;
}

void SoundReaderSeeds(const std::filesystem::path& folder) {
  SoundSeed mono;
  mono.data = Filled(512, 0x10);
  Emit(folder, "pcm16_mono", Encode(mono));

  // Stereo 8-bit at 22 kHz, looping over a middle part of a play region.
  SoundSeed looped;
  looped.switches = 1;
  looped.channels = 2;
  looped.rate = 22050;
  looped.block_align = 2;
  looped.bits = 8;
  looped.play_start = 64;
  looped.play_length = 256;
  looped.loop_start = 32;
  looped.loop_length = 100;
  looped.data = Filled(400, 0x80);
  Emit(folder, "pcm8_stereo_loop", Encode(looped));

  // Three stereo ADPCM blocks, the format given after the regions, played from block 1
  // twice as fast.
  SoundSeed adpcm;
  adpcm.switches = 2 | 4 | 8;
  adpcm.tag = 0x69;
  adpcm.channels = 2;
  adpcm.block_align = 72;
  adpcm.bits = 4;
  adpcm.position = 72;
  adpcm.frequency = 96000;
  for (uint8_t i = 0; i < 3; ++i) {
    std::vector<uint8_t> block = AdpcmBlock(2, static_cast<uint8_t>(0x31 * i));
    adpcm.data.insert(adpcm.data.end(), block.begin(), block.end());
  }
  Emit(folder, "adpcm_stereo", Encode(adpcm));

  // A block alignment below the frame's samples, and a region that does not fit.
  SoundSeed narrow = mono;
  narrow.channels = 2;
  narrow.block_align = 1;
  narrow.data = Filled(33, 0x22);
  Emit(folder, "narrow_frames", Encode(narrow));
  SoundSeed outside = mono;
  outside.switches = 1;
  outside.play_start = 0xFFFFFF00;
  outside.play_length = 0x200;
  outside.loop_length = 0xFFFFFFFF;
  Emit(folder, "regions_outside", Encode(outside));
}

#if QV_FUZZ_PICTURES
void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Pixels(uint32_t width, uint32_t height, int channels) {
  return Filled(size_t{width} * height * static_cast<size_t>(channels), 0x40);
}

// The image writer's own PNGs, and grey ones with and without alpha.
void PngSeeds(const std::filesystem::path& folder) {
  bf::TempFolder temp;
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{4, 4}, {7, 3}}) {
    std::filesystem::path file = temp / "picture.png";
    gpu::WritePngFile(file, width, height, Pixels(width, height, 4));
    std::ifstream in(file, std::ios::binary);
    Emit(
        folder, "rgba_" + std::to_string(width) + "x" + std::to_string(height),
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::vector<uint8_t> bytes;
  stbi_write_png_to_func(AppendTo, &bytes, 5, 2, 1, Pixels(5, 2, 1).data(), 5);
  Emit(folder, "grey_5x2", bytes);
  bytes.clear();
  stbi_write_png_to_func(AppendTo, &bytes, 3, 3, 2, Pixels(3, 3, 2).data(), 6);
  Emit(folder, "grey_alpha_3x3", bytes);
}

// A DDS file: the magic, the 124-byte header, the DX10 header when `dxgi` is set, then
// the level bytes.
std::vector<uint8_t> Dds(uint32_t width, uint32_t height, uint32_t levels, const char* four_cc,
                         uint32_t dxgi, size_t data_bytes) {
  std::vector<uint8_t> file(dxgi != 0 ? 148 : 128, 0);
  std::memcpy(file.data(), "DDS ", 4);
  bf::PutU32(file, 4, 124);
  bf::PutU32(file, 8, 0x1007 | (levels > 1 ? 0x20000 : 0));
  bf::PutU32(file, 12, height);
  bf::PutU32(file, 16, width);
  bf::PutU32(file, 28, levels);
  bf::PutU32(file, 76, 32);
  if (four_cc != nullptr) {
    bf::PutU32(file, 80, 0x4);
    std::memcpy(file.data() + 84, four_cc, 4);
  } else {
    bf::PutU32(file, 80, 0x41);
    bf::PutU32(file, 88, 32);
    bf::PutU32(file, 92, 0xFF0000);
    bf::PutU32(file, 100, 0xFF);
  }
  if (dxgi != 0) {
    bf::PutU32(file, 128, dxgi);
    bf::PutU32(file, 132, 3);
    bf::PutU32(file, 140, 1);
  }
  std::vector<uint8_t> data = Filled(data_bytes, 0x5A);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

void DdsSeeds(const std::filesystem::path& folder) {
  Emit(folder, "dxt1_8x8_levels", Dds(8, 8, 4, "DXT1", 0, 32 + 8 + 8 + 8));
  Emit(folder, "dxt3_4x4", Dds(4, 4, 1, "DXT3", 0, 16));
  Emit(folder, "dxt5_5x3", Dds(5, 3, 1, "DXT5", 0, 32));
  Emit(folder, "bgra_4x2_levels", Dds(4, 2, 3, nullptr, 0, 32 + 8 + 4));
  Emit(folder, "dx10_bc7_4x4", Dds(4, 4, 1, "DX10", 98, 16));
  Emit(folder, "dx10_rgba_srgb_2x2", Dds(2, 2, 1, "DX10", 29, 16));
}
#endif

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  qv::XbeSeeds(out / "xbe");
  qv::XisoSeeds(out / "xiso");
  qv::SettingsSeeds(out / "settings");
  qv::PathSeeds(out / "paths");
  qv::FormatSeeds(out / "format");
  qv::VertexProgramSeeds(out / "vertex_program");
  qv::PadScriptSeeds(out / "pad_script");
  qv::AchievementsSeeds(out / "achievements");
  qv::ShaderRecordSeeds(out / "shader_records");
  qv::SoundReaderSeeds(out / "sound_reader");
  qv::PixelKeySeeds(out / "pixel_key");
  qv::SpirvCacheSeeds(out / "spirv_cache");
  qv::PipelineListSeeds(out / "pipeline_list");
  qv::EffectsImageSeeds(out / "effects_image");
  qv::NetplaySeeds(out / "netplay");
  qv::fuzz::EngineModelsSeeds(out / "engine_models");
  qv::fuzz::EngineTexturesSeeds(out / "engine_textures");
  qv::fuzz::EngineObjects2DSeeds(out / "engine_objects_2d");
  qv::fuzz::EngineAnimationsSeeds(out / "engine_animations");
  qv::fuzz::EngineMorphsSeeds(out / "engine_morphs");
  qv::fuzz::EngineSkinsSeeds(out / "engine_skins");
  qv::fuzz::EngineCollisionSeeds(out / "engine_collision");
  qv::fuzz::EnginePatchesSeeds(out / "engine_patches");
  qv::fuzz::EngineVisibilitySeeds(out / "engine_visibility");
#if QV_FUZZ_PICTURES
  qv::PngSeeds(out / "png");
  qv::DdsSeeds(out / "dds");
#endif
  return 0;
}
