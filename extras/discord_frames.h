#pragma once
// The bytes the presence client sends to the Discord client: length-prefixed frames of
// JSON text, and the handshake, set-activity and clear-activity payloads, member by
// member in a fixed order with no spaces.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::discord {

// The quoted JSON string for the text: " and \ escaped with a backslash, bytes below
// 0x20 as \u00xx, every other byte (UTF-8 included) as it is.
std::string JsonEscape(std::string_view text);

// Opcode and payload length, both 32-bit little-endian, then the payload.
std::string Frame(uint32_t opcode, std::string_view payload);

constexpr uint32_t kHandshakeOpcode = 0;
constexpr uint32_t kCommandOpcode = 1;

std::string HandshakePayload(std::string_view application_id);
// The state member is left out when the state text is empty.
std::string SetActivityPayload(uint32_t pid, std::string_view details, std::string_view state,
                               int64_t start_time, int32_t nonce);
std::string ClearActivityPayload(uint32_t pid, int32_t nonce);

}  // namespace qv::discord
