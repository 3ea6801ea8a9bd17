// What vzctl monitor shows of an event the station sends it: which events pass the
// filters, and each event as one text line or one JSON line.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/monitor.h"

namespace vzctl {

// The kinds by the names the command line and the output use: send, post, hid-input,
// hid-output, device, session, power, tray, sound, menu.
std::string kind_name(uint8_t kind);
// A kind, or a group of them ("message": send and post, "hid": both reports).
std::optional<std::vector<uint8_t>> kinds_named(const std::string& name);
std::vector<std::string> kind_words();

// Each option narrows what is shown; an option given several times allows any of its
// values. A window, process or class matches either side of an event.
struct WatchFilter {
  std::set<uint32_t> windows;
  std::vector<std::string> processes;  // pids, or program names (letter case ignored)
  std::vector<std::string> classes;    // letter case ignored
  std::set<uint8_t> kinds;             // empty: every kind

  bool passes(const vz::proto::WatchEvent& e) const;
};

std::string text_line(const vz::proto::WatchEvent& e);
nlohmann::ordered_json json_line(const vz::proto::WatchEvent& e);

}  // namespace vzctl
