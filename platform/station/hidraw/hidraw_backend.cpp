#include "station/hidraw/hidraw_backend.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "station/errors.h"
#include "station/hid_devices.h"
#include "station/hidraw/report_descriptor.h"
#include "station/hidraw/sysfs_nodes.h"

namespace vz::station::hidraw {

namespace {

constexpr int kReportsPerWake = 64;  // then the other sources get their turn
constexpr uint32_t kErrorGenFailure = 31;
constexpr const char* kRuleHint =
    "install the udev rule 70-vedazaze-handsets.rules (see the README) and plug it in again";

unsigned number_of(const std::string& name) {
  return static_cast<unsigned>(std::stoul(name.substr(6)));
}

std::string ids_text(uint16_t vendor, uint16_t product) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
  return text;
}

// The node's report descriptor as the node itself gives it, else as sysfs keeps it.
std::vector<uint8_t> descriptor_of(int fd, const std::string& sysfs_root, const std::string& name) {
  int size = 0;
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 &&
      static_cast<size_t>(size) <= kMaxDescriptorBytes) {
    hidraw_report_descriptor d{};
    d.size = static_cast<uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &d) == 0) {
      const size_t n = std::min<size_t>(d.size, static_cast<size_t>(size));
      return {d.value, d.value + n};
    }
  }
  return read_sysfs_descriptor(sysfs_root, name);
}

// The interface path Windows gives a HID collection; "&colNN" when the device has several.
std::string interface_path(const NodeIds& ids, const std::string& name, size_t top, size_t tops) {
  char head[64];
  std::snprintf(head, sizeof head, "\\\\?\\hid#vid_%04x&pid_%04x", ids.vendor_id, ids.product_id);
  std::string path = head;
  if (tops > 1) {
    char collection[16];
    std::snprintf(collection, sizeof collection, "&col%02u", static_cast<unsigned>(top + 1));
    path += collection;
  }
  return path + "#" + name + "#" + kHidInterfaceGuid;
}

uint32_t windows_error(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENODEV:
    case ENXIO:
    case EIO:
    case ENOENT:
    case ESHUTDOWN:
      return kErrorDeviceNotConnected;
    default:
      return kErrorGenFailure;
  }
}

}  // namespace

HidrawBackend::HidrawBackend(HidArea& area, Poller& poller, StationLog& log,
                             machine::HidBackendSettings settings)
    : area_(area), poller_(poller), log_(log), settings_(std::move(settings)) {}

std::string HidrawBackend::start() {
  if (auto err = writer_.start(); !err.empty()) return err;
  if (auto err = uevents_.open(settings_.uevents); !err.empty()) return err;
  poller_.watch(uevents_.fd(), Poller::Source::kHidraw, kUeventsId, EPOLLIN);
  poller_.watch(writer_.done_fd(), Poller::Source::kHidraw, kWritesId, EPOLLIN);
  // A node refused for want of rights gets them from udev a moment after the kernel
  // announced it, or later when the rule is installed: its attributes change then.
  attributes_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!attributes_ || ::inotify_add_watch(attributes_.get(), settings_.dev_root.c_str(),
                                          IN_ATTRIB | IN_ONLYDIR) < 0) {
    log_.write("HID nodes: cannot watch " + escape_controls(settings_.dev_root) + " (" +
               std::strerror(errno) + "): a node refused once stays refused until replugged");
    attributes_.reset();
  } else {
    poller_.watch(attributes_.get(), Poller::Source::kHidraw, kAttributesId, EPOLLIN);
  }
  log_.write(
      "HID devices also from the kernel's hidraw nodes: " + escape_controls(settings_.dev_root) +
      ", sysfs " + escape_controls(settings_.sysfs_root) + ", uevents from " +
      escape_controls(settings_.uevents));
  const std::string listed = settings_.sysfs_root + "/class/hidraw";
  if (::access(listed.c_str(), F_OK) != 0)
    log_.write("HID nodes: " + escape_controls(listed) +
               " is not there (no hidraw driver loaded yet): nodes come as they are plugged in");
  rescan();
  return {};
}

void HidrawBackend::on_event(uint64_t id, uint32_t events) {
  switch (id) {
    case kUeventsId:
      if (!uevents_.drain([this](const Uevent& e) { on_uevent(e); })) {
        log_.write("HID nodes: uevents were lost; looking at sysfs again");
        rescan();
      }
      return;
    case kAttributesId:
      on_attributes();
      return;
    case kWritesId:
      on_writes();
      return;
    default:
      break;
  }
  if (id < kFirstNodeId) return;
  auto it = std::find_if(nodes_.begin(), nodes_.end(),
                         [&](const auto& n) { return n.second.serial == id - kFirstNodeId; });
  if (it == nodes_.end()) return;  // dropped earlier in this turn of the loop
  const unsigned number = it->first;
  // A hang-up with nothing left to read: the device is gone without saying so.
  if (read_reports(number) == Drained::kEmpty && (events & (EPOLLHUP | EPOLLERR)))
    drop_node(number, "it hung up");
}

void HidrawBackend::on_uevent(const Uevent& e) {
  if (e.subsystem != "hidraw" || !is_node_name(e.devname)) return;
  if (e.action == "add") {
    left_out_.erase(e.devname);  // a new device: it is judged afresh
    probe(e.devname);
  } else if (e.action == "remove") {
    left_out_.erase(e.devname);
    // What the device sent before it went is still in the node: it is delivered first.
    const unsigned number = number_of(e.devname);
    while (read_reports(number) == Drained::kMore) {
    }
    drop_node(number, "unplugged");
  }
}

void HidrawBackend::on_attributes() {
  alignas(inotify_event) char buf[4096];
  std::set<std::string> changed;
  for (;;) {
    ssize_t n = ::read(attributes_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0) changed.insert(e->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  for (const std::string& name : changed) {
    auto it = left_out_.find(name);
    if (it != left_out_.end() && it->second) probe(name);
  }
}

void HidrawBackend::leave_out(const std::string& name, const std::string& why, bool permission) {
  const bool fresh = left_out_.insert_or_assign(name, permission).second;
  if (fresh) log_.write("HID node " + escape_controls(node_path(name)) + " left out: " + why);
}

void HidrawBackend::probe(const std::string& name) {
  const unsigned number = number_of(name);
  if (nodes_.contains(number)) return;
  NodeIds ids;
  if (auto err = read_node_ids(settings_.sysfs_root, name, ids); !err.empty())
    return leave_out(name, err, false);
  const std::string which = "(" + ids_text(ids.vendor_id, ids.product_id) + ") ";
  const std::string path = node_path(name);
  auto fd = std::make_shared<transport::Fd>(
      ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!*fd) {
    const int err = errno;
    const bool permission = err == EACCES || err == EPERM;
    return leave_out(name,
                     which + "cannot open it (" + std::strerror(err) + ")" +
                         (permission ? std::string(": ") + kRuleHint : std::string()),
                     permission);
  }
  ReportDescriptor descriptor;
  if (auto err =
          parse_report_descriptor(descriptor_of(fd->get(), settings_.sysfs_root, name), descriptor);
      !err.empty())
    return leave_out(name, which + "its report descriptor is refused: " + err, false);

  Node node{name, next_serial_++, fd, descriptor.numbered, {}};
  std::string devices;
  for (size_t i = 0; i < descriptor.tops.size(); ++i) {
    const TopCollection& top = descriptor.tops[i];
    proto::HidRecord rec;
    rec.vendor_id = ids.vendor_id;
    rec.product_id = ids.product_id;
    rec.version = ids.version;
    rec.usage_page = top.collections[0].usage_page;
    rec.usage = top.collections[0].usage;
    rec.collections = top.collections;
    rec.input_length = top.input_length;
    rec.output_length = top.output_length;
    rec.path = interface_path(ids, name, i, descriptor.tops.size());
    std::string error;
    uint32_t id = area_.plug(std::move(rec), error);
    if (!id) continue;  // the area has logged why
    node.parts.push_back({id, top.input_ids});
    device_node_[id] = number;
    devices += (devices.empty() ? " " : ", ") + std::to_string(id);
  }
  if (node.parts.empty()) return leave_out(name, which + "no collection of it was taken", false);
  left_out_.erase(name);
  watch_node(node);
  log_.write("HID node " + escape_controls(path) + " " + which + "mirrored as HID device" +
             (node.parts.size() > 1 ? "s" : "") + devices);
  nodes_.emplace(number, std::move(node));
  // Reports that came while it was being set up wait in the node: the poller finds it
  // readable when it is first watched, and hands them over on the next turn of the loop.
}

void HidrawBackend::watch_node(const Node& node) {
  // Edge-triggered: a node is read until it has nothing more, so the poller need not
  // look at it again after each wake-up (with some drivers that look is not free).
  poller_.watch(node.fd->get(), Poller::Source::kHidraw, kFirstNodeId + node.serial,
                EPOLLIN | EPOLLET);
}

HidrawBackend::Drained HidrawBackend::read_reports(unsigned number) {
  for (int i = 0; i < kReportsPerWake; ++i) {
    auto it = nodes_.find(number);
    if (it == nodes_.end()) return Drained::kGone;
    // One read is one report. Room is kept in front for the id byte an unnumbered
    // device's reports lack and Windows readers expect.
    ssize_t n = ::read(it->second.fd->get(), buffer_.data() + 1, buffer_.size() - 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Drained::kEmpty;
    if (n <= 0) {  // EIO, ENODEV: pulled; no report is ever empty
      drop_node(number, n < 0 ? std::strerror(errno) : "it ended");
      return Drained::kGone;
    }
    deliver(it->second, static_cast<size_t>(n));
  }
  // More than a turn's share waits: watching the node again makes the poller look at it
  // once more, so the rest comes on the next turn, after the other sources had theirs.
  if (auto it = nodes_.find(number); it != nodes_.end()) watch_node(it->second);
  return Drained::kMore;
}

void HidrawBackend::deliver(Node& node, size_t length) {
  if (!node.numbered) {
    buffer_[0] = 0;
    for (const Part& part : node.parts)
      if (!part.input_ids.empty())
        return (void)area_.feed(part.device, {buffer_.begin(), buffer_.begin() + 1 + length});
    return;
  }
  // A numbered report goes to the collection that declares its id; an undeclared id
  // is dropped, as the class driver drops it.
  const uint8_t id = buffer_[1];
  for (const Part& part : node.parts)
    if (std::find(part.input_ids.begin(), part.input_ids.end(), id) != part.input_ids.end())
      return (void)area_.feed(part.device, {buffer_.begin() + 1, buffer_.begin() + 1 + length});
}

void HidrawBackend::drop_node(unsigned number, const std::string& why) {
  auto it = nodes_.find(number);
  if (it == nodes_.end()) return;
  Node node = std::move(it->second);
  nodes_.erase(it);
  poller_.forget(node.fd->get());
  for (const Part& part : node.parts) device_node_.erase(part.device);
  log_.write("HID node " + escape_controls(node_path(node.name)) +
             " gone: " + escape_controls(why));
  for (const Part& part : node.parts) area_.pull(part.device);
  // The descriptor closes here, or with the last write still holding it.
}

void HidrawBackend::removed(uint32_t device) {
  auto found = device_node_.find(device);
  if (found == device_node_.end()) return;
  const unsigned number = found->second;
  device_node_.erase(found);
  Node& node = nodes_.at(number);
  std::erase_if(node.parts, [&](const Part& p) { return p.device == device; });
  if (!node.parts.empty()) return;
  // Every collection was removed by hand: the node is no longer read until replugged.
  poller_.forget(node.fd->get());
  log_.write("HID node " + escape_controls(node_path(node.name)) + " no longer mirrored");
  nodes_.erase(number);
}

void HidrawBackend::rescan() {
  std::vector<std::string> listed = list_nodes(settings_.sysfs_root);
  std::set<unsigned> present;
  for (const std::string& name : listed) present.insert(number_of(name));
  std::vector<unsigned> gone;
  for (const auto& [number, node] : nodes_)
    if (!present.contains(number)) gone.push_back(number);
  for (unsigned number : gone) drop_node(number, "no longer listed in sysfs");
  std::erase_if(left_out_,
                [&](const auto& entry) { return !present.contains(number_of(entry.first)); });
  for (const std::string& name : listed)
    if (!left_out_.contains(name)) probe(name);
}

void HidrawBackend::write(uint32_t device, std::vector<uint8_t> report, WriteDone done) {
  auto found = device_node_.find(device);
  if (found == device_node_.end()) return done(kErrorDeviceNotConnected);
  const uint64_t ticket = next_ticket_++;
  writes_.emplace(ticket, std::move(done));
  writer_.submit(nodes_.at(found->second).fd, std::move(report), ticket);
}

void HidrawBackend::on_writes() {
  for (const NodeWriter::Result& r : writer_.take_results()) {
    auto it = writes_.find(r.ticket);
    if (it == writes_.end()) continue;
    WriteDone done = std::move(it->second);
    writes_.erase(it);
    done(windows_error(r.error));
  }
}

}  // namespace vz::station::hidraw
