// What the endpoint tests share: COM on the test's thread, the enumerator, and small
// readers of endpoints and their properties.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devicetopology.h"
#include "functiondiscoverykeys_devpkey.h"
#include "mmdeviceapi.h"
#include "support/endpoint_walk.h"
#include "support/station.h"

namespace vz::test {

std::string narrow(const std::u16string& s);

// A property of an endpoint as UTF-8 ("" when it has none).
std::string property_of(IMMDevice* device, const PROPERTYKEY& key);
std::string id_of(IMMDevice* device);

// Counts calls and remembers who made the last change and on which thread it was heard.
class CountingNotify : public IControlChangeNotify {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnNotify(DWORD sender, LPCGUID context) override;

  std::atomic<int> calls{0};
  std::atomic<DWORD> last_sender{0};
  std::atomic<DWORD> last_thread{0};
  std::atomic<bool> had_context{false};
  std::atomic<ULONG> refs{1};
};

// Keeps every endpoint notification as one line ("added ID", "default 0 1 ID", ...).
class RecordingClient : public IMMNotificationClient {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

  std::vector<std::string> lines();
  bool has(const std::string& line);
  std::atomic<ULONG> refs{1};

 private:
  void add(std::string line);
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class EndpointTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { station_ = new PrivateStation; }
  void SetUp() override;
  void TearDown() override;

  // The active endpoints of a direction.
  std::vector<IMMDevice*> active(EDataFlow flow);
  IMMDevice* default_endpoint(EDataFlow flow);
  static void release_all(std::vector<IMMDevice*>& devices);

  static PrivateStation* station_;
  IMMDeviceEnumerator* enumerator_ = nullptr;
};

}  // namespace vz::test
