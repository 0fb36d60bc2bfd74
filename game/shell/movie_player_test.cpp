// The movie player with a scripted decoder, a fake sound clock and the Direct3D and
// DirectSound entries faked.

#include "game/shell/movie_player.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/records/shell.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::movie_player_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Built with an entry address, a fake answers that guest entry; built without one, it has an
// address() of its own that goes into a planted virtual table.
template <class Signature>
using StdFake = Fake<Signature, Convention::kStdcall>;

// At the 16 bits a pixel the fake format reports, 4 pixels fill the 8-byte pitch, so the size the
// player computes for the decoder equals pitch times height, 16 bytes.
constexpr u32 kWidth = 4, kHeight = 2, kPitch = 8;
// Frame times in the scripts are multiples of 1000, so one frame interval takes four polls.
constexpr u32 kTick = 250;  // the sound clock's advance per DoWork

// What the decoder gives, call by call: sound, a video frame (held back while the call
// has no video packet), nothing now, the end.
struct Item {
  char kind;  // 'S', 'V', 'P', 'E'
  s64 time = 0;
};

// Plants a zeroed player with hand-made decoder and stream objects, so PlayMovie runs without
// MoviePlayerInit. A test queues Items in script, calls Play, and then reads what the fakes
// recorded in events, submitted and the other logs.
class Movie : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    player = Guest<MoviePlayer>{
        PlantBytes(std::string(MoviePlayer::kSize, '\0').data(), MoviePlayer::kSize)};
    // 256 slots of 8192 bytes, as MoviePlayerInit would allocate; the planted player's zeroed
    // status words already mark each slot free.
    buffer = env().Call(sym::game::CrtOperatorNew, 0x200000u);
    env()[player].packet_buffer() = buffer;
    env()[player].sound() = 0x5000;
    env()[CurrentShell(env())].pad_manager() = Guest<PadManager>{};

    release = std::make_unique<StdFake<u32(u32)>>([this](u32) { return log("decoder release"); });
    // The subtraction 0x100000000 - 1 has to borrow across the two 32-bit halves, so the expected
    // 0xFFFFFFFF shows that it is done in 64 bits.
    times = std::make_unique<StdFake<u32(u32, u32, u32)>>([](Env& g, u32, u32 duration, u32 pre) {
      g.Store<u64>(duration, 0x100000000ull);
      g.Store<u64>(pre, 1);
      return 0u;
    });
    video_format = std::make_unique<StdFake<u32(u32, u32)>>([](Env& g, u32, u32 out) {
      g.Store<u32>(out, kWidth);
      g.Store<u32>(out + 4, kHeight);
      g.Store<u32>(out + 8, 16);
      return 0u;
    });
    sound_format = std::make_unique<StdFake<u32(u32, u32)>>([](u32, u32) { return 0u; });
    process = std::make_unique<StdFake<u32(u32, u32, u32)>>(
        [this](Env& g, u32, u32 video, u32 sound) { return Process(g, video, sound); });
    // The object is a single word that points to its table. The positions have to match the
    // player's slot constants: 1 release, 7 times, 8 video format, 9 sound format, 11 process.
    decoder = PlantWords(
        {PlantVtable({0, release->address(), 0, 0, 0, 0, 0, times->address(),
                      video_format->address(), sound_format->address(), 0, process->address()})});
    create = std::make_unique<StdFake<s32(u32, u32, u32, u32, u32)>>(
        sym::game::SdkMovieDecoderCreate.address, [this](Env& g, u32 path, u32, u32, u32, u32 out) {
          if (ReadText(path) == "missing.wmv") return s32{-0x7FF8FFFE};
          g.Store<u32>(out, decoder);
          return 0;
        });

    stream_release =
        std::make_unique<StdFake<u32(u32)>>([this](u32) { return log("stream release"); });
    submit = std::make_unique<StdFake<u32(u32, u32, u32)>>([this](Env& g, u32, u32 packet, u32) {
      // Offset 4 is the packet's size and offset 12 the address of its status word. While
      // hold_packets is false the status stays 0, so slot 0 is free again for the next submission.
      submitted.push_back(g.Load<u32>(packet + 4));
      if (hold_packets) g.Store<u32>(g.Load<u32>(packet + 12), kPending);
      return 0u;
    });
    end_of_data = std::make_unique<StdFake<u32(u32)>>([this](u32) { return log("end of data"); });
    stream = PlantWords({PlantVtable(
        {0, stream_release->address(), 0, 0, submit->address(), end_of_data->address()})});
    create_stream = std::make_unique<StdFake<u32(u32, u32)>>(
        sym::game::SdkDirectSoundCreateStream.address, [this](Env& g, u32 descriptor, u32 out) {
          // Copied during the call because the descriptor lives in PlayMovie's frame and is gone
          // by the time the test compares it.
          descriptor_words = {g.Load<u32>(descriptor), g.Load<u32>(descriptor + 4),
                              g.Load<u32>(descriptor + 8)};
          g.Store<u32>(out, stream);
          return 0u;
        });
    pause = std::make_unique<StdFake<u32(u32, u32)>>(
        sym::game::SdkStreamPause.address,
        [this](u32, u32 mode) { return log("pause " + std::to_string(mode)); });
    // Time moves here and nowhere else: one MovieFrameDue call is one tick, which makes the show
    // times exact.
    do_work = std::make_unique<StdFake<void()>>(sym::game::SdkDirectSoundDoWork.address,
                                                [this] { clock += kTick; });
    get_time = std::make_unique<StdFake<u32(u32, u32)>>(sym::game::SdkSoundGetTime.address,
                                                        [this](Env& g, u32, u32 out) {
                                                          g.Store<u64>(out, clock);
                                                          return 0u;
                                                        });
    create_texture = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32, u32, u32)>>(
        sym::game::SdkDeviceCreateTexture.address, [this](u32, u32, u32, u32, u32, u32, u32) {
          // Handles run 0x100, 0x200, 0x300 in order of creation, and PlayMovie creates the decode
          // texture first, then the two overlay textures.
          const u32 texture = 0x100 * static_cast<u32>(pixels.size() + 1);
          pixels[texture] =
              PlantBytes(std::string(kPitch * kHeight, '\0').data(), kPitch * kHeight);
          return texture;
        });
    // A surface's handle is its texture's plus 1, so a test gets the texture back by subtracting
    // 1.
    surface = std::make_unique<StdFake<u32(u32, u32)>>(
        sym::game::SdkTextureGetSurfaceLevel.address, [](u32 texture, u32) { return texture + 1; });
    lock = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32)>>(
        sym::game::SdkTextureLockRect.address,
        [this](Env& g, u32 texture, u32, u32 locked, u32, u32) {
          g.Store<u32>(locked, kPitch);
          g.Store<u32>(locked + 4, pixels.at(texture));
          return 0u;
        });
    update_overlay = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32)>>(
        sym::game::SdkDeviceUpdateOverlay.address, [this](Env& g, u32 s, u32, u32 d, u32, u32) {
          overlays.push_back(s);
          EXPECT_EQ(g.Load<u32>(d + 4), 60u);
          EXPECT_EQ(g.Load<u32>(d + 12), 420u);
          return 0u;
        });
    // Entries with a single word argument, logged as name and value, e.g.
    // "game::SdkDeviceEnableOverlay 0" for switching the overlay off.
    const std::pair<const char*, u32> simple_entries[] = {
        {"game::SdkDeviceSwap", sym::game::SdkDeviceSwap.address},
        {"game::SdkDeviceEnableOverlay", sym::game::SdkDeviceEnableOverlay.address},
        {"game::SdkResourceRelease", sym::game::SdkResourceRelease.address},
    };
    for (const auto& [name, entry] : simple_entries) {
      simple.push_back(std::make_unique<StdFake<u32(u32)>>(
          entry,
          [this, n = std::string(name)](u32 word) { return log(n + " " + std::to_string(word)); }));
    }
    clear = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32, u32)>>(
        sym::game::SdkDeviceClear.address,
        [this](u32, u32, u32, u32, u32, u32) { return log("clear"); });
    vblank = std::make_unique<StdFake<u32()>>(sym::game::SdkDeviceBlockUntilVerticalBlank.address,
                                              [this] { return log("vblank"); });
    audio = std::make_unique<Fake<void()>>(sym::game::AudioMovieStart.address,
                                           [this] { log("audio movie start"); });
  }

  void TearDown() override {
    // Frees the block SetUp allocated, through the fixture's own copy of the address, since a test
    // may have put another buffer into the player.
    env().Call(sym::game::CrtOperatorDelete, buffer);
    GameFixture::TearDown();
  }

  std::string ReadText(u32 address) {
    std::string s;
    for (u32 a = address; env().Load<u8>(a) != 0; ++a) s += static_cast<char>(env().Load<u8>(a));
    return s;
  }
  u32 log(const std::string& what) {
    events.push_back(what);
    return 0;
  }

  // Consumes one script item per call, with two exceptions: an empty script answers kPending, and
  // a 'V' item stays queued while the caller passes no video packet. The decodes count includes
  // those calls as well.
  u32 Process(Env& g, u32 video, u32 sound) {
    ++decodes;
    if (script.empty()) return kPending;
    const Item item = script.front();
    if (item.kind == 'V' && video == 0) return kPending;
    script.pop_front();
    switch (item.kind) {
      case 'S':
        // Offset 8 of the packet holds the address for the produced count, so this stores through
        // a pointer: 100 bytes of sound, the size later expected at submission.
        g.Store<u32>(g.Load<u32>(sound + 8), 100);
        return 0;
      case 'V':
        // The frame's number in every pixel byte, and its timestamp.
        for (u32 i = 0; i < kPitch * kHeight; ++i)
          g.Store<u8>(g.Load<u32>(video) + i, static_cast<u8>(item.time / 1000));
        g.Store<u32>(g.Load<u32>(video + 8), kPitch * kHeight);
        g.Store<u64>(g.Load<u32>(video + 20), static_cast<u64>(item.time));
        return 0;
      case 'P':
        return kPending;
      default:
        return 1;
    }
  }
  // Traced through MovieDecodeStep: the step before the loop takes S, V 1000 and S, and stops at V
  // 2000, which is held back. After a picture is shown, the next step starts with the held frame.
  // The step that takes V 5000 then meets 'P' and returns 0, so frame 5 is shown, and the
  // following step meets 'E' and returns 1. Without 'P' that step would read on to 'E', and the
  // loop would end before showing frame 5.
  void FiveFrames() {
    for (s64 k = 1; k <= 5; ++k) {
      script.push_back({'S'});
      script.push_back({'V', 1000 * k});
    }
    // The end comes in the step after the last frame's.
    script.push_back({'P'});
    script.push_back({'E'});
  }
  u32 Play(std::string_view path) {
    return CallThiscall(sym::game::PlayMovie.address, player.address, PlantString(path));
  }
  // The frames shown, by the number their pixels carry, and the overlay textures' order.
  std::vector<int> shown;
  std::vector<u32> shown_textures;

  Guest<MoviePlayer> player;
  u32 decoder = 0, stream = 0, buffer = 0;
  u64 clock = 0;
  bool hold_packets = false;
  int decodes = 0;
  std::deque<Item> script;
  std::vector<std::string> events;
  std::vector<u32> submitted, overlays, descriptor_words;
  std::map<u32, u32> pixels;  // texture -> its pixels
  std::unique_ptr<StdFake<u32(u32)>> release, stream_release, end_of_data;
  std::unique_ptr<StdFake<u32(u32, u32, u32)>> times, process, submit;
  std::unique_ptr<StdFake<u32(u32, u32)>> video_format, sound_format, create_stream, pause,
      get_time, surface;
  std::unique_ptr<StdFake<s32(u32, u32, u32, u32, u32)>> create;
  std::unique_ptr<StdFake<void()>> do_work;
  std::unique_ptr<StdFake<u32(u32, u32, u32, u32, u32, u32, u32)>> create_texture;
  std::unique_ptr<StdFake<u32(u32, u32, u32, u32, u32)>> lock, update_overlay;
  std::vector<std::unique_ptr<StdFake<u32(u32)>>> simple;
  std::unique_ptr<StdFake<u32(u32, u32, u32, u32, u32, u32)>> clear;
  std::unique_ptr<StdFake<u32()>> vblank;
  std::unique_ptr<Fake<void()>> audio;
};

// The first frame is shown at clock 1000, after four polls, while start_time is still 0. Showing
// it sets start_time to 1000, so frame 2, time 2000, follows at clock 3000 and frame 3 at 4000.
TEST_F(Movie, PlayMovieShowsEachFrameOnceInOrderAsTheClockReachesIt) {
  FiveFrames();
  // The copy into an overlay texture locks it: the frame is due then, and was not at the
  // poll before. The overlay update that follows names the frame shown.
  lock = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32)>>(
      sym::game::SdkTextureLockRect.address,
      [this](Env& g, u32 texture, u32, u32 locked, u32, u32) {
        g.Store<u32>(locked, kPitch);
        g.Store<u32>(locked + 4, pixels.at(texture));
        // 0x100 is the decode texture, which PlayMovie locks once while setting up to learn its
        // address; the timing rule applies to the overlay textures.
        if (texture != 0x100) {
          const s64 elapsed = static_cast<s64>(clock - env()[player].start_time());
          const s64 due = env()[player].frame_time();
          EXPECT_GE(elapsed, due);
          EXPECT_LT(elapsed, due + kTick) << "shown at the first poll it was due";
        }
        return 0u;
      });
  update_overlay = std::make_unique<StdFake<u32(u32, u32, u32, u32, u32)>>(
      sym::game::SdkDeviceUpdateOverlay.address, [this](Env& g, u32 s, u32, u32, u32, u32) {
        const u32 texture = s - 1;
        shown.push_back(g.Load<u8>(pixels.at(texture)));
        shown_textures.push_back(texture);
        return 0u;
      });
  EXPECT_EQ(Play("intro.wmv"), 0u);
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(shown_textures.size(), 5u);
  EXPECT_NE(shown_textures[0], shown_textures[1]);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(shown_textures[i], shown_textures[i - 2]);
  EXPECT_TRUE(script.empty()) << "ended on the step that reported the end";
  EXPECT_EQ(submitted, std::vector<u32>(5, 100u));
  EXPECT_EQ(descriptor_words, (std::vector<u32>{0, 256, player.address + 28}));
  EXPECT_EQ(env()[player].duration(), s64{0xFFFFFFFF});
  EXPECT_EQ(env()[player].decoder(), 0u);
  EXPECT_EQ(env()[player].stream(), 0u);
  // The stream is held until the first frame, which starts it.
  const auto at = [this](const std::string& what) {
    // Finds the first match: "pause 0" is logged again when MoviePlayerClose resumes the stream
    // before its release.
    return std::find(events.begin(), events.end(), what) - events.begin();
  };
  EXPECT_LT(at("pause 1"), at("pause 0"));
  EXPECT_LT(at("audio movie start"), at("pause 1"));
  EXPECT_LT(at("end of data"), at("vblank"));
  EXPECT_LT(at("vblank"), at("game::SdkDeviceEnableOverlay 0"));
  EXPECT_LT(at("game::SdkDeviceEnableOverlay 0"), at("decoder release"));
}

TEST_F(Movie, PlayMovieAnswersTheDecodersFailureAndTouchesNothing) {
  // The failure returns before any virtual call, texture or stream, hence the empty log and
  // texture map.
  EXPECT_EQ(Play("missing.wmv"), 0x80070002u);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(pixels.empty());
}

TEST_F(Movie, PlayMovieSkipBitsEndItUnlessLocked) {
  const u32 manager = 0x7000;
  std::vector<u32> words;
  Fake<void(u32), Convention::kThiscall> poll(sym::game::PadManagerPoll.address, [](u32) {});
  Fake<u32(u32), Convention::kThiscall> held(sym::game::PadManagerHeldButtons.address,
                                             [&](u32 self) {
                                               EXPECT_EQ(self, manager);
                                               const u32 w = words.empty() ? 0 : words.front();
                                               if (!words.empty()) words.erase(words.begin());
                                               return w;
                                             });
  for (const u32 skip_word : {0x1000u, 0x10u}) {
    SCOPED_TRACE(skip_word);
    script.clear();
    FiveFrames();
    env()[CurrentShell(env())].pad_manager() = Guest<PadManager>{manager};
    env()[player].skip_lock() = 0;
    // The first two words carry no skip button, so playback runs on past them and ends on the
    // third pass of the loop.
    words = {0x2000, 0x1, skip_word};
    EXPECT_EQ(Play("intro.wmv"), 0u);
    EXPECT_EQ(u32{env()[CurrentShell(env())].held_buttons()}, skip_word);
    EXPECT_FALSE(script.empty()) << "ended before the movie did";
  }
  // Locked, or without a pad manager: the movie plays to its end.
  for (const bool locked : {true, false}) {
    script.clear();
    FiveFrames();
    // One run has a manager but is locked, the other is unlocked but has no manager, so each
    // condition is tested by itself.
    env()[CurrentShell(env())].pad_manager() = Guest<PadManager>{locked ? manager : 0};
    env()[player].skip_lock() = locked ? 1 : 0;
    // Planted so that a write would show: held_buttons is stored only after a poll, and neither
    // run polls.
    env()[CurrentShell(env())].held_buttons() = 0xAB;
    words = {0x1010, 0x1010};
    const size_t polls = poll.calls().size();
    EXPECT_EQ(Play("intro.wmv"), 0u);
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(poll.calls().size(), polls);
    EXPECT_EQ(u32{env()[CurrentShell(env())].held_buttons()}, 0xABu);
  }
}

TEST_F(Movie, MovieDecodeStepWithEverySlotBusyEndsTheDataAndDecodesNothing) {
  env()[player].decoder() = decoder;
  env()[player].stream() = stream;
  for (u32 i = 0; i < 256; ++i) env()[player].packet_status()[i] = kPending;
  // Sound is ready in the script, so a decodes count of 0 shows that the decoder was not asked,
  // rather than that it had nothing to give.
  script.push_back({'S'});
  EXPECT_EQ(CallThiscall(sym::game::MovieDecodeStep.address, player.address), 0u);
  EXPECT_EQ(decodes, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"end of data"}));
  const u32 out = PlantWords({0});
  EXPECT_EQ(CallThiscall(sym::game::MovieFindFreePacket.address, player.address, out), 0u);
  // Freeing the last slot makes the search run through all 256 words; 0 is as good as any status
  // but kPending.
  env()[player].packet_status()[255] = 0;
  EXPECT_EQ(CallThiscall(sym::game::MovieFindFreePacket.address, player.address, out), 1u);
  EXPECT_EQ(env().Load<u32>(out), 255u);
  env()[player].decoder() = 0;
  env()[player].stream() = 0;
}

TEST_F(Movie, MoviePlayerInitAnswersFailureWithoutDirectSound) {
  StdFake<u32()> add_ref(sym::game::SdkDeviceAddRef.address, [] { return 2u; });
  // Failure first, then success, on the same player; 0 counts as success because the player tests
  // for a negative result.
  for (const s32 result : {s32{-1}, s32{0}}) {
    StdFake<s32(u32, u32, u32)> create_sound(sym::game::SdkDirectSoundCreate.address,
                                             [result](Env& g, u32, u32 out, u32) {
                                               if (result >= 0) g.Store<u32>(out, 0x5100);
                                               return result;
                                             });
    StdFake<u32(u32)> sound_ref(sym::game::SdkSoundAddRef.address, [](u32) { return 2u; });
    // Cleared so that the checks below can tell whether MoviePlayerInit allocated a buffer; the
    // fixture still holds its own address for TearDown.
    env()[player].packet_buffer() = 0;
    const u32 answer = CallThiscall(sym::game::MoviePlayerInit.address, player.address, 0x9000u);
    EXPECT_EQ(env()[player].device(), 0x9000u);
    if (result < 0) {
      EXPECT_EQ(answer, 0x80004005u);
      EXPECT_EQ(env()[player].packet_buffer(), 0u);
      continue;
    }
    EXPECT_EQ(answer, 0u);
    EXPECT_NE(env()[player].packet_buffer(), 0u);
    EXPECT_EQ(sound_ref.calls().size(), 1u);
    StdFake<u32(u32)> sound_release(sym::game::SdkSoundRelease.address, [](u32) { return 0u; });
    // Shutdown requires decoder and stream to be 0, which they are in the zeroed player. It
    // deletes the buffer allocated above and releases the sound once, to match the one reference
    // added.
    CallThiscall<void>(sym::game::MoviePlayerShutdown.address, player.address);
    EXPECT_EQ(sound_release.calls().size(), 1u);
  }
}

}  // namespace
}  // namespace qv::game::movie_player_test
