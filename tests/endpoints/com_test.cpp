// COM as the endpoint library uses it: apartments, creating the enumerator, reference
// counts and QueryInterface, task memory and property values.
#include <gtest/gtest.h>

#include <thread>

#include "mmdeviceapi.h"

namespace {

// A new thread starts with no apartment, whatever the test runner's thread did. The S_OK and
// S_FALSE calls each count and need one CoUninitialize apiece. The refused change of model does
// not count, so two uninitialisations bring the count to zero.
TEST(Com, ApartmentsCountTheirInitialisations) {
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "fully uninitialised, the model may change";
    CoUninitialize();
  }).join();
}

TEST(Com, CreatingNeedsComOnTheThreadOrAMultithreadedOne) {
  const CLSID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // The output is preset to a non-null value so the check after the join proves the failing call
  // wrote nullptr.
  void* object = reinterpret_cast<void*>(1);
  std::thread([&] {
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
  }).join();
  EXPECT_EQ(object, nullptr);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  // This thread never initialises COM itself, so getting past CO_E_NOTINITIALIZED to class lookup
  // shows it joined the apartment the main thread entered just above.
  std::thread([&] {
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG)
        << "a thread of a process with a multithreaded apartment may use COM";
  }).join();
  // A non-null outer asks for aggregation, which is refused.
  IUnknown* outer = reinterpret_cast<IUnknown*>(8);
  EXPECT_EQ(CoCreateInstance(unknown, outer, CLSCTX_ALL, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
  // The enumerator class is registered, but it does not answer for IMMDevice.
  EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDevice, &object),
            E_NOINTERFACE);
  CoUninitialize();
}

TEST(Com, ObjectsCountReferencesAndAnswerForTheirInterfaces) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  IMMDeviceEnumerator* e = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e)),
            S_OK);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IUnknown* again = nullptr;
  ASSERT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(unknown, again) << "one identity";
  // Creation gave one reference and each successful QueryInterface added one, so AddRef reports 4.
  // Every interface of the object therefore shares a single count.
  EXPECT_EQ(e->AddRef(), 4u);
  EXPECT_EQ(e->Release(), 3u);
  again->Release();
  unknown->Release();
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(e->QueryInterface(IID_IMMDeviceCollection, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The failed QueryInterface added nothing, so after the two IUnknown releases this last Release
  // reaches zero.
  EXPECT_EQ(e->Release(), 0u);
  CoUninitialize();
}

TEST(Com, PropVariantClearFreesTaskMemory) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_LPWSTR;
  // PropVariantClear frees this task-memory string and resets the type, which is why the second
  // clear finds VT_EMPTY and succeeds.
  v.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(8));
  EXPECT_EQ(PropVariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(v.pwszVal, nullptr);
  EXPECT_EQ(PropVariantClear(&v), S_OK) << "an empty value clears again";
}

}  // namespace
