// Windows, their properties and tree, desktops, the foreground window and registered
// message names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

struct WindowRecord {
  uint32_t hwnd = 0;
  uint32_t conn = 0;  // connection (thread queue) that owns the window
  uint32_t pid = 0;
  uint32_t tid = 0;
  uint32_t desktop = 0;
  std::string desktop_name;
  std::string class_name;
  std::string title;
  uint32_t style = 0;
  uint32_t exstyle = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  int32_t id = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  VZ_FIELDS(hwnd, conn, pid, tid, desktop, desktop_name, class_name, title, style, exstyle, parent,
            owner, id, x, y, width, height)
};

struct CreateWindowReply {
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};
struct CreateWindow {
  using Reply = CreateWindowReply;
  std::string class_name;
  std::string title;
  uint32_t style = 0;
  uint32_t exstyle = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  int32_t id = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  VZ_FIELDS(class_name, title, style, exstyle, parent, owner, id, x, y, width, height)
};

struct HandleList {
  std::vector<uint32_t> handles;
  VZ_FIELDS(handles)
};
// Destroys the window, its children and the windows it owns; the reply lists them,
// deepest first.
struct DestroyWindow {
  using Reply = HandleList;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

struct WindowInfo {
  using Reply = WindowRecord;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

struct WindowList {
  std::vector<WindowRecord> windows;
  std::vector<uint32_t> handles;  // instead of the records, when only they were asked for
  uint32_t more_after = 0;        // 0: that is all; else ask again with after set to it
  VZ_FIELDS(windows, handles, more_after)
};
inline constexpr uint32_t kCallerDesktop = 0;
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// Windows in creation order. parent 0 lists top-level windows; another parent lists
// all its descendants. Empty class or title match anything (letter case ignored).
// handles_only answers with the handles alone: what broadcasts and enumerations need,
// a few bytes a window whatever the windows hold. Records come a page at a time: only
// windows with a handle above `after` are listed, and a list that would not fit one
// page says where the next begins.
struct ListWindows {
  using Reply = WindowList;
  uint32_t desktop = kCallerDesktop;
  uint32_t parent = 0;
  uint32_t tid = 0;  // 0: any thread
  uint8_t match_class = 0;
  std::string class_name;
  uint8_t match_title = 0;
  std::string title;
  uint8_t handles_only = 0;
  uint32_t after = 0;
  VZ_FIELDS(desktop, parent, tid, match_class, class_name, match_title, title, handles_only, after)
};

struct SetWindowText {
  using Reply = Empty;
  uint32_t hwnd = 0;
  std::string title;
  VZ_FIELDS(hwnd, title)
};

struct LongValue {
  int64_t value = 0;
  VZ_FIELDS(value)
};
struct GetWindowLong {
  using Reply = LongValue;
  uint32_t hwnd = 0;
  int32_t index = 0;
  VZ_FIELDS(hwnd, index)
};
// Replies with the previous value.
struct SetWindowLong {
  using Reply = LongValue;
  uint32_t hwnd = 0;
  int32_t index = 0;
  int64_t value = 0;
  VZ_FIELDS(hwnd, index, value)
};

struct SetProp {
  using Reply = Empty;
  uint32_t hwnd = 0;
  std::string name;
  uint64_t value = 0;
  VZ_FIELDS(hwnd, name, value)
};
struct PropValue {
  uint8_t found = 0;
  uint64_t value = 0;
  VZ_FIELDS(found, value)
};
struct GetProp {
  using Reply = PropValue;
  uint32_t hwnd = 0;
  std::string name;
  VZ_FIELDS(hwnd, name)
};
struct RemoveProp {
  using Reply = PropValue;
  uint32_t hwnd = 0;
  std::string name;
  VZ_FIELDS(hwnd, name)
};

struct PropRecord {
  std::string name;
  uint64_t value = 0;
  VZ_FIELDS(name, value)
};
struct PropList {
  std::vector<PropRecord> props;
  VZ_FIELDS(props)
};
// Every property of a window, in name order (letter case ignored).
struct ListProps {
  using Reply = PropList;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

struct MessageNumber {
  uint32_t msg = 0;
  VZ_FIELDS(msg)
};
struct RegisterMessage {
  using Reply = MessageNumber;
  std::string name;
  VZ_FIELDS(name)
};

struct WindowHandle {
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};
struct SetForeground {
  using Reply = Empty;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};
struct GetForeground {
  using Reply = WindowHandle;
  VZ_FIELDS()
};

struct DesktopId {
  uint32_t desktop = 0;
  VZ_FIELDS(desktop)
};
struct OpenDesktop {
  using Reply = DesktopId;
  std::string name;
  uint8_t create = 0;  // create it when missing
  VZ_FIELDS(name, create)
};
struct SetThreadDesktop {
  using Reply = Empty;
  uint32_t desktop = 0;
  VZ_FIELDS(desktop)
};
struct GetThreadDesktop {
  using Reply = DesktopId;
  uint32_t tid = 0;
  VZ_FIELDS(tid)
};
struct CloseDesktop {
  using Reply = Empty;
  uint32_t desktop = 0;
  VZ_FIELDS(desktop)
};

struct MoveWindow {
  using Reply = Empty;
  uint32_t hwnd = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t move = 1, size = 1;  // which of position and size change
  VZ_FIELDS(hwnd, x, y, width, height, move, size)
};

}  // namespace vz::proto
