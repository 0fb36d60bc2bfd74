#pragma once
// The game's DirectSound records in guest memory, in the console library's layouts: the
// buffer and stream descriptors, the wave format, the mix-bin list, the stream packet and
// the stream information record.

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::dsound {

// The wave format (the WAVEFORMATEX layout); the replacements never read the average byte
// rate and the extra size, which the game writes.
struct WaveFormat : GuestRecord<18> {
  auto format_tag() const { return Field<u16, 0>(); }
  auto channels() const { return Field<u16, 2>(); }
  auto samples_per_second() const { return Field<u32, 4>(); }
  auto average_bytes_per_second() const { return Field<u32, 8>(); }
  auto block_align() const { return Field<u16, 12>(); }
  auto bits_per_sample() const { return Field<u16, 14>(); }
  auto extra_size() const { return Field<u16, 16>(); }
};
static_assert(WaveFormat::kSize == 18);

struct MixBinPair : GuestRecord<8> {
  auto bin() const { return Field<u32, 0>(); }
  auto volume() const { return Field<s32, 4>(); }  // mB
};
static_assert(MixBinPair::kSize == 8);

struct MixBinRecord : GuestRecord<8> {
  auto count() const { return Field<u32, 0>(); }
  auto pairs() const { return Field<Guest<MixBinPair>, 4>(); }
};
static_assert(MixBinRecord::kSize == 8);

// The input mix bin at 20 exists only when the size says so and is not used.
struct BufferDescriptor : GuestRecord<20> {
  auto size() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }
  auto buffer_bytes() const { return Field<u32, 8>(); }
  auto format() const { return Field<Guest<WaveFormat>, 12>(); }
  auto mix_bins() const { return Field<Guest<MixBinRecord>, 16>(); }
};

struct StreamDescriptor : GuestRecord<24> {
  auto flags() const { return Field<u32, 0>(); }
  auto max_packets() const { return Field<u32, 4>(); }
  auto format() const { return Field<Guest<WaveFormat>, 8>(); }
  auto callback() const { return Field<u32, 12>(); }
  auto callback_context() const { return Field<u32, 16>(); }
  auto mix_bins() const { return Field<Guest<MixBinRecord>, 20>(); }
};
static_assert(StreamDescriptor::kSize == 24);

// What Process reads of a packet; bytes from 20 on are not read.
struct PacketRecord : GuestRecord<20> {
  auto data() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
  auto completed_size() const { return Field<u32, 8>(); }  // address of a u32, 0 = none
  auto status() const { return Field<u32, 12>(); }         // address of a u32, 0 = none
  auto context() const { return Field<u32, 16>(); }
};
static_assert(PacketRecord::kSize == 20);

// The guest handle of a stream; a buffer's handle (64 bytes) stays all zero.
struct StreamHandle : GuestRecord<128> {
  auto interface_table() const { return Field<u32, 0>(); }
  auto second_interface_table() const { return Field<u32, 4>(); }
};
static_assert(StreamHandle::kSize == 128);

struct StreamInfo : GuestRecord<16> {
  auto flags() const { return Field<u32, 0>(); }
  auto input_size() const { return Field<u32, 4>(); }
  auto output_size() const { return Field<u32, 8>(); }
  auto max_lookahead() const { return Field<u32, 12>(); }
};
static_assert(StreamInfo::kSize == 16);

// What a buffer's SetAllParameters reads; the velocity and the cone (0 to 3, 16 to 51) are
// not read.
struct Buffer3dParameters : GuestRecord<64> {
  auto position() const { return Field<f32[3], 4>(); }
  auto min_distance() const { return Field<f32, 52>(); }
  auto max_distance() const { return Field<f32, 56>(); }
  auto mode() const { return Field<u32, 60>(); }
};
static_assert(Buffer3dParameters::kSize == 64);

// What the listener's SetAllParameters reads; the velocity and the factors are not read.
struct ListenerParameters : GuestRecord<64> {
  auto position() const { return Field<f32[3], 4>(); }
  auto front() const { return Field<f32[3], 28>(); }
  auto top() const { return Field<f32[3], 40>(); }
};
static_assert(ListenerParameters::kSize == 64);

// The I3DL2 listener properties, copied whole.
struct I3dl2ListenerRecord : GuestRecord<48> {
  auto room() const { return Field<s32, 0>(); }
  auto room_hf() const { return Field<s32, 4>(); }
  auto room_rolloff_factor() const { return Field<f32, 8>(); }
  auto decay_time() const { return Field<f32, 12>(); }
  auto decay_hf_ratio() const { return Field<f32, 16>(); }
  auto reflections() const { return Field<s32, 20>(); }
  auto reflections_delay() const { return Field<f32, 24>(); }
  auto reverb() const { return Field<s32, 28>(); }
  auto reverb_delay() const { return Field<f32, 32>(); }
  auto diffusion() const { return Field<f32, 36>(); }
  auto density() const { return Field<f32, 40>(); }
  auto hf_reference() const { return Field<f32, 44>(); }
};
static_assert(I3dl2ListenerRecord::kSize == 48);

}  // namespace qv::dsound
