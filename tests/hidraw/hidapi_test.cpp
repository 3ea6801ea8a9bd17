// The fake nodes read by an unmodified hidapi (its hidraw backend), which was written
// against the kernel's nodes: what it opens, reads, writes and sees at a pull is what
// the station's backend relies on the fake to do as the kernel does.
#include <hidapi/hidapi.h>

#include "hidraw_fixture.h"

namespace vz::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(HidrawTest, HidapiReadsAndWritesAFakeNodeAsAKernelOne) {
  const std::string node = plug(fake_handset(0x9010));
  ASSERT_EQ(hid_init(), 0);
  const std::string path = fake_nodes().dev_root() + "/" + node;
  hid_device* dev = hid_open_path(path.c_str());
  ASSERT_NE(dev, nullptr) << path;

  // Nothing to read: the poll in hid_read_timeout runs out.
  unsigned char buf[64];
  EXPECT_EQ(hid_read_timeout(dev, buf, sizeof buf, 50), 0);

  // One report per read, as the device sent it (unnumbered: no id byte), cut to the
  // caller's buffer; a non-blocking read with nothing there gives 0.
  Bytes key = {0x00, 0x00, 27, 0, 0, 0, 0, 0, 0, 0};
  fake_nodes().send(node, key);
  fake_nodes().send(node, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_EQ(hid_read_timeout(dev, buf, sizeof buf, 2000), 10);
  EXPECT_EQ(Bytes(buf, buf + 10), key);
  ASSERT_EQ(hid_read_timeout(dev, buf, 4, 2000), 4);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));
  hid_set_nonblocking(dev, 1);
  EXPECT_EQ(hid_read(dev, buf, sizeof buf), 0);

  // A write is one output report, the report id (0) first.
  Bytes status(21, 0);
  status[1] = 0x40;
  status[2] = 0x06;
  ASSERT_EQ(hid_write(dev, status.data(), status.size()), 21);
  auto written = fake_nodes().written(node);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), status);

  // Pulled: the poll reports the hang-up and the read fails; so does a write.
  pull(node);
  hid_set_nonblocking(dev, 0);
  EXPECT_EQ(hid_read_timeout(dev, buf, sizeof buf, 2000), -1);
  EXPECT_EQ(hid_write(dev, status.data(), status.size()), -1);
  hid_close(dev);
  hid_exit();
}

}  // namespace
}  // namespace vz::test
