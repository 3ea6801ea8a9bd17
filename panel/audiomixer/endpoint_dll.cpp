// Loading and binding the endpoint library on the endpoint path.
#include "Audiomixer.h"
#include "library_file.h"

namespace vz::panel {

namespace {

template <typename T>
void Bind(HMODULE module, const char* name, T& slot) {
  // A missing export leaves just that slot null; the other names still bind.
  slot = reinterpret_cast<T>(GetProcAddress(module, name));
}

template <typename... T>
void ClearAll(T&... slots) {
  ((slots = nullptr), ...);
}

}  // namespace

void TAudioMixer::LoadDll() {
  FDll = nullptr;
  // The indices are reset so no selection refers into a table that is about to be replaced.
  FRenderIndex = FCaptureIndex = -1;
  FreeDll();
  // Outside Vista mode every slot stays null after FreeDll.
  if (!FVistaMode) return;
  // The file beside the program is tried first, then the embedded image.
  FDll = LoadLibrarySafely(ProgramFolder(), kEndpointLibraryName, EmbeddedEndpointLibrary());
  if (!FDll) return;
  Bind(FDll, "epvInitDeviceNotification", epvInitDeviceNotification);
  Bind(FDll, "epvdevenum", epvdevenum);
  Bind(FDll, "epvGetDevListCnt", epvGetDevListCnt);
  Bind(FDll, "epvSlctDevFromList", epvSlctDevFromList);
  Bind(FDll, "epvGetVolume", epvGetVolume);
  Bind(FDll, "epvSetVolume", epvSetVolume);
  Bind(FDll, "epvGetMute", epvGetMute);
  Bind(FDll, "epvSetMute", epvSetMute);
  Bind(FDll, "epvGetVolRange", epvGetVolRange);
  Bind(FDll, "RenderDevList", RenderDevList);
  Bind(FDll, "CaptureDevList", CaptureDevList);
}

void TAudioMixer::FreeDll() {
  if (FDll) FreeLibrary(FDll);
  FDll = nullptr;
  // The fold assignment nulls each listed slot, so no pointer into the released module remains
  // callable.
  ClearAll(epvInitDeviceNotification, epvdevenum, epvGetDevListCnt, epvSlctDevFromList,
           epvGetVolume, epvSetVolume, epvGetMute, epvSetMute, epvGetVolRange, RenderDevList,
           CaptureDevList);
}

}  // namespace vz::panel
