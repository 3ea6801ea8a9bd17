// What vzctl monitor shows of an event the station sends it: the kinds by name, and
// each event as one text line (full or compact) or one JSON line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json_value.h"
#include "protocol/monitor.h"

namespace vzctl {

// The kinds by the names the command line and the output use: send, post, result,
// hid-input, hid-output, device, session, power, tray, sound, menu.
std::string kind_name(uint8_t kind);
// A kind, or a group of them ("message": send, post and result; "hid": both reports).
std::optional<std::vector<uint8_t>> kinds_named(const std::string& name);
std::vector<std::string> kind_words();

// Everything the event says, handles and pointers included.
std::string text_line(const vz::proto::WatchEvent& e);
// What a person follows: programs instead of threads, no handles or pointers, names of
// keys and messages.
std::string compact_line(const vz::proto::WatchEvent& e);
Json json_line(const vz::proto::WatchEvent& e);

}  // namespace vzctl
