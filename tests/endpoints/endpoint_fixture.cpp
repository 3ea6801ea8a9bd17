/*
 * Implements the helpers the endpoint tests share: narrow turns UTF-16 text into ASCII,
 * property_of and id_of read strings from an endpoint and free what COM allocated, and two
 * hand-counted COM sinks record what they hear. EndpointTest::SetUp enters the multithreaded
 * apartment and creates the enumerator, and TearDown releases it and leaves COM. active and
 * default_endpoint use enumerator_, so they only work after SetUp. Each device they return belongs
 * to the caller, who releases it, or hands a vector of them to release_all.
 */
#include "endpoint_fixture.h"

#include <algorithm>

#include "windows.h"

namespace vz::test {

// Shared by every test of the suite and created once in SetUpTestSuite.
PrivateStation* EndpointTest::station_ = nullptr;

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string property_of(IMMDevice* device, const PROPERTYKEY& key) {
  IPropertyStore* store = nullptr;
  // "<no store>" keeps a failure to open the store apart from a missing or non-string property,
  // which reads as "".
  if (FAILED(device->OpenPropertyStore(STGM_READ, &store))) return "<no store>";
  PROPVARIANT v;
  PropVariantInit(&v);
  std::string out;
  // Values of any other type leave out empty. PropVariantClear runs on both paths, so the string
  // is freed whether or not it was read.
  if (SUCCEEDED(store->GetValue(key, &v)) && v.vt == VT_LPWSTR) out = narrow(v.pwszVal);
  PropVariantClear(&v);
  store->Release();
  return out;
}

std::string id_of(IMMDevice* device) {
  LPWSTR id = nullptr;
  if (FAILED(device->GetId(&id))) return "<no id>";
  std::string out = narrow(id);
  // GetId allocates the id with task memory, so it is freed only after narrow has copied it.
  CoTaskMemFree(id);
  return out;
}

// Answers for IUnknown and IControlChangeNotify with the same pointer and adds a reference only on
// success. Release never deletes, so instances live on the test's stack and the test reads refs to
// check COM handed its references back.
HRESULT CountingNotify::QueryInterface(REFIID iid, void** object) {
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IControlChangeNotify)) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = this;
  AddRef();
  return S_OK;
}

HRESULT CountingNotify::OnNotify(DWORD sender, LPCGUID context) {
  last_sender = sender;
  last_thread = GetCurrentThreadId();
  had_context = context != nullptr;
  // calls is bumped last. With sequentially consistent atomics, a test thread that sees calls rise
  // also sees the sender, thread and context stored before it.
  ++calls;
  return S_OK;
}

HRESULT RecordingClient::QueryInterface(REFIID iid, void** object) {
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IMMNotificationClient)) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = this;
  AddRef();
  return S_OK;
}

void RecordingClient::add(std::string line) {
  // Notifications arrive on another thread while the test reads, so every access to lines_ takes
  // the lock.
  std::lock_guard lock(mu_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> RecordingClient::lines() {
  std::lock_guard lock(mu_);
  // Returns a copy, so callers can search it without holding the lock.
  return lines_;
}

bool RecordingClient::has(const std::string& line) {
  auto all = lines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

HRESULT RecordingClient::OnDeviceStateChanged(LPCWSTR id, DWORD state) {
  add("state " + narrow(id) + " " + std::to_string(state));
  return S_OK;
}
HRESULT RecordingClient::OnDeviceAdded(LPCWSTR id) {
  add("added " + narrow(id));
  return S_OK;
}
HRESULT RecordingClient::OnDeviceRemoved(LPCWSTR id) {
  add("removed " + narrow(id));
  return S_OK;
}
HRESULT RecordingClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) {
  // Flow and role print as numbers, so eRender with eMultimedia gives "default 0 1 ID". A null id,
  // meaning no default endpoint remains, prints as "none".
  add("default " + std::to_string(flow) + " " + std::to_string(role) + " " +
      (id ? narrow(id) : "none"));
  return S_OK;
}
HRESULT RecordingClient::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) {
  // Only the pid of the key is recorded, not its fmtid.
  add("property " + narrow(id) + " " + std::to_string(key.pid));
  return S_OK;
}

void EndpointTest::SetUp() {
  // A failed ASSERT here ends the test. TearDown still runs, which is why it checks enumerator_
  // for null.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                             reinterpret_cast<void**>(&enumerator_)),
            S_OK);
}

void EndpointTest::TearDown() {
  if (enumerator_) enumerator_->Release();
  CoUninitialize();
}

std::vector<IMMDevice*> EndpointTest::active(EDataFlow flow) {
  std::vector<IMMDevice*> out;
  IMMDeviceCollection* c = nullptr;
  // A failed enumeration returns an empty vector. Items that fail to load are skipped, so the
  // result can be shorter than GetCount.
  if (FAILED(enumerator_->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &c))) return out;
  UINT n = 0;
  c->GetCount(&n);
  for (UINT i = 0; i < n; ++i) {
    IMMDevice* d = nullptr;
    if (SUCCEEDED(c->Item(i, &d))) out.push_back(d);
  }
  c->Release();
  return out;
}

IMMDevice* EndpointTest::default_endpoint(EDataFlow flow) {
  IMMDevice* d = nullptr;
  // Uses the eMultimedia role. d starts null, so a failed call that writes nothing returns null to
  // the caller.
  enumerator_->GetDefaultAudioEndpoint(flow, eMultimedia, &d);
  return d;
}

void EndpointTest::release_all(std::vector<IMMDevice*>& devices) {
  for (IMMDevice* d : devices) d->Release();
  // Clearing the vector keeps the same devices from being released twice.
  devices.clear();
}

}  // namespace vz::test
