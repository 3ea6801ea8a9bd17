/*
 * Turns the station's watch events into the text, compact and JSON forms vzctl prints. The events
 * cover window messages and their results, HID reports, device, session, power, tray, sound and
 * menu changes, and notices of lost events. The file also maps kind names from the command line to
 * kind codes through one table. text_line, compact_line and json_line share helpers: event_word
 * names what happened, the party functions describe the sender and receiver, payload_of decodes a
 * message's data, and key_of and report_words read handset keys and status reports. A lost-events
 * notice skips all of this and prints only the count.
 */
#include "watch_events.h"

#include <strings.h>

#include <cstdio>

#include "dbt.h"
#include "event_names.h"
#include "handset_codes.h"
#include "message_names.h"
#include "protocol/messages.h"
#include "protocol/sound.h"
#include "text_out.h"
#include "vedazaze/dialbridge.h"

namespace vzctl {

namespace proto = vz::proto;

namespace {

const std::vector<std::pair<std::string, std::vector<uint8_t>>>& kind_table() {
  // Each name maps to one or more kind codes. Names with a single code also name kinds in output.
  // "message" and "hid" select several kinds and serve only for choosing by name.
  static const std::vector<std::pair<std::string, std::vector<uint8_t>>> kTable = {
      {"send", {proto::kWatchSend}},
      {"post", {proto::kWatchPost}},
      {"result", {proto::kWatchResult}},
      {"hid-input", {proto::kWatchHidInput}},
      {"hid-output", {proto::kWatchHidOutput}},
      {"device", {proto::kWatchDevice}},
      {"session", {proto::kWatchSession}},
      {"power", {proto::kWatchPower}},
      {"tray", {proto::kWatchTray}},
      {"sound", {proto::kWatchSound}},
      {"menu", {proto::kWatchMenu}},
      {"message", {proto::kWatchSend, proto::kWatchPost, proto::kWatchResult}},
      {"hid", {proto::kWatchHidInput, proto::kWatchHidOutput}},
  };
  return kTable;
}

std::string message_words(const proto::WatchEvent& e) {
  // Names are tried in this order: the name the station sent, the known-message table, the WM_USER
  // and WM_APP ranges, then hex. For example, 0x405 gives "WM_USER+5", and an unnamed message at
  // 0xC000 or above gives hex.
  if (!e.msg_name.empty()) return vz::escape_controls(e.msg_name);
  std::string name = message_name(e.msg);
  if (!name.empty()) return name;
  // Private messages by their range, as the programs define them.
  if (e.msg >= WM_USER && e.msg < WM_APP) return "WM_USER+" + std::to_string(e.msg - WM_USER);
  if (e.msg >= WM_APP && e.msg < 0xC000) return "WM_APP+" + std::to_string(e.msg - WM_APP);
  return hex_number(e.msg);
}

// "skypesim[4240]": the program and process of a side.
std::string program_words(const proto::WatchParty& p) {
  std::string out = vz::escape_controls(p.program.empty() ? "?" : p.program);
  if (p.pid) out += "[" + std::to_string(p.pid) + "]";
  return out;
}

// "0x2000c tSkypeAPI skypesim[4240/4240]", "dialbridge.exe[4242/4250]", "vz-station".
std::string party_words(const proto::WatchParty& p) {
  std::string out;
  // With a window, the words start with its handle and class, for example "0x2000c tSkypeAPI ".
  if (p.hwnd) out = hex_number(p.hwnd) + " " + vz::escape_controls(from_ansi(p.class_name)) + " ";
  // With no process known, returns just the window part without its trailing space, or "?" when
  // nothing at all is known.
  if (p.pid == 0 && p.program.empty()) return out.empty() ? "?" : out.substr(0, out.size() - 1);
  out += vz::escape_controls(p.program.empty() ? "?" : p.program);
  if (p.pid) out += "[" + std::to_string(p.pid) + "/" + std::to_string(p.tid) + "]";
  return out;
}

Json party_json(const proto::WatchParty& p) {
  Json j = Json::object();
  if (p.hwnd) {
    j["hwnd"] = p.hwnd;
    j["class"] = from_ansi(p.class_name);
  }
  j["pid"] = p.pid;
  j["tid"] = p.tid;
  j["program"] = p.program;
  return j;
}

// What a message's record says: the text of a WM_COPYDATA block or an in-text, the
// bytes of anything else.
struct Payload {
  // The first 8 bytes of a WM_COPYDATA record, read little-endian.
  std::optional<uint64_t> copydata_tag;
  std::optional<std::string> text;  // UTF-8
  // Filled only when the bytes are not text.
  std::string hex;
  // True when the event carries fewer bytes than data_size says the message had.
  bool cut = false;
};

// Text if the bytes are text up to an optional NUL at the end. The client and the
// programs exchange UTF-8, so text that is UTF-8 is taken as such; other bytes are in
// the machine's ANSI code page.
std::optional<std::string> as_text(const std::vector<uint8_t>& bytes, size_t from) {
  std::string text(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
  // One trailing NUL is dropped. Any other NUL means the bytes are not text.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return is_utf8(text) ? text : from_ansi(text);
}

Payload payload_of(const proto::WatchEvent& e) {
  Payload p;
  p.cut = e.data_size > e.data.size();
  if (e.marshal == proto::kMarshalCopyData && e.data.size() >= 8) {
    uint64_t tag = 0;
    // Bytes are read from the eighth down to the first, so the first byte is the lowest: 01 00 00
    // 00 00 00 00 00 gives 1.
    for (int i = 7; i >= 0; --i) tag = tag << 8 | e.data[static_cast<size_t>(i)];
    p.copydata_tag = tag;
    p.text = as_text(e.data, 8);
    if (!p.text) p.hex = hex_bytes({e.data.begin() + 8, e.data.end()});
  } else if (e.marshal == proto::kMarshalInText) {
    p.text = as_text(e.data, 0);
  } else if (!e.data.empty()) {
    p.hex = hex_bytes(e.data);
  }
  return p;
}

std::string device_event_name(uint32_t event) {
  switch (event) {
    case DBT_DEVICEARRIVAL:
      return "arrival";
    case DBT_DEVICEREMOVECOMPLETE:
      return "removal";
  }
  return hex_number(event);
}

std::string sound_event_name(uint32_t event) {
  static const char* const kKinds[] = {"level",   "mute",  "control", "added",
                                       "removed", "state", "default", "renamed"};
  static const char* const kDevice[] = {"plugged", "unplugged", "renamed"};
  // Sound change codes from kLevelChanged to kNameChanged, and device codes from
  // kWatchSoundPlugged to kWatchSoundRenamed, pick their word by offset. Any other code prints as
  // hex.
  if (event >= proto::kLevelChanged && event <= proto::kNameChanged) return kKinds[event - 1];
  if (event >= proto::kWatchSoundPlugged && event <= proto::kWatchSoundRenamed)
    return kDevice[event - proto::kWatchSoundPlugged];
  return hex_number(event);
}

std::string menu_event_name(uint32_t event) {
  static const char* const kEvents[] = {"open", "pick", "dismiss", "close"};
  // Codes 0 to 3 have names; others print as hex.
  return event < 4 ? kEvents[event] : hex_number(event);
}

std::string tray_op_name(uint32_t op) {
  static const char* const kOps[] = {"add", "modify", "delete"};
  return op < 3 ? kOps[op] : hex_number(op);
}

bool is_message(const proto::WatchEvent& e) {
  return e.kind == proto::kWatchSend || e.kind == proto::kWatchPost ||
         e.kind == proto::kWatchResult;
}

bool is_report(const proto::WatchEvent& e) {
  return e.kind == proto::kWatchHidInput || e.kind == proto::kWatchHidOutput;
}

// The key a handset key message or an input report carries.
std::optional<uint8_t> key_of(const proto::WatchEvent& e) {
  // An input report's key comes from its bytes. A sent or posted WM_HANDSET_KEY carries the key in
  // the low byte of wparam, so 0x135 gives 0x35.
  if (e.kind == proto::kWatchHidInput) return key_in(e.data);
  if ((e.kind == proto::kWatchSend || e.kind == proto::kWatchPost) &&
      e.msg == vz::bridge::WM_HANDSET_KEY)
    return static_cast<uint8_t>(e.wparam & 0xFF);
  return std::nullopt;
}

// The word after the kind: a message's name, or what happened to a device, session,
// power state or tray icon.
std::string event_word(const proto::WatchEvent& e) {
  if (is_message(e)) return message_words(e);
  switch (e.kind) {
    case proto::kWatchDevice:
      return device_event_name(e.event);
    case proto::kWatchSession:
      return event_name(session_events(), e.event);
    case proto::kWatchPower:
      return event_name(power_events(), e.event);
    case proto::kWatchTray:
      return tray_op_name(e.event);
    case proto::kWatchSound:
      return sound_event_name(e.event);
    case proto::kWatchMenu:
      return menu_event_name(e.event);
  }
  return {};
}

// " = 1", or " failed" for a send that got no answer from the window.
std::string result_words(const proto::WatchEvent& e) {
  // A nonzero handled gives " = result".
  return e.handled ? " = " + std::to_string(e.result) : std::string(" failed");
}

// What a report says: a key pressed, a status report's mute light and ring tone.
std::string report_words(const proto::WatchEvent& e) {
  if (auto key = key_of(e)) return "key " + key_words(*key);
  if (e.kind == proto::kWatchHidOutput) {
    HandsetStatus s = read_status(e.data);
    // An output report gets words only when read_status recognizes it as a status report.
    if (s.is_status) return status_words(s);
  }
  return {};
}

// What the event says beyond its kind and parties, as "name=value" words.
std::string detail_words(const proto::WatchEvent& e) {
  std::string out;
  switch (e.kind) {
    case proto::kWatchSend:
    case proto::kWatchPost: {
      // For example " wparam=0x0 lparam=0x1f dwData=0x1 text="hello"".
      out = " wparam=" + hex_number(e.wparam) + " lparam=" + hex_number(e.lparam);
      if (auto key = key_of(e)) out += " (key " + key_words(*key) + ")";
      Payload p = payload_of(e);
      if (p.copydata_tag) out += " dwData=" + hex_number(*p.copydata_tag);
      if (p.text) out += " text=" + in_quotes(*p.text);
      if (!p.hex.empty()) out += " data=" + p.hex;
      if (p.cut) out += " (cut from " + std::to_string(e.data_size) + " bytes)";
      return out;
    }
    case proto::kWatchResult:
      return result_words(e);
    case proto::kWatchHidInput:
    case proto::kWatchHidOutput: {
      out = " device=" + std::to_string(e.id) + " " + hex_bytes(e.data);
      // The note gives the full size the report had before it was cut.
      if (e.data_size > e.data.size()) out += " (cut from " + std::to_string(e.data_size) + ")";
      if (std::string words = report_words(e); !words.empty()) out += " (" + words + ")";
      return out;
    }
    case proto::kWatchDevice:
      return " device=" + std::to_string(e.id) + " path=" + in_quotes(from_ansi(e.text));
    case proto::kWatchSession:
      return " session=" + std::to_string(e.id);
    case proto::kWatchPower:
      return " data=" + hex_number(e.wparam);
    case proto::kWatchTray:
      return " id=" + std::to_string(e.id) + " callback=" + hex_number(e.msg) +
             " image=" + in_quotes(from_ansi(e.text)) + " tip=" + in_quotes(from_ansi(e.tip));
    case proto::kWatchSound:  // the station's own words, in UTF-8
      return " device=" + std::to_string(e.id) + " " + in_quotes(e.text) + " " +
             vz::escape_controls(e.tip);
    case proto::kWatchMenu:
      out = " owner=" + hex_number(e.wparam);
      // An open event lists the menu's items. The other menu events add an item only when its id
      // is nonzero.
      if (e.event == proto::kMenuOpened) return out + " items=" + in_quotes(from_ansi(e.text));
      if (e.id) out += " item=" + std::to_string(e.id) + " " + in_quotes(from_ansi(e.text));
      return out;
  }
  // Lost events and unknown kinds get no detail.
  return out;
}

std::string lost_words(const proto::WatchEvent& e) {
  return "-- " + std::to_string(e.lost) + " events lost: the monitor read too slowly";
}

}  // namespace

std::string kind_name(uint8_t kind) {
  for (const auto& [name, kinds] : kind_table())
    if (kinds.size() == 1 && kinds.front() == kind) return name;
  if (kind == proto::kWatchLost) return "lost";
  return "kind-" + std::to_string(kind);
}

std::optional<std::vector<uint8_t>> kinds_named(const std::string& name) {
  for (const auto& [known, kinds] : kind_table())
    if (::strcasecmp(known.c_str(), name.c_str()) == 0) return kinds;
  return std::nullopt;
}

std::vector<std::string> kind_words() {
  std::vector<std::string> words;
  for (const auto& entry : kind_table()) words.push_back(entry.first);
  return words;
}

std::string text_line(const proto::WatchEvent& e) {
  if (e.kind == proto::kWatchLost) return lost_words(e);
  std::string line = event_time(e.time_us) + " " + kind_name(e.kind);
  if (std::string word = event_word(e); !word.empty()) line += " " + word;
  // The sender follows "from" for messages and "by" for other kinds. The receiver follows "of" for
  // tray and menu events and "to" otherwise.
  if (e.from.pid || !e.from.program.empty())
    line += (is_message(e) ? " from " : " by ") + party_words(e.from);
  if (e.to.hwnd)
    line += (e.kind == proto::kWatchTray || e.kind == proto::kWatchMenu ? " of " : " to ") +
            party_words(e.to);
  return line + detail_words(e);
}

std::string compact_line(const proto::WatchEvent& e) {
  if (e.kind == proto::kWatchLost) return lost_words(e);
  std::string line = event_time(e.time_us, true) + " " + kind_name(e.kind);
  if (std::string word = event_word(e); !word.empty()) line += " " + word;
  if (e.from.pid || !e.from.program.empty()) line += " " + program_words(e.from);
  if (e.to.hwnd) {
    line += is_message(e) ? " -> " : " of ";
    line += vz::escape_controls(from_ansi(e.to.class_name)) + " " + program_words(e.to);
  }
  // A send or post shows the first of these that applies: text, hex data, key, or the raw
  // parameters. Results and reports have short forms. Every other kind falls through to
  // detail_words.
  switch (e.kind) {
    case proto::kWatchSend:
    case proto::kWatchPost: {
      Payload p = payload_of(e);
      if (p.text) return line + " " + in_quotes(*p.text);
      if (!p.hex.empty()) return line + " " + p.hex;
      if (auto key = key_of(e)) return line + " " + key_words(*key);
      // Without a record the parameters are plain numbers, not pointers.
      if (e.marshal == proto::kMarshalNone)
        line += " " + hex_number(e.wparam) + " " + hex_number(e.lparam);
      return line;
    }
    case proto::kWatchResult:
      return line + result_words(e);
    case proto::kWatchHidInput:
    case proto::kWatchHidOutput: {
      line += " device " + std::to_string(e.id);
      std::string words = report_words(e);
      // A report's words, such as a key, take the place of its hex bytes.
      return line + " " + (words.empty() ? hex_bytes(e.data) : words);
    }
  }
  return line + detail_words(e);
}

Json json_line(const proto::WatchEvent& e) {
  // Every event, lost notices included, carries seq, time_us and kind.
  Json j = {{"seq", e.seq}, {"time_us", e.time_us}, {"kind", kind_name(e.kind)}};
  if (e.kind == proto::kWatchLost) {
    j["lost"] = e.lost;
    return j;
  }
  if (e.from.pid || !e.from.program.empty()) j["from"] = party_json(e.from);
  if (e.to.hwnd) j["to"] = party_json(e.to);
  if (is_message(e)) {
    j["message"] = message_words(e);
    j["number"] = e.msg;
  }
  if (e.kind == proto::kWatchSend || e.kind == proto::kWatchPost) {
    j["wparam"] = e.wparam;
    j["lparam"] = e.lparam;
    Payload p = payload_of(e);
    if (p.copydata_tag) j["dwData"] = *p.copydata_tag;
    if (p.text) j["text"] = *p.text;
    if (!p.hex.empty()) j["data"] = p.hex;
    // send_id appears only on a send. A later result carries the same send_id.
    if (e.kind == proto::kWatchSend) j["send_id"] = e.send_id;
  } else if (e.kind == proto::kWatchResult) {
    j["send_id"] = e.send_id;
    j["handled"] = e.handled != 0;
    j["result"] = e.result;
  } else if (is_report(e)) {
    j["device"] = e.id;
    j["report"] = hex_bytes(e.data);
    if (e.kind == proto::kWatchHidOutput) {
      HandsetStatus s = read_status(e.data);
      if (s.is_status) {
        j["mute_light"] = mute_light_words(s.indication);
        j["ring_tone"] = s.tone();
      }
    }
  } else if (e.kind == proto::kWatchDevice) {
    j["event"] = device_event_name(e.event);
    j["device"] = e.id;
    j["path"] = from_ansi(e.text);
  } else if (e.kind == proto::kWatchSession) {
    j["event"] = event_name(session_events(), e.event);
    j["session"] = e.id;
  } else if (e.kind == proto::kWatchPower) {
    j["event"] = event_name(power_events(), e.event);
    j["data"] = e.wparam;
  } else if (e.kind == proto::kWatchTray) {
    j["event"] = tray_op_name(e.event);
    j["id"] = e.id;
    j["callback"] = e.msg;
    j["image"] = from_ansi(e.text);
    j["tip"] = from_ansi(e.tip);
  } else if (e.kind == proto::kWatchMenu) {
    j["event"] = menu_event_name(e.event);
    j["owner"] = e.wparam;
    if (e.event == proto::kMenuOpened) {
      j["items"] = from_ansi(e.text);
    } else if (e.id) {
      j["item"] = e.id;
      j["text"] = from_ansi(e.text);
    }
  } else if (e.kind == proto::kWatchSound) {
    j["event"] = sound_event_name(e.event);
    j["device"] = e.id;
    j["name"] = e.text;
    j["change"] = e.tip;
  }
  // The key is added for any kind key_of can read, after the kind-specific fields.
  if (auto key = key_of(e)) j["key"] = key_words(*key);
  // size appears only when the data was cut; it gives the full size.
  if (e.data_size > e.data.size()) j["size"] = e.data_size;
  return j;
}

}  // namespace vzctl
