// Device topologies: the connectors and subunits ("parts") of an audio endpoint and
// of the adapter behind it, and the controls on subunits: per-channel decibel volume
// levels and mutes, with their change notifications.
//
// An endpoint's topology has one connector, connected to a connector of the
// adapter's topology; from there the signal path runs through subunits (volume,
// mute) to the adapter's other connector. For a render endpoint the path towards the
// adapter's input is followed with EnumPartsIncoming, for a capture endpoint with
// EnumPartsOutgoing. Control-change callbacks are called on a notification thread of
// the platform.
#pragma once

#include "objbase.h"

typedef enum {
  Connector = 0,
  Subunit = 1,
} PartType;

typedef enum {
  Unknown_Connector = 0,
  Physical_Internal = 1,
  Physical_External = 2,
  Software_IO = 3,
  Software_Fixed = 4,
  Network = 5,
} ConnectorType;

typedef enum {
  In = 0,
  Out = 1,
} DataFlow;

// Bits of a part's local identifier that tell its kind.
#define PARTTYPE_FLAG_CONNECTOR 0x00010000
#define PARTTYPE_FLAG_SUBUNIT 0x00020000
#define PARTTYPE_MASK 0x00030000
#define PARTID_MASK 0x0000FFFF

#ifdef __cplusplus

inline constexpr IID IID_IDeviceTopology = {
    0x2A07407E, 0x6497, 0x4A18, {0x97, 0x87, 0x32, 0xF7, 0x9B, 0xD0, 0xD9, 0x8F}};
inline constexpr IID IID_IConnector = {
    0x9C2C4058, 0x23F5, 0x41DE, {0x87, 0x7A, 0xDF, 0x3A, 0xF2, 0x36, 0xA0, 0x9E}};
inline constexpr IID IID_ISubunit = {
    0x82149A85, 0xDBA6, 0x4487, {0x86, 0xBB, 0xEA, 0x8F, 0x7F, 0xEF, 0xCC, 0x71}};
inline constexpr IID IID_IPart = {
    0xAE2DE0E4, 0x5BCA, 0x4F2D, {0xAA, 0x46, 0x5D, 0x13, 0xF8, 0xFD, 0xB3, 0xA9}};
inline constexpr IID IID_IPartsList = {
    0x6DAA848C, 0x5EB0, 0x45CC, {0xAE, 0xA5, 0x99, 0x8A, 0x2C, 0xDA, 0x1F, 0xFB}};
inline constexpr IID IID_IControlInterface = {
    0x45D37C3F, 0x5140, 0x444A, {0xAE, 0x24, 0x40, 0x07, 0x89, 0xF3, 0xCB, 0xF3}};
inline constexpr IID IID_IControlChangeNotify = {
    0xA09513ED, 0xC709, 0x4D21, {0xBD, 0x7B, 0x5F, 0x34, 0xC4, 0x7F, 0x39, 0x47}};
inline constexpr IID IID_IPerChannelDbLevel = {
    0xC2F8E001, 0xF205, 0x4BC9, {0x99, 0xBC, 0xC1, 0x3B, 0x1E, 0x04, 0x8C, 0xCB}};
inline constexpr IID IID_IAudioVolumeLevel = {
    0x7FB7B48F, 0x531D, 0x44A2, {0xBC, 0xB3, 0x5A, 0xD5, 0xA1, 0x34, 0xB3, 0xDC}};
inline constexpr IID IID_IAudioMute = {
    0xDF45AEEA, 0xB74A, 0x4B6B, {0xAF, 0xAD, 0x23, 0x66, 0xB6, 0xAA, 0x01, 0x2E}};

// What a subunit is (IPart::GetSubType).
inline constexpr GUID KSNODETYPE_VOLUME = {
    0x3A5ACC00, 0xC557, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr GUID KSNODETYPE_MUTE = {
    0x02B223C0, 0xC557, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr GUID KSNODETYPE_SUM = {
    0xDA441A60, 0xC556, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

struct IDeviceTopology;
struct IPart;
struct IPartsList;

// What a program implements to hear of a control's changes; dwSenderProcessId is the
// process that made the change and pguidEventContext the context it passed.
struct IControlChangeNotify : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnNotify(DWORD senderProcessId, LPCGUID eventContext) = 0;
};

struct IControlInterface : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIID(GUID* iid) = 0;
};

struct IConnector : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetType(ConnectorType* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* flow) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* other) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsConnected(BOOL* connected) = 0;
  // E_NOTFOUND for a connector that is connected to nothing.
  virtual HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** other) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* id) = 0;
};

struct ISubunit : public IUnknown {};

struct IPart : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLocalId(UINT* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartType(PartType* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubType(GUID* subtype) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetControlInterface(UINT index,
                                                        IControlInterface** control) = 0;
  // The parts next to this one on the signal path; E_NOTFOUND at either end.
  virtual HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** parts) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** parts) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** topology) = 0;
  // A control of the part: IID_IAudioVolumeLevel or IID_IAudioMute; E_NOINTERFACE for
  // a control the part does not have.
  virtual HRESULT STDMETHODCALLTYPE Activate(DWORD clsContext, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID iid,
                                                                  IControlChangeNotify* notify) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  UnregisterControlChangeCallback(IControlChangeNotify* notify) = 0;
};

struct IPartsList : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPart(UINT index, IPart** part) = 0;
};

struct IDeviceTopology : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnector(UINT index, IConnector** connector) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubunit(UINT index, ISubunit** subunit) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartById(UINT id, IPart** part) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* from, IPart* to, BOOL rejectMixedPaths,
                                                  IPartsList** parts) = 0;
};

// A volume in decibels per channel.
struct IPerChannelDbLevel : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* channels) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevelRange(UINT channel, float* minLevelDb,
                                                  float* maxLevelDb, float* steppingDb) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevel(UINT channel, float* levelDb) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevel(UINT channel, float levelDb, LPCGUID eventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevelUniform(float levelDb, LPCGUID eventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float levelsDb[], ULONG channels,
                                                        LPCGUID eventContext) = 0;
};

struct IAudioVolumeLevel : public IPerChannelDbLevel {};

struct IAudioMute : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) = 0;
};

#endif  // __cplusplus
