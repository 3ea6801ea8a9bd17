/*
 * Walks a HID report descriptor item by item and fills a ReportDescriptor with its top-level
 * collections and report lengths. run decodes each short item's prefix and little-endian data and
 * passes it to item, which routes main and global items to their handlers and keeps only the first
 * Usage among local items. Opening collections grows the current top's collection list while open_
 * keeps the chain of open ones; Input, Output and Feature items add bits to a tally per top, kind
 * and report id. finish turns those tallies into byte lengths and input ids, and runs only once
 * every item and the closing checks have passed.
 */
#include "station/hidraw/report_descriptor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace vz::station::hidraw {

namespace {

// Item types and the tags this parser acts on; every other item is skipped.
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : uint8_t {
  kInput = 0x8,
  kOutput = 0x9,
  kCollection = 0xA,
  kFeature = 0xB,
  kEndCollection = 0xC
};
enum GlobalTag : uint8_t {
  kUsagePage = 0x0,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB
};
enum LocalTag : uint8_t { kUsage = 0x0 };
constexpr uint8_t kLongItem = 0xFE;
constexpr uint32_t kMaxReportSize = 256;  // bits of one field, as the kernel allows
// A report's data may not outgrow what a station device carries with its id byte.
constexpr uint64_t kMaxReportBits = (uint64_t{proto::kMaxHidReport} - 1) * 8;

// The global state that carries from item to item until an item changes it; Push saves a copy and
// Pop restores the latest one.
struct Globals {
  uint16_t usage_page = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  uint8_t report_id = 0;
};

enum ReportKind { kInputReport, kOutputReport, kFeatureReport };

class Parser {
 public:
  explicit Parser(ReportDescriptor& out) : out_(out) {}

  std::string run(std::span<const uint8_t> bytes);

 private:
  std::string item(uint8_t type, uint8_t tag, uint32_t data, size_t size);
  std::string main_item(uint8_t tag, uint32_t data);
  std::string global_item(uint8_t tag, uint32_t data);
  std::string open_collection(uint8_t type);
  std::string add_report_bits(ReportKind kind);
  void finish();
  std::string at() const { return " (item at byte " + std::to_string(offset_) + ")"; }

  ReportDescriptor& out_;
  Globals globals_;
  std::vector<Globals> pushed_;
  std::optional<uint32_t> first_usage_;  // the first Usage since the last main item
  bool first_usage_extended_ = false;    // it named its own page (a 4-byte usage)
  struct Open {
    size_t top;   // index in out_.tops
    size_t node;  // index in that top's collections
  };
  // The collections open now, innermost last; it is empty between top-level collections.
  std::vector<Open> open_;
  // Collections opened so far across all tops, checked against kMaxCollections.
  size_t collections_ = 0;
  // Bits of each report: (top-level collection, kind, report id) -> bits.
  std::map<std::tuple<size_t, int, uint8_t>, uint64_t> bits_;
  size_t offset_ = 0;
};

std::string Parser::run(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxDescriptorBytes)
    return "longer than " + std::to_string(kMaxDescriptorBytes) + " bytes";
  size_t pos = 0;
  while (pos < bytes.size()) {
    offset_ = pos;
    const uint8_t prefix = bytes[pos];
    if (prefix == kLongItem) {  // no long item is defined; its bytes are skipped
      // A long item is its prefix, a data length byte and a tag byte, then the data, so fewer than
      // 3 bytes left means even its header is cut off.
      if (bytes.size() - pos < 3) return "a long item runs past the end" + at();
      const size_t length = bytes[pos + 1];
      // The line above guarantees at least 3 bytes remain, so this subtraction cannot wrap; with
      // 10 bytes, pos 5 and length 3 it leaves 2 < 3 and refuses.
      if (bytes.size() - pos - 3 < length) return "a long item runs past the end" + at();
      pos += 3 + length;
      continue;
    }
    // The low two bits give the data size, where 3 means 4 bytes: prefix 0x75 carries 1 byte, and
    // a prefix whose low bits are 3 carries 4.
    const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (bytes.size() - pos - 1 < size) return "an item runs past the end" + at();
    uint32_t data = 0;
    // Data is read unsigned and little-endian: the bytes 0x34 0x12 give 0x1234.
    for (size_t i = 0; i < size; ++i) data |= uint32_t{bytes[pos + 1 + i]} << (8 * i);
    pos += 1 + size;
    // Bits 2-3 of the prefix are the item type and bits 4-7 its tag.
    if (auto err = item(static_cast<uint8_t>((prefix >> 2) & 3), static_cast<uint8_t>(prefix >> 4),
                        data, size);
        !err.empty())
      return err;
  }
  // The whole descriptor must end with every collection closed and must have opened at least one;
  // on either refusal out_ may already hold some tops.
  if (!open_.empty()) return "a collection is never closed";
  if (out_.tops.empty()) return "no top-level collection";
  finish();
  return {};
}

std::string Parser::item(uint8_t type, uint8_t tag, uint32_t data, size_t size) {
  switch (type) {
    case kMain:
      return main_item(tag, data);
    case kGlobal:
      return global_item(tag, data);
    case kLocal:
      // Only the first Usage before a main item is kept, since it names a Collection that follows;
      // a 4-byte Usage carries its own page.
      if (tag == kUsage && !first_usage_) {
        first_usage_ = data;
        first_usage_extended_ = size == 4;
      }
      return {};
    default:  // reserved item type
      return {};
  }
}

std::string Parser::main_item(uint8_t tag, uint32_t data) {
  std::string err;
  switch (tag) {
    case kCollection:
      err = open_collection(static_cast<uint8_t>(data));
      break;
    case kEndCollection:
      // open_ is a stack, so End Collection closes the innermost open collection.
      if (open_.empty()) return "End Collection with no collection open" + at();
      open_.pop_back();
      break;
    case kInput:
      err = add_report_bits(kInputReport);
      break;
    case kOutput:
      err = add_report_bits(kOutputReport);
      break;
    case kFeature:
      err = add_report_bits(kFeatureReport);
      break;
    default:
      break;
  }
  // Local items describe the main item that follows them, and only that one.
  first_usage_.reset();
  return err;
}

std::string Parser::global_item(uint8_t tag, uint32_t data) {
  switch (tag) {
    case kUsagePage:
      globals_.usage_page = static_cast<uint16_t>(data);
      break;
    case kReportSize:
      // Capping a field at 256 bits also bounds each item's contribution to 256 * 0xFFFFFFFF bits,
      // which keeps the running tally far from wrapping.
      if (data > kMaxReportSize)
        return "Report Size " + std::to_string(data) + " is above " +
               std::to_string(kMaxReportSize) + at();
      globals_.report_size = data;
      break;
    case kReportCount:
      globals_.report_count = data;
      break;
    case kReportId:
      // HID reserves id 0; the check precedes the narrowing to uint8_t, so a 2-byte 0x0101 is
      // refused instead of being read as 1. Any Report ID anywhere marks the whole descriptor as
      // numbered.
      if (data == 0 || data > 255) return "Report ID " + std::to_string(data) + at();
      globals_.report_id = static_cast<uint8_t>(data);
      out_.numbered = true;
      break;
    case kPush:
      // Bounds Push so a descriptor cannot make pushed_ grow without limit.
      if (pushed_.size() >= kMaxPushes) return "Push nests too deep" + at();
      pushed_.push_back(globals_);
      break;
    case kPop:
      if (pushed_.empty()) return "Pop with nothing pushed" + at();
      globals_ = pushed_.back();
      pushed_.pop_back();
      break;
    default:
      break;
  }
  return {};
}

std::string Parser::open_collection(uint8_t type) {
  // Both limits are checked before anything is added, so a refusal leaves out_.tops as it was.
  if (open_.size() >= kMaxNesting) return "collections nest too deep" + at();
  if (++collections_ > kMaxCollections) return "too many collections" + at();
  proto::HidCollection c;
  const uint32_t usage = first_usage_.value_or(0);
  // A 4-byte usage 0x000C0001 gives page 0x000C and usage 0x0001; otherwise the current Usage Page
  // applies. With no Usage at all, usage is 0.
  c.usage_page = first_usage_extended_ ? static_cast<uint16_t>(usage >> 16) : globals_.usage_page;
  c.usage = static_cast<uint16_t>(usage);
  c.collection_type = type;
  // A collection opened with none open starts a new top, is index 0 in that top's own list and
  // gets parent 0.
  if (open_.empty()) {
    c.parent = 0;
    out_.tops.emplace_back().collections.push_back(c);
    open_.push_back({out_.tops.size() - 1, 0});
    return {};
  }
  TopCollection& top = out_.tops[open_.back().top];
  // A nested collection's parent is the index of the innermost open one within the same top.
  c.parent = static_cast<uint16_t>(open_.back().node);
  top.collections.push_back(c);
  open_.push_back({open_.back().top, top.collections.size() - 1});
  return {};
}

std::string Parser::add_report_bits(ReportKind kind) {
  // Report items must sit inside a collection so their bits belong to a top.
  if (open_.empty()) return "a report item outside every collection" + at();
  // Items of one report add up across main items: Report Size 8 with Count 3, then Report Size 1
  // with Count 5, give 24 + 5 = 29 bits. An unnumbered descriptor tallies everything under id 0.
  uint64_t& bits = bits_[{open_.back().top, kind, globals_.report_id}];
  bits += uint64_t{globals_.report_size} * globals_.report_count;
  // The total is checked after every item, and since no item adds more than about 2^40 bits, the
  // sum cannot wrap before it is seen to pass kMaxReportBits.
  if (bits > kMaxReportBits)
    return "report " + std::to_string(globals_.report_id) + " is longer than " +
           std::to_string(proto::kMaxHidReport) + " bytes" + at();
  return {};
}

void Parser::finish() {
  // The map is ordered by top, kind and id, so each top's input_ids come out in ascending id
  // order.
  for (const auto& [key, bits] : bits_) {
    const auto [top_index, kind, id] = key;
    TopCollection& top = out_.tops[top_index];
    // Whole bytes, and one more for the id, which Windows counts even when unnumbered.
    const auto length = static_cast<uint16_t>((bits + 7) / 8 + 1);
    uint16_t& longest = kind == kInputReport    ? top.input_length
                        : kind == kOutputReport ? top.output_length
                                                : top.feature_length;
    // Each kind's length is the longest report of that kind within the top.
    longest = std::max(longest, length);
    if (kind == kInputReport) top.input_ids.push_back(id);
  }
}

}  // namespace

std::string parse_report_descriptor(std::span<const uint8_t> bytes, ReportDescriptor& out) {
  // out is cleared first, so nothing from an earlier parse remains whatever the result.
  out = {};
  return Parser(out).run(bytes);
}

}  // namespace vz::station::hidraw
