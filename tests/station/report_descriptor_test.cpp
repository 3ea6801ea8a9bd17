// The report-descriptor parser: what a telephony device's descriptor tells the station
// (top-level collections, link collections, report lengths as Windows counts them,
// which input reports belong where), and the descriptors it refuses.
#include "station/hidraw/report_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hid_descriptors.h"

namespace vz::station::hidraw {
namespace {

using Bytes = std::vector<uint8_t>;

struct Top {
  std::vector<proto::HidCollection> collections;
  uint16_t input, output, feature;
  Bytes input_ids;
};

proto::HidCollection node(uint16_t page, uint16_t usage, uint16_t parent, uint8_t type = 1) {
  return {page, usage, parent, type};
}

void ExpectTops(const ReportDescriptor& d, const std::vector<Top>& want) {
  ASSERT_EQ(d.tops.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("top-level collection " + std::to_string(i));
    const TopCollection& got = d.tops[i];
    ASSERT_EQ(got.collections.size(), want[i].collections.size());
    for (size_t c = 0; c < got.collections.size(); ++c) {
      EXPECT_EQ(got.collections[c].usage_page, want[i].collections[c].usage_page) << c;
      EXPECT_EQ(got.collections[c].usage, want[i].collections[c].usage) << c;
      EXPECT_EQ(got.collections[c].parent, want[i].collections[c].parent) << c;
      EXPECT_EQ(got.collections[c].collection_type, want[i].collections[c].collection_type) << c;
    }
    EXPECT_EQ(got.input_length, want[i].input);
    EXPECT_EQ(got.output_length, want[i].output);
    EXPECT_EQ(got.feature_length, want[i].feature);
    EXPECT_EQ(got.input_ids, want[i].input_ids);
  }
}

TEST(ReportDescriptor, TelephonyDevices) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool numbered;
    std::vector<Top> tops;
  };
  const Case cases[] = {
      {"the handset: Consumer Control, unnumbered, 10 bytes in and 20 out",
       test::kHandsetDescriptor,
       false,
       {{{node(0x0C, 0x01, 0)}, 11, 21, 0, {0}}}},
      {"a headset: two top-level collections with numbered reports; the keypad is a "
       "logical collection inside the first",
       test::kHeadsetDescriptor,
       true,
       {{{node(0x0B, 0x05, 0), node(0x0B, 0x06, 0, 2)}, 2, 2, 0, {1}},
        {{node(0x0C, 0x01, 0)}, 2, 0, 0, {3}}}},
      {"a desk phone: 21 input bits make three bytes, 4 output bits one",
       test::kDeskPhoneDescriptor,
       false,
       {{{node(0x0B, 0x01, 0)}, 4, 2, 0, {0}}}},
      {"a 4-byte usage names its own page; a feature report is counted apart",
       {0x05, 0x01, 0x0B, 0x01, 0x00, 0x0B, 0x00,  // Usage (Telephony: Phone), page 1 set
        0xA1, 0x01, 0x75, 0x08, 0x95, 0x03, 0xB1, 0x02, 0xC0},
       false,
       {{{node(0x0B, 0x01, 0)}, 0, 0, 4, {}}}},
      {"Push and Pop keep the usage page and sizes; a long item is skipped",
       {0x05, 0x0C, 0xA4,                    // Usage Page (Consumer), Push
        0x05, 0x0B, 0x75, 0x10, 0x95, 0x04,  // Telephony, 16 bits x 4
        0xB4,                                // Pop: Consumer, no size or count
        0xFE, 0x02, 0x10, 0xAA, 0xBB,        // a long item with two data bytes
        0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0},
       false,
       {{{node(0x0C, 0x01, 0)}, 3, 0, 0, {0}}}},
      {"the reports of one id add up across main items and nested collections; ids "
       "keep their own lengths",
       {0x05, 0x0B, 0x09, 0x01, 0xA1, 0x01,                    //
        0x85, 0x05, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,        // id 5: 1 byte
        0x09, 0x06, 0xA1, 0x02, 0x95, 0x02, 0x81, 0x02, 0xC0,  // +2 bytes
        0x85, 0x07, 0x95, 0x06, 0x81, 0x02,                    // id 7: 6
        0x85, 0x05, 0x95, 0x01, 0x81, 0x02, 0xC0},             // id 5: +1
       true,
       {{{node(0x0B, 0x01, 0), node(0x0B, 0x06, 0, 2)}, 7, 0, 0, {5, 7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportDescriptor d;
    ASSERT_EQ(parse_report_descriptor(c.bytes, d), "");
    EXPECT_EQ(d.numbered, c.numbered);
    ExpectTops(d, c.tops);
  }
}

TEST(ReportDescriptor, RefusesWhatNoDriverWouldTake) {
  const Bytes nested_too_deep = [] {
    Bytes b;
    for (size_t i = 0; i <= kMaxNesting; ++i) b.insert(b.end(), {0xA1, 0x02});
    return b;
  }();
  const Bytes too_many_collections = [] {
    Bytes b = {0xA1, 0x01};
    for (size_t i = 0; i < kMaxCollections; ++i) b.insert(b.end(), {0xA1, 0x02, 0xC0});
    b.push_back(0xC0);
    return b;
  }();
  struct Case {
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {{}, "no top-level collection"},
      {{0x05, 0x0C, 0x09, 0x01}, "no top-level collection"},
      {{0xA1, 0x01, 0x75, 0x08}, "a collection is never closed"},
      {{0xC0}, "End Collection with no collection open (item at byte 0)"},
      {{0xA1, 0x01, 0xC0, 0xC0}, "End Collection with no collection open (item at byte 3)"},
      {{0xA1, 0x01, 0x26, 0xFF}, "an item runs past the end (item at byte 2)"},
      {{0xA1, 0x01, 0xFE, 0x09, 0x00, 0x01}, "a long item runs past the end (item at byte 2)"},
      {{0xFE, 0x00}, "a long item runs past the end (item at byte 0)"},
      {{0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "a report item outside every collection"},
      {{0xA1, 0x01, 0x85, 0x00, 0xC0}, "Report ID 0 (item at byte 2)"},
      {{0xA1, 0x01, 0x86, 0x00, 0x01, 0xC0}, "Report ID 256"},
      {{0x76, 0x01, 0x01}, "Report Size 257 is above 256"},
      // 255 bits x 33 = 8415 bits: more than a 1024-byte report holds.
      {{0xA1, 0x01, 0x75, 0xFF, 0x95, 0x21, 0x81, 0x02, 0xC0}, "report 0 is longer than 1024"},
      // Counts that would overflow 32 bits still end in a refusal, not a wrap.
      {{0xA1, 0x01, 0x76, 0x00, 0x01, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02, 0xC0},
       "longer than 1024"},
      {{0xB4}, "Pop with nothing pushed"},
      {Bytes(kMaxPushes + 1, 0xA4), "Push nests too deep"},
      {nested_too_deep, "collections nest too deep"},
      {too_many_collections, "too many collections"},
      {Bytes(kMaxDescriptorBytes + 1, 0x00), "longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    ReportDescriptor d;
    std::string why = parse_report_descriptor(c.bytes, d);
    EXPECT_NE(why.find(c.reason), std::string::npos)
        << "got \"" << why << "\", expected \"" << c.reason << "\"";
  }
}

TEST(ReportDescriptor, ACutDescriptorIsRefusedUnlessItEndsBetweenTopLevelCollections) {
  // Cut anywhere, the headset's descriptor is refused with a reason, except right after
  // its first top-level collection, or after the Usage Page and Usage that follow it
  // (items that describe nothing until a main item comes): a whole descriptor each.
  const Bytes& whole = test::kHeadsetDescriptor;
  size_t whole_ones = 0;
  for (size_t n = 0; n < whole.size(); ++n) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    ReportDescriptor d;
    if (parse_report_descriptor(cut, d).empty()) {
      ++whole_ones;
      EXPECT_EQ(d.tops.size(), 1u) << "cut at " << n;
    }
  }
  EXPECT_EQ(whole_ones, 3u);
}

}  // namespace
}  // namespace vz::station::hidraw
