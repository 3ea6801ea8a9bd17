// What the hidraw tests share: the fake sysfs tree and FUSE nodes, made before anything
// else of the program, and a private station started on them with --hid hidraw. A test
// plugs nodes in and pulls what it plugged when it ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "support/fake_hidraw.h"
#include "support/hid_descriptors.h"
#include "support/station.h"

namespace vz::test {

// The program's fake nodes (made on first use; never before any thread, see FakeHidraw).
FakeHidraw& fake_nodes();
// The node that was there before the station started: a desk phone (0b0b:0001).
const std::string& node_at_start();

// A device with another descriptor than the handset's (fake_handset) under other ids.
FakeHidDevice device_node(const std::vector<uint8_t>& descriptor, uint16_t vendor,
                          uint16_t product);

// The station's HID devices now.
std::vector<proto::HidRecord> station_devices();
// The devices mirrored from one node, in collection order; waits up to timeout_ms for
// `count` of them (fewer when the time runs out).
std::vector<proto::HidRecord> mirrored(const std::string& node, size_t count = 1,
                                       int timeout_ms = 5000);
// Whether no station device comes from the node any more, within timeout_ms.
bool unmirrored(const std::string& node, int timeout_ms = 5000);
// Lines of the station's log that hold `text`.
std::vector<std::string> log_lines(const std::string& text);

class HidrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Plugs a node in for this test (announced by a uevent); pulled when the test ends.
  std::string plug(const FakeHidDevice& device);
  void pull(const std::string& name, bool announce = true);

  std::vector<std::string> plugged_;
};

}  // namespace vz::test
