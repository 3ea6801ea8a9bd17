/*
 * Turns the station's sound model into endpoints and acts on their controls. Each function makes
 * one or more station requests through ask on the calling thread's queue and maps station errors
 * to HRESULTs. Names arrive as UTF-8 and are widened to UTF-16. Reads fetch either the whole model
 * or one device; writes send the endpoint's device, flow and the caller's event context.
 */
#include "mmdevice/endpoint_model.h"

#include <cstring>

#include "client/thread_queue.h"
#include "protocol/sound_views.h"
#include "winnls.h"

namespace vz::mmdevice {

namespace {

std::u16string widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call measures the UTF-16 length and the second fills the string; when the conversion
  // fails, the result is empty rather than an error.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string context_bytes(LPCGUID context) {
  if (!context) return {};
  // The GUID's raw 16 bytes; a null context sends no bytes at all.
  return std::string(reinterpret_cast<const char*>(context), sizeof(GUID));
}

// One request on the calling thread's connection, its refusal as an HRESULT.
template <typename Req>
HRESULT ask(const Req& req, typename Req::Reply& rep) {
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q) return HRESULT_FROM_WIN32(ERROR_NOT_READY);
  uint32_t err = q->call(req, rep);
  if (err == ERROR_NOT_FOUND || err == ERROR_FILE_NOT_FOUND)
    return AUDCLNT_E_DEVICE_INVALIDATED;  // the device was unplugged meanwhile
  return err ? HRESULT_FROM_WIN32(err) : S_OK;
}

EndpointInfo info_of(const proto::SoundDevice& d, uint8_t flow) {
  const proto::SoundSide& s = d.side(flow);
  EndpointInfo e;
  e.key = {d.id, static_cast<EDataFlow>(flow)};
  e.id = widen(s.endpoint_id);
  e.friendly = widen(proto::endpoint_name(d, flow));
  e.description = widen(s.description);
  e.adapter = widen(d.name);
  e.state = s.state;
  e.has_volume = s.has_volume != 0;
  e.has_mute = s.has_mute != 0;
  e.channels = s.channels;
  e.min_db = static_cast<float>(s.min_db);
  e.max_db = static_cast<float>(s.max_db);
  e.step_db = static_cast<float>(s.step_db);
  e.name_fail = s.name_fail != 0;
  return e;
}

HRESULT side_of(const EndpointKey& key, proto::SoundSide& side) {
  proto::SoundDevice d;
  // Fetches just the one device, so each level or mute read is a fresh request that sees the
  // current value.
  if (HRESULT hr = ask(proto::SoundGet{key.device}, d); FAILED(hr)) return hr;
  side = d.side(static_cast<uint8_t>(key.flow));
  // An unplugged device's endpoints stay listed, but their controls answer no more.
  return side.present && !d.removed ? S_OK : AUDCLNT_E_DEVICE_INVALIDATED;
}

}  // namespace

// Only sides marked present become endpoints, so a device may yield zero, one or two entries.
HRESULT list_endpoints(std::vector<EndpointInfo>& out) {
  out.clear();
  proto::SoundModel model;
  if (HRESULT hr = ask(proto::SoundList{}, model); FAILED(hr)) return hr;
  for (const proto::SoundDevice& d : model.devices)
    for (uint8_t flow : {proto::kRender, proto::kCapture})
      if (d.side(flow).present) out.push_back(info_of(d, flow));
  return S_OK;
}

HRESULT default_endpoint(EDataFlow flow, ERole role, EndpointInfo& out) {
  proto::SoundModel model;
  if (HRESULT hr = ask(proto::SoundList{}, model); FAILED(hr)) return hr;
  const auto f = static_cast<uint8_t>(flow);
  for (const proto::SoundDevice& d : model.devices) {
    // default_roles is a bitmask indexed by ERole; for example, eMultimedia (1) tests the bit of
    // value 2. The first active device in model order that holds the role wins.
    if (proto::side_active(d, f) && (d.side(f).default_roles & (1u << role))) {
      out = info_of(d, f);
      return S_OK;
    }
  }
  return E_NOTFOUND;
}

HRESULT get_level(const EndpointKey& key, UINT channel, float& db) {
  proto::SoundSide side;
  if (HRESULT hr = side_of(key, side); FAILED(hr)) return hr;
  // level_db may hold fewer entries than the endpoint's channel count, so the index is checked
  // again against the live list.
  if (channel >= side.level_db.size()) return E_INVALIDARG;
  db = static_cast<float>(side.level_db[channel]);
  return S_OK;
}

HRESULT set_levels(const EndpointKey& key, int channel, const std::vector<float>& levels,
                   LPCGUID context) {
  proto::SoundSetLevel req;
  req.device = key.device;
  req.flow = static_cast<uint8_t>(key.flow);
  req.context = context_bytes(context);
  proto::Empty e;
  // A negative channel sends one request for kAllChannels with levels[0], or 0 dB when levels is
  // empty.
  if (channel < 0) {
    req.channel = proto::kAllChannels;
    req.level_db = levels.empty() ? 0 : levels[0];
    return ask(req, e);
  }
  for (size_t i = 0; i < levels.size(); ++i) {
    req.channel = static_cast<uint32_t>(channel) + static_cast<uint32_t>(i);
    req.level_db = levels[i];
    // The first failing request stops the loop, and channels already sent keep their new levels.
    if (HRESULT hr = ask(req, e); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT get_mute(const EndpointKey& key, BOOL& mute) {
  proto::SoundSide side;
  if (HRESULT hr = side_of(key, side); FAILED(hr)) return hr;
  if (side.mute_fail) return E_FAIL;  // a device whose mute cannot be read
  mute = side.muted ? TRUE : FALSE;
  return S_OK;
}

HRESULT set_mute(const EndpointKey& key, BOOL mute, LPCGUID context) {
  proto::SoundSetMute req;
  req.device = key.device;
  req.flow = static_cast<uint8_t>(key.flow);
  req.muted = mute ? 1 : 0;
  req.context = context_bytes(context);
  proto::Empty e;
  return ask(req, e);
}

}  // namespace vz::mmdevice
