// The library's one state per process: the device enumerator, per direction the
// endpoint collection, the selected endpoint and the controls found on it, the
// notification target and the callback objects. Exports run on the panel's main
// thread only; callbacks touch nothing here but the target.
#pragma once

#include "com_ptr.h"
#include "devicetopology.h"
#include "epvdevtopvolctrl.h"
#include "mmdeviceapi.h"
#include "notifications.h"

namespace vz::epv {

// A control-change callback and the part it is registered on, if any.
struct ControlCallback {
  CAudioCtrlNotification* callback = nullptr;  // one reference, held until unload
  ComPtr<IPart> part;
  bool registered = false;

  void Withdraw();
  void MoveTo(IPart* newPart, REFIID control);
};

struct Direction {
  ComPtr<IMMDeviceCollection> collection;
  ComPtr<IMMDevice> selected;
  int selectedIndex = -1;
  ComPtr<IAudioVolumeLevel> volume;
  ComPtr<IAudioMute> mute;
  ControlCallback volumeCallback;
  ControlCallback muteCallback;
};

struct LibraryState {
  ComPtr<IMMDeviceEnumerator> enumerator;
  Direction directions[2];
  NotificationTarget target;
  CAudioDevClientNotification* client = nullptr;  // one reference, held until unload
  bool clientRegistered = false;
};

LibraryState& State();

// 0 for render, 1 for every other value: no direction argument indexes out of range.
inline int FlowIndex(int flow) {
  return flow == 0 ? 0 : 1;
}
inline Direction& DirectionOf(int flow) {
  return State().directions[FlowIndex(flow)];
}

// Releases the direction's volume and mute controls and withdraws their callbacks.
void DropControls(Direction& d);

// The direction's table; an entry only for a listed position, else null.
EndpointEntry* EntryAt(int flow, int index);

// The friendly name of an endpoint; false when the store or the name cannot be read.
bool ReadFriendlyName(IMMDevice* device, char16_t* buffer, size_t length);

}  // namespace vz::epv
