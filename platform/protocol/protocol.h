// The one definition of what crosses a station connection: requests a client makes
// of the station (each with its reply), and the packets that threads put straight
// into each other's queues. Every packet is a Header followed by one record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/wire.h"

namespace vz::proto {

inline constexpr uint32_t kVersion = 1;

struct Header {
  uint16_t kind;
  uint16_t flags;
  uint32_t status;  // 0, or the Windows error code a request failed with
};
static_assert(sizeof(Header) == 8);

// A reply carries its request's kind with this bit set.
inline constexpr uint16_t kReplyBit = 0x8000;

enum Kind : uint16_t {
  // client -> station requests
  kHello = 1,
  kShutdown,
  kGetEndpoint,
  kCreateWindow,
  kDestroyWindow,
  kWindowInfo,
  kListWindows,
  kSetWindowText,
  kGetWindowLong,
  kSetWindowLong,
  kSetProp,
  kGetProp,
  kRemoveProp,
  kRegisterMessage,
  kSetForeground,
  kGetForeground,
  kOpenDesktop,
  kSetThreadDesktop,
  kGetThreadDesktop,
  kCloseDesktop,
  kMoveWindow,
  kTrayIcon,
  kListTray,
  kSemaphoreOpen,
  kSemaphoreAcquire,
  kSemaphoreRelease,
  kSemaphoreClose,
  kHidList,
  kHidAdd,
  kHidRemove,
  kHidInput,
  kHidOutputLog,
  kHidOpen,
  kHidClose,
  kHidCancel,
  kHidWrite,
  kNotifyRegister,
  kNotifyUnregister,
  kSessionNotify,
  kRaiseSession,
  kRaisePower,
  kLeave,
  kListProps,
  kFirstFreeRequest,  // later areas number their requests from here

  // packets between threads (and from the station to a thread)
  kSentMessage = 0x4000,
  kSentReply,
  kPostedMessage,
  kThreadGone,
  kLarge,        // transport: the real packet travels in the attached memory file
  kHidRead,      // client -> station: start a read (HidReadStart), answered by kHidReadDone
  kHidReadDone,  // station -> the reading thread: a read completed (HidReadDone)
};

// ---- records shared by several requests ----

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

struct Empty {
  VZ_FIELDS()
};

// ---- requests ----

struct HelloReply {
  uint32_t conn = 0;
  uint32_t slot = 0;  // this thread's slot in the pump table
  uint32_t slot_gen = 0;
  uint32_t desktop = 0;
  VZ_FIELDS(conn, slot, slot_gen, desktop)
};
struct Hello {
  static constexpr Kind kind = kHello;
  using Reply = HelloReply;
  uint32_t version = kVersion;
  uint32_t pid = 0;
  uint32_t tid = 0;
  std::string exe;
  std::string desktop;  // desktop the process was started on; empty for "Default"
  VZ_FIELDS(version, pid, tid, exe, desktop)
};

struct Shutdown {
  static constexpr Kind kind = kShutdown;
  using Reply = Empty;
  VZ_FIELDS()
};

// The reply carries, as an attached descriptor, a write end into that thread's queue.
struct EndpointReply {
  uint32_t conn = 0;
  uint32_t pid = 0;
  uint32_t tid = 0;
  uint32_t slot = 0;
  uint32_t slot_gen = 0;
  VZ_FIELDS(conn, pid, tid, slot, slot_gen)
};
struct GetEndpoint {
  static constexpr Kind kind = kGetEndpoint;
  using Reply = EndpointReply;
  uint32_t conn = 0;
  VZ_FIELDS(conn)
};

struct CreateWindowReply {
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};
struct CreateWindow {
  static constexpr Kind kind = kCreateWindow;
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
  static constexpr Kind kind = kDestroyWindow;
  using Reply = HandleList;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

struct WindowInfo {
  static constexpr Kind kind = kWindowInfo;
  using Reply = WindowRecord;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

struct WindowList {
  std::vector<WindowRecord> windows;
  VZ_FIELDS(windows)
};
inline constexpr uint32_t kCallerDesktop = 0;
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// Windows in creation order. parent 0 lists top-level windows; another parent lists
// all its descendants. Empty class or title match anything (letter case ignored).
struct ListWindows {
  static constexpr Kind kind = kListWindows;
  using Reply = WindowList;
  uint32_t desktop = kCallerDesktop;
  uint32_t parent = 0;
  uint32_t tid = 0;  // 0: any thread
  uint8_t match_class = 0;
  std::string class_name;
  uint8_t match_title = 0;
  std::string title;
  VZ_FIELDS(desktop, parent, tid, match_class, class_name, match_title, title)
};

struct SetWindowText {
  static constexpr Kind kind = kSetWindowText;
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
  static constexpr Kind kind = kGetWindowLong;
  using Reply = LongValue;
  uint32_t hwnd = 0;
  int32_t index = 0;
  VZ_FIELDS(hwnd, index)
};
// Replies with the previous value.
struct SetWindowLong {
  static constexpr Kind kind = kSetWindowLong;
  using Reply = LongValue;
  uint32_t hwnd = 0;
  int32_t index = 0;
  int64_t value = 0;
  VZ_FIELDS(hwnd, index, value)
};

struct SetProp {
  static constexpr Kind kind = kSetProp;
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
  static constexpr Kind kind = kGetProp;
  using Reply = PropValue;
  uint32_t hwnd = 0;
  std::string name;
  VZ_FIELDS(hwnd, name)
};
struct RemoveProp {
  static constexpr Kind kind = kRemoveProp;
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
  static constexpr Kind kind = kListProps;
  using Reply = PropList;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

struct MessageNumber {
  uint32_t msg = 0;
  VZ_FIELDS(msg)
};
struct RegisterMessage {
  static constexpr Kind kind = kRegisterMessage;
  using Reply = MessageNumber;
  std::string name;
  VZ_FIELDS(name)
};

struct WindowHandle {
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};
struct SetForeground {
  static constexpr Kind kind = kSetForeground;
  using Reply = Empty;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};
struct GetForeground {
  static constexpr Kind kind = kGetForeground;
  using Reply = WindowHandle;
  VZ_FIELDS()
};

struct DesktopId {
  uint32_t desktop = 0;
  VZ_FIELDS(desktop)
};
struct OpenDesktop {
  static constexpr Kind kind = kOpenDesktop;
  using Reply = DesktopId;
  std::string name;
  uint8_t create = 0;  // create it when missing
  VZ_FIELDS(name, create)
};
struct SetThreadDesktop {
  static constexpr Kind kind = kSetThreadDesktop;
  using Reply = Empty;
  uint32_t desktop = 0;
  VZ_FIELDS(desktop)
};
struct GetThreadDesktop {
  static constexpr Kind kind = kGetThreadDesktop;
  using Reply = DesktopId;
  uint32_t tid = 0;
  VZ_FIELDS(tid)
};
struct CloseDesktop {
  static constexpr Kind kind = kCloseDesktop;
  using Reply = Empty;
  uint32_t desktop = 0;
  VZ_FIELDS(desktop)
};

struct MoveWindow {
  static constexpr Kind kind = kMoveWindow;
  using Reply = Empty;
  uint32_t hwnd = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t move = 1, size = 1;  // which of position and size change
  VZ_FIELDS(hwnd, x, y, width, height, move, size)
};

// The notification area: icons keyed by owner window and id.
struct TrayRecord {
  uint32_t owner = 0;
  uint32_t id = 0;
  uint32_t callback_msg = 0;
  uint64_t icon = 0;
  std::string image;  // what the icon shows, as its owner describes it
  std::string tip;
  VZ_FIELDS(owner, id, callback_msg, icon, image, tip)
};
enum TrayOp : uint8_t { kTrayAdd = 0, kTrayModify = 1, kTrayDelete = 2 };
struct TrayIcon {
  static constexpr Kind kind = kTrayIcon;
  using Reply = Empty;
  uint8_t op = kTrayAdd;
  TrayRecord icon;
  VZ_FIELDS(op, icon)
};
struct TrayList {
  std::vector<TrayRecord> icons;
  VZ_FIELDS(icons)
};
struct ListTray {
  static constexpr Kind kind = kListTray;
  using Reply = TrayList;
  VZ_FIELDS()
};

// Named semaphores, shared by every process of the station. A process holds an
// object once per open handle; the object goes when the last holder lets go or dies.
struct SemaphoreOpened {
  uint32_t id = 0;
  uint8_t existed = 0;
  VZ_FIELDS(id, existed)
};
struct SemaphoreOpen {
  static constexpr Kind kind = kSemaphoreOpen;
  using Reply = SemaphoreOpened;
  std::string name;
  int32_t initial = 0;
  int32_t maximum = 1;
  uint8_t create = 1;  // 0: open an existing one only
  VZ_FIELDS(name, initial, maximum, create)
};
struct Acquired {
  uint8_t acquired = 0;
  VZ_FIELDS(acquired)
};
struct SemaphoreAcquire {
  static constexpr Kind kind = kSemaphoreAcquire;
  using Reply = Acquired;
  uint32_t id = 0;
  uint8_t take = 1;  // 0: only tell whether a wait would be satisfied
  VZ_FIELDS(id, take)
};
struct PreviousCount {
  int32_t previous = 0;
  VZ_FIELDS(previous)
};
struct SemaphoreRelease {
  static constexpr Kind kind = kSemaphoreRelease;
  using Reply = PreviousCount;
  uint32_t id = 0;
  int32_t count = 1;
  VZ_FIELDS(id, count)
};
struct SemaphoreClose {
  static constexpr Kind kind = kSemaphoreClose;
  using Reply = Empty;
  uint32_t id = 0;
  VZ_FIELDS(id)
};

// ---- virtual HID devices ----

struct HidCollection {
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  uint16_t parent = 0;
  uint8_t collection_type = 1;
  VZ_FIELDS(usage_page, usage, parent, collection_type)
};
struct HidRecord {
  uint32_t id = 0;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  std::vector<HidCollection> collections;  // never empty: the first is the top collection
  uint16_t input_length = 0;               // bytes, report id included
  uint16_t output_length = 0;
  std::string path;
  uint32_t open_handles = 0;
  VZ_FIELDS(id, vendor_id, product_id, version, usage_page, usage, collections, input_length,
            output_length, path, open_handles)
};
// Longest report a device may declare; a completion packet has room for one.
inline constexpr uint16_t kMaxHidReport = 1024;

struct HidDeviceList {
  std::vector<HidRecord> devices;
  VZ_FIELDS(devices)
};
struct HidList {
  static constexpr Kind kind = kHidList;
  using Reply = HidDeviceList;
  VZ_FIELDS()
};
// Plugs a device in (id and open_handles are ignored; an empty path gets a made-up
// one) and tells the windows registered for HID interfaces.
struct HidAdd {
  static constexpr Kind kind = kHidAdd;
  using Reply = HidRecord;
  HidRecord device;
  VZ_FIELDS(device)
};
struct HidRemoved {
  uint8_t denied = 0;  // a window answered the query with BROADCAST_QUERY_DENY
  VZ_FIELDS(denied)
};
// Unplugs a device. With query, the windows registered for its handles are asked
// first and the reply waits for their answers; pending adds a remove-pending notice
// before remove-complete.
struct HidRemove {
  static constexpr Kind kind = kHidRemove;
  using Reply = HidRemoved;
  uint32_t id = 0;
  uint8_t query = 0;
  uint8_t pending = 0;
  VZ_FIELDS(id, query, pending)
};
// An input report from the device, cut or zero-filled to its input report length.
struct HidInput {
  static constexpr Kind kind = kHidInput;
  using Reply = Empty;
  uint32_t id = 0;
  std::vector<uint8_t> report;
  VZ_FIELDS(id, report)
};
struct HidReports {
  uint64_t first = 0;  // the number of reports[0]; a device's reports are numbered from 1
  std::vector<std::vector<uint8_t>> reports;  // oldest first
  VZ_FIELDS(first, reports)
};
// The output reports still kept (the latest ones) whose numbers are above `after`.
struct HidOutputLog {
  static constexpr Kind kind = kHidOutputLog;
  using Reply = HidReports;
  uint32_t id = 0;
  uint64_t after = 0;
  VZ_FIELDS(id, after)
};

struct HidOpened {
  uint32_t handle = 0;
  HidRecord device;
  VZ_FIELDS(handle, device)
};
// Opens a device by interface path (letter case ignored).
struct HidOpen {
  static constexpr Kind kind = kHidOpen;
  using Reply = HidOpened;
  std::string path;
  uint8_t read = 0;
  uint8_t write = 0;
  VZ_FIELDS(path, read, write)
};
struct HidClose {
  static constexpr Kind kind = kHidClose;
  using Reply = Empty;
  uint32_t handle = 0;
  VZ_FIELDS(handle)
};
// Fails the handle's pending reads with ERROR_OPERATION_ABORTED.
struct HidCancel {
  static constexpr Kind kind = kHidCancel;
  using Reply = Empty;
  uint32_t handle = 0;
  VZ_FIELDS(handle)
};
struct HidWrite {
  static constexpr Kind kind = kHidWrite;
  using Reply = Empty;
  uint32_t handle = 0;
  std::vector<uint8_t> report;
  VZ_FIELDS(handle, report)
};

// Fixed-size packets of the read path, so a reading thread neither encodes nor
// decodes into fresh memory for every report. The record follows the Header.
struct HidReadStart {
  uint32_t handle = 0;
  uint32_t reserved = 0;
  uint64_t tag = 0;  // the client's name for this read
};
static_assert(sizeof(HidReadStart) == 16);
struct HidReadDone {
  uint32_t handle = 0;
  uint32_t error = 0;  // Windows error code, 0 on success
  uint64_t tag = 0;
  uint32_t length = 0;
  uint32_t reserved = 0;
  uint8_t report[kMaxHidReport] = {};
};
static_assert(sizeof(HidReadDone) == 24 + kMaxHidReport);

// Device-change registrations (RegisterDeviceNotificationA).
enum NotifyKind : uint8_t { kNotifyInterface = 5, kNotifyHandle = 6 };
struct NotifyRegistered {
  uint32_t id = 0;
  VZ_FIELDS(id)
};
struct NotifyRegister {
  static constexpr Kind kind = kNotifyRegister;
  using Reply = NotifyRegistered;
  uint32_t hwnd = 0;
  uint8_t type = kNotifyInterface;
  uint8_t all_classes = 0;
  std::string class_guid;      // 16 bytes, for interface registrations
  uint32_t handle = 0;         // station handle, for handle registrations
  uint64_t client_handle = 0;  // the HANDLE value the registering process knows it by
  uint64_t client_notify = 0;  // the HDEVNOTIFY value it was given
  VZ_FIELDS(hwnd, type, all_classes, class_guid, handle, client_handle, client_notify)
};
struct NotifyUnregister {
  static constexpr Kind kind = kNotifyUnregister;
  using Reply = Empty;
  uint32_t id = 0;
  VZ_FIELDS(id)
};

// The session every process of the station runs in, and the one at the console.
inline constexpr uint32_t kConsoleSession = 1;

// WTSRegisterSessionNotification / WTSUnRegisterSessionNotification.
struct SessionNotify {
  static constexpr Kind kind = kSessionNotify;
  using Reply = Empty;
  uint32_t hwnd = 0;
  uint8_t add = 1;
  uint32_t flags = 0;
  VZ_FIELDS(hwnd, add, flags)
};
// Sends WM_WTSSESSION_CHANGE (event, session) to the registered windows.
struct RaiseSession {
  static constexpr Kind kind = kRaiseSession;
  using Reply = Empty;
  uint32_t event = 0;
  uint32_t session = kConsoleSession;
  VZ_FIELDS(event, session)
};
// Sends WM_POWERBROADCAST (event, data) to every top-level window.
struct RaisePower {
  static constexpr Kind kind = kRaisePower;
  using Reply = Empty;
  uint32_t event = 0;
  uint64_t data = 0;
  VZ_FIELDS(event, data)
};

// A thread that ends says so first: its windows are gone by the time it has ended,
// as on Windows, rather than whenever the station notices the closed connection.
struct Leave {
  static constexpr Kind kind = kLeave;
  using Reply = Empty;
  VZ_FIELDS()
};

template <typename... T>
struct TypeList {};

// Every request the station serves; the station's dispatch table is built from it.
using Requests =
    TypeList<Hello, Shutdown, GetEndpoint, CreateWindow, DestroyWindow, WindowInfo, ListWindows,
             SetWindowText, GetWindowLong, SetWindowLong, SetProp, GetProp, RemoveProp,
             RegisterMessage, SetForeground, GetForeground, OpenDesktop, SetThreadDesktop,
             GetThreadDesktop, CloseDesktop, MoveWindow, TrayIcon, ListTray, SemaphoreOpen,
             SemaphoreAcquire, SemaphoreRelease, SemaphoreClose, HidList, HidAdd, HidRemove,
             HidInput, HidOutputLog, HidOpen, HidClose, HidCancel, HidWrite, NotifyRegister,
             NotifyUnregister, SessionNotify, RaiseSession, RaisePower, Leave, ListProps>;

// ---- packets between threads ----

// How a message's lParam record travels (see the client's marshalling table).
enum Marshal : uint8_t {
  kMarshalNone = 0,
  kMarshalCopyData,    // data: dwData (8 bytes) then the block
  kMarshalInText,      // data: NUL-terminated text that lParam points to
  kMarshalOutText,     // reply data: text written to the caller's buffer (wParam chars)
  kMarshalRecord,      // data: a record whose first DWORD is its size (device-change)
  kMarshalOutIndexed,  // reply data: text for an index-addressed buffer (CB_GETLBTEXT)
};

inline constexpr uint32_t kFromStation = 0;

struct SentMessage {
  static constexpr Kind kind = kSentMessage;
  uint64_t id = 0;
  uint32_t from_conn = 0;  // where the reply goes; kFromStation for the station itself
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  uint8_t marshal = kMarshalNone;
  std::vector<uint8_t> data;
  VZ_FIELDS(id, from_conn, hwnd, msg, wparam, lparam, marshal, data)
};

struct SentReply {
  static constexpr Kind kind = kSentReply;
  uint64_t id = 0;
  uint32_t from_conn = 0;  // the replying thread's connection
  int64_t result = 0;
  uint8_t handled = 0;  // 0 when the window was gone
  std::vector<uint8_t> data;
  VZ_FIELDS(id, from_conn, result, handled, data)
};

struct PostedMessage {
  static constexpr Kind kind = kPostedMessage;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  uint32_t time = 0;
  VZ_FIELDS(hwnd, msg, wparam, lparam, time)
};

// A thread's queue is gone (thread ended or process died): sends waiting on it fail.
struct ThreadGone {
  static constexpr Kind kind = kThreadGone;
  uint32_t conn = 0;
  VZ_FIELDS(conn)
};

}  // namespace vz::proto
