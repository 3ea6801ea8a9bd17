// TAudioMixer: the panel's way to the sound devices. It finds the handset's playback
// and recording device by name, reads and writes their volume and mute on one 0 to
// 65535 scale, names the wave devices and turns the system's change notifications
// into events on the thread that owns it.
//
// Two paths behind one interface (TSoundPath), chosen once at construction by
// GetOsClass: the mixer path (TMixerPath) over the wave and mixer services, and the
// endpoint path (TEndpointPath) over the endpoint library "epvdevtopvolctrl.dll".
// The operations the panel calls forward to the chosen path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/classes.h"
#include "mmsystem.h"
#include "sound_path.h"
#include "windows.h"

namespace vz::panel {

using forms::TComponent;
using forms::TMessage;
using forms::TNotifyEvent;
using forms::TObject;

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

class TFindWindow;
class TMixerPath;
class TEndpointPath;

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
  void CloseMixer() { FPath->Close(); }
  bool Active() const { return FPath->Active(); }
  // Mixer path: the line of the open mixer that holds control `controlId` (conn -1 for
  // the destination itself); false when no line of the tree holds it.
  bool FindControl(uint32_t controlId, int& dest, int& conn) const;

  // The line's levels, or nothing when there is no such line (see TSoundPath::Levels).
  std::optional<TLineLevels> Levels(int dest, int conn) { return FPath->Levels(dest, conn); }
  bool SetLevels(int dest, int conn, const TLineLevels& levels) {
    return FPath->SetLevels(dest, conn, levels);
  }
  // The same with -1 for what a line lacks, as the panel calls them.
  bool GetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                 bool& noMute);
  bool SetVolume(int dest, int conn, int left, int right, int mute);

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

  HWND Handle() const { return FHandle; }

  TMixerNotifyEvent OnLineChange;
  TMixerNotifyEvent OnCtrlChange;
  TMixerNotifyEvent OnPropertyChange;
  TSysDefaultEvent OnSysDefaultSuccess;
  TNotifyEvent OnSysDefaultFail;

  // The chosen path, and the same typed for the tests that look inside it: exactly
  // one of the two is set.
  TSoundPath& Path() { return *FPath; }
  TMixerPath* MixerPath() const { return FMixerPath; }
  TEndpointPath* EndpointPath() const { return FEndpointPath; }

  // Fields the panel and the tests read directly.
  bool FVistaMode = false;  // the endpoint path was chosen
  UINT FVistaMsg = 0;
  TFindWindow* FFindWindow = nullptr;
  HWND FHandle = nullptr;
  bool FReady = false;

 protected:
  // The window procedure of FHandle.
  virtual void MixerCallBack(TMessage& msg);

 private:
  static LRESULT CALLBACK UtilWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void SendToSelf(UINT msg, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<TSoundPath> FPath;
  TMixerPath* FMixerPath = nullptr;
  TEndpointPath* FEndpointPath = nullptr;
};

}  // namespace vz::panel
