// The virtual sound devices: one audio model that the wave and mixer view and the
// endpoint view both read and change. A device is described once (its sides, their
// decibel volume and mute, and its mixer); the station keeps the current values and
// tells every listener of both views about each change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

// Directions, as EDataFlow numbers them.
enum SoundFlow : uint8_t { kRender = 0, kCapture = 1 };
// Endpoint states, as DEVICE_STATE_* numbers them.
enum SoundState : uint32_t {
  kStateActive = 1,
  kStateDisabled = 2,
  kStateNotPresent = 4,
  kStateUnplugged = 8,
};
// Roles, as ERole numbers them; a side's default_roles holds bit (1 << role).
enum SoundRole : uint8_t { kConsole = 0, kMultimedia = 1, kCommunications = 2 };
inline constexpr uint8_t kAllRoles = 7;

enum ControlKind : uint8_t { kVolumeControl = 0, kMuteControl, kMixerControl, kMuxControl };
// A destination line that stands for no side of the device.
inline constexpr uint8_t kNoSide = 0xFF;
// A channel argument meaning every channel.
inline constexpr uint32_t kAllChannels = 0xFFFFFFFF;

// One mixer control. Values: one per channel (one in all for a uniform control),
// times the item count for a control with `multiple`, channel by channel. Volumes
// run 0..65535, the others are 0 or 1.
struct SoundControl {
  uint32_t id = 0;  // dwControlID, unique within the device; the station numbers them
  uint8_t kind = kVolumeControl;
  uint8_t uniform = 0;
  uint8_t multiple = 0;
  uint8_t disabled = 0;
  uint32_t items = 0;  // mixer and mux controls: one item per source line
  uint8_t bound = 0;   // set by the station: the value is the side's level or mute
  std::vector<int32_t> values;
  VZ_FIELDS(id, kind, uniform, multiple, disabled, items, bound, values)
  bool operator==(const SoundControl&) const = default;
};

struct SoundLine {
  uint32_t id = 0;  // dwLineID, set by the station
  std::string name;
  std::string short_name;
  uint32_t component_type = 0;  // MIXERLINE_COMPONENTTYPE_*
  uint32_t channels = 1;
  std::vector<SoundControl> controls;
  // Faults a device can show: mixerGetLineInfo or mixerGetLineControls fails for it.
  uint8_t info_fail = 0;
  uint8_t controls_fail = 0;
  VZ_FIELDS(id, name, short_name, component_type, channels, controls, info_fail, controls_fail)
  bool operator==(const SoundLine&) const = default;
};

struct SoundDestination {
  SoundLine line;
  uint8_t side = kNoSide;  // the side whose level and mute its first controls show
  std::vector<SoundLine> sources;
  VZ_FIELDS(line, side, sources)
  bool operator==(const SoundDestination&) const = default;
};

// The playback (render) or recording (capture) side of a device: an endpoint.
struct SoundSide {
  uint8_t present = 0;
  std::string description;  // "Speakers": the endpoint is "Speakers (<device name>)"
  uint32_t channels = 2;
  double min_db = -96.0;
  double max_db = 0.0;
  double step_db = 0.5;
  uint8_t has_volume = 1;
  uint8_t has_mute = 1;
  uint32_t state = kStateActive;
  std::vector<double> level_db;  // one per channel
  uint8_t muted = 0;
  uint8_t default_roles = 0;  // bit (1 << role) while it is the default for that role
  std::string endpoint_id;    // set by the station
  // Faults a device can show: the endpoint's properties (its name) cannot be opened,
  // its mute cannot be read.
  uint8_t name_fail = 0;
  uint8_t mute_fail = 0;
  VZ_FIELDS(present, description, channels, min_db, max_db, step_db, has_volume, has_mute, state,
            level_db, muted, default_roles, endpoint_id, name_fail, mute_fail)
  bool operator==(const SoundSide&) const = default;
};

struct SoundDevice {
  uint32_t id = 0;  // set by the station; never reused while it runs
  std::string name;
  uint8_t caps_fail = 0;        // the wave capability queries of its devices fail
  uint8_t mixer_caps_fail = 0;  // the capability query of its mixer fails
  SoundSide playback;
  SoundSide recording;
  std::vector<SoundDestination> destinations;  // its mixer
  // Set by the station for an unplugged device: it stays, its endpoints not present,
  // until a device of the same name and sides is plugged in again.
  uint8_t removed = 0;
  VZ_FIELDS(id, name, caps_fail, mixer_caps_fail, playback, recording, destinations, removed)
  bool operator==(const SoundDevice&) const = default;

  SoundSide& side(uint8_t flow) { return flow == kRender ? playback : recording; }
  const SoundSide& side(uint8_t flow) const { return flow == kRender ? playback : recording; }
};

// ---- requests ----

struct SoundModel {
  uint64_t generation = 0;  // grows with every change of any value or device
  std::vector<SoundDevice> devices;
  VZ_FIELDS(generation, devices)
};
// Every device, in the station's order, with its current values.
struct SoundList {
  using Reply = SoundModel;
  VZ_FIELDS()
};
// One device with its current values.
struct SoundGet {
  using Reply = SoundDevice;
  uint32_t device = 0;
  VZ_FIELDS(device)
};

// Plugs a device in (ids are assigned; the record is checked as a profile entry is)
// and broadcasts "winmm_devicechange". An unplugged device of the same name and sides
// comes back under its old id, its endpoints active again.
struct SoundAdd {
  using Reply = SoundDevice;
  SoundDevice device;
  VZ_FIELDS(device)
};
// Unplugs a device: its endpoints stay, not present (DEVICE_STATE_NOTPRESENT), its
// wave devices and mixer go.
struct SoundRemove {
  using Reply = Empty;
  uint32_t device = 0;
  VZ_FIELDS(device)
};
// Gives a device another name (1 to 255 bytes of UTF-8): its endpoints' friendly names
// and its wave devices' names follow.
struct SoundRename {
  using Reply = Empty;
  uint32_t device = 0;
  std::string name;
  VZ_FIELDS(device, name)
};

// The endpoint view's writes. `context` is the caller's event-context GUID (16 bytes,
// or empty for none); listeners get it back with the change.
struct SoundSetLevel {
  using Reply = Empty;
  uint32_t device = 0;
  uint8_t flow = kRender;
  uint32_t channel = kAllChannels;
  double level_db = 0;  // clamped to the side's range
  std::string context;
  VZ_FIELDS(device, flow, channel, level_db, context)
};
struct SoundSetMute {
  using Reply = Empty;
  uint32_t device = 0;
  uint8_t flow = kRender;
  uint8_t muted = 0;
  std::string context;
  VZ_FIELDS(device, flow, muted, context)
};
// Makes a side the default endpoint of its direction for the roles in `roles`.
struct SoundSetDefault {
  using Reply = Empty;
  uint32_t device = 0;
  uint8_t flow = kRender;
  uint8_t roles = kAllRoles;
  VZ_FIELDS(device, flow, roles)
};
// Plugs or unplugs, enables or disables a side (a DEVICE_STATE_* value).
struct SoundSetState {
  using Reply = Empty;
  uint32_t device = 0;
  uint8_t flow = kRender;
  uint32_t state = kStateActive;
  VZ_FIELDS(device, flow, state)
};

// The mixer view's write: every value of one control (see SoundControl). A write
// through an open mixer names it: the handle must be the caller's own, on that
// device, and the device must still have a mixer (proto::is_mixer).
struct MixerSetValues {
  using Reply = Empty;
  uint32_t device = 0;
  uint32_t control = 0;
  std::vector<int32_t> values;
  uint32_t mixer = 0;  // 0: by device alone, as the tools write
  VZ_FIELDS(device, control, values, mixer)
};
// Opens a device's mixer; changes then reach the window as MM_MIXM_CONTROL_CHANGE
// (wParam the handle, lParam the control id) until it is closed or the process ends.
// Open mixers are numbered from here on, far above any mixer id, so that a function
// taking either (mixerGetDevCapsA) can tell them apart.
inline constexpr uint32_t kFirstMixerHandle = 0x10000;
struct MixerOpened {
  uint32_t handle = 0;
  VZ_FIELDS(handle)
};
struct MixerOpen {
  using Reply = MixerOpened;
  uint32_t device = 0;
  uint32_t hwnd = 0;  // 0: no callback window
  VZ_FIELDS(device, hwnd)
};
struct MixerClose {
  using Reply = Empty;
  uint32_t handle = 0;
  VZ_FIELDS(handle)
};

// Registers (on = 1) or withdraws the calling thread's connection as a listener: it
// gets a SoundEvent packet for every change until it withdraws or ends.
struct SoundWatch {
  using Reply = Empty;
  uint8_t on = 1;
  VZ_FIELDS(on)
};

// ---- the packet listeners get ----

enum SoundEventKind : uint8_t {
  kLevelChanged = 1,  // a side's level: flow, control (the mixer control, 0 if none)
  kMuteChanged,       // a side's mute: flow, control
  kControlChanged,    // a mixer control that is no side's level or mute: control
  kEndpointAdded,     // flow, endpoint_id
  kEndpointRemoved,   // flow, endpoint_id
  kStateChanged,      // flow, endpoint_id, state
  kDefaultChanged,    // flow, role, endpoint_id (empty: no default any more)
  kNameChanged,       // flow, endpoint_id: the device's name, and so the endpoint's
};
struct SoundEvent {
  uint8_t kind = 0;
  uint32_t device = 0;
  uint8_t flow = kRender;
  uint8_t role = 0;
  uint32_t control = 0;
  uint32_t state = 0;
  uint32_t sender_pid = 0;  // the process that made the change (0: the station)
  std::string context;      // the writer's event-context GUID, if it gave one
  std::string endpoint_id;
  VZ_FIELDS(kind, device, flow, role, control, state, sender_pid, context, endpoint_id)
};

}  // namespace vz::proto
