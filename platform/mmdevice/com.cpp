// COM on a thread (CoInitializeEx), creating the classes this platform serves, the
// task allocator, and PropVariantClear.
#include <atomic>
#include <cstdlib>

#include "mmdevice/classes.h"
#include "objbase.h"
#include "propidl.h"

namespace {

// The calling thread's apartment: how often it was initialised, and in which model.
struct Apartment {
  int inits = 0;
  bool multithreaded = false;
};
thread_local Apartment t_apartment;

// Threads in the multithreaded model: while there is one, every thread of the
// process may use COM objects, as the implicit multithreaded apartment allows.
std::atomic<int> g_multithreaded_threads{0};

bool com_usable_here() {
  return t_apartment.inits > 0 || g_multithreaded_threads.load() > 0;
}

}  // namespace

extern "C" {

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  const bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
  Apartment& a = t_apartment;
  if (a.inits > 0 && a.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  const bool first = a.inits == 0;
  ++a.inits;
  a.multithreaded = multithreaded;
  if (first && multithreaded) ++g_multithreaded_threads;
  return first ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize(void) {
  Apartment& a = t_apartment;
  if (a.inits == 0) return;
  if (--a.inits == 0 && a.multithreaded) --g_multithreaded_threads;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID iid,
                         LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!com_usable_here()) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if ((clsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  return vz::mmdevice::create_instance(clsid, iid, object);
}

LPVOID CoTaskMemAlloc(SIZE_T size) {
  return std::malloc(size ? size : 1);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
  return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(LPVOID block) {
  std::free(block);
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return S_OK;
  switch (value->vt) {
    case VT_LPSTR:
    case VT_LPWSTR:
    case VT_CLSID:
      CoTaskMemFree(value->pszVal);  // the union's pointers share one place
      break;
    case VT_BLOB:
      CoTaskMemFree(value->blob.pBlobData);
      break;
    default:
      break;
  }
  PropVariantInit(value);
  return S_OK;
}

}  // extern "C"
