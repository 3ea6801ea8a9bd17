// HID report descriptions ("hid.dll"): capabilities and link collections read from
// a device's preparsed data.
#pragma once

#include "wintypes.h"

typedef UCHAR BOOLEAN;
typedef USHORT USAGE, *PUSAGE;
typedef LONG NTSTATUS;
// Opaque to callers; the structure is defined in hid_dll.cpp.
typedef struct _HIDP_PREPARSED_DATA* PHIDP_PREPARSED_DATA;

#define HIDP_STATUS_SUCCESS ((NTSTATUS)0x00110000)
// Failure codes have the top bit set, so as a LONG they are negative while success is positive.
#define HIDP_STATUS_INVALID_PREPARSED_DATA ((NTSTATUS)0xC0110001)
#define HIDP_STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0110007)

typedef struct _HIDP_CAPS {
  USAGE Usage;
  USAGE UsagePage;
  USHORT InputReportByteLength;
  USHORT OutputReportByteLength;
  USHORT FeatureReportByteLength;
  // Keeps the counts that follow at their fixed offsets; HidP_GetCaps leaves it zero.
  USHORT Reserved[17];
  USHORT NumberLinkCollectionNodes;
  USHORT NumberInputButtonCaps;
  USHORT NumberInputValueCaps;
  USHORT NumberInputDataIndices;
  USHORT NumberOutputButtonCaps;
  USHORT NumberOutputValueCaps;
  USHORT NumberOutputDataIndices;
  USHORT NumberFeatureButtonCaps;
  USHORT NumberFeatureValueCaps;
  USHORT NumberFeatureDataIndices;
} HIDP_CAPS, *PHIDP_CAPS;

// Holds a pointer, so this is the 64-bit form (24 bytes); callers use sizeof.
typedef struct _HIDP_LINK_COLLECTION_NODE {
  USAGE LinkUsage;
  USAGE LinkUsagePage;
  USHORT Parent;
  USHORT NumberOfChildren;
  USHORT NextSibling;
  USHORT FirstChild;
  // The three bit fields together fill one ULONG.
  ULONG CollectionType : 8;
  ULONG IsAlias : 1;
  ULONG Reserved : 23;
  PVOID UserContext;
} HIDP_LINK_COLLECTION_NODE, *PHIDP_LINK_COLLECTION_NODE;

#ifdef __cplusplus
// Five USHORTs, seventeen reserved, the link-node count and nine more make 32 USHORTs, 64 bytes.
static_assert(sizeof(HIDP_CAPS) == 64);
extern "C" {
#endif

// Returns one of the HIDP_STATUS codes, not a BOOLEAN.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities);
// nodesLength is in and out: the room in nodes, then the number written or needed.
NTSTATUS HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG nodesLength,
                                     PHIDP_PREPARSED_DATA preparsedData);

#ifdef __cplusplus
}
#endif
