// What sysfs tells of the kernel's hidraw nodes: which there are, and for each the ids
// of its HID device (from that device's uevent, as the kernel writes it), the version
// of the USB device behind it, and its report descriptor. Every root is a parameter, so
// a test can hand a tree of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vz::station::hidraw {

struct NodeIds {
  uint16_t bus = 0;  // 3 USB, 5 Bluetooth, ...
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version = 0;  // the USB device's bcdDevice; 0 when there is none
};

// "hidraw" and a number: the only names taken from outside and made into paths.
bool is_node_name(std::string_view name);

// The hidraw nodes sysfs lists under class/hidraw, in no particular order.
std::vector<std::string> list_nodes(const std::string& sysfs_root);

// Reads the ids of node `name`. Returns an empty string or why they cannot be had.
std::string read_node_ids(const std::string& sysfs_root, const std::string& name, NodeIds& out);

// The report descriptor sysfs keeps for the node's HID device; empty when unreadable.
std::vector<uint8_t> read_sysfs_descriptor(const std::string& sysfs_root, const std::string& name);

// Parses "HID_ID=0003:0000062A:00009001" among the lines of a HID device's uevent.
bool parse_hid_id(std::string_view uevent, NodeIds& out);

}  // namespace vz::station::hidraw
