// Finding devices as a program does: SetupDi lists the interface paths, CreateFileA
// opens each, and hid.dll describes what is behind the handle.
#include <algorithm>
#include <cstring>

#include "hid_fixture.h"

namespace vz::test {
namespace {

struct Description {
  HIDD_ATTRIBUTES attributes{};
  HIDP_CAPS caps{};
  std::vector<HIDP_LINK_COLLECTION_NODE> nodes;
};

// Reads a device the way the handset registry does, through a handle of the given access.
bool describe(const std::string& path, DWORD access, Description& out) {
  // describe returns false only when CreateFileA fails. After a successful open, failures of the
  // hid.dll calls are recorded as test failures, but the function still returns true with whatever
  // they filled in.
  const HidApi& a = api();
  // Read and write are both shared, so this handle can open alongside others held on the same
  // device. An access of 0 opens a query-only handle.
  HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  PHIDP_PREPARSED_DATA pp = nullptr;
  EXPECT_TRUE(a.GetPreparsedData(h, &pp));
  // Size is filled in before GetAttributes. The test then checks the value the library leaves
  // there.
  out.attributes.Size = sizeof out.attributes;
  EXPECT_TRUE(a.GetAttributes(h, &out.attributes));
  EXPECT_EQ(a.GetCaps(pp, &out.caps), HIDP_STATUS_SUCCESS);
  // n enters as the number of nodes the buffer holds and is written back by the call. The vector
  // is sized from caps, so this call is not expected to hit the too-small case tested at the end
  // of the file.
  ULONG n = out.caps.NumberLinkCollectionNodes;
  out.nodes.assign(n, HIDP_LINK_COLLECTION_NODE{});
  EXPECT_EQ(a.GetLinkCollectionNodes(out.nodes.data(), &n, pp), HIDP_STATUS_SUCCESS);
  // The preparsed data is freed while the handle it came from is still open.
  EXPECT_TRUE(a.FreePreparsedData(pp));
  CloseHandle(h);
  return true;
}

using Enumeration = HidTest;

TEST_F(Enumeration, ListsAddedDevicesAndDescribesThem) {
  // The snapshot makes the count check below relative to whatever was listed before this test's
  // two devices.
  auto before = enumerate_paths();
  proto::HidRecord phone = plug(handset(0x062a, 0x9001));
  proto::HidRecord mouse = handset(0x046d, 0xc077);
  mouse.usage_page = 0x01;
  mouse.usage = 0x02;
  // Judging by the tree checks at the end of the test, the third field is a parent index: node 2
  // names 1 and comes back with Parent 1. The fourth field lands in CollectionType, which is 0 for
  // node 1.
  mouse.collections = {{0x01, 0x02, 0, 1}, {0x01, 0x01, 0, 0}, {0x09, 0x00, 1, 0}};
  mouse.input_length = 5;
  mouse.output_length = 0;
  // plug returns the record as the station stored it, so mouse now carries the assigned path and
  // id.
  mouse = plug(mouse);

  auto paths = enumerate_paths();
  // New interfaces are appended in plug order, so the phone is second to last and the mouse is
  // last.
  ASSERT_EQ(paths.size(), before.size() + 2);
  EXPECT_EQ(paths[paths.size() - 2], phone.path);
  EXPECT_EQ(paths.back(), mouse.path);
  // rfind(prefix, 0) == 0 tests for a prefix. The path starts with the vendor and product ids of
  // the record, in lowercase hex.
  EXPECT_EQ(phone.path.rfind("\\\\?\\hid#vid_062a&pid_9001#", 0), 0u) << phone.path;
  EXPECT_NE(phone.path.find("#{4d1e55b2-f16f-11cf-88cb-001111000030}"), std::string::npos);

  struct Case {
    // A reference to the phone and mouse locals, which outlive the loop.
    const proto::HidRecord& device;
    DWORD access;
    USHORT top_page, top_usage;
    size_t nodes;
  };
  const Case cases[] = {
      {phone, GENERIC_READ | GENERIC_WRITE, 0x0C, 0x01, 1},
      {phone, 0, 0x0C, 0x01, 1},  // a query-only handle describes the device as well
      {mouse, GENERIC_READ | GENERIC_WRITE, 0x01, 0x02, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device.path + " access " + std::to_string(c.access));
    Description d;
    ASSERT_TRUE(describe(c.device.path, c.access, d));
    // The same Size comes back whatever access the handle was opened with.
    EXPECT_EQ(d.attributes.Size, 10u);
    EXPECT_EQ(d.attributes.VendorID, c.device.vendor_id);
    EXPECT_EQ(d.attributes.ProductID, c.device.product_id);
    EXPECT_EQ(d.attributes.VersionNumber, c.device.version);
    EXPECT_EQ(d.caps.UsagePage, c.top_page);
    EXPECT_EQ(d.caps.Usage, c.top_usage);
    EXPECT_EQ(d.caps.InputReportByteLength, c.device.input_length);
    EXPECT_EQ(d.caps.OutputReportByteLength, c.device.output_length);
    // This is an ASSERT so that nodes[0] below is never read from an empty vector.
    ASSERT_EQ(d.nodes.size(), c.nodes);
    // Node 0 is the top collection, so its usage matches the one caps reports.
    EXPECT_EQ(d.nodes[0].LinkUsagePage, c.top_page);
    EXPECT_EQ(d.nodes[0].LinkUsage, c.top_usage);
  }

  // The mouse's tree: top -> pointer -> buttons.
  Description d;
  // A read-only handle, a third access form besides read-write and query-only.
  ASSERT_TRUE(describe(mouse.path, GENERIC_READ, d));
  // The nodes trace the tree: 0 has one child, 1; node 1's first child is 2; node 1 has no
  // sibling; node 2's parent is 1.
  EXPECT_EQ(d.nodes[0].NumberOfChildren, 1);
  EXPECT_EQ(d.nodes[0].FirstChild, 1);
  EXPECT_EQ(d.nodes[1].FirstChild, 2);
  EXPECT_EQ(d.nodes[1].NextSibling, 0);
  EXPECT_EQ(d.nodes[2].Parent, 1);
  EXPECT_EQ(d.nodes[1].CollectionType, 0u);
}

TEST_F(Enumeration, RefusedDevicesTakeNoId) {
  proto::HidRecord first = plug();
  proto::HidRecord bad_path = handset();
  bad_path.path = "nowhere";
  proto::HidRecord bad_tree = handset();
  // One collection whose parent index is 5, outside the single-entry list.
  bad_tree.collections = {{0x0C, 0x01, 5, 1}};
  proto::HidRecord out;
  // Neither refused record is plugged, so neither goes into plugged_ for TearDown.
  EXPECT_EQ(station_call_add(bad_path, out), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(station_call_add(bad_tree, out), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  // Ids stay consecutive: if first took 7, the next accepted device takes 8, showing the two
  // refusals used none.
  EXPECT_EQ(plug().id, first.id + 1);
}

TEST_F(Enumeration, RemovedDevicesLeaveTheListAndCannotBeOpened) {
  proto::HidRecord phone = plug();
  ASSERT_EQ(station_remove(phone.id), 0u);
  // The device is already gone, so pulled keeps TearDown from removing it a second time.
  pulled(phone.id);
  auto paths = enumerate_paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), phone.path), 0);
  // Cleared so the error checked below comes from this CreateFileA alone.
  SetLastError(0);
  EXPECT_EQ(CreateFileA(phone.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Enumeration, PathsIgnoreLetterCase) {
  proto::HidRecord phone = plug();
  std::string upper = phone.path;
  // The char goes through unsigned char before toupper, which keeps bytes above 0x7F in its
  // defined range.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  HANDLE h = CreateFileA(upper.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Enumeration, DetailCallsFollowTheProgramsSizes) {
  proto::HidRecord phone = plug();
  const HidApi& a = api();
  GUID guid;
  a.GetHidGuid(&guid);
  HDEVINFO set = a.GetClassDevs(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVICE_INTERFACE_DATA data{};
  // With this size, the call fails on the size alone.
  data.cbSize = 27;  // neither form
  EXPECT_FALSE(a.EnumDeviceInterfaces(set, nullptr, &guid, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  data.cbSize = sizeof data;
  DWORD last = 0;
  while (a.EnumDeviceInterfaces(set, nullptr, &guid, last, &data)) ++last;
  // The loop stops at the first failure, leaving last equal to the number of interfaces listed.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  // This needs at least one interface, which the plugged phone provides. The newest interface is
  // the phone's, as the path check below confirms.
  ASSERT_TRUE(a.EnumDeviceInterfaces(set, nullptr, &guid, last - 1, &data));

  DWORD need = 0;
  EXPECT_FALSE(a.GetDeviceInterfaceDetail(set, &data, nullptr, 0, &need, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The detail record needs a 4-byte cbSize, then the path, then its NUL. A 60-character path
  // gives 65.
  EXPECT_EQ(need, 4 + phone.path.size() + 1);
  // One byte short: refused, and nothing is written past what was offered.
  std::vector<char> buffer(need + 8, '\x55');
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
  // 5 is the cbSize a 32-bit program writes for the ANSI detail record, as enumerate_paths also
  // does.
  detail->cbSize = 5;
  EXPECT_FALSE(a.GetDeviceInterfaceDetail(set, &data, detail, need - 1, nullptr, nullptr));
  EXPECT_TRUE(a.GetDeviceInterfaceDetail(set, &data, detail, need, nullptr, nullptr));
  EXPECT_EQ(std::string(detail->DevicePath), phone.path);
  // The byte just past the offered length keeps its 0x55 fill.
  EXPECT_EQ(buffer[need], '\x55');

  // Another class lists nothing.
  GUID other = guid;
  // Flipping one bit of Data1 gives a class GUID that no interface in the set has.
  other.Data1 ^= 1;
  EXPECT_FALSE(a.EnumDeviceInterfaces(set, nullptr, &other, 0, &data));
  EXPECT_TRUE(a.DestroyDeviceInfoList(set));
  // The second destroy fails because the first already released the set.
  EXPECT_FALSE(a.DestroyDeviceInfoList(set));
}

TEST_F(Enumeration, StrayPointersAreRefused) {
  const HidApi& a = api();
  HIDP_CAPS caps;
  int not_data = 0;
  // The address of a local int was never handed out by GetPreparsedData, so both calls reject it.
  EXPECT_EQ(a.GetCaps(reinterpret_cast<PHIDP_PREPARSED_DATA>(&not_data), &caps),
            HIDP_STATUS_INVALID_PREPARSED_DATA);
  EXPECT_FALSE(a.FreePreparsedData(reinterpret_cast<PHIDP_PREPARSED_DATA>(&not_data)));
  HIDD_ATTRIBUTES attr{};
  // 0x4444 is not a handle CreateFileA returned here.
  EXPECT_FALSE(a.GetAttributes(reinterpret_cast<HANDLE>(uintptr_t{0x4444}), &attr));
  PHIDP_PREPARSED_DATA pp;
  EXPECT_FALSE(a.GetPreparsedData(reinterpret_cast<HANDLE>(uintptr_t{0x4444}), &pp));
}

TEST_F(Enumeration, LinkCollectionBufferTooSmallSaysHowManyAreNeeded) {
  proto::HidRecord rec = handset();
  // Two collections, the second having parent index 0.
  rec.collections = {{0x0C, 0x01, 0, 1}, {0x0C, 0x02, 0, 0}};
  proto::HidRecord dev = plug(rec);
  // A query-only handle is enough to get the preparsed data.
  HANDLE h = CreateFileA(dev.path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  PHIDP_PREPARSED_DATA pp;
  ASSERT_TRUE(api().GetPreparsedData(h, &pp));
  HIDP_LINK_COLLECTION_NODE one[1];
  ULONG n = 1;
  EXPECT_EQ(api().GetLinkCollectionNodes(one, &n, pp), HIDP_STATUS_BUFFER_TOO_SMALL);
  // On BUFFER_TOO_SMALL, n is rewritten from the offered 1 to the 2 nodes the device has.
  EXPECT_EQ(n, 2u);
  api().FreePreparsedData(pp);
  CloseHandle(h);
}

}  // namespace
}  // namespace vz::test
