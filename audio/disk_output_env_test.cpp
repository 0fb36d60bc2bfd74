// Run with SDL_AUDIODRIVER=disk: the sound the entries make reaches the host device, whose
// output SDL writes to a file (SDL_DISKAUDIOFILE, set here to a folder of the test's own).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/output_channels.h"
#include "audio/testing/dsound_fixture.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "platform/host_audio.h"
#include "platform/testing/eventually.h"

// SDL keeps a few bytes of its disk driver's set-up for the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2-2.0.so";
}

namespace qv::dsound::disk_output_env_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

std::atomic<uint32_t> device_channels{0};
std::atomic<uint32_t> device_rate{0};

// The real library, noting the mastering voice's shape for reading the capture back.
class Recording final : public platform::HostAudio {
 public:
  uint32_t CreateEngine() override { return real_->CreateEngine(); }
  uint32_t CreateMasteringVoice() override {
    const uint32_t code = real_->CreateMasteringVoice();
    uint32_t channels = 0, rate = 0;
    if (code == 0) real_->MasteringDetails(channels, rate);
    device_channels = channels;
    device_rate = rate;
    return code;
  }
  uint32_t MasteringChannelMask(uint32_t& mask) override {
    return real_->MasteringChannelMask(mask);
  }
  void MasteringDetails(uint32_t& channels, uint32_t& rate) override {
    real_->MasteringDetails(channels, rate);
  }
  uint32_t CreateSourceVoice(std::span<const uint8_t> format, float ratio) override {
    return real_->CreateSourceVoice(format, ratio);
  }
  uint32_t StartSourceVoice() override { return real_->StartSourceVoice(); }
  uint32_t QueuedBuffers() override { return real_->QueuedBuffers(); }
  uint32_t SubmitBuffer(const void* audio, uint32_t bytes) override {
    return real_->SubmitBuffer(audio, bytes);
  }
  void DestroyMasteringVoice() override { real_->DestroyMasteringVoice(); }
  void ReleaseEngine() override { real_->ReleaseEngine(); }

 private:
  std::unique_ptr<platform::HostAudio> real_ = platform::MakeHostAudio();
};

// The capture as a 16-bit WAV file, to listen to.
void WriteWav(const fs::path& path, const std::vector<float>& samples, uint32_t channels,
              uint32_t rate) {
  std::ofstream out(path, std::ios::binary);
  const auto put = [&out](auto value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  put(uint32_t{data + 36});
  out.write("WAVEfmt ", 8);
  put(uint32_t{16});
  put(uint16_t{1});
  put(static_cast<uint16_t>(channels));
  put(rate);
  put(rate * channels * 2);
  put(static_cast<uint16_t>(channels * 2));
  put(uint16_t{16});
  out.write("data", 4);
  put(data);
  for (float x : samples)
    put(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767)));
}

// The capture's frames in the device's 10 ms blocks, without the blocks that are all zero.
std::vector<float> Heard(const std::vector<float>& samples, uint32_t channels, uint32_t rate) {
  const size_t block_floats = size_t{rate / 100} * channels;
  std::vector<float> heard;
  for (size_t start = 0; start + block_floats <= samples.size(); start += block_floats) {
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(start);
    const auto end = begin + static_cast<std::ptrdiff_t>(block_floats);
    if (std::all_of(begin, end, [](float x) { return x == 0.0f; })) continue;
    heard.insert(heard.end(), begin, end);
  }
  return heard;
}

class DiskOutputTest : public DsoundFixture {
 protected:
  void SetUp() override {
    DsoundFixture::SetUp();
    folder_ = fs::temp_directory_path() / ("qv_disk_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("SDL_DISKAUDIOFILE", (folder_ / "capture.raw").c_str(), 1);
    settings::Get().audio_speakers = 1;  // stereo: no probe opens the device first
    audio::SetHostAudioFactoryForTest([] { return std::make_unique<Recording>(); });
    SetMixingThreadsForTest(true);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(DiskOutputTest, AOneKilohertzToneOnTheLeftIsHeardOnTheLeft) {
  const app::testing::LogCapture log(0);
  const uint32_t object = PlantWords({0});
  Call(kDirectSoundCreate, {0, object, 0});
  // One second of a mono 1 kHz tone at half scale, on mix bin 0 (front left) only.
  constexpr uint32_t kFrames = 48'000;
  const uint32_t data = Allocate(kFrames * 2);
  for (uint32_t i = 0; i < kFrames; ++i) {
    Store<int16_t>(
        mem, data + 2 * i,
        static_cast<int16_t>(std::lround(16384 * std::sin(2 * kPi * 1000 * i / 48000.0))));
  }
  const uint32_t buffer = MakeBuffer(0, 0, PlantFormat(1, 1, 48000, 2, 16), PlantBins({{0, 0}}));
  ASSERT_EQ(Call(kSetBufferData, {buffer, data, kFrames * 2}), 0u);
  ASSERT_EQ(Call(kPlay, {buffer, 0, 0, 1}), 0u);  // looping
  // Half a second of the tone in the file, however long the machine takes to write it.
  // A host output that a loaded machine starves lets the device play whole 10 ms blocks of
  // digital silence and then plays the mix it was late with: those blocks are left out.
  constexpr uint32_t kHeardBlocks = 50;
  std::vector<float> samples;
  std::vector<float> heard;
  uint32_t channels = 0, rate = 0;
  ASSERT_TRUE(qv::testing::Eventually(
      [&] {
        channels = device_channels.load();
        rate = device_rate.load();
        if (channels < 2 || rate < 100) return false;
        std::ifstream in(folder_ / "capture.raw", std::ios::binary);
        const std::vector<char> raw{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
        if (raw.size() < sizeof(float)) return false;
        samples.assign(raw.size() / sizeof(float), 0.0f);
        std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
        heard = Heard(samples, channels, rate);
        // The first blocks heard may hold the start of the tone.
        return heard.size() / channels >= size_t{rate / 100} * (kHeardBlocks + 10);
      },
      std::chrono::seconds(120), std::chrono::milliseconds(20)));

  ASSERT_TRUE(log.Has("audio: output 2 channels")) << log.Text();
  WriteWav("disk_output_capture.wav", samples, channels, rate);

  // The last half second heard.
  const size_t frames = heard.size() / channels;
  const size_t first = frames - size_t{rate / 100} * kHeardBlocks;
  double left_energy = 0, right_energy = 0;
  uint32_t rising = 0;
  for (size_t f = first; f < frames; ++f) {
    const float l = heard[f * channels];
    const float r = heard[f * channels + 1];
    left_energy += double{l} * l;
    right_energy += double{r} * r;
    if (f > first && heard[(f - 1) * channels] < 0 && l >= 0) ++rising;
  }
  const double n = static_cast<double>(frames - first);
  // Half scale at the buffer's default headroom.
  EXPECT_NEAR(std::sqrt(left_energy / n), 0.5 * V(buffer).headroom / std::sqrt(2.0), 0.02);
  EXPECT_LT(std::sqrt(right_energy / n), 0.01);
  EXPECT_NEAR(rising * 2.0, 1000.0, 20.0);  // rising zero crossings in half a second
}

}  // namespace
}  // namespace qv::dsound::disk_output_env_test
