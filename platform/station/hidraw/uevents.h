// Hotplug announcements: the kernel's uevents, read from its netlink group (no udev
// daemon needed), or the same messages sent to a datagram socket of a given path, which
// is how tests plug and pull devices that do not exist.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "protocol/transport.h"

namespace vz::station::hidraw {

struct Uevent {
  std::string action;     // "add", "remove", ...
  std::string subsystem;  // "hidraw", ...
  std::string devname;    // the node's name under the device root ("hidraw3")
};

// One message as the kernel sends it: "ACTION@DEVPATH", then "KEY=VALUE" texts, each
// ended by a NUL. False when the bytes are no such message.
bool parse_uevent(std::span<const char> message, Uevent& out);

class UeventSource {
 public:
  static constexpr const char* kNetlink = "netlink";
  // Longest message taken; the kernel's own are at most 2 KiB.
  static constexpr size_t kMaxMessage = 8192;

  UeventSource() = default;
  ~UeventSource();
  UeventSource(const UeventSource&) = delete;
  UeventSource& operator=(const UeventSource&) = delete;

  // source: kNetlink, or the path of a datagram socket to make and read (a file there
  // that is no socket is left alone and refused). Returns an empty string or why not.
  std::string open(const std::string& source);
  int fd() const { return fd_.get(); }
  // Reads every message waiting (at most a bounded number per call) and hands each
  // that parses to on_event. Returns false when messages were lost because the socket
  // overflowed: the caller then looks at what is there instead.
  bool drain(const std::function<void(const Uevent&)>& on_event);

 private:
  transport::Fd fd_;
  bool netlink_ = false;
  std::string path_;
};

}  // namespace vz::station::hidraw
