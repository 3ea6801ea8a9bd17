// What the wave and mixer services know of the audio model: the station's current
// model, the mixer handles this process has open, and how a HMIXEROBJ argument
// resolves to a device.
#pragma once

#include <cstdint>
#include <memory>

#include "mmsystem.h"
#include "protocol/sound.h"
#include "protocol/sound_views.h"

namespace vz::mm {

// The model as the station has it now; false when the station cannot be reached.
bool read_model(proto::SoundModel& model);

// Sends a request to the station on the calling thread's connection; the Windows
// error code, or ERROR_NOT_READY without a station.
template <typename Req>
uint32_t station_call(const Req& req, typename Req::Reply& rep);

// A mixer object resolved against the model: the device and its mixer number.
struct Target {
  proto::SoundModel model;
  const proto::SoundDevice* device = nullptr;
  UINT mixer_id = 0;
};

// Resolves a mixer object by the MIXER_OBJECTF_* bits of flags: a mixer number, an
// open mixer handle, or a wave device number. MMSYSERR_* on failure.
MMRESULT resolve(HMIXEROBJ object, DWORD flags, Target& out);

// Open mixer handles of this process, each with its device as it was when opened.
// A device's lines and controls keep their shape while it lives (only values
// change), so a write through an open mixer is checked against that record.
void remember_mixer(uint32_t handle, const proto::SoundDevice& device);
bool forget_mixer(uint32_t handle);
bool mixer_device(uint32_t handle, uint32_t& device);
std::shared_ptr<const proto::SoundDevice> mixer_record(uint32_t handle);

// A station error as an MMSYSERR_* result.
MMRESULT mm_error(uint32_t station_error);

// Puts a name the model holds (UTF-8) into a fixed field of an A record: in the
// process's ANSI code page ('?' for a character it lacks), cut at a character to fit
// with its terminator.
void ansi_name(char* field, size_t size, const std::string& utf8);

// The product name of a device's wave device of direction flow, as this machine's
// Windows names it (proto::wave_name).
std::string wave_name(const proto::SoundDevice& d, uint8_t flow);

}  // namespace vz::mm
