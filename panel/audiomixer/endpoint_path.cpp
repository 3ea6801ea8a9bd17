// The endpoint path: the endpoint library loaded and bound, its endpoint tables as the
// device lists, the handset's pair by name tail, and levels in decibels mapped onto the
// 0..65535 scale.
#include "endpoint_path.h"

#include <algorithm>
#include <cstring>

#include "Audiomixer.h"
#include "db_scale.h"
#include "library_file.h"
#include "winnls.h"

namespace vz::panel {

namespace {

template <typename T>
void Bind(HMODULE module, const char* name, T& slot) {
  slot = reinterpret_cast<T>(GetProcAddress(module, name));
}

template <typename... T>
void ClearAll(T&... slots) {
  ((slots = nullptr), ...);
}

}  // namespace

void TEndpointPath::LoadDll() {
  FDll = nullptr;
  // Reset so no selection refers into a table that is about to be replaced; unlike the mixer's
  // loader this one loads without a mode check.
  FRenderIndex = FCaptureIndex = -1;
  FreeDll();
  FDll = LoadLibrarySafely(ProgramFolder(), kEndpointLibraryName, EmbeddedEndpointLibrary());
  if (!FDll) return;
  // A missing export leaves its slot null, and each caller below checks the slot before use.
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

void TEndpointPath::FreeDll() {
  if (FDll) FreeLibrary(FDll);
  FDll = nullptr;
  ClearAll(epvInitDeviceNotification, epvdevenum, epvGetDevListCnt, epvSlctDevFromList,
           epvGetVolume, epvSetVolume, epvGetMute, epvSetMute, epvGetVolRange, RenderDevList,
           CaptureDevList);
}

TEndpointPath::TEndpointPath(HWND notify, UINT propertyMsg)
    : FNotify(notify), FPropertyMsg(propertyMsg) {
  // Loading alone binds nothing to devices; Enumerate must succeed before counts and names are
  // non-empty.
  LoadDll();
}

TEndpointPath::~TEndpointPath() {
  FreeDll();
}

bool TEndpointPath::Enumerate() {
  FActive = false;
  // Without the enumerate export the path stays not ready, and every device query returns nothing.
  FReady = epvdevenum ? epvdevenum() : false;
  // Notifications are registered only after a successful enumeration.
  if (FReady && epvInitDeviceNotification)
    epvInitDeviceNotification(FNotify, kEndpointDeviceChangeMsg, FPropertyMsg,
                              kEndpointControlChangeMsg);
  return FReady;
}

int TEndpointPath::DeviceCount(int flow) {
  if (!FReady || !epvGetDevListCnt) return 0;
  // Any nonzero flow means capture, and the count is clamped to 0..kEndpointListLength so indices
  // stay inside the fixed tables.
  return std::clamp(epvGetDevListCnt(flow == 0 ? 0 : 1), 0, epv::kEndpointListLength);
}

namespace {

// A wave device's product name holds at most 31 characters and its terminator.
constexpr int kShortNameUnits = MAXPNAMELEN;

AnsiString ToAnsi(const char16_t* text, int units) {
  // The first call only measures the converted size; with an explicit unit count the result holds
  // no terminator.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  AnsiString result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, units, result.data(), size, nullptr, nullptr);
  return result;
}

}  // namespace

// An entry past the last listed endpoint is empty and gives the empty string.
AnsiString TEndpointPath::DeviceName(int flow, int index, bool shortName) {
  const epv::EndpointEntry* list = ListOf(flow);
  if (!FReady || !list || index < 0 || index >= epv::kEndpointListLength) return {};
  const char16_t* name = list[index].name;
  // Scanning stops at kEndpointNameChars, so an entry without a terminator ends at the array's
  // end.
  const auto length =
      static_cast<int>(std::find(name, name + epv::kEndpointNameChars, u'\0') - name);
  // A short name keeps at most 31 UTF-16 units, so a 40-unit name becomes its first 31.
  return ToAnsi(name, std::min(length, shortName ? kShortNameUnits - 1 : length));
}

bool TEndpointPath::SelectPair(const AnsiString& outName, const AnsiString& inName,
                               AnsiString& foundOut, AnsiString& foundIn, bool sameDevice) {
  // Cleared first, so any early return leaves the path inactive.
  FActive = false;
  if (!FReady) return false;
  FRenderIndex = FCaptureIndex = -1;
  AnsiString renderTail;
  const int n = DeviceCount(0);
  for (int i = 0; i < n; ++i) {
    AnsiString name = DeviceName(0, i, false);
    // The first render endpoint whose name matches wins, and the matched tail is kept for the
    // capture search.
    if (const char* tail = TAudioMixer::VistaSearchDevName(name.c_str(), outName.c_str())) {
      FRenderIndex = i;
      renderTail = tail;
      foundOut = name;
      break;
    }
  }
  // With sameDevice and no render match, capture is not searched and the pair cannot be selected.
  if (!(sameDevice && FRenderIndex < 0)) {
    const int m = DeviceCount(1);
    for (int j = 0; j < m; ++j) {
      AnsiString name = DeviceName(1, j, false);
      const char* tail = TAudioMixer::VistaSearchDevName(name.c_str(), inName.c_str());
      // With sameDevice, a capture endpoint qualifies only when its tail equals the render
      // endpoint's tail.
      if (!tail || (sameDevice && renderTail != tail)) continue;
      FCaptureIndex = j;
      foundIn = name;
      break;
    }
  }
  if (!epvSlctDevFromList) return FActive;
  // Short-circuit order: the capture endpoint is selected only if the render selection succeeded.
  if (FRenderIndex >= 0 && epvSlctDevFromList(0, FRenderIndex) && FCaptureIndex >= 0 &&
      epvSlctDevFromList(1, FCaptureIndex)) {
    if (epvGetVolRange) {
      epvGetVolRange(0, &FMinDb[0], &FMaxDb[0], &FStepDb[0]);
      epvGetVolRange(1, &FMinDb[1], &FMaxDb[1], &FStepDb[1]);
    } else {
      // Fallback ranges: render -127..0 dB, capture 0..24 dB; FStepDb keeps its previous values.
      FMinDb[0] = -127.0f;
      FMaxDb[0] = 0.0f;
      FMinDb[1] = 0.0f;
      FMaxDb[1] = 24.0f;
    }
    FActive = true;
  }
  return FActive;
}

std::optional<std::pair<int, int>> TEndpointPath::Defaults() {
  if (!RenderDevList || !CaptureDevList) return std::nullopt;
  // The first entry flagged default is taken; -1 when none is flagged.
  auto firstDefault = [](const epv::EndpointEntry* list, int count) {
    for (int i = 0; i < count; ++i)
      if (list[i].isDefault) return i;
    return -1;
  };
  const int outDev = firstDefault(RenderDevList, DeviceCount(0));
  const int inDev = firstDefault(CaptureDevList, DeviceCount(1));
  // Both flows need a flagged default, or no defaults are reported.
  if (outDev < 0 || inDev < 0) return std::nullopt;
  return std::pair{outDev, inDev};
}

std::optional<TLineLevels> TEndpointPath::Levels(int dest, int) {
  // Any dest other than 0 is treated as capture, and the conn argument is ignored.
  const int flow = dest == 0 ? 0 : 1;
  TLineLevels levels;
  int left = -1, right = -1;
  if (epvGetVolume) {
    int valid = 0;
    float level = epvGetVolume(flow, 0, &valid);
    if (valid) left = DbToInt(flow, level);
    // Only render reads a second channel; for capture right stays -1 and takes left's value below.
    if (flow == 0) {
      valid = 0;
      level = epvGetVolume(0, 1, &valid);
      if (valid) right = DbToInt(0, level);
    }
  }
  // One readable channel serves for both.
  if (left >= 0 || right >= 0) {
    levels.Left = left < 0 ? right : left;
    // For example, left 40000 with right unreadable gives 40000 for both; with neither readable
    // both stay unset.
    levels.Right = right < 0 ? left : right;
  }
  const epv::EndpointEntry* list = ListOf(flow);
  const int selected = flow == 0 ? FRenderIndex : FCaptureIndex;
  // Mute is read only when the selected entry reports one; otherwise it stays unset.
  if (epvGetMute && list && selected >= 0 && selected < epv::kEndpointListLength &&
      list[selected].hasMute) {
    levels.Mute = epvGetMute(flow) ? 1 : 0;
  }
  return levels;
}

bool TEndpointPath::SetLevels(int dest, int, const TLineLevels& levels) {
  const int flow = dest == 0 ? 0 : 1;
  // Absent values become -1 before being passed on.
  const int left = levels.Left.value_or(-1);
  const int right = levels.Right.value_or(-1);
  const int mute = levels.Mute.value_or(-1);
  if (epvSetVolume) {
    epvSetVolume(flow, IntToDb(flow, left), 0);
    // An absent right channel takes the left value.
    if (flow == 0) epvSetVolume(0, IntToDb(0, right == -1 ? left : right), 1);
  }
  // Mute is passed through as given, -1 included.
  if (epvSetMute) epvSetMute(flow, mute);
  // Reports success regardless of whether the library calls were bound.
  return true;
}

int TEndpointPath::DbToInt(int flow, float level) const {
  const int f = flow == 0 ? 0 : 1;
  // Before SelectPair reads a range both bounds are 0, so every level maps to 0 and IntToDb gives
  // 0 dB.
  return DbToIntInRange(FMinDb[f], FMaxDb[f], level);
}

float TEndpointPath::IntToDb(int flow, int value) const {
  const int f = flow == 0 ? 0 : 1;
  return IntToDbInRange(FMinDb[f], FMaxDb[f], value);
}

}  // namespace vz::panel
