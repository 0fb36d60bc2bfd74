#include "audio/output_channels.h"

#include "base/hooks/sound_output.h"

namespace qv::audio {

uint32_t OutputChannels() {
  return 2;
}

void InstallOutputChannels() {
  hooks::OutputChannels.store(&OutputChannels);
}

}  // namespace qv::audio
