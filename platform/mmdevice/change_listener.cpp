// The notification thread's work: watch the audio model on the thread's own
// connection and hand each change to the notifier.
#include <atomic>
#include <cstring>

#include "client/thread_queue.h"
#include "functiondiscoverykeys_devpkey.h"
#include "mmdevice/notifier.h"
#include "protocol/protocol.h"

namespace vz::mmdevice {

namespace {

// The queue that watches; changes that reach any other queue of the process are not
// ours (a tool may watch the model for itself).
std::atomic<client::ThreadQueue*> g_watcher{nullptr};

std::u16string widen_ascii(const std::string& id) {
  return std::u16string(id.begin(), id.end());  // identifiers are ASCII
}

GUID context_of(const std::string& bytes) {
  GUID g{};
  if (bytes.size() == sizeof g) std::memcpy(&g, bytes.data(), sizeof g);
  return g;
}

void on_sound_event(client::ThreadQueue& q, const transport::Packet& p) {
  if (&q != g_watcher.load()) return;
  proto::SoundEvent e;
  if (!p.decode(e) || e.flow > proto::kCapture) return;
  Notifier& n = Notifier::get();
  const EndpointKey key{e.device, static_cast<EDataFlow>(e.flow)};
  EndpointEvent ev;
  ev.id = widen_ascii(e.endpoint_id);
  ev.flow = key.flow;
  switch (e.kind) {
    case proto::kLevelChanged:
    case proto::kMuteChanged:
      n.control_event(key,
                      e.kind == proto::kLevelChanged ? ControlKind::kVolume : ControlKind::kMute,
                      e.sender_pid, context_of(e.context));
      return;
    case proto::kEndpointAdded:
      ev.kind = EndpointEvent::kAdded;
      break;
    case proto::kEndpointRemoved:
      ev.kind = EndpointEvent::kRemoved;
      break;
    case proto::kStateChanged:
      ev.kind = EndpointEvent::kStateChanged;
      ev.state = e.state;
      break;
    case proto::kDefaultChanged:
      if (e.role > eCommunications) return;
      ev.kind = EndpointEvent::kDefaultChanged;
      ev.role = static_cast<ERole>(e.role);
      break;
    case proto::kNameChanged:
      ev.kind = EndpointEvent::kPropertyChanged;
      ev.key = PKEY_Device_FriendlyName;
      break;
    default:
      return;  // a mixer control no endpoint shows
  }
  n.endpoint_event(ev);
}

}  // namespace

void listen_for_changes(Notifier&, const std::function<void(bool)>& ready) {
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q) {
    ready(false);
    return;
  }
  g_watcher = q;
  client::ThreadQueue::register_handler(proto::kind_of<proto::SoundEvent>, on_sound_event);
  proto::Empty e;
  if (q->call(proto::SoundWatch{1}, e) != 0) {
    g_watcher = nullptr;
    ready(false);
    return;
  }
  ready(true);
  while (q->wait_packets(-1)) {
  }
  g_watcher = nullptr;
}

}  // namespace vz::mmdevice
