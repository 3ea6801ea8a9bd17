// Words vzctl uses for the sound devices: sides, states and roles on the command line
// and in what it prints.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/sound.h"

namespace vzctl {

// "playback" / "recording", and the flow a word names (-1 for none).
const char* side_word(uint8_t flow);
int side_from_word(const std::string& word);

// "render" / "capture", as the endpoint view says.
const char* flow_word(uint8_t flow);

const char* state_word(uint32_t state);
// 0 for a word that names no state.
uint32_t state_from_word(const std::string& word);

const char* role_word(uint8_t role);
// "console,multimedia" for a role mask; "-" for none.
std::string roles_words(uint8_t roles);

const char* control_word(uint8_t kind);

// A level in dB with two decimals: "-6.02".
std::string db_words(double db);

}  // namespace vzctl
