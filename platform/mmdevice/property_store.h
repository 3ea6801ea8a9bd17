// An endpoint's property store: the texts it was made with, read-only as a store
// opened by a program without administrator rights is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mmdevice/com_object.h"

namespace vz::mmdevice {

class PropertyStore : public ComObject<IPropertyStore> {
 public:
  using Entries = std::vector<std::pair<PROPERTYKEY, std::u16string>>;
  explicit PropertyStore(Entries entries) : entries_(std::move(entries)) {}

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
  HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
  HRESULT STDMETHODCALLTYPE Commit() override;

 private:
  Entries entries_;
};

}  // namespace vz::mmdevice
