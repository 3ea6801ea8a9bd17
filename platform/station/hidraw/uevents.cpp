/*
 * Turns uevent messages into Uevent records, read either from a netlink socket bound to the
 * kernel's group or from a Unix datagram socket made at a given path. open chooses the source and
 * records it in netlink_ or path_; drain then receives up to a bounded batch per call, skips
 * messages from senders it does not accept and passes each one parse_uevent accepts to the
 * callback. The destructor removes the socket file of a path source again.
 */
#include "station/hidraw/uevents.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace vz::station::hidraw {

namespace {

constexpr unsigned kKernelGroup = 1;  // udev's own group is 2 and not listened to
// One drain call takes at most 64 receives, so a flood of messages is worked off over several
// calls.
constexpr int kMessagesPerDrain = 64;
constexpr int kReceiveBuffer = 1 << 20;

}  // namespace

bool parse_uevent(std::span<const char> message, Uevent& out) {
  out = {};
  std::string_view all(message.data(), message.size());
  // The header names the action and the device; the fields repeat both.
  size_t end = all.find('\0');
  std::string_view header = all.substr(0, end);
  // The header must contain an '@' that is not its first character, as in "add@/devices/...";
  // otherwise the bytes are refused.
  if (header.empty() || header.front() == '@' || header.find('@') == std::string_view::npos)
    return false;
  // A last field without a closing NUL runs to the end of the message.
  while (end != std::string_view::npos && end + 1 < all.size()) {
    size_t start = end + 1;
    end = all.find('\0', start);
    std::string_view field = all.substr(start, end == std::string_view::npos ? end : end - start);
    size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
    // A key that repeats keeps its last value.
    if (key == "ACTION") out.action = value;
    if (key == "SUBSYSTEM") out.subsystem = value;
    if (key == "DEVNAME") out.devname = value;
  }
  // A message without an ACTION field is refused even when its header parsed.
  return !out.action.empty();
}

UeventSource::~UeventSource() {
  // Only a path source leaves a file behind.
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string UeventSource::open(const std::string& source) {
  if (source == kNetlink) {
    fd_.reset(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT));
    if (!fd_) return std::string("cannot open the kernel's uevent socket: ") + std::strerror(errno);
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = kKernelGroup;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      return std::string("cannot listen to the kernel's uevents: ") + std::strerror(errno);
    netlink_ = true;
    return {};
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL as well, hence >=.
  if (source.empty() || source.size() >= sizeof addr.sun_path)
    return "the uevent socket path '" + source + "' is empty or too long";
  struct stat st {};
  // lstat does not follow links, so a symlink at the path counts as no socket and is refused.
  if (::lstat(source.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return source + " is in the way of the uevent socket";
    ::unlink(source.c_str());  // left by an earlier station
  }
  std::memcpy(addr.sun_path, source.c_str(), source.size() + 1);
  fd_.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // SO_PASSCRED makes each datagram carry its sender's credentials, which drain checks.
  int on = 1;
  if (!fd_ || ::setsockopt(fd_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return "cannot listen on " + source + ": " + std::strerror(errno);
  ::chmod(source.c_str(), 0600);
  path_ = source;
  return {};
}

bool UeventSource::drain(const std::function<void(const Uevent&)>& on_event) {
  // One buffer per thread, allocated once and reused across calls.
  static thread_local std::vector<char> buffer(kMaxMessage);
  bool complete = true;
  for (int i = 0; i < kMessagesPerDrain; ++i) {
    sockaddr_nl from{};
    // Sized for exactly one SCM_CREDENTIALS message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (netlink_) {
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
    }
    ssize_t n = ::recvmsg(fd_.get(), &msg, MSG_DONTWAIT);
    // An interrupted receive still uses one of the 64 slots.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOBUFS) {  // the kernel dropped messages we did not take
      complete = false;
      continue;
    }
    // Any other error, such as EAGAIN once the queue is empty, ends the drain.
    if (n < 0) break;
    // A message longer than kMaxMessage arrives cut short and is dropped instead of being parsed.
    if (msg.msg_flags & MSG_TRUNC) continue;
    if (netlink_) {
      // Only the kernel speaks from port 0; anyone else on the group is ignored.
      if (from.nl_pid != 0) continue;
    } else {
      // Only this user (or the system) may announce devices to the station.
      const cmsghdr* c = CMSG_FIRSTHDR(&msg);
      if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
      ucred cred{};
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      if (cred.uid != ::getuid() && cred.uid != 0) continue;
    }
    Uevent e;
    // A zero-length datagram gives an empty span, which parse_uevent refuses.
    if (parse_uevent({buffer.data(), static_cast<size_t>(n)}, e)) on_event(e);
  }
  return complete;
}

}  // namespace vz::station::hidraw
