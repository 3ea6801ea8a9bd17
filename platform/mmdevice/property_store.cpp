/*
 * Serves a fixed list of key-to-text pairs as an IPropertyStore. Each read hands out a new
 * task-allocated copy as VT_LPWSTR, and every write or commit is refused.
 */
#include "mmdevice/property_store.h"

#include "mmdevice/classes.h"

namespace vz::mmdevice {

HRESULT PropertyStore::GetCount(DWORD* count) {
  if (!count) return E_POINTER;
  *count = static_cast<DWORD>(entries_.size());
  return S_OK;
}

HRESULT PropertyStore::GetAt(DWORD index, PROPERTYKEY* key) {
  if (!key) return E_POINTER;
  if (index >= entries_.size()) return E_INVALIDARG;
  *key = entries_[index].first;
  return S_OK;
}

HRESULT PropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
  if (!value) return E_POINTER;
  // Initialising first means an unmatched key returns S_OK with VT_EMPTY.
  PropVariantInit(value);
  // With duplicate keys, the first matching entry wins.
  for (const auto& [k, text] : entries_) {
    if (!IsEqualPropertyKey(k, key)) continue;
    value->pwszVal = task_string(text);
    if (!value->pwszVal) return E_OUTOFMEMORY;
    value->vt = VT_LPWSTR;
    return S_OK;
  }
  return S_OK;  // a property the store does not have reads as empty
}

HRESULT PropertyStore::SetValue(REFPROPERTYKEY, REFPROPVARIANT) {
  return STG_E_ACCESSDENIED;
}

HRESULT PropertyStore::Commit() {
  return STG_E_ACCESSDENIED;
}

}  // namespace vz::mmdevice
