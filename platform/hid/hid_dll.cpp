// "hid.dll": the HID interface class, and what an open device handle tells about its
// device (attributes, capabilities, link collections).
#include <cstring>
#include <mutex>
#include <set>

#include "hidsdi.h"
#include "kernel/hid_file.h"
#include "winbase.h"
#include "winerror.h"

namespace {

// The HID interface class, copied out by HidD_GetHidGuid; setupapi_dll.cpp holds the same bytes
// and lists interfaces only for this class.
constexpr GUID kHidGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

}  // namespace

// What HidD_GetPreparsedData hands out: the device description, read once.
struct _HIDP_PREPARSED_DATA {
  // Filled once by hid_device_of when the block is made; HidP_GetCaps and
  // HidP_GetLinkCollectionNodes read this copy and never refresh it from the device.
  vz::proto::HidRecord device;
};

namespace {

// Blocks handed out and not yet freed, so a stray pointer is refused, not followed.
struct Blocks {
  std::mutex mu;
  // Every block from HidD_GetPreparsedData that HidD_FreePreparsedData has not yet removed; read
  // and changed only while mu is held.
  std::set<const _HIDP_PREPARSED_DATA*> live;
};
Blocks& blocks() {
  // A heap object that is never deleted, so it is not destroyed at exit and late calls still find
  // the mutex and set.
  static auto* b = new Blocks;
  return *b;
}
bool is_live(const _HIDP_PREPARSED_DATA* p) {
  std::lock_guard lock(blocks().mu);
  return blocks().live.count(p) != 0;
}

}  // namespace

extern "C" {

void HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid) *hidGuid = kHidGuid;
}

// The block is allocated before the lookup so hid_device_of fills it in place; on failure it is
// deleted unregistered, and it is added to the live set before the caller sees the pointer.
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData) {
  if (!preparsedData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto block = new _HIDP_PREPARSED_DATA;
  if (!vz::kernel::hid_device_of(device, block->device)) {
    delete block;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(blocks().mu);
    blocks().live.insert(block);
  }
  *preparsedData = block;
  return TRUE;
}

// Erasing under the lock decides ownership: only the call that removes the pointer deletes it, so
// a second free or a pointer never handed out gets ERROR_INVALID_PARAMETER.
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
  {
    std::lock_guard lock(blocks().mu);
    if (!blocks().live.erase(preparsedData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  delete preparsedData;
  return TRUE;
}

// A null attributes short-circuits the handle lookup and reports ERROR_INVALID_PARAMETER; Size is
// then always written as 10.
BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
  vz::proto::HidRecord d;
  if (!attributes || !vz::kernel::hid_device_of(device, d)) {
    SetLastError(attributes ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = d.vendor_id;
  attributes->ProductID = d.product_id;
  attributes->VersionNumber = d.version;
  return TRUE;
}

// Sets no last error; a null caps also reports invalid preparsed data. The memset leaves every
// field not filled below, such as the feature length and button counts, at zero.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS caps) {
  if (!caps || !is_live(preparsedData)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  const auto& d = preparsedData->device;
  std::memset(caps, 0, sizeof *caps);
  caps->UsagePage = d.collections.empty() ? d.usage_page : d.collections[0].usage_page;
  caps->Usage = d.collections.empty() ? d.usage : d.collections[0].usage;
  caps->InputReportByteLength = d.input_length;
  caps->OutputReportByteLength = d.output_length;
  caps->NumberLinkCollectionNodes = static_cast<USHORT>(d.collections.size());
  return HIDP_STATUS_SUCCESS;
}

// Two-call pattern: a length below the count, or null nodes while there are nodes, writes the
// count and returns BUFFER_TOO_SMALL; with no collections, null nodes succeeds with length 0.
NTSTATUS HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG nodesLength,
                                     PHIDP_PREPARSED_DATA preparsedData) {
  if (!nodesLength || !is_live(preparsedData)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  const auto& list = preparsedData->device.collections;
  ULONG count = static_cast<ULONG>(list.size());
  if (*nodesLength < count || (!nodes && count)) {
    *nodesLength = count;
    return HIDP_STATUS_BUFFER_TOO_SMALL;
  }
  for (ULONG i = 0; i < count; ++i) {
    HIDP_LINK_COLLECTION_NODE n{};
    n.LinkUsage = list[i].usage;
    n.LinkUsagePage = list[i].usage_page;
    // Node 0 is the root, so its parent is forced to 0 whatever the record holds.
    n.Parent = i == 0 ? 0 : list[i].parent;
    n.CollectionType = list[i].collection_type;
    // Children in declared order: the first one, and each one's next sibling.
    for (ULONG j = 1; j < count; ++j) {
      if (list[j].parent != i) continue;
      if (n.NumberOfChildren++ == 0) n.FirstChild = static_cast<USHORT>(j);
    }
    // Example: parents [root, 0, 0, 1] give node 0 two children with FirstChild 1, node 1
    // NextSibling 2, node 2 NextSibling 0 as none follows, and the root keeps 0.
    if (i != 0) {
      for (ULONG j = i + 1; j < count; ++j) {
        if (list[j].parent == list[i].parent) {
          n.NextSibling = static_cast<USHORT>(j);
          break;
        }
      }
    }
    nodes[i] = n;
  }
  *nodesLength = count;
  return HIDP_STATUS_SUCCESS;
}

}  // extern "C"
