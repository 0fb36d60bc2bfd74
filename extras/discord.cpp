#include "extras/discord.h"

namespace qv::discord {

void Start() {}

}  // namespace qv::discord
