#include "audio/output_channels.h"

namespace qv::audio {

uint32_t OutputChannels() {
  return 2;
}

}  // namespace qv::audio
