#pragma once
// Discord presence as start-up sees it. For now starting it does nothing: no
// presence is shown whatever discord.enabled says.

namespace qv::discord {

void Start();

}  // namespace qv::discord
