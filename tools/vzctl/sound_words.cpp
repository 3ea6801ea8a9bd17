/*
 * Converts sound protocol values (flows, device states, roles, control kinds and dB levels) into
 * the words vzctl prints, and some of those words back into values. Values outside the known sets
 * come out as "unknown". The parsing functions return -1 or 0 for a word they do not know.
 */
#include "sound_words.h"

#include <cstdio>

namespace vzctl {

namespace p = vz::proto;

const char* side_word(uint8_t flow) {
  // Any flow other than kRender reads as recording, including values that are neither render nor
  // capture.
  return flow == p::kRender ? "playback" : "recording";
}

int side_from_word(const std::string& word) {
  if (word == "playback" || word == "render") return p::kRender;
  if (word == "recording" || word == "capture") return p::kCapture;
  return -1;
}

const char* flow_word(uint8_t flow) {
  return flow == p::kRender ? "render" : "capture";
}

const char* state_word(uint32_t state) {
  switch (state) {
    case p::kStateActive:
      return "active";
    case p::kStateDisabled:
      return "disabled";
    case p::kStateNotPresent:
      return "notpresent";
    case p::kStateUnplugged:
      return "unplugged";
    default:
      return "unknown";
  }
}

uint32_t state_from_word(const std::string& word) {
  // Tries the word of each known state in turn. For example, "unplugged" gives kStateUnplugged,
  // while "unknown" matches none of them and gives 0.
  for (uint32_t s : {p::kStateActive, p::kStateDisabled, p::kStateNotPresent, p::kStateUnplugged})
    if (word == state_word(s)) return s;
  return 0;
}

const char* role_word(uint8_t role) {
  static const char* const kRoles[] = {"console", "multimedia", "communications"};
  return role < 3 ? kRoles[role] : "unknown";
}

// Bit i of the mask stands for role i, and only bits 0 to 2 are read. For example, mask 0b101
// gives "console,communications".
std::string roles_words(uint8_t roles) {
  std::string out;
  for (uint8_t role = 0; role < 3; ++role)
    if (roles & (1u << role)) out += (out.empty() ? "" : ",") + std::string(role_word(role));
  return out.empty() ? "-" : out;
}

const char* control_word(uint8_t kind) {
  static const char* const kKinds[] = {"volume", "mute", "mixer", "mux"};
  return kind < 4 ? kKinds[kind] : "unknown";
}

std::string db_words(double db) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", db);
  return b;
}

}  // namespace vzctl
