// Dialpanel's only window, Form1. Every handler of the panel is a method of this form and
// runs on its thread: the link with the bridge, the tray icon, the handset's volume and
// mute, the client's sound devices and the Windows default sound device.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Audiomixer.h"
#include "forms/vcl.h"
#include "vedazaze/dialbridge.h"

namespace vz::panel {

using vz::forms::TComponent;
using vz::forms::TMessage;
using vz::forms::TObject;

// Requests a second start hands to the running panel, and the values that make them
// genuine.
inline constexpr UINT WM_INSTANCE_CLOSE = 0x46F;
inline constexpr UINT WM_INSTANCE_SHOW = 0x470;
inline constexpr WPARAM kRequestWParam = 0x7116;
inline constexpr LPARAM kRequestLParam = 0x053914BD;
inline constexpr const char* kAppTitle = "Vedazaze";
inline constexpr const char* kFormProperty = "Vedazaze Form";
inline constexpr const char* kSearchSwitch = "RudSearchMode";
inline constexpr const char* kDestroySwitch = "RudDestroyMode";

// The command line's arguments after the program name, set by main before Form1 exists.
extern std::vector<std::string> ParamStr;
// The panel's microphone mute as last reported to the bridge: bit 0 only.
extern uint32_t MuteWord;

// Control ids of Form1's child windows, unique in the form, so that another process finds
// a control by id among the form's descendants (vzctl windows --tree lists them).
enum ControlId : int {
  kIdPageControl = 100,
  kIdTabSheetAudio,
  kIdTabSheetAbout,
  kIdGroupBoxVol,
  kIdLabelVolOut,
  kIdTrackBarVolOut,
  kIdCheckBoxVolOut,
  kIdLabelVolIn,
  kIdTrackBarVolIn,
  kIdCheckBoxVolIn,
  kIdGroupBoxSkype,
  kIdLabelSkypeOut,
  kIdComboBoxSkypeOut,
  kIdLabelSkypeIn,
  kIdComboBoxSkypeIn,
  kIdLabelSkypeRing,
  kIdComboBoxSkypeRing,
  kIdLabelSysAudioOut,
  kIdButtonSysAudioOut,
  kIdButtonDefault,
};

class TForm1 : public vz::forms::TForm {
 public:
  explicit TForm1(TComponent* AOwner);
  struct TSkypeList;

  vz::forms::TPageControl* suiPageControl1;
  vz::forms::TTabSheet* suiTabSheetAudio;
  vz::forms::TTabSheet* suiTabSheetAbout;
  vz::forms::TGroupBox* suiGroupBoxVol;
  vz::forms::TLabel* LabelVolOut;
  vz::forms::TTrackBar* suiTrackBarVolOut;
  vz::forms::TCheckBox* suiCheckBoxVolOut;
  vz::forms::TLabel* LabelVolIn;
  vz::forms::TTrackBar* suiTrackBarVolIn;
  vz::forms::TCheckBox* suiCheckBoxVolIn;
  vz::forms::TGroupBox* suiGroupBoxSkype;
  vz::forms::TLabel* LabelSkypeOut;
  vz::forms::TComboBox* suiComboBoxSkypeOut;
  vz::forms::TLabel* LabelSkypeIn;
  vz::forms::TComboBox* suiComboBoxSkypeIn;
  vz::forms::TLabel* LabelSkypeRing;
  vz::forms::TComboBox* suiComboBoxSkypeRing;
  vz::forms::TLabel* LabelSysAudioOut;
  vz::forms::TButton* suiButtonSysAudioOut;
  vz::forms::TButton* suiButtonDefault;
  vz::forms::TImageList* ImageListTrayIcon;
  vz::forms::TPopupMenu* suiPopupMenuTrayIcon;
  vz::forms::TMenuItem* ItemSetup;
  vz::forms::TMenuItem* ItemAbout;
  vz::forms::TMenuItem* ItemBar1;
  vz::forms::TMenuItem* ItemExit;
  vz::forms::TTrayIcon* TrayIconSts;
  vz::forms::TTimer* TimerDrvCheck;
  vz::forms::TTimer* TimerDevChg;
  vz::forms::TTimer* TimerKeyRepeat;
  vz::forms::TTimer* TimerMouseUp;
  TAudioMixer* AudioMixerUsb;

  // The message table (Unit1.cpp).
  void Dispatch(TMessage& m) override;

  // Start, end, window and tray (Unit1.cpp).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormClose(TObject* Sender, vz::forms::TCloseAction& Action);
  void ApplyCaptions();
  void ShowPanel();
  bool BringToFront(HWND window);
  void SetTrayIcon(int index);
  void UpdateTrayIcon();
  void suiPageControl1Change(TObject* Sender);
  void TrayIconStsRestore(TObject* Sender);
  void TrayIconStsMinimize(TObject* Sender);
  void TrayIconStsMouseUp(TObject* Sender, vz::forms::TMouseButton Button, int X, int Y);
  void suiPopupMenuTrayIconPopup(TObject* Sender);
  void ItemSetupClick(TObject* Sender);
  void ItemAboutClick(TObject* Sender);
  void ItemExitClick(TObject* Sender);
  void TimerMouseUpTimer(TObject* Sender);
  void TimerDevChgTimer(TObject* Sender);
  void suiButtonDefaultClick(TObject* Sender);
  // Enum of AudioMixerUsb: the sound devices are listed anew.
  void EnumDevices();
  // FActive of AudioMixerUsb: the handset's devices are selected and usable.
  bool MixerActive() const;

  // The link with the bridge (bridge_link.cpp).
  LRESULT SendToWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void Announce();
  void DiscoveryArrived(HWND bridge);
  void StatusArrived(TMessage& m);
  void TimerDrvCheckTimer(TObject* Sender);
  void Detach();
  void PostMuteStatus();
  void SendBridgeCommand(const std::string& text);

  // Handset volume and mute (volume.cpp).
  void SetVolumeGroup(bool enable);
  bool OpenHandsetMixer(bool refill);
  void KeyStatus(uint8_t code);
  // Forgets the held key and stops its repeat.
  void EndKeyRepeat();
  void TimerKeyRepeatTimer(TObject* Sender);
  void HandleKey(uint8_t code, int kind);
  void suiTrackBarVolOutChange(TObject* Sender);
  void suiTrackBarVolInChange(TObject* Sender);
  void AudioMixerUsbCtrlChange(TObject* Sender, uint32_t lPara, uint32_t wPara);
  void AudioMixerUsbLineChange(TObject* Sender, uint32_t lPara, uint32_t wPara);

  // The client's sound devices (skype_devices.cpp).
  void SetSkypeGroup(bool enable);
  void FillDeviceLists();
  void QueryAudioOut();
  void QueryAudioIn();
  void QueryRinger();
  void ReapplyChoices();
  void CheckReply(const std::string& text, const std::string& prefix, TSkypeList& list);
  // The remembered choices, kept in the registry (choices.cpp).
  void ChoicesHook();
  void RestoreChoices();
  void suiComboBoxSkypeOutChange(TObject* Sender);
  void AudioMixerUsbPropertyChange(TObject* Sender, uint32_t lPara, uint32_t wPara);

  // The Windows default sound device (windows_default.cpp).
  void ReadSoundMapper(std::string& playback, std::string& recording);
  void FixWindowsDefault();
  void suiButtonSysAudioOutClick(TObject* Sender);

  // What the Parts call the form's state; public so tests can read it.
  UINT FMsgDeviceChange = 0;
  UINT FMsgDiscover = 0;
  UINT FMsgAttach = 0;
  HWND FBridgeWnd = nullptr;
  HWND FBridgeWndCopy = nullptr;
  uint32_t FStatusWord = 0;
  uint32_t FStatusValue = 0;
  bool FSearchMode = false;
  bool FExiting = false;
  bool FReapplyPending = true;
  bool FRefreshing = false;
  uint8_t FPrevKey = 0;
  uint8_t FCurKey = 0;
  POINT FMenuPos{0, 0};
  std::string FHandsetOutName;
  std::string FHandsetInName;
  std::string FChoiceOut;
  std::string FChoiceIn;
  std::string FChoiceRing;
  // The choices the user made (this run or an earlier one), "" for none: only these are
  // kept across runs.
  std::string FUserChoiceOut;
  std::string FUserChoiceIn;
  std::string FUserChoiceRing;
  // Where a list's SET stands: replies count against a choice only once it was sent,
  // and only one refusal counts per SET (its own reply and the GET behind it may both
  // name another device).
  enum SetState : uint8_t { kNotSent, kSent, kRefusalCounted };
  // One of the client's three device lists: everything that tells them apart.
  struct TSkypeList {
    vz::forms::TComboBox* Combo = nullptr;
    const char* Word = "";              // in its GET and SET commands and in the client's replies
    bool Input = false;                 // lists the recording devices rather than the playback ones
    std::string* Choice = nullptr;      // FChoiceOut, FChoiceIn or FChoiceRing
    std::string* UserChoice = nullptr;  // FUserChoiceOut, ...
    const std::string* HandsetName = nullptr;  // FHandsetOutName or FHandsetInName
    SetState State = kNotSent;
    int Retries = 0;  // refusals of the handset's name counted since the last agreement
  };
  TSkypeList FSkypeOut, FSkypeIn, FSkypeRing;
  // The three in the order of their queries: output, input, ringing.
  std::array<TSkypeList*, 3> SkypeLists() { return {&FSkypeOut, &FSkypeIn, &FSkypeRing}; }
  std::string FNameFilter = "USB";
  bool FIsXp = false;

  bool HandsetPresent() const { return (FStatusWord & 0xFF00) != 0; }
  bool ClientAttached() const { return (FStatusWord & 0x00FF) != 0; }

 private:
  void BuildControls();
  // volume.cpp
  void SetBar(vz::forms::TTrackBar* bar, int position, int enabled, int minimum, int maximum);
  void SetBox(vz::forms::TCheckBox* box, int checked, int enabled);
  bool LoadLine(int dest, int conn, vz::forms::TTrackBar* bar, vz::forms::TCheckBox* box,
                int minimum, int maximum);
  bool LinesDiffer();
  void CopySpeakerTo(int conn);
  // Whether the speaker's first source line holds something else than the panel last
  // copied onto it: a change made elsewhere, not the panel's own coming back.
  bool SourceChangedElsewhere();
  int FCopiedLevel = -1;  // what the panel last copied onto that line
  int FCopiedMute = -1;
  // skype_devices.cpp
  void SetUpSkypeLists();
  TSkypeList* SkypeListOf(vz::forms::TComboBox* combo);
  void Query(const TSkypeList& list);
  std::string WindowsDefaultFor(const TSkypeList& list);
  void SendSetCommand(TSkypeList& list);
  void RememberChoice(TSkypeList& list);
  // The choice of an untouched list: the user's kept choice while its device is listed,
  // else the handset's device.
  void TakeInitialChoice(TSkypeList& list);
  bool DeviceListed(const TSkypeList& list, const std::string& name);
  int DeviceCount(const TSkypeList& list);
  // windows_default.cpp
  int NonHandsetDevice(int count, bool output);
  void WMCopyData(TMessage& m);
  void InstanceRequest(TMessage& m);
};

extern TForm1* Form1;

// Whether the one argument is exactly this switch (case counting).
bool OnlyArgumentIs(const char* word);
// The bridge's path: the panel's own path without its last seven characters, plus ".exe".
std::string BridgePath(const std::string& panelPath);
// The Windows system folder, "" when it cannot be read.
std::string GetSystemDir();
// Starts the bridge next to this program.
void StartBridge();
// True for the first instance; otherwise hands the request to the running one.
bool CheckSingleInstance();

}  // namespace vz::panel
