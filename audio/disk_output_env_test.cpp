// Run with SDL_AUDIODRIVER=disk: the sound the entries make reaches the host device, whose
// output SDL writes to a file (SDL_DISKAUDIOFILE, set here to a folder of the test's own).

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
#include <system_error>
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

namespace qv::dsound {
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
  // 1.3 s of frames in the file, however long the machine takes to write them.
  ASSERT_TRUE(qv::testing::Eventually(
      [&] {
        std::error_code error;
        const uintmax_t bytes = fs::file_size(folder_ / "capture.raw", error);
        const uintmax_t frame_bytes = uintmax_t{device_channels.load()} * sizeof(float);
        return !error && frame_bytes > 0 && bytes >= frame_bytes * device_rate.load() * 13 / 10;
      },
      std::chrono::seconds(60)));

  ASSERT_TRUE(log.Has("audio: output 2 channels")) << log.Text();
  const uint32_t channels = device_channels, rate = device_rate;
  ASSERT_GE(channels, 2u);
  ASSERT_GT(rate, 0u);
  std::ifstream in(folder_ / "capture.raw", std::ios::binary);
  const std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  WriteWav("disk_output_capture.wav", samples, channels, rate);
  const size_t frames = samples.size() / channels;
  ASSERT_GT(frames, rate / 2) << "captured " << frames << " frames";

  // The last half second: the tone is playing by then.
  const size_t first = frames - rate / 2;
  double left_energy = 0, right_energy = 0;
  uint32_t rising = 0;
  for (size_t f = first; f < frames; ++f) {
    const float l = samples[f * channels];
    const float r = samples[f * channels + 1];
    left_energy += double{l} * l;
    right_energy += double{r} * r;
    if (f > first && samples[(f - 1) * channels] < 0 && l >= 0) ++rising;
  }
  const double n = static_cast<double>(frames - first);
  // Half scale at the buffer's default headroom.
  EXPECT_NEAR(std::sqrt(left_energy / n), 0.5 * V(buffer).headroom / std::sqrt(2.0), 0.02);
  EXPECT_LT(std::sqrt(right_energy / n), 0.01);
  EXPECT_NEAR(rising * 2.0, 1000.0, 20.0);  // rising zero crossings in half a second
}

}  // namespace
}  // namespace qv::dsound
