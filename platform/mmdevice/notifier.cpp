/*
 * Keeps this process's endpoint notification clients and control-change callbacks, and passes each
 * event from the notification thread on to them. A registration first makes sure the listening
 * thread is running, then stores the interface with one added reference; a removal drops that
 * reference. endpoint_event and control_event copy their targets under mu_, taking a reference on
 * each, and call them only after the lock is released. A callback can therefore register or
 * unregister, even itself, while it is being called. After a fork, the child starts with no
 * registrations.
 */
#include "mmdevice/notifier.h"

#include <pthread.h>

#include <algorithm>
#include <future>
#include <thread>

namespace vz::mmdevice {

namespace {

// Holds a reference for the length of one call, so a callback unregistered meanwhile
// (even from inside another callback) is still alive when it is called.
template <typename I>
struct Held {
  I* p;
  explicit Held(I* i) : p(i) { p->AddRef(); }
  Held(Held&& o) noexcept : p(o.p) { o.p = nullptr; }
  Held(const Held&) = delete;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

Notifier& Notifier::get() {
  static auto* n = new Notifier;  // outlives the detached notification thread
  return *n;
}

Notifier::Notifier() {
  // A forked child has no notification thread and none of the parent's registrations.
  ::pthread_atfork(nullptr, nullptr, [] {
    Notifier& n = get();
    n.clients_.clear();
    n.controls_.clear();
    n.listening_ = false;
  });
}

HRESULT Notifier::ensure_listening() {
  // start_mu_ is separate from mu_. Concurrent first registrations wait for a single start, and
  // event dispatch, which takes mu_, is not held up by that start.
  std::lock_guard lock(start_mu_);
  if (listening_) return S_OK;
  // The promise is shared through a shared_ptr so the detached thread's lambda keeps it alive.
  // result.get() blocks until listen_for_changes calls ready. If it reports false, listening_
  // stays false and the next registration tries again.
  auto started = std::make_shared<std::promise<bool>>();
  auto result = started->get_future();
  std::thread([this, started] {
    listen_for_changes(*this, [&](bool ok) { started->set_value(ok); });
  }).detach();
  listening_ = result.get();
  return listening_ ? S_OK : E_FAIL;
}

HRESULT Notifier::add_client(IMMNotificationClient* client) {
  if (HRESULT hr = ensure_listening(); FAILED(hr)) return hr;
  std::lock_guard lock(mu_);
  // A duplicate registration returns S_OK without a second AddRef, so a single remove undoes any
  // number of adds of the same client.
  if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) return S_OK;
  client->AddRef();
  clients_.push_back(client);
  return S_OK;
}

HRESULT Notifier::remove_client(IMMNotificationClient* client) {
  {
    std::lock_guard lock(mu_);
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return E_NOTFOUND;
    clients_.erase(it);
  }
  // Release happens after the lock is dropped. It may run the client's destructor, which could
  // call back into the notifier, and std::mutex is not recursive.
  client->Release();
  return S_OK;
}

HRESULT Notifier::add_control(const EndpointKey& key, ControlKind kind,
                              IControlChangeNotify* notify) {
  if (HRESULT hr = ensure_listening(); FAILED(hr)) return hr;
  std::lock_guard lock(mu_);
  for (const ControlCallback& c : controls_)
    if (c.key == key && c.kind == kind && c.notify == notify) return S_OK;
  notify->AddRef();
  controls_.push_back({key, kind, notify});
  return S_OK;
}

bool Notifier::remove_control(const EndpointKey& key, ControlKind kind,
                              IControlChangeNotify* notify) {
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(controls_.begin(), controls_.end(), [&](const ControlCallback& c) {
      return c.key == key && c.kind == kind && c.notify == notify;
    });
    if (it == controls_.end()) return false;
    controls_.erase(it);
  }
  notify->Release();
  return true;
}

void Notifier::endpoint_event(const EndpointEvent& e) {
  std::vector<Held<IMMNotificationClient>> targets;
  {
    std::lock_guard lock(mu_);
    // Each Held made here calls AddRef while mu_ is held, so a concurrent remove cannot free the
    // client before the loop below calls it.
    for (IMMNotificationClient* c : clients_) targets.emplace_back(c);
  }
  // An empty id is passed on as a null pointer, as for a direction left without a default.
  const LPCWSTR id = e.id.empty() ? nullptr : e.id.c_str();
  for (auto& t : targets) {
    switch (e.kind) {
      case EndpointEvent::kStateChanged:
        t.p->OnDeviceStateChanged(id, e.state);
        break;
      case EndpointEvent::kAdded:
        t.p->OnDeviceAdded(id);
        break;
      case EndpointEvent::kRemoved:
        t.p->OnDeviceRemoved(id);
        break;
      case EndpointEvent::kDefaultChanged:
        t.p->OnDefaultDeviceChanged(e.flow, e.role, id);
        break;
      case EndpointEvent::kPropertyChanged:
        t.p->OnPropertyValueChanged(id, e.key);
        break;
    }
  }
}

void Notifier::control_event(const EndpointKey& key, ControlKind kind, DWORD sender,
                             const GUID& context) {
  std::vector<Held<IControlChangeNotify>> targets;
  {
    std::lock_guard lock(mu_);
    // Only callbacks registered for exactly this endpoint key and control kind are called. A
    // volume change does not reach callbacks registered only for mute.
    for (const ControlCallback& c : controls_)
      if (c.key == key && c.kind == kind) targets.emplace_back(c.notify);
  }
  static constexpr GUID kNull{};
  const GUID* ctx = IsEqualGUID(context, kNull) ? nullptr : &context;
  for (auto& t : targets) t.p->OnNotify(sender, ctx);
}

}  // namespace vz::mmdevice
