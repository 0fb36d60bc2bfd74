#pragma once
// The start of an online co-op session, once per process: the configuration from
// XBE_NETPLAY or the network settings, the check that this build may play online, the
// session's UDP socket, and the addresses player 2 can reach player 1 at. Its outcome is
// left in the session record.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::netplay {

void StartSession();

// The configuration string the network settings give: nothing when they ask for no
// session, an empty string when "join" has no address to join.
std::optional<std::string> ConfigurationFromSettings(const std::string& online_coop,
                                                     const std::string& online_address,
                                                     int32_t online_port);

}  // namespace qv::netplay
