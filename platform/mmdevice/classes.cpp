#include "mmdevice/classes.h"

#include <cstring>

#include "mmdeviceapi.h"

namespace vz::mmdevice {

HRESULT create_instance(REFCLSID, REFIID, void**) {
  return REGDB_E_CLASSNOTREG;  // the device enumerator joins once the audio model is here
}

LPWSTR task_string(const std::u16string& text) {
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
