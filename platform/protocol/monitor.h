// Watching what crosses the station (vzctl monitor). A monitor attaches with
// MonitorAttach and from then on receives a WatchEvent for each message, report and
// event its filter lets through, until its connection ends. Messages between threads do
// not pass the station: while the shared watch flag (tables.h) says a monitor is
// attached, their senders report them with WatchedMessage, and the result of each send
// once it has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

enum WatchKind : uint8_t {
  kWatchSend = 1,   // a sent message: from, to, msg, wparam, lparam, data
  kWatchPost,       // a posted message
  kWatchHidInput,   // an input report put into device `id` by `from`
  kWatchHidOutput,  // an output report written to device `id` by `from`
  kWatchDevice,     // device `id` plugged in or out: event (a DBT_ code), text (path)
  kWatchSession,    // a session change raised by `from`: event (WTS_ code), id (session)
  kWatchPower,      // a power event raised by `from`: event (PBT_ code), wparam (data)
  kWatchTray,       // a tray icon of window `to`: event (TrayOp), id, msg, text (image), tip
  kWatchResult,     // what a send of `from` to `to` returned: msg, result, handled, send_id
  kWatchLost,       // events for this monitor that did not fit its backlog: lost
  kWatchSound,      // a sound device changed by `from`: event (SoundEventKind or
                    // WatchSoundDevice), id (device), text (its name), tip (what changed)
  kWatchMenu,       // popup menu `to` (its window): event (WatchMenuEvent), wparam (its
                    // owner), id (the item picked), text (the item, or all of them)
};

// What happened to a popup menu (kWatchMenu).
enum WatchMenuEvent : uint32_t { kMenuOpened = 0, kMenuPicked, kMenuDismissed, kMenuClosed };

// Sound events about a whole device, beside the audio model's per-endpoint kinds.
enum WatchSoundDevice : uint32_t {
  kWatchSoundPlugged = 100,
  kWatchSoundUnplugged,
  kWatchSoundRenamed,  // text: the new name, tip: the old one
};

// Most bytes of a message's record or a report that an event carries; data_size tells
// how long the whole was.
inline constexpr uint32_t kWatchDataMax = 4096;

// One side of a message: a window (hwnd non-zero) or a thread without one, and its
// process. The station itself is pid 0.
struct WatchParty {
  uint32_t hwnd = 0;
  std::string class_name;
  uint32_t pid = 0;
  uint32_t tid = 0;
  std::string program;  // the executable's file name
  VZ_FIELDS(hwnd, class_name, pid, tid, program)
};

struct WatchEvent {
  uint64_t seq = 0;      // counts every event the station has shown, from 1
  uint64_t time_us = 0;  // wall clock, microseconds since 1970
  uint8_t kind = 0;      // WatchKind
  uint64_t lost = 0;     // kWatchLost: events this monitor missed (it read too slowly)
  WatchParty from;
  WatchParty to;
  uint32_t msg = 0;
  std::string msg_name;  // the registered name of a message from 0xC000 on
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  uint8_t marshal = 0;  // how data reads (Marshal)
  std::vector<uint8_t> data;
  uint32_t data_size = 0;
  uint32_t id = 0;
  uint32_t event = 0;
  std::string text;
  std::string tip;
  uint64_t send_id = 0;  // a send and its result: the same number, counted by the sender
  int64_t result = 0;
  uint8_t handled = 0;  // the result came from the window (else the send failed)
  VZ_FIELDS(seq, time_us, kind, lost, from, to, msg, msg_name, wparam, lparam, marshal, data,
            data_size, id, event, text, tip, send_id, result, handled)
};

// What a monitor is shown: an event passes when it is of one of the kinds and has a
// side (sender or window) among the windows, one among the processes and one among the
// classes; an empty list lets everything through. A process is a pid or a program's
// file name, a class a class name; names may hold the wildcards * and ? and match in
// either letter case. kWatchLost always passes.
struct WatchFilter {
  std::vector<uint32_t> windows;
  std::vector<std::string> processes;
  std::vector<std::string> classes;
  std::vector<uint8_t> kinds;
  VZ_FIELDS(windows, processes, classes, kinds)
};
// Most entries a filter's list may hold, and the longest name in it.
inline constexpr size_t kWatchFilterMax = 64;
inline constexpr size_t kWatchNameMax = 256;

struct MonitorAttach {
  using Reply = Empty;
  WatchFilter filter;
  VZ_FIELDS(filter)
};

enum WatchedKind : uint8_t {
  kWatchedSend = 0,
  kWatchedPost = 1,
  kWatchedResult = 2,  // the result of an earlier kWatchedSend with the same send_id
};

// A thread's own account of a message it sends or posts to another thread, or of what
// a send returned, made while a monitor is attached; the station adds who sent it and
// what the window is.
struct WatchedMessage {
  uint8_t kind = kWatchedSend;  // WatchedKind
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  uint8_t marshal = 0;
  std::vector<uint8_t> data;  // at most kWatchDataMax bytes of the record
  uint32_t data_size = 0;
  uint64_t send_id = 0;
  int64_t result = 0;
  uint8_t handled = 0;
  VZ_FIELDS(kind, hwnd, msg, wparam, lparam, marshal, data, data_size, send_id, result, handled)
};

}  // namespace vz::proto
