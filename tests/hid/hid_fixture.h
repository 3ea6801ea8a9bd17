// What the HID tests share: the system libraries bound by name as a program binds
// them, a private station, and devices plugged in for one test and pulled after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "dbt.h"
#include "hidsdi.h"
#include "setupapi.h"
#include "support/hid_records.h"
#include "support/station.h"
#include "windows.h"
#include "wtsapi32.h"

namespace vz::test {

struct HidApi {
  HidApi();
  bool loaded = false;
  decltype(&HidD_GetHidGuid) GetHidGuid = nullptr;
  decltype(&HidD_GetPreparsedData) GetPreparsedData = nullptr;
  decltype(&HidD_FreePreparsedData) FreePreparsedData = nullptr;
  decltype(&HidD_GetAttributes) GetAttributes = nullptr;
  decltype(&HidP_GetCaps) GetCaps = nullptr;
  decltype(&HidP_GetLinkCollectionNodes) GetLinkCollectionNodes = nullptr;
  decltype(&SetupDiGetClassDevsA) GetClassDevs = nullptr;
  decltype(&SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
  decltype(&SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetail = nullptr;
  decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
  decltype(&WTSRegisterSessionNotification) RegisterSession = nullptr;
  decltype(&WTSUnRegisterSessionNotification) UnRegisterSession = nullptr;
  decltype(&RegisterDeviceNotificationA) RegisterNotification = nullptr;
  decltype(&UnregisterDeviceNotification) UnregisterNotification = nullptr;
  decltype(&WTSGetActiveConsoleSessionId) ConsoleSession = nullptr;
};
const HidApi& api();

// The paths SetupDi lists for the HID class, in order.
std::vector<std::string> enumerate_paths();

// Talks to the station directly, as vzctl does.
uint32_t station_call_add(proto::HidRecord rec, proto::HidRecord& out);
uint32_t station_remove(uint32_t id, bool query = false, bool pending = false,
                        bool* denied = nullptr);
uint32_t station_input(uint32_t id, std::vector<uint8_t> report);
std::vector<std::vector<uint8_t>> station_reports(uint32_t id);

class HidTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(api().loaded); }
  void TearDown() override {
    for (uint32_t id : plugged_) station_remove(id);
  }
  // Plugs a device in for this test; returns its record.
  proto::HidRecord plug(proto::HidRecord rec = handset());
  void pulled(uint32_t id) { std::erase(plugged_, id); }

  PrivateStation station_;
  std::vector<uint32_t> plugged_;
};

}  // namespace vz::test
