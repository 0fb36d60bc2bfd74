// The mixer's whole output, recorded: scenes that reach every path of the mixer (PCM and
// ADPCM voices of each width, resampling steps below, at and above 1, loops, play regions
// and ends, streams across packets, gains that move every block, 3D voices, the surround
// block, the room reverb and the soft clip), each reduced to a hash of the bits of every
// output float and every voice's position. A faster mixer must give these bits exactly,
// on the plain loops and on every wider path this PC runs. The figures are those of the
// program as built here, with Debian 12's maths library (the soft clip's tanh, the gains'
// pow, sin and cos).

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "audio/testing/dsound_fixture.h"
#include "base/testing/vector_levels.h"
#include "base/vector_paths.h"

namespace qv::dsound::recorded_mix_test {
namespace {

// Fills Voice fields directly, so a scene can hold shapes such as frames narrower than their
// samples. Handles count up from next_handle_ and feed the scenes' gain formulas, so they are part
// of what is recorded.
class RecordedMixTest : public testing::DsoundFixture {
 protected:
  // Noise bytes from a seed; `quiet` keeps 16-bit samples within about 1/8 of full scale.
  uint32_t Noise(uint32_t bytes, uint32_t seed, bool quiet) {
    const uint32_t at = Allocate(bytes + 64);
    for (uint32_t i = 0; i < bytes; ++i) {
      // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. Another
      // seed, or another order of the steps, changes the recorded hashes.
      seed = seed * 1103515245 + 12345;
      uint8_t byte = static_cast<uint8_t>(seed >> 16);
      // Odd offsets hold the high byte of a little-endian sample. The result lies in -16 to 15, so
      // samples stay within -4096 to 4095: 0xFF becomes 15 and 0x00 becomes -16.
      if (quiet && i % 2 == 1) byte = static_cast<uint8_t>(byte % 0x20 - 0x10);
      mem[at + i] = byte;
    }
    return at;
  }

  Voice& Add(uint16_t format, uint16_t channels, uint16_t bits, uint32_t frequency, uint32_t data,
             uint32_t bytes) {
    Voice& v = AddVoice(next_handle_++);
    const bool adpcm = format == kFormatXboxAdpcm;
    v.format_tag = format;
    v.channels = channels;
    v.bits_per_sample = bits;
    // ADPCM takes 36 bytes per channel, so stereo gives 72; 16-bit stereo PCM gives 2 * 16 / 8 =
    // 4.
    v.block_align = static_cast<uint16_t>(adpcm ? 36 * channels : channels * bits / 8);
    v.data = data;
    v.buffer_bytes = bytes;
    v.play_length = bytes;
    // By default the loop is as long as the buffer; scenes narrow it, or clear `looping`, after
    // Add returns.
    v.loop_length = bytes;
    v.looping = 1;
    v.playing = 1;
    v.frequency = frequency;
    return v;
  }

  static void Bins(Voice& v, std::initializer_list<uint8_t> bins) {
    v.bin_count = static_cast<uint8_t>(bins.size());
    uint32_t i = 0;
    for (uint8_t b : bins) v.bins[i++] = b;
  }

  static void Room(int32_t room, float decay_time) {
    audio::I3dl2Parameters p;
    p.room = room;
    p.decay_time = decay_time;
    Reverb().SetParameters(p);
    RoomSet() = true;
  }

  uint32_t next_handle_ = 0x100;
};

// 64-bit FNV-1a. The value carries over from one Add to the next, so the order of the calls
// counts, and adding zero bytes leaves it as it was.
struct Hash {
  uint64_t value = 0xCBF29CE484222325ull;
  void Add(const void* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      value ^= static_cast<const uint8_t*>(bytes)[i];
      value *= 0x100000001B3ull;
    }
  }
};

struct Scene {
  const char* name;
  bool surround;
  std::vector<uint32_t> blocks;
  std::function<void()> setup;
  std::function<void(uint32_t block)> change;  // before each block after the first
  uint64_t recorded;
};

// The blocks `first`, then `count` blocks of `frames`.
std::vector<uint32_t> Then(std::vector<uint32_t> first, uint32_t frames, uint32_t count) {
  first.insert(first.end(), count, frames);
  return first;
}

TEST_F(RecordedMixTest, EveryPathGivesTheRecordedOutput) {
  const uint32_t pool = Noise(256 * 1024, 7, false);
  const uint32_t quiet = Noise(128 * 1024, 11, true);
  // Eight gains from 0.35 to 0.98. Callers pass block + handle, so voices with neighbouring
  // handles differ within a block and each voice moves between blocks: handle 0x100 has 0.44 in
  // block 1 and 0.53 in block 2.
  auto ramp = [](uint32_t block) { return 0.35f + 0.09f * static_cast<float>(block % 8); };
  // Starts at -2.25 in block 1, is exactly 0 in block 4 and positive after it, so a 3D voice
  // crosses an axis during the scene.
  auto walk = [](uint32_t block) { return static_cast<float>(block) * 0.75f - 3.0f; };

  const Scene scenes[] = {
      {"16-bit PCM",
       false,
       {480, 7, 333, 1, 256, 257, 480, 480, 100},
       [&] {
         const uint32_t rates[] = {22050, 44100, 48000, 53550, 96000, 300000, 12001, 32000};
         for (uint32_t i = 0; i < 8; ++i) {
           const uint16_t channels = i % 2 == 0 ? 1 : 2;
           Voice& v = Add(kFormatPcm, channels, 16, rates[i], quiet + 4096 * i, 8000u * channels);
           v.volume = 0.3f;
           // Start positions differ in their fractions too: voice 3 begins at 0.75 and voice 5 at
           // 1.25.
           v.position = 0.25 * i;
         }
         Voice& loop = Add(kFormatPcm, 2, 16, 37000, quiet + 777 * 2, 16000);
         loop.loop_start = 4000;
         // With 4-byte frames the loop covers bytes 4000 to 10000, frames 1000 to 2500 of the
         // buffer's 4000.
         loop.loop_length = 6000;
         loop.position = 1200.5;
         Voice& once = Add(kFormatPcm, 1, 16, 44100, quiet + 50000, 3000);  // ends mid-scene
         once.looping = 0;
         Voice& region = Add(kFormatPcm, 1, 16, 26000, quiet + 60000, 20000);
         region.looping = 0;
         region.play_start = 1000;
         region.play_length = 9000;
         Voice& wide = Add(kFormatPcm, 3, 16, 41000, quiet + 70000, 18000);  // 6-byte frames
         wide.is_3d = 1;
         wide.position_3d = {2.0f, 0.0f, 1.0f};
         Voice& narrow = Add(kFormatPcm, 2, 16, 30000, quiet + 90000, 9001);
         // Set after Add, which had worked out 4. The 9001 bytes then hold 4500 frames and one odd
         // byte.
         narrow.block_align = 2;  // frames narrower than their samples
       },
       [&](uint32_t block) {
         for (auto& [handle, v] : VoiceMap()) {
           v.volume = ramp(block + handle);
           if (v.is_3d != 0) v.position_3d[0] = walk(block);
         }
         // 0x100 is the first voice Add made, because the handles restart for each run. Its
         // resampling step changes here between two blocks.
         if (block == 4) FindVoice(0x100)->frequency = 61000;
       },
       0x3e564ea60dac36e8ull},
      {"8-bit PCM",
       false,
       {480, 333, 7, 480, 480},
       [&] {
         const uint32_t rates[] = {11025, 22050, 48000, 65777, 8000, 100000};
         for (uint32_t i = 0; i < 6; ++i) {
           const uint16_t channels = i % 2 == 0 ? 1 : 2;
           Voice& v = Add(kFormatPcm, channels, 8, rates[i], pool + 5000 * i, 9000u * channels);
           v.volume = 0.2f;
           v.loop_start = 100u * channels;
           v.loop_length = 7000u * channels;
         }
       },
       [&](uint32_t block) {
         for (auto& [handle, v] : VoiceMap())
           v.volume = 0.1f + 0.05f * static_cast<float>((block + handle) % 3);
       },
       0xc764eafd0963cf7eull},
      {"ADPCM",
       false,
       {480, 7, 333, 480, 1, 480, 480},
       [&] {
         Add(kFormatXboxAdpcm, 1, 4, 20000, pool, 36 * 60).volume = 0.25f;
         Add(kFormatXboxAdpcm, 2, 4, 44100, pool + 4000, 72 * 40).volume = 0.25f;
         Add(kFormatXboxAdpcm, 2, 4, 53550, pool + 9000, 72 * 40).volume = 0.25f;
         Add(kFormatXboxAdpcm, 1, 4, 48000, pool + 12000, 36 * 30).volume = 0.25f;
         // More than two channels: blocks of 144 and, on the next line, 360 bytes, with each
         // buffer a whole number of them.
         Add(kFormatXboxAdpcm, 4, 4, 32000, pool + 16000, 144 * 20).volume = 0.25f;
         Add(kFormatXboxAdpcm, 10, 4, 22050, pool + 20000, 360 * 8).volume = 0.25f;
         Voice& fast = Add(kFormatXboxAdpcm, 1, 4, 96000, pool + 25000, 36 * 50);
         fast.looping = 0;
         fast.volume = 0.25f;
         Voice& loop = Add(kFormatXboxAdpcm, 2, 4, 38000, pool + 30000, 72 * 50);
         // Both loop bounds are multiples of the 72-byte block, so the loop starts and ends
         // between blocks: bytes 504 to 2664.
         loop.loop_start = 72 * 7;
         loop.loop_length = 72 * 30;
         loop.volume = 0.25f;
       },
       [&](uint32_t block) {
         for (auto& [handle, v] : VoiceMap()) v.volume = 0.1f * ramp(block + handle);
       },
       0x1a97da8637f9f017ull},
      {"streams",
       false,
       {480, 7, 333, 480, 480},
       [&] {
         Voice& s = AddVoice(next_handle_++);
         s.is_stream = 1;
         s.channels = 2;
         s.block_align = 4;
         s.frequency = 36000;
         s.volume = 0.5f;
         // Packets of 1000, 1404, 1808 and 2212 bytes hold 250, 351, 452 and 553 frames. The sizes
         // differ so that the joins, after frames 250, 601 and 1053, do not follow a regular beat.
         for (uint32_t k = 0; k < 4; ++k) {
           s.packets.push_back({quiet + 3000 * k, 1000 + 404 * k, 0, PlantWords({0}), 0, 0});
         }
         Voice& a = AddVoice(next_handle_++);
         a.is_stream = 1;
         a.format_tag = kFormatXboxAdpcm;
         a.bits_per_sample = 4;
         a.block_align = 36;
         a.frequency = 50000;
         a.volume = 0.5f;
         // Packets of 10, 11 and 12 whole ADPCM blocks.
         for (uint32_t k = 0; k < 3; ++k) {
           a.packets.push_back({pool + 7200 * k, 36 * (10 + k), 0, PlantWords({0}), 0, 0});
         }
       },
       [&](uint32_t block) {
         for (auto& [handle, v] : VoiceMap()) v.volume = ramp(block + handle);
       },
       0x93ba7da99c98ec36ull},
      {"surround",
       true,
       {480, 333, 7, 480, 480},
       [&] {
         // Each row lists one voice's four bins, and voice i takes row i % 4, so a row serves two
         // voices. The second bin of a row is turned down to -300 below, which keeps the bins of
         // one voice from sounding alike.
         const uint8_t speakers[][4] = {{0, 1, 2, 3}, {4, 5, 0, 1}, {2, 8, 9, 3}, {1, 3, 5, 4}};
         for (uint32_t i = 0; i < 8; ++i) {
           const uint16_t channels = i % 3 == 2 ? 2 : 1;
           Voice& v = Add(i == 6 ? kFormatXboxAdpcm : kFormatPcm, channels, i == 6 ? 4 : 16,
                          24000 + 3100 * i, i == 6 ? pool : quiet + 6000 * i, 9000);
           const uint8_t* b = speakers[i % 4];
           Bins(v, {b[0], b[1], b[2], b[3]});
           v.bin_volume[b[1]] = -300;
           v.volume = 0.3f;
           v.is_3d = i % 2;
           v.position_3d = {static_cast<float>(i) - 4.0f, 1.0f, 2.0f - static_cast<float>(i)};
         }
         Voice& six = Add(kFormatPcm, 6, 16, 47000, quiet + 50000, 36000);
         Bins(six, {0, 1, 2, 3, 4, 5});
         six.volume = 0.3f;
       },
       [&](uint32_t block) {
         for (auto& [handle, v] : VoiceMap()) {
           v.volume = 0.5f * ramp(block + handle);
           if (v.is_3d != 0) v.position_3d[2] = walk(block);
         }
       },
       0x46b2dee032686ae8ull},
      {"reverb and soft clip", true,
       Then({480, 480, 7, 333}, 480, 48),  // past the pre-delay's ring
       [&] {
         Room(-600, 1.2f);
         for (uint32_t i = 0; i < 10; ++i) {
           const uint16_t channels = i % 2 == 0 ? 1 : 2;
           // Voices 4 and 9 are ADPCM. The 7200 bytes per channel suit both formats: 200 blocks of
           // 36, or 3600 samples of 16 bits.
           Voice& v = Add(i % 5 == 4 ? kFormatXboxAdpcm : kFormatPcm, channels, i % 5 == 4 ? 4 : 16,
                          22050 + 4000 * i, pool + 9000 * i, 7200u * channels);
           Bins(v, {0, 1, 10});
           v.bin_volume[10] = -200 * static_cast<int32_t>(i % 3);
           v.volume = 0.9f;  // loud: the sum passes the knee, and far beyond it
           v.is_3d = i % 3 == 0;
           v.position_3d = {1.0f, 0.0f, static_cast<float>(i)};
         }
       },
       [&](uint32_t block) {
         // Gains run from about 0.21 to 0.59. Folding the two factors into 0.6f could round
         // differently and change the hash.
         for (auto& [handle, v] : VoiceMap()) v.volume = 0.2f * ramp(block + handle) * 3.0f;
         // The voices stop: the tail plays alone, then the room changes under it.
         if (block == 30) {
           // The scene has 52 blocks, so the tail plays for blocks 30 to 39 in the first room and
           // 40 to 51 in the second. Room sets new parameters on the same reverb, which is not
           // rebuilt here.
           for (auto& [handle, v] : VoiceMap()) v.playing = 0;
         }
         if (block == 40) Room(-1500, 0.5f);
       },
       0xd82ac30e1d5a1ff0ull},
      {"the benchmark's 64 voices",
       false,
       {480, 480, 480, 480, 480, 480},
       [&] {
         Room(-1000, 1.49f);
         for (uint32_t i = 0; i < 64; ++i) {
           // Of each eight voices, kinds 0 to 2 are mono PCM, 3 to 5 stereo PCM, 6 mono ADPCM and
           // 7 stereo ADPCM: 24, 24, 8 and 8 of the 64.
           const uint32_t kind = i % 8;
           const uint16_t channels = (kind >= 3 && kind <= 5) || kind == 7 ? 2 : 1;
           Voice& v = kind >= 6 ? Add(kFormatXboxAdpcm, channels, 4, 22050 + 500 * i,
                                      pool + 2048 * i, 36u * channels * 30)
                                : Add(kFormatPcm, channels, 16, 22050 + 500 * i, pool + 2048 * i,
                                      8000u * channels);
           v.is_3d = 1;
           // An 8 by 8 grid with x from -4 to 3 and z from -3.5 to 3.5. As z is never 0, no voice
           // sits at the origin.
           v.position_3d = {static_cast<float>(i % 8) - 4.0f, 0.0f,
                            static_cast<float>(i / 8) - 3.5f};
           Bins(v, {0, 1, 10});
           v.bin_volume[10] = -600;
         }
       },
       nullptr,
       0x8a132fc282d20160ull},
  };

  for (const Scene& scene : scenes) {
    // Each path is held to the same recorded figure, so a path that differs in a single bit fails
    // on its own.
    for (const vector_paths::Level level : vector_paths::testing::RunnableWidePaths()) {
      vector_paths::SetForTest(level);
      VoiceMap().clear();
      // The reverb is built anew so that no tail from the run before leaks into this one. Voices,
      // the room flag and the handles start over for the same reason: the gains are computed from
      // the handles.
      Reverb() = audio::I3dl2Reverb(kMixRate);
      RoomSet() = false;
      next_handle_ = 0x100;
      scene.setup();
      Hash hash;
      for (uint32_t b = 0; b < scene.blocks.size(); ++b) {
        // Block 0 plays just as setup left it. The test for `change` lets a scene pass nullptr.
        if (b > 0 && scene.change) scene.change(b);
        const uint32_t frames = scene.blocks[b];
        // Filled with 7 and not 0, so that a float Mix leaves unwritten, or adds to instead of
        // setting, shows in the hash.
        std::vector<float> stereo(2 * frames, 7.0f);
        // Empty in a stereo scene: Mix then gets a null pointer and the hash takes in no bytes.
        std::vector<float> surround(scene.surround ? 4 * frames : 0, 7.0f);
        Mix(stereo.data(), scene.surround ? surround.data() : nullptr, frames);
        hash.Add(stereo.data(), stereo.size() * sizeof(float));
        hash.Add(surround.data(), surround.size() * sizeof(float));
      }
      // The end state is hashed as well, since a position may drift before any sample shows it.
      // The fields go in one by one, which keeps padding and pointers out of the hash.
      for (const auto& [handle, v] : VoiceMap()) {
        hash.Add(&v.position, sizeof v.position);
        hash.Add(&v.playing, sizeof v.playing);
        hash.Add(&v.stream_active, sizeof v.stream_active);
      }
      // EXPECT lets the remaining paths and scenes run after a mismatch, and the message gives the
      // hash that was found.
      EXPECT_EQ(hash.value, scene.recorded)
          << scene.name << ", path " << static_cast<int>(level) << ": 0x" << std::hex << hash.value;
    }
  }
  vector_paths::ResetForTest();
}

}  // namespace
}  // namespace qv::dsound::recorded_mix_test
