// What a HID class driver learns of a device from its report descriptor: its top-level
// collections, each with its link collections, the lengths of its reports as Windows
// counts them (one byte for the report id always included, numbered or not) and the
// ids of the input reports that belong to it.
//
// The parser takes any bytes: a descriptor it cannot make sense of is refused with the
// reason, never followed past its end, and costs time linear in its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/hid.h"

namespace vz::station::hidraw {

// The kernel keeps no longer descriptor.
inline constexpr size_t kMaxDescriptorBytes = 4096;
// Collections may nest this deep, and the global state be pushed this often.
inline constexpr size_t kMaxNesting = 32;
inline constexpr size_t kMaxPushes = 16;
// Link collections of one device, all top-level collections together.
inline constexpr size_t kMaxCollections = 1024;

struct TopCollection {
  // The top-level collection first, then the collections inside it in the order they
  // open; each names its parent by index, as HIDP_LINK_COLLECTION_NODE does.
  std::vector<proto::HidCollection> collections;
  uint16_t input_length = 0;  // bytes of its longest input report; 0: none
  uint16_t output_length = 0;
  uint16_t feature_length = 0;
  std::vector<uint8_t> input_ids;  // ids of its input reports; {0} when unnumbered
};

struct ReportDescriptor {
  bool numbered = false;  // the reports start with their id
  std::vector<TopCollection> tops;
};

// Parses descriptor bytes. Returns an empty string, or why the descriptor is refused.
std::string parse_report_descriptor(std::span<const uint8_t> bytes, ReportDescriptor& out);

}  // namespace vz::station::hidraw
