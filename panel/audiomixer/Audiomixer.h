// TAudioMixer: the panel's way to the sound devices. It finds the handset's playback
// and recording device by name, reads and writes their volume and mute on one 0 to
// 65535 scale, names the wave devices and turns the system's change notifications
// into events on the thread that owns it.
//
// Two paths, chosen once at construction by GetOsClass: the mixer path (operations
// named Nor...) over the wave and mixer services, and the endpoint path (Vista...)
// over the endpoint library "epvdevtopvolctrl.dll".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "epvdevtopvolctrl.h"
#include "forms/classes.h"
#include "mmsystem.h"
#include "windows.h"

namespace vz::panel {

using forms::TComponent;
using forms::TMessage;
using forms::TNotifyEvent;
using forms::TObject;
using AnsiString = std::string;

// The running Windows: 1 for 5.0, 2 for 5.1, 3 for 6.0 exactly (the endpoint path),
// 0 for anything else or when the version cannot be read.
int GetOsClass();
int ClassifyOs(DWORD platformId, DWORD major, DWORD minor);

using TMixerNotifyEvent = std::function<void(TObject* sender, uint32_t lPara, uint32_t wPara)>;
using TSysDefaultEvent = std::function<void(TObject* sender, int outDev, int inDev)>;

// What the automation thread sends back to the component's window.
inline constexpr UINT WM_SYSDEFAULT_SUCCESS = 0x464;  // wParam playback, lParam recording
inline constexpr UINT WM_SYSDEFAULT_FAIL = 0x465;

// What the endpoint library posts besides the registered property-change message.
inline constexpr UINT kEndpointDeviceChangeMsg = MM_MIXM_LINE_CHANGE;
inline constexpr UINT kEndpointControlChangeMsg = MM_MIXM_CONTROL_CHANGE;
inline constexpr const char* kVistaMsgName = "Vedevi Msg for Vista";
inline constexpr const char* kEndpointLibraryName = "epvdevtopvolctrl.dll";

class TMixerDestinations;
class TFindWindow;

class TAudioMixer : public TComponent {
 public:
  explicit TAudioMixer(TComponent* AOwner);
  ~TAudioMixer() override;

  // Refreshes the enumeration state; drops the selected pair first.
  void Enum();
  // Selects the handset's pair; on failure both found names are empty.
  bool ActiveMixer(const AnsiString& outName, const AnsiString& inName, AnsiString& foundOut,
                   AnsiString& foundIn, bool sameDevice);
  // Mixer path: opens one mixer and reads its tree.
  void NorActiveMixer(int mixerId);
  void CloseMixer();
  // Mixer path: the line of the open mixer that holds control `controlId` (conn -1 for
  // the destination itself); false when no line of the tree holds it.
  bool FindControl(uint32_t controlId, int& dest, int& conn) const;

  // dest: destination (mixer path) or direction (endpoint path); conn: -1 for the
  // destination line, else one of its source lines (mixer path only).
  bool GetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                 bool& noMute);
  bool SetVolume(int dest, int conn, int left, int right, int mute);
  bool NorGetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                    bool& noMute);
  bool NorSetVolume(int dest, int conn, int left, int right, int mute);
  bool VistaGetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                      bool& noMute);
  bool VistaSetVolume(int dest, int conn, int left, int right, int mute);

  // Decibels of the selected endpoint of a direction to the 0 to 65535 scale and back.
  int DbToInt(int flow, float level) const;
  float IntToDb(int flow, int value) const;

  int WaveOutDevNum();
  int WaveInDevNum();
  AnsiString WaveOutDevName(int index, bool shortName);
  AnsiString WaveInDevName(int index, bool shortName);
  AnsiString WaveOutDevNormalName(int index) { return WaveOutDevName(index, false); }
  AnsiString WaveInDevNormalName(int index) { return WaveInDevName(index, false); }
  AnsiString WaveOutDevShortName(int index) { return WaveOutDevName(index, true); }
  AnsiString WaveInDevShortName(int index) { return WaveInDevName(index, true); }
  // The name tail (from the last "(") when it contains `search`, else null.
  static const char* VistaSearchDevName(const char* name, const char* search);

  // Reads (set false) or sets the Windows default playback and recording devices; the
  // outcome comes as OnSysDefaultSuccess or OnSysDefaultFail.
  void SysDefaultAudio(bool set, int outDev, int inDev);

  void LoadDll();
  void FreeDll();

  HWND Handle() const { return FHandle; }

  TMixerNotifyEvent OnLineChange;
  TMixerNotifyEvent OnCtrlChange;
  TMixerNotifyEvent OnPropertyChange;
  TSysDefaultEvent OnSysDefaultSuccess;
  TNotifyEvent OnSysDefaultFail;

  // Fields the panel and the tests read directly.
  bool FVistaMode = false;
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
  UINT FVistaMsg = 0;
  TFindWindow* FFindWindow = nullptr;
  HWND FHandle = nullptr;
  TMixerDestinations* FDestinations = nullptr;
  HMIXER FMixer = nullptr;
  bool FActive = false;
  bool FReady = false;

 protected:
  // The window procedure of FHandle.
  virtual void MixerCallBack(TMessage& msg);

 private:
  static LRESULT CALLBACK UtilWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool NorActiveMixerPair(const AnsiString& outName, const AnsiString& inName, AnsiString& foundOut,
                          AnsiString& foundIn);
  bool VistaActiveMixerPair(const AnsiString& outName, const AnsiString& inName,
                            AnsiString& foundOut, AnsiString& foundIn, bool sameDevice);
  epv::EndpointEntry* ListOf(int flow) const { return flow == 0 ? RenderDevList : CaptureDevList; }
  AnsiString VistaDevName(int flow, int index, bool shortName);
  void VistaSysDefaultAudio(bool set);
  void SendToSelf(UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace vz::panel
