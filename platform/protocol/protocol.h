// The one definition of what crosses a station connection: requests a client makes
// of the station (each with its reply), and the packets that threads put straight
// into each other's queues. Every packet is a Header followed by one record; the
// records are defined by area in the headers included here, and a record's kind is
// its place in one of the two lists below, so no kind is written by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "protocol/basics.h"
#include "protocol/connection.h"
#include "protocol/display.h"
#include "protocol/hid.h"
#include "protocol/menus.h"
#include "protocol/messages.h"
#include "protocol/monitor.h"
#include "protocol/semaphores.h"
#include "protocol/sessions.h"
#include "protocol/sound.h"
#include "protocol/tables.h"
#include "protocol/tray.h"
#include "protocol/windows.h"

namespace vz::proto {

// A packet too large for one datagram: the real packet travels in the memory file
// attached to this one.
struct LargePacket {
  uint64_t size = 0;
  VZ_FIELDS(size)
};

// Every request the station serves, numbered from 1 in this order. Hello stays first,
// so a client of another version is still told it does not fit. Each request has a
// Reply type and exactly one handler in the station (the station checks at compile
// time).
using Requests =
    TypeList<Hello, Shutdown, GetEndpoint, CreateWindow, DestroyWindow, WindowInfo, ListWindows,
             SetWindowText, GetWindowLong, SetWindowLong, SetProp, GetProp, RemoveProp,
             RegisterMessage, SetForeground, GetForeground, OpenDesktop, SetThreadDesktop,
             GetThreadDesktop, CloseDesktop, MoveWindow, TrayIcon, ListTray, SemaphoreOpen,
             SemaphoreAcquire, SemaphoreRelease, SemaphoreClose, HidList, HidAdd, HidRemove,
             HidInput, HidOutputLog, HidOpen, HidClose, HidCancel, HidWrite, NotifyRegister,
             NotifyUnregister, SessionNotify, RaiseSession, RaisePower, Leave, ListProps, SoundList,
             SoundGet, SoundAdd, SoundRemove, SoundSetLevel, SoundSetMute, SoundSetDefault,
             SoundSetState, MixerSetValues, MixerOpen, MixerClose, SoundWatch, MonitorAttach,
             HidWatch, StationStatus, SoundRename, MenuShow, MenuClose, ListMenus, MenuPick,
             MenuDismiss, DisplayAttach>;

// Packets that are not requests, numbered from kFirstPacketKind in this order: between
// threads (and from the station to a thread), the transport's large packets, and the
// HID read path (a read started by a client, its completion from the station), and
// the sound changes the station tells its listeners of, and watching (a thread's report
// of a message it sends, an event shown to a monitor, a report of a watched device), and
// a new sender's queue, and displays (a change shown to one, a control's word that it
// changed).
using Packets = TypeList<SentMessage, SentReply, PostedMessage, ThreadGone, LargePacket,
                         HidReadStart, HidReadDone, SoundEvent, WatchedMessage, WatchEvent,
                         HidEvent, SenderQueue, DisplayEvent, ControlChanged>;
inline constexpr uint16_t kFirstPacketKind = 0x4000;

namespace detail {

template <typename T, typename... L>
constexpr size_t count_in(TypeList<L...>) {
  return (size_t{0} + ... + (std::is_same_v<T, L> ? 1 : 0));
}
// T's place in the list, counted from 1; 0 when it is not there.
template <typename T, typename... L>
constexpr uint16_t place_in(TypeList<L...>) {
  uint16_t at = 0, place = 0;
  ((++at, place = std::is_same_v<T, L> ? at : place), ...);
  return place;
}
template <typename... L>
constexpr size_t size_of(TypeList<L...>) {
  return sizeof...(L);
}

}  // namespace detail

static_assert(detail::size_of(Requests{}) < kFirstPacketKind);
static_assert(detail::size_of(Packets{}) < kReplyBit - kFirstPacketKind);

// The kind a record travels as.
template <typename R>
requires(detail::count_in<R>(Requests{}) + detail::count_in<R>(Packets{}) ==
         1) inline constexpr uint16_t kind_of =
    detail::count_in<R>(Requests{})
        ? detail::place_in<R>(Requests{})
        : static_cast<uint16_t>(kFirstPacketKind - 1 + detail::place_in<R>(Packets{}));

// The kind of the reply to request R.
template <typename R>
inline constexpr uint16_t reply_kind_of = static_cast<uint16_t>(kind_of<R> | kReplyBit);

static_assert(kind_of<Hello> == 1);

}  // namespace vz::proto
