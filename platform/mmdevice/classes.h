// The classes CoCreateInstance can make, and the texts objects hand out in task memory.
#pragma once

#include <string>

#include "objbase.h"

namespace vz::mmdevice {

// An object of class clsid asked for interface iid; REGDB_E_CLASSNOTREG for a class
// this platform does not serve.
HRESULT create_instance(REFCLSID clsid, REFIID iid, void** object);

// A terminated copy of text in task memory (CoTaskMemFree), or null when out of memory.
LPWSTR task_string(const std::u16string& text);

// Hands text out through *out as GetId and GetName do.
HRESULT hand_out_text(const std::u16string& text, LPWSTR* out);

}  // namespace vz::mmdevice
