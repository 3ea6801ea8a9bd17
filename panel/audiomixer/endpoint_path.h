// TEndpointPath: the component's way over the endpoint library, loaded at run time.
// Devices are the library's render and capture endpoint tables; the handset's pair is
// one endpoint of each, whose levels the library keeps in decibels.
#pragma once

#include "epvdevtopvolctrl.h"
#include "sound_path.h"
#include "windows.h"

namespace vz::panel {

class TEndpointPath : public TSoundPath {
 public:
  // The library posts its notifications to `notify`, property changes as
  // `propertyMsg`.
  TEndpointPath(HWND notify, UINT propertyMsg);
  ~TEndpointPath() override;

  bool Enumerate() override;
  int DeviceCount(int flow) override;
  AnsiString DeviceName(int flow, int index, bool shortName) override;
  bool SelectPair(const AnsiString& outName, const AnsiString& inName, AnsiString& foundOut,
                  AnsiString& foundIn, bool sameDevice) override;
  void Close() override { FActive = false; }
  bool Active() const override { return FActive; }
  std::optional<TLineLevels> Levels(int dest, int conn) override;
  bool SetLevels(int dest, int conn, const TLineLevels& levels) override;
  std::optional<std::pair<int, int>> FindControl(uint32_t) const override { return std::nullopt; }
  bool KnowsDefaults() const override { return true; }
  std::optional<std::pair<int, int>> Defaults() override;
  // The library reports a device change as a line change.
  bool RaisesLineChanges() const override { return true; }

  // Decibels of the selected endpoint of a flow to the 0 to 65535 scale and back.
  int DbToInt(int flow, float level) const;
  float IntToDb(int flow, int value) const;

  void LoadDll();
  void FreeDll();

  // The library and what was bound from it, for the tests that look at them.
  HMODULE FDll = nullptr;
  epv::epvInitDeviceNotification_t epvInitDeviceNotification = nullptr;
  epv::epvdevenum_t epvdevenum = nullptr;
  epv::epvGetDevListCnt_t epvGetDevListCnt = nullptr;
  epv::epvSlctDevFromList_t epvSlctDevFromList = nullptr;
  epv::epvGetVolume_t epvGetVolume = nullptr;
  epv::epvSetVolume_t epvSetVolume = nullptr;
  epv::epvGetMute_t epvGetMute = nullptr;
  epv::epvSetMute_t epvSetMute = nullptr;
  epv::epvGetVolRange_t epvGetVolRange = nullptr;
  epv::EndpointEntry* RenderDevList = nullptr;
  epv::EndpointEntry* CaptureDevList = nullptr;
  int32_t FRenderIndex = -1;
  int32_t FCaptureIndex = -1;
  float FMinDb[2] = {0, 0};
  float FMaxDb[2] = {0, 0};
  float FStepDb[2] = {0, 0};
  bool FReady = false;

 private:
  epv::EndpointEntry* ListOf(int flow) const { return flow == 0 ? RenderDevList : CaptureDevList; }

  HWND FNotify;
  UINT FPropertyMsg;
  bool FActive = false;
};

}  // namespace vz::panel
