/*
 * Creates objects for CoCreateInstance, which serves only the device enumerator class, and copies
 * texts into task memory for the methods that hand them out.
 */
#include "mmdevice/classes.h"

#include <cstring>

#include "mmdevice/enumerator.h"
#include "mmdeviceapi.h"

namespace vz::mmdevice {

HRESULT create_instance(REFCLSID clsid, REFIID iid, void** object) {
  if (IsEqualCLSID(clsid, CLSID_MMDeviceEnumerator)) {
    auto* e = new Enumerator;
    HRESULT hr = e->QueryInterface(iid, object);
    e->Release();
    return hr;
  }
  return REGDB_E_CLASSNOTREG;
}

LPWSTR task_string(const std::u16string& text) {
  // The size counts one extra character so the copy takes the terminator too: "ab" gives (2 + 1) *
  // 2 = 6 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (out) std::memcpy(out, text.c_str(), bytes);
  return out;
}

HRESULT hand_out_text(const std::u16string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = task_string(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace vz::mmdevice
