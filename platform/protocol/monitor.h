// Watching what crosses the station (vzctl monitor). A monitor attaches with
// MonitorAttach and from then on receives a WatchEvent for each message, report and
// event, until its connection ends. Messages between threads do not pass the station:
// while the shared watch flag (tables.h) says a monitor is attached, their senders
// report them with WatchedMessage.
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
  uint32_t lost = 0;     // events this monitor missed before this one (it read too slowly)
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
  VZ_FIELDS(seq, time_us, kind, lost, from, to, msg, msg_name, wparam, lparam, marshal, data,
            data_size, id, event, text, tip)
};

struct MonitorAttach {
  using Reply = Empty;
  VZ_FIELDS()
};

// A thread's own account of a message it sends or posts to another thread, made while
// a monitor is attached; the station adds who sent it and what the window is.
struct WatchedMessage {
  uint8_t posted = 0;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  uint8_t marshal = 0;
  std::vector<uint8_t> data;  // at most kWatchDataMax bytes of the record
  uint32_t data_size = 0;
  VZ_FIELDS(posted, hwnd, msg, wparam, lparam, marshal, data, data_size)
};

}  // namespace vz::proto
