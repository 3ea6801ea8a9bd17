// The kernel's HID devices as station devices: every hidraw node the station can open
// becomes one station device per top-level collection of its report descriptor, with
// the ids from sysfs and the usages and report lengths from the descriptor. Input
// reports read from the node reach readers as a virtual device's do, output reports
// go to the node, and nodes come and go with the kernel's uevents.
//
// Everything runs on the station's loop: the nodes, the uevent socket and an inotify
// watch on the device root are in its poller; only writes wait on a thread of their own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/profile.h"
#include "protocol/transport.h"
#include "station/hid_area.h"
#include "station/hid_backend.h"
#include "station/hidraw/node_writer.h"
#include "station/hidraw/uevents.h"
#include "station/poller.h"
#include "station/station_log.h"

namespace vz::station::hidraw {

class HidrawBackend final : public HidBackend {
 public:
  // What the poller's events of Source::kHidraw carry as their id.
  static constexpr uint64_t kUeventsId = 0;
  static constexpr uint64_t kAttributesId = 1;
  static constexpr uint64_t kWritesId = 2;
  static constexpr uint64_t kFirstNodeId = 16;  // plus the node's serial

  HidrawBackend(HidArea& area, Poller& poller, StationLog& log,
                machine::HidBackendSettings settings);

  // Starts listening for uevents and mirrors the nodes present. Returns an empty string
  // or why the backend cannot run.
  std::string start();
  void on_event(uint64_t id, uint32_t events);

  bool owns(uint32_t device) const override { return device_node_.contains(device); }
  void write(uint32_t device, std::vector<uint8_t> report, WriteDone done) override;
  void removed(uint32_t device) override;

 private:
  struct Part {  // one top-level collection, one station device
    uint32_t device = 0;
    std::vector<uint8_t> input_ids;
  };
  struct Node {
    std::string name;
    // Numbers come back when a device is replugged; serials never do, so an event of a
    // node gone meanwhile never reaches the one that took its number.
    uint64_t serial = 0;
    std::shared_ptr<transport::Fd> fd;  // shared with the writes in flight
    bool numbered = false;
    std::vector<Part> parts;
  };

  // Mirrors node `name` unless it is already; a node that cannot be is logged once.
  void probe(const std::string& name);
  void watch_node(const Node& node);
  enum class Drained { kEmpty, kMore, kGone };
  // Takes what the node has to read, up to a turn's share: all of it, not all of it
  // (it is looked at again on the next turn), or it turned out to be gone (dropped).
  Drained read_reports(unsigned number);
  void deliver(Node& node, size_t length);
  // Pulls the node's devices and closes it.
  void drop_node(unsigned number, const std::string& why);
  // Makes the mirrored nodes match the ones sysfs lists.
  void rescan();
  void on_uevent(const Uevent& e);
  void on_attributes();
  void on_writes();
  // Logs why a node is left out, once until it is unplugged.
  void leave_out(const std::string& name, const std::string& why, bool permission);
  std::string node_path(const std::string& name) const { return settings_.dev_root + "/" + name; }

  HidArea& area_;
  Poller& poller_;
  StationLog& log_;
  const machine::HidBackendSettings settings_;
  UeventSource uevents_;
  transport::Fd attributes_;  // inotify on the device root: a refused node's rights changed
  NodeWriter writer_;
  std::map<unsigned, Node> nodes_;
  std::map<uint32_t, unsigned> device_node_;
  std::map<std::string, bool> left_out_;  // name -> refused for want of rights
  std::map<uint64_t, WriteDone> writes_;
  uint64_t next_ticket_ = 1;
  uint64_t next_serial_ = 1;
  std::array<uint8_t, 4097> buffer_{};  // one report, behind room for an id byte
};

}  // namespace vz::station::hidraw
