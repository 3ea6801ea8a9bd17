/*
 * Connects the Sound panel's wave-device numbers to the station's audio model, fetched through the
 * current thread's queue. Device names come from winmm itself, while the default device is found,
 * and changed, by position among the model's devices for the direction.
 */
#include "audio_model.h"

#include <cstring>

#include "client/thread_queue.h"
#include "mmsystem.h"
#include "protocol/sound_views.h"

namespace vz::rundll32 {

namespace {

bool read_model(proto::SoundModel& model) {
  client::ThreadQueue* q = client::ThreadQueue::current();
  // Fails when this thread has no queue, or when the call returns anything but 0.
  return q && q->call(proto::SoundList{}, model) == 0;
}

// Each device's product name as winmm gives it (one entry per device, "" where its
// capabilities cannot be read), so the panel lists what programs read.
template <typename Caps>
std::vector<std::string> names(UINT (*count)(), MMRESULT (*caps_of)(UINT_PTR, Caps*, UINT)) {
  std::vector<std::string> out;
  const UINT n = count();
  for (UINT i = 0; i < n; ++i) {
    Caps caps{};
    // A device whose capabilities fail still gets an empty entry, so that positions keep matching
    // winmm's device numbers.
    if (caps_of(i, &caps, sizeof caps) != MMSYSERR_NOERROR) caps.szPname[0] = '\0';
    // strnlen stops at the end of the array even if the name has no NUL.
    out.emplace_back(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  }
  return out;
}

}  // namespace

std::vector<std::string> wave_names(EDataFlow flow) {
  return flow == eRender ? names(waveOutGetNumDevs, waveOutGetDevCapsA)
                         : names(waveInGetNumDevs, waveInGetDevCapsA);
}

int default_wave_device(EDataFlow flow) {
  proto::SoundModel model;
  if (!read_model(model)) return -1;
  const auto f = static_cast<uint8_t>(flow);
  auto devices = proto::wave_devices(model, f);
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i]->side(f).default_roles & (1u << proto::kConsole)) return static_cast<int>(i);
  return -1;
}

void set_default_wave_device(EDataFlow flow, int wave_device) {
  proto::SoundModel model;
  if (!read_model(model)) return;
  const auto f = static_cast<uint8_t>(flow);
  auto devices = proto::wave_devices(model, f);
  // An out-of-range number, -1 included, changes nothing.
  if (wave_device < 0 || wave_device >= static_cast<int>(devices.size())) return;
  proto::SoundSetDefault req;
  req.device = devices[static_cast<size_t>(wave_device)]->id;
  req.flow = f;
  req.roles = proto::kAllRoles;
  proto::Empty e;
  // The queue exists here, because read_model just succeeded on this same thread; the call's
  // result is not checked.
  client::ThreadQueue::current()->call(req, e);
}

}  // namespace vz::rundll32
