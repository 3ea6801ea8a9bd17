// The texts the hidraw backend takes from outside: uevent messages, the HID_ID line of a
// HID device's uevent, and node names, which become paths only when they are plain.
#include <gtest/gtest.h>

#include <string>

#include "station/hidraw/sysfs_nodes.h"
#include "station/hidraw/uevents.h"

namespace vz::station::hidraw {
namespace {

// Builds a message the way the kernel frames a uevent, with a NUL after every part: {"a","b"}
// gives the 4 bytes "a\0b\0".
std::string message(std::initializer_list<std::string> parts) {
  std::string m;
  for (const std::string& p : parts) {
    m += p;
    m.push_back('\0');
  }
  return m;
}

TEST(HidrawTexts, UeventMessages) {
  struct Case {
    const char* what;
    std::string bytes;
    bool parsed;
    Uevent want;
  };
  const std::string devpath = "/devices/pci0000:00/usb1/1-1/1-1:1.0/0003:062A:9001.0001";
  // One case appends DEVNAME after message(), so that buffer ends without a NUL.
  const Case cases[] = {
      {"a node added",
       message({"add@" + devpath + "/hidraw/hidraw0", "ACTION=add",
                "DEVPATH=" + devpath + "/hidraw/hidraw0", "SUBSYSTEM=hidraw", "MAJOR=243",
                "MINOR=0", "DEVNAME=hidraw0", "SEQNUM=2042"}),
       true,
       {"add", "hidraw", "hidraw0"}},
      {"the HID device under it bound to its driver",
       message({"bind@" + devpath, "ACTION=bind", "SUBSYSTEM=hid", "DRIVER=hid-generic"}),
       true,
       {"bind", "hid", ""}},
      {"the last field without its NUL",
       message({"remove@/x", "ACTION=remove", "SUBSYSTEM=hidraw"}) + "DEVNAME=hidraw7",
       true,
       {"remove", "hidraw", "hidraw7"}},
      {"udev's own messages start with its magic", message({"libudev", "ACTION=add"}), false, {}},
      {"no header", message({"ACTION=add", "SUBSYSTEM=hidraw"}), false, {}},
      {"a header with no action before the device", message({"@/devices/x"}), false, {}},
      {"no ACTION field", message({"add@/devices/x", "SUBSYSTEM=hidraw"}), false, {}},
      {"empty", "", false, {}},
      {"fields without '=' are passed over",
       message({"add@/d", "garbage", "ACTION=add", "=", "DEVNAME=hidraw1"}),
       true,
       {"add", "", "hidraw1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Uevent e;
    // The data pointer and size are passed explicitly so that embedded NULs stay inside the span;
    // c_str() alone would end the text at the first field.
    ASSERT_EQ(parse_uevent({c.bytes.data(), c.bytes.size()}, e), c.parsed);
    // The fields of a failed parse are never checked.
    if (!c.parsed) continue;
    EXPECT_EQ(e.action, c.want.action);
    EXPECT_EQ(e.subsystem, c.want.subsystem);
    EXPECT_EQ(e.devname, c.want.devname);
  }
}

TEST(HidrawTexts, HidIdLines) {
  struct Case {
    const char* uevent;
    bool parsed;
    // Failing cases leave these at their zero defaults.
    uint16_t bus = 0, vendor = 0, product = 0;
  };
  // HID_ID counts only at the start of a line, so the third case skips HID_NAME's embedded copy;
  // 00010000 is 0x10000, which is past 0xFFFF.
  const Case cases[] = {
      {"DRIVER=hid-generic\nHID_ID=0003:0000062A:00009001\nHID_NAME=x\n", true, 3, 0x062A, 0x9001},
      {"HID_ID=0005:0000046d:0000b33e", true, 5, 0x046D, 0xB33E},  // last line, no break
      {"HID_NAME=HID_ID=1:2:3\nHID_ID=0003:00000001:00000002\n", true, 3, 1, 2},
      {"HID_ID=0003:00010000:00009001\n", false},  // a vendor id past 16 bits
      {"HID_ID=0003:0000062A\n", false},
      {"HID_ID=0003:0000062A:9001x\n", false},
      {"HID_ID=0003::00009001\n", false},
      {"HID_ID=0003:-0000001:00009001\n", false},
      {"DRIVER=hid-generic\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uevent);
    NodeIds ids;
    // A wrong parse result stops the test at that case.
    ASSERT_EQ(parse_hid_id(c.uevent, ids), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(ids.bus, c.bus);
    EXPECT_EQ(ids.vendor_id, c.vendor);
    EXPECT_EQ(ids.product_id, c.product);
  }
}

// The accepted names are "hidraw" followed by one to six digits: "hidraw999999" passes and the
// seven-digit "hidraw1234567" fails.
TEST(HidrawTexts, OnlyPlainNodeNamesBecomePaths) {
  for (const char* good : {"hidraw0", "hidraw17", "hidraw999999"}) EXPECT_TRUE(is_node_name(good));
  // Bad cases include a bare prefix, a sign, path parts, trailing space, the wrong case and
  // another node type.
  for (const char* bad : {"hidraw", "hidraw-1", "hidraw1/../../etc", "../hidraw1", "hidraw1 ",
                          "hidraw1234567", "Hidraw1", "", "hiddev0"})
    EXPECT_FALSE(is_node_name(bad)) << bad;
}

}  // namespace
}  // namespace vz::station::hidraw
