// Report descriptors, as a device or a hostile node hands them over, into the parser the
// hidraw backend uses. Whatever it accepts must make records the station's device table
// takes: collections whose parents come before them, reports no longer than a device
// may declare, input ids exactly where there are input reports.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "station/hid_devices.h"
#include "station/hidraw/report_descriptor.h"

using namespace vz::station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hidraw::ReportDescriptor d;
  if (!hidraw::parse_report_descriptor(std::span(data, size), d).empty()) return 0;
  if (d.tops.empty()) std::abort();
  HidDevices devices;
  for (size_t i = 0; i < d.tops.size(); ++i) {
    const hidraw::TopCollection& top = d.tops[i];
    if (top.collections.empty() || top.collections[0].parent != 0) std::abort();
    for (size_t c = 1; c < top.collections.size(); ++c)
      if (top.collections[c].parent >= c) std::abort();
    if ((top.input_length == 0) != top.input_ids.empty()) std::abort();
    vz::proto::HidRecord rec;
    rec.vendor_id = 1;
    rec.usage_page = top.collections[0].usage_page;
    rec.usage = top.collections[0].usage;
    rec.collections = top.collections;
    rec.input_length = top.input_length;
    rec.output_length = top.output_length;
    rec.path = "\\\\?\\hid#fuzz#" + std::to_string(i);
    std::string error;
    if (devices.add(rec, error) == 0) std::abort();
  }
  return 0;
}
