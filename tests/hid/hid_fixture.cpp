/*
 * Binds the hid.dll, SetupApi, session-notification and device-notification entry points by name
 * into one HidApi, the way a program finds them at run time. api() builds that table once, after a
 * private station that the libraries reach as soon as they are used. enumerate_paths walks the
 * SetupDi interface list for the HID class with 32-bit record sizes and returns each device path.
 * The station_ helpers send protocol messages through the calling thread's ThreadQueue and hand
 * back its error code. HidTest::plug adds a device and remembers its id so TearDown can remove it.
 */
#include "hid_fixture.h"

namespace vz::test {

namespace {

template <typename F>
void bind(HMODULE module, const char* name, F& slot) {
  // If the name is not exported, the slot stays nullptr, which makes loaded false.
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
}

client::ThreadQueue& queue() {
  auto* q = client::ThreadQueue::current();
  // Station calls go through the calling thread's queue, so a thread without one aborts rather
  // than continuing.
  if (!q) std::abort();
  return *q;
}

}  // namespace

HidApi::HidApi() {
  HMODULE hid = LoadLibraryA("hid.dll");
  HMODULE setup = LoadLibraryA("SetupApi.dll");
  HMODULE wts = LoadLibraryA("wtsapi32.dll");
  // GetModuleHandleA only finds modules already in the process; it loads neither one.
  HMODULE user32 = GetModuleHandleA("user32.dll");
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  // This early return leaves every slot null and loaded false.
  if (!hid || !setup || !wts || !user32 || !kernel32) return;
  bind(hid, "HidD_GetHidGuid", GetHidGuid);
  bind(hid, "HidD_GetPreparsedData", GetPreparsedData);
  bind(hid, "HidD_FreePreparsedData", FreePreparsedData);
  bind(hid, "HidD_GetAttributes", GetAttributes);
  bind(hid, "HidP_GetCaps", GetCaps);
  bind(hid, "HidP_GetLinkCollectionNodes", GetLinkCollectionNodes);
  bind(setup, "SetupDiGetClassDevsA", GetClassDevs);
  bind(setup, "SetupDiEnumDeviceInterfaces", EnumDeviceInterfaces);
  bind(setup, "SetupDiGetDeviceInterfaceDetailA", GetDeviceInterfaceDetail);
  bind(setup, "SetupDiDestroyDeviceInfoList", DestroyDeviceInfoList);
  bind(wts, "WTSRegisterSessionNotification", RegisterSession);
  bind(wts, "WTSUnRegisterSessionNotification", UnRegisterSession);
  bind(user32, "RegisterDeviceNotificationA", RegisterNotification);
  bind(user32, "UnregisterDeviceNotification", UnregisterNotification);
  bind(kernel32, "WTSGetActiveConsoleSessionId", ConsoleSession);
  // loaded is true only when all fifteen slots were bound. HidTest::SetUp asserts it before any
  // test body runs.
  loaded = GetHidGuid && GetPreparsedData && FreePreparsedData && GetAttributes && GetCaps &&
           GetLinkCollectionNodes && GetClassDevs && EnumDeviceInterfaces &&
           GetDeviceInterfaceDetail && DestroyDeviceInfoList && RegisterSession &&
           UnRegisterSession && RegisterNotification && UnregisterNotification && ConsoleSession;
}

const HidApi& api() {
  // Declared first, the station is built before HidApi loads the libraries, and destroyed after
  // it.
  static PrivateStation station;  // the libraries talk to it as soon as they are used
  static HidApi a;
  return a;
}

std::vector<std::string> enumerate_paths() {
  const HidApi& a = api();
  GUID guid;
  a.GetHidGuid(&guid);
  HDEVINFO set = a.GetClassDevs(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  std::vector<std::string> paths;
  // If the set cannot be made, an empty list is returned.
  if (set == INVALID_HANDLE_VALUE) return paths;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = SP_RECORD_SIZE_32;  // as a 32-bit program sizes it
    if (!a.EnumDeviceInterfaces(set, nullptr, &guid, i, &data)) break;
    DWORD need = 0;
    // This size query is expected to fail; only need is used from it.
    a.GetDeviceInterfaceDetail(set, &data, nullptr, 0, &need, nullptr);
    std::vector<char> buffer(need, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // 5 is the 32-bit ANSI layout, matching the 32-bit interface record above.
    detail->cbSize = 5;
    SP_DEVINFO_DATA info{};
    info.cbSize = SP_RECORD_SIZE_32;
    // An interface whose detail call fails is skipped, and the walk goes on to the next index.
    if (a.GetDeviceInterfaceDetail(set, &data, detail, need, nullptr, &info))
      paths.emplace_back(detail->DevicePath);
  }
  a.DestroyDeviceInfoList(set);
  return paths;
}

uint32_t station_call_add(proto::HidRecord rec, proto::HidRecord& out) {
  return queue().call(proto::HidAdd{std::move(rec)}, out);
}

uint32_t station_remove(uint32_t id, bool query, bool pending, bool* denied) {
  proto::HidRemoved rep;
  // The two flags travel as 0 or 1 bytes. denied is written only when the caller passes a pointer.
  uint32_t err = queue().call(
      proto::HidRemove{id, query ? uint8_t{1} : uint8_t{0}, pending ? uint8_t{1} : uint8_t{0}},
      rep);
  if (denied) *denied = rep.denied != 0;
  return err;
}

uint32_t station_input(uint32_t id, std::vector<uint8_t> report) {
  proto::Empty e;
  return queue().call(proto::HidInput{id, std::move(report)}, e);
}

std::vector<std::vector<uint8_t>> station_reports(uint32_t id) {
  proto::HidReports rep;
  // The call's error code is dropped, and the caller gets whatever reports rep holds afterwards.
  queue().call(proto::HidOutputLog{id}, rep);
  return rep.reports;
}

proto::HidRecord HidTest::plug(proto::HidRecord rec) {
  proto::HidRecord out;
  EXPECT_EQ(station_call_add(std::move(rec), out), 0u);
  // The id is kept so TearDown removes the device. Tests that remove a device themselves call
  // pulled first.
  plugged_.push_back(out.id);
  return out;
}

}  // namespace vz::test
