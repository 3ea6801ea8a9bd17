// The registrations of this process's endpoint and control-change callbacks, and the
// notification thread that calls them. The thread is started by the first
// registration; it has its own station connection, on which the station reports every
// change of the audio model, and calls the callbacks that registered for it, as the
// audio service calls them on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mmdevice/controls.h"
#include "mmdevice/endpoint_model.h"

namespace vz::mmdevice {

struct EndpointEvent {
  enum Kind : uint8_t { kStateChanged, kAdded, kRemoved, kDefaultChanged, kPropertyChanged };
  Kind kind = kStateChanged;
  std::u16string id;  // empty for a direction left without a default
  DWORD state = 0;
  EDataFlow flow = eRender;
  ERole role = eConsole;
  PROPERTYKEY key{};
};

class Notifier {
 public:
  static Notifier& get();

  HRESULT add_client(IMMNotificationClient* client);
  HRESULT remove_client(IMMNotificationClient* client);
  HRESULT add_control(const EndpointKey& key, ControlKind kind, IControlChangeNotify* notify);
  // False when that callback was not registered for that control.
  bool remove_control(const EndpointKey& key, ControlKind kind, IControlChangeNotify* notify);

  // What the notification thread hears from the station.
  void endpoint_event(const EndpointEvent& e);
  void control_event(const EndpointKey& key, ControlKind kind, DWORD sender, const GUID& context);

 private:
  Notifier();
  // Starts the thread unless it runs; fails when it cannot reach the station.
  HRESULT ensure_listening();

  struct ControlCallback {
    EndpointKey key;
    ControlKind kind;
    IControlChangeNotify* notify;
  };

  std::mutex mu_;
  std::vector<IMMNotificationClient*> clients_;
  std::vector<ControlCallback> controls_;
  std::mutex start_mu_;
  bool listening_ = false;
};

// Run on the notification thread: subscribes this thread's connection to the audio
// model's changes, calls ready(true) (or ready(false) when it cannot), and then hands
// each change to the notifier until the station goes away.
void listen_for_changes(Notifier& notifier, const std::function<void(bool)>& ready);

}  // namespace vz::mmdevice
