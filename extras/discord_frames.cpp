/*
 * Builds JSON text by plain concatenation and wraps a payload in a binary frame. Text from the
 * caller passes through JsonEscape, which adds the surrounding quotes itself, while numbers go
 * through std::to_string. The functions share no state, so a payload can be built and framed in
 * separate steps.
 */
#include "extras/discord_frames.h"

#include <cstdio>

namespace qv::discord {

std::string JsonEscape(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test below
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string Frame(uint32_t opcode, std::string_view payload) {
  std::string frame(8, '\0');
  const auto length = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    // Shifting makes the byte order independent of the host.
    frame[i] = static_cast<char>(opcode >> (8 * i));
    frame[4 + i] = static_cast<char>(length >> (8 * i));
  }
  frame += payload;
  return frame;
}

std::string HandshakePayload(std::string_view application_id) {
  return "{\"v\":1,\"client_id\":" + JsonEscape(application_id) + "}";
}

std::string SetActivityPayload(uint32_t pid, std::string_view details, std::string_view state,
                               int64_t start_time, int32_t nonce) {
  std::string activity = "{\"details\":" + JsonEscape(details);
  if (!state.empty()) activity += ",\"state\":" + JsonEscape(state);
  // The first brace closes timestamps, the second the activity.
  activity += ",\"timestamps\":{\"start\":" + std::to_string(start_time) + "}}";
  return "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":" + std::to_string(pid) +
         ",\"activity\":" + activity + "},\"nonce\":\"" + std::to_string(nonce) + "\"}";
}

std::string ClearActivityPayload(uint32_t pid, int32_t nonce) {
  return "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":" + std::to_string(pid) + "},\"nonce\":\"" +
         std::to_string(nonce) + "\"}";
}

}  // namespace qv::discord
