// The station's HID devices mirrored from kernel hidraw nodes (fake ones, over FUSE):
// what each becomes, reports both ways, nodes plugged and pulled with the notices
// windows get, nodes the station may not open, and what it refuses to take.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "dbt.h"
#include "hidraw_fixture.h"
#include "support/test_window.h"
#include "windows.h"

namespace vz::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr GUID kHidGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr const char* kGuidText = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

std::string interface_path(const std::string& ids, const std::string& node,
                           const std::string& collection = "") {
  return "\\\\?\\hid#" + ids + collection + "#" + node + "#" + kGuidText;
}

// An open station device; closed when it goes.
class Device {
 public:
  explicit Device(const std::string& path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr)) {}
  ~Device() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool open() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return h_; }

  struct Read {
    DWORD error = 0;
    Bytes bytes;
  };
  // Starts reading one report; end_read waits for it.
  bool begin_read(size_t size) {
    read_ = std::make_unique<Pending>();
    read_->buf.resize(size);
    read_->ov.hEvent = read_.get();
    auto routine = [](DWORD error, DWORD bytes, LPOVERLAPPED o) {
      auto* p = static_cast<Pending*>(o->hEvent);
      p->done = true;
      p->error = error;
      p->bytes = bytes;
    };
    if (ReadFileEx(h_, read_->buf.data(), static_cast<DWORD>(size), &read_->ov, routine))
      return true;
    read_->done = true;
    read_->error = GetLastError();
    return false;
  }
  // The report, or the error the read ended with (WAIT_TIMEOUT: none within timeout_ms).
  Read end_read(int timeout_ms = 5000) {
    for (int waited = 0; !read_->done && waited < timeout_ms; waited += 20) SleepEx(20, TRUE);
    Read r;
    if (!read_->done) {
      CancelIo(h_);
      while (!read_->done) SleepEx(20, TRUE);
      r.error = WAIT_TIMEOUT;
    } else if (read_->error) {
      r.error = read_->error;
    } else {
      r.bytes.assign(read_->buf.begin(), read_->buf.begin() + read_->bytes);
    }
    read_.reset();
    return r;
  }
  Read read(size_t size, int timeout_ms = 5000) {
    begin_read(size);
    return end_read(timeout_ms);
  }
  // 0 or the error WriteFile gave.
  DWORD write(const Bytes& report) {
    OVERLAPPED ov{};
    DWORD n = 0;
    return WriteFile(h_, report.data(), static_cast<DWORD>(report.size()), &n, &ov)
               ? 0
               : GetLastError();
  }

 private:
  struct Pending {
    OVERLAPPED ov{};
    Bytes buf;
    bool done = false;
    DWORD error = 0, bytes = 0;
  };
  HANDLE h_;
  std::unique_ptr<Pending> read_;
};

// The raw key report a handset's node hands out: 10 bytes, the key in the third.
Bytes raw_key(uint8_t key) {
  Bytes r(10, 0);
  r[2] = key;
  return r;
}

TEST_F(HidrawTest, NodesBecomeDevicesWithWhatSysfsAndTheirDescriptorsSay) {
  struct Want {
    std::string path;
    uint16_t vid, pid, version, usage_page, usage, input, output;
    size_t collections;
  };
  FakeHidDevice handset = fake_handset(0x9001);
  handset.version = 0x0213;
  FakeHidDevice headset = device_node(kHeadsetDescriptor, 0x0b0e, 0x0348);
  struct Case {
    const char* what;
    FakeHidDevice device;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"the handset: one Consumer Control device, 11 bytes in and 21 out",
       handset,
       {{"vid_062a&pid_9001", 0x062a, 0x9001, 0x0213, 0x0C, 0x01, 11, 21, 1}}},
      {"a headset with two top-level collections: one device for each",
       headset,
       {{"vid_0b0e&pid_0348|&col01", 0x0b0e, 0x0348, 0x0100, 0x0B, 0x05, 2, 2, 2},
        {"vid_0b0e&pid_0348|&col02", 0x0b0e, 0x0348, 0x0100, 0x0C, 0x01, 2, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string node = plug(c.device);
    auto got = mirrored(node, c.want.size());
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Want& w = c.want[i];
      const auto bar = w.path.find('|');
      const std::string path =
          bar == std::string::npos
              ? interface_path(w.path, node)
              : interface_path(w.path.substr(0, bar), node, w.path.substr(bar + 1));
      EXPECT_EQ(got[i].path, path);
      EXPECT_EQ(got[i].vendor_id, w.vid);
      EXPECT_EQ(got[i].product_id, w.pid);
      EXPECT_EQ(got[i].version, w.version);
      EXPECT_EQ(got[i].usage_page, w.usage_page);
      EXPECT_EQ(got[i].usage, w.usage);
      EXPECT_EQ(got[i].input_length, w.input);
      EXPECT_EQ(got[i].output_length, w.output);
      EXPECT_EQ(got[i].collections.size(), w.collections);
    }
  }

  // The node that was there before the station started was found without a uevent.
  auto desk = mirrored(node_at_start());
  ASSERT_EQ(desk.size(), 1u);
  EXPECT_EQ(desk[0].vendor_id, 0x0b0b);
  EXPECT_EQ(desk[0].usage_page, 0x0B);
  EXPECT_EQ(desk[0].input_length, 4);
  EXPECT_EQ(desk[0].output_length, 2);
}

TEST_F(HidrawTest, ReportsTravelBothWaysWithTheIdByteWindowsGives) {
  const std::string handset = plug(fake_handset(0x9002));
  const std::string headset = plug(device_node(kHeadsetDescriptor, 0x0b0e, 0x0349));
  ASSERT_EQ(mirrored(handset).size(), 1u);
  auto parts = mirrored(headset, 2);
  ASSERT_EQ(parts.size(), 2u);
  Device phone(mirrored(handset)[0].path);
  Device headset_keys(parts[0].path), headset_volume(parts[1].path);
  ASSERT_TRUE(phone.open() && headset_keys.open() && headset_volume.open());
  ASSERT_TRUE(eventually([&] {
    return fake_nodes().open_files(handset) == 1 && fake_nodes().open_files(headset) == 1;
  }));

  // Unnumbered: the reader gets the id byte 0 in front, as Windows gives it.
  fake_nodes().send(handset, raw_key(27));
  Bytes want(11, 0);
  want[3] = 27;
  EXPECT_EQ(phone.read(11).bytes, want);

  // Numbered: each report goes to the collection that declares its id, id first; an
  // id nobody declares is dropped.
  fake_nodes().send(headset, {0x01, 0x05});
  fake_nodes().send(headset, {0x03, 0x01});
  fake_nodes().send(headset, {0x09, 0xFF});
  fake_nodes().send(headset, {0x01, 0x02});
  EXPECT_EQ(headset_keys.read(2).bytes, (Bytes{0x01, 0x05}));
  EXPECT_EQ(headset_keys.read(2).bytes, (Bytes{0x01, 0x02}));
  EXPECT_EQ(headset_volume.read(2).bytes, (Bytes{0x03, 0x01}));

  // Output reports go to the node as written, id byte and all, and into the log.
  Bytes status(21, 0);
  status[1] = 0x40;
  status[2] = 0x06;
  status[3] = 0x02;
  EXPECT_EQ(phone.write(status), 0u);
  EXPECT_EQ(headset_keys.write({0x02, 0x05}), 0u);
  EXPECT_EQ(fake_nodes().written(handset), std::vector<Bytes>{status});
  EXPECT_EQ(fake_nodes().written(headset), (std::vector<Bytes>{{0x02, 0x05}}));
  auto log = run_vzctl("hid reports " + std::to_string(mirrored(handset)[0].id));
  EXPECT_EQ(log.out, "004006020000000000000000000000000000000000\n");
  // A report of the wrong length is refused before it reaches the node.
  EXPECT_EQ(phone.write(Bytes(20, 0)), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_EQ(headset_volume.write({0x02, 0x05}), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(fake_nodes().written(handset).size(), 1u);
}

TEST_F(HidrawTest, APulledNodeTakesItsDeviceAwayWithTheNoticesAndLosesNoReport) {
  Log notices;
  WindowThread window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_DEVICECHANGE && l) {
      auto* head = reinterpret_cast<const DEV_BROADCAST_HDR*>(l);
      if (head->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        notices.add(
            (w == DBT_DEVICEARRIVAL ? "arrival " : "removal ") +
            std::string(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(l)->dbcc_name));
      return TRUE;
    }
    return DefWindowProcA(h, m, w, l);
  });
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kHidGuid;
  HDEVNOTIFY registration =
      RegisterDeviceNotificationA(window.hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(registration, nullptr);

  struct Case {
    const char* what;
    bool announced;
  };
  for (const Case& c : {Case{"pulled with a uevent", true}, Case{"pulled silently: EIO", false}}) {
    SCOPED_TRACE(c.what);
    notices.clear();
    const std::string node = plug(fake_handset(0x9003));
    auto listed = mirrored(node);
    ASSERT_EQ(listed.size(), 1u);
    const std::string path = listed[0].path;
    ASSERT_TRUE(eventually([&] {
      auto l = notices.lines();
      return std::find(l.begin(), l.end(), "arrival " + path) != l.end();
    }));
    Device phone(path);
    ASSERT_TRUE(phone.open());
    ASSERT_TRUE(eventually([&] { return fake_nodes().open_files(node) == 1; }));

    // A first report arms the handle's reads at the station, as a reader's are.
    fake_nodes().send(node, raw_key(0));
    ASSERT_EQ(phone.read(11).bytes.size(), 11u);
    // A key pressed just before the pull still reaches the read waiting for it; then
    // the device is gone.
    phone.begin_read(11);
    fake_nodes().send(node, raw_key(33));
    pull(node, c.announced);
    Device::Read last = phone.end_read();
    ASSERT_EQ(last.bytes.size(), 11u) << last.error;
    EXPECT_EQ(last.bytes[3], 33);
    EXPECT_EQ(phone.read(11).error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(phone.write(Bytes(21, 0)), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_TRUE(unmirrored(node));
    EXPECT_TRUE(eventually([&] {
      auto l = notices.lines();
      return std::find(l.begin(), l.end(), "removal " + path) != l.end();
    })) << c.what;
  }
  UnregisterDeviceNotification(registration);
}

TEST_F(HidrawTest, ANodeTheStationMayNotOpenIsLoggedOnceAndTakenWhenItsRightsChange) {
  FakeHidDevice locked = fake_handset(0x9004);
  locked.mode = 0;
  const std::string node = plug(locked);
  const std::string path = fake_nodes().dev_root() + "/" + node;
  const std::string line = "HID node " + path +
                           " left out: (062a:9004) cannot open it (Permission denied): install "
                           "the udev rule 70-vedazaze-handsets.rules";
  ASSERT_TRUE(eventually([&] { return log_lines(line).size() == 1; })) << path;
  EXPECT_TRUE(mirrored(node, 1, 200).empty());

  // Rights that change but still do not let it open: tried again, not logged again.
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
  EXPECT_TRUE(mirrored(node, 1, 300).empty());
  EXPECT_EQ(log_lines("HID node " + path + " left out").size(), 1u);
  // The rule's rights arrive (as udev sets them a moment after the kernel's uevent).
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(mirrored(node).size(), 1u);
  EXPECT_EQ(log_lines(line).size(), 1u);
}

TEST_F(HidrawTest, WhatANodeOrAUeventGetsWrongLeavesTheStationServing) {
  // Descriptors no driver would take: the node is left out, with the reason.
  const std::string unclosed = plug(device_node({0x05, 0x0B, 0x09, 0x01, 0xA1, 0x01}, 1, 1));
  const std::string garbage = plug(device_node(Bytes(300, 0xFE), 1, 2));
  for (const auto& [node, reason] :
       {std::pair{unclosed, std::string("a collection is never closed")},
        {garbage, std::string("a long item runs past the end")}}) {
    EXPECT_TRUE(eventually([&] {
      return log_lines("HID node " + fake_nodes().dev_root() + "/" + node + " left out: (0001:000" +
                       (node == unclosed ? "1" : "2") +
                       ") its report descriptor is refused: " + reason)
                 .size() == 1;
    })) << node;
    EXPECT_TRUE(mirrored(node, 1, 100).empty());
  }

  // Uevents that name no node, or something else than a node, are passed over.
  auto message = [](std::initializer_list<std::string> fields) {
    std::string m;
    for (const auto& f : fields) m += f + std::string(1, '\0');
    return m;
  };
  fake_nodes().send_uevent("garbage without any structure");
  fake_nodes().send_uevent(std::string(9000, 'x'));
  fake_nodes().send_uevent(
      message({"add@/x", "ACTION=add", "SUBSYSTEM=hidraw", "DEVNAME=../../etc/passwd"}));
  fake_nodes().send_uevent(
      message({"add@/x", "ACTION=add", "SUBSYSTEM=hidraw", "DEVNAME=hidraw77"}));
  fake_nodes().send_uevent(
      message({"remove@/x", "ACTION=remove", "SUBSYSTEM=hidraw", "DEVNAME=hidraw78"}));
  EXPECT_TRUE(eventually([&] {
    return log_lines("hidraw77 left out: its HID device's uevent cannot be read").size() == 1;
  }));
  EXPECT_TRUE(log_lines("passwd").empty());

  // And the station goes on: a handset plugged now is taken.
  EXPECT_EQ(mirrored(plug(fake_handset(0x9005))).size(), 1u);
}

TEST_F(HidrawTest, VirtualDevicesLiveBesideMirroredOnes) {
  const std::string node = plug(fake_handset(0x9006));
  auto real = mirrored(node);
  ASSERT_EQ(real.size(), 1u);
  auto added = run_vzctl("hid add --vid 0x062a --pid 0x9007");
  ASSERT_EQ(added.code, 0) << added.out;
  const std::string virtual_id = added.out.substr(0, added.out.find('\n'));
  auto list = run_vzctl("hid list").out;
  EXPECT_NE(list.find("#" + node + "#"), std::string::npos) << list;
  EXPECT_NE(list.find("pid=0x9007"), std::string::npos) << list;
  EXPECT_EQ(run_vzctl("hid remove " + virtual_id).code, 0);

  // A mirrored device removed by hand: its node is closed and no longer read.
  ASSERT_TRUE(eventually([&] { return fake_nodes().open_files(node) == 1; }));
  EXPECT_EQ(run_vzctl("hid remove " + std::to_string(real[0].id)).code, 0);
  EXPECT_TRUE(eventually([&] { return fake_nodes().open_files(node) == 0; }));
  EXPECT_TRUE(unmirrored(node));
  EXPECT_EQ(log_lines(fake_nodes().dev_root() + "/" + node + " no longer mirrored").size(), 1u);
}

}  // namespace
}  // namespace vz::test
