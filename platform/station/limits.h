// Bounds on what a client can make the station hold or read.
#pragma once

#include <cstddef>

namespace vz::station {

// Names: window classes, properties, registered messages, desktops, semaphores, tray
// images and tips.
inline constexpr size_t kMaxName = 256;
inline constexpr size_t kMaxTitle = 65535;
inline constexpr size_t kMaxExePath = 4096;
// Bytes a connection's socket may hold unread.
inline constexpr int kQueueBytes = 4 << 20;
// Bytes waiting in the station for a connection whose socket is full; past them the
// client is not reading and its connection is dropped. A single packet larger than
// this may still wait alone.
inline constexpr size_t kMaxWaitingBytes = 16u << 20;
// The same for all connections of one process, and for all connections together: many
// connections that stop reading do not add up to more than these.
inline constexpr size_t kMaxWaitingBytesPerProcess = 32u << 20;
inline constexpr size_t kMaxWaitingBytesTotal = 64u << 20;
// What one process's windows may hold: as many as Windows allows a process, and a
// bound on their texts, properties and window longs together.
inline constexpr size_t kMaxWindowsPerProcess = 10000;
inline constexpr size_t kMaxHeldBytesPerProcess = 16u << 20;
// What every process's windows may hold together: a bound on the station's memory, far
// enough above one process's that a few at their bounds leave room for everyone else.
inline constexpr size_t kMaxHeldBytesTotal = 256u << 20;
// A device path in an open request, and an input report injected into a device.
inline constexpr size_t kMaxPathRequest = 1024;
inline constexpr size_t kMaxInjectedReport = 64 * 1024;

}  // namespace vz::station
