// "epvdevtopvolctrl.dll": plain exported functions over the audio endpoint services,
// and the two device tables the panel reads directly. Shared by the library and the
// programs that load it (which bind the names below with GetProcAddress).
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

namespace vz::epv {

// Entries per table: endpoints past the hundredth of a direction are not listed.
inline constexpr int kEndpointListLength = 100;
// Characters of a name kept in an entry; the terminator takes the last slot.
inline constexpr int kEndpointNameChars = 256;

// One endpoint of a direction, as the panel reads it (520 bytes).
struct EndpointEntry {
  int32_t index;                      // position in the direction's endpoint collection
  char16_t name[kEndpointNameChars];  // friendly name, terminated, at most 255 characters
  uint8_t isDefault;                  // default endpoint for the multimedia role
  uint8_t hasMute;                    // the last topology walk found a mute control
  uint8_t selected;                   // the direction's selected endpoint
  uint8_t padding;
};
static_assert(sizeof(EndpointEntry) == 520);
static_assert(offsetof(EndpointEntry, index) == 0);
static_assert(offsetof(EndpointEntry, name) == 4);
static_assert(offsetof(EndpointEntry, isDefault) == 516);
static_assert(offsetof(EndpointEntry, hasMute) == 517);
static_assert(offsetof(EndpointEntry, selected) == 518);

using EndpointList = EndpointEntry[kEndpointListLength];
static_assert(sizeof(EndpointList) == 52000);

// The exports' types, for binding by name. A direction is 0 render, 1 capture.
using epvdevenum_t = bool(WINAPI*)();
using epvdevtop_t = bool(WINAPI*)(int flow, int index);
using epvrefreshdevicelist_t = HRESULT(WINAPI*)(int flow);
using epvGetDevListCnt_t = int(WINAPI*)(int flow);
using epvGetListDevName_t = void(WINAPI*)(int flow, int index, char16_t* buffer, int length);
using epvSlctDevFromList_t = bool(WINAPI*)(int flow, int index);
using epvGetVolume_t = float(WINAPI*)(int flow, int channel, int* valid);
using epvSetVolume_t = int(WINAPI*)(int flow, float levelDb, int channel);
using epvGetMute_t = BOOL(WINAPI*)(int flow);
using epvSetMute_t = void(WINAPI*)(int flow, BOOL mute);
using epvGetVolRange_t = void(WINAPI*)(int flow, float* minDb, float* maxDb, float* stepDb);
using epvInitDeviceNotification_t = void(WINAPI*)(HWND window, UINT deviceChangeMsg,
                                                  UINT propertyChangeMsg, UINT controlChangeMsg);

}  // namespace vz::epv
