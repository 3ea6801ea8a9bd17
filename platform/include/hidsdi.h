// The HID class library ("hid.dll"): the interface class and what an open device
// handle tells about its device.
#pragma once

#include "hidpi.h"
#include "wintypes.h"

// Packed: the programs size this record as 10 bytes.
#pragma pack(push, 1)
typedef struct _HIDD_ATTRIBUTES {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
} HIDD_ATTRIBUTES, *PHIDD_ATTRIBUTES;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(HIDD_ATTRIBUTES) == 10);
extern "C" {
#endif

void HidD_GetHidGuid(LPGUID hidGuid);
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);
BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);

#ifdef __cplusplus
}
#endif
