/*
 * Helpers behind the hidraw tests: one fake node set for the whole process, lookups that filter
 * the station's HID list by node name, a log search, and the fixture's setup and teardown.
 * SetUpTestSuite plugs the start node without a uevent before it starts the private station, so
 * the station can only find that node by looking. A test's plug and pull keep plugged_ in step, so
 * TearDown pulls only the nodes that are still plugged and then waits for each to leave the
 * station's list.
 */
#include "hidraw_fixture.h"

#include <fstream>

#include "client/thread_queue.h"

namespace vz::test {

// A function-local static, so the fake is built on the first call and not when the program loads;
// SetUpTestSuite makes that first call before the station starts.
FakeHidraw& fake_nodes() {
  static FakeHidraw fake;
  return fake;
}

FakeHidDevice device_node(const std::vector<uint8_t>& descriptor, uint16_t vendor,
                          uint16_t product) {
  FakeHidDevice d;
  d.vendor_id = vendor;
  d.product_id = product;
  d.descriptor = descriptor;
  return d;
}

std::vector<proto::HidRecord> station_devices() {
  proto::HidDeviceList list;
  client::ThreadQueue* q = client::ThreadQueue::current();
  // A thread without a queue, or a failed call, gives an empty list, so callers that poll with it
  // see nothing yet instead of failing.
  if (!q || q->call(proto::HidList{}, list) != 0) return {};
  return list.devices;
}

namespace {

std::vector<proto::HidRecord> of_node(const std::string& node) {
  std::vector<proto::HidRecord> out;
  // Both # signs are matched so that hidraw1 does not also match hidraw12.
  for (proto::HidRecord& d : station_devices())
    if (d.path.find("#" + node + "#") != std::string::npos) out.push_back(std::move(d));
  return out;
}

}  // namespace

std::vector<proto::HidRecord> mirrored(const std::string& node, size_t count, int timeout_ms) {
  std::vector<proto::HidRecord> found;
  // Each attempt is stored in found, so on a timeout the caller gets the last partial result, for
  // example 1 of 2 collections.
  eventually(
      [&] {
        found = of_node(node);
        return found.size() >= count;
      },
      timeout_ms);
  return found;
}

bool unmirrored(const std::string& node, int timeout_ms) {
  return eventually([&] { return of_node(node).empty(); }, timeout_ms);
}

std::vector<std::string> log_lines(const std::string& text) {
  std::ifstream log(PrivateStation().dir() + "/station.log");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(log, line))
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

const std::string& node_at_start() {
  // Static, so the node is plugged once per process and every later call returns the same name.
  static const std::string name =
      fake_nodes().plug(device_node(kDeskPhoneDescriptor, 0x0b0b, 0x0001), /*announce=*/false);
  return name;
}

void HidrawTest::SetUpTestSuite() {
  FakeHidraw& fake = fake_nodes();
  if (!fake.usable()) return;
  node_at_start();
  // Static, so the station starts once per process. It comes after node_at_start so that node
  // already exists when the station starts.
  static PrivateStation station(fake.station_args());
}

void HidrawTest::SetUp() {
  if (!fake_nodes().usable()) GTEST_SKIP() << "no fake hidraw nodes here: " << fake_nodes().why();
}

void HidrawTest::TearDown() {
  // All nodes are pulled first and only then checked, so the waits overlap instead of running one
  // after another.
  for (const std::string& name : plugged_) fake_nodes().pull(name);
  for (const std::string& name : plugged_) EXPECT_TRUE(unmirrored(name)) << name;
}

std::string HidrawTest::plug(const FakeHidDevice& device) {
  plugged_.push_back(fake_nodes().plug(device));
  return plugged_.back();
}

void HidrawTest::pull(const std::string& name, bool announce) {
  fake_nodes().pull(name, announce);
  // Removing the name keeps TearDown from pulling again a node the test has already pulled.
  std::erase(plugged_, name);
}

}  // namespace vz::test
