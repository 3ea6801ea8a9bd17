// What the handset tests share: a thread that owns the registry and pumps its
// messages (the station's notices are sent to the registry's window, and a removal
// request waits for that window's answer, so the registry cannot live on the thread
// that asks the station for the removal), a fixture that plugs devices in, and
// helpers that look at the station's side.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "USBDevice.h"
#include "hid_fixture.h"
#include "support/test_window.h"

namespace vz::test {

// A pumping thread whose work arrives as closures, run there one at a time.
class RegistryThread {
 public:
  RegistryThread();
  // Runs fn on the thread and returns when it has.
  void run(const std::function<void()>& fn);
  template <typename T>
  T get(const std::function<T()>& fn) {
    T value{};
    run([&] { value = fn(); });
    return value;
  }
  // Returns once the thread has handled every message posted to it before this call.
  void drain();

 private:
  WindowThread window_;
};

// How many handles are open on a station device (registry's, readers', the test's).
uint32_t open_handles(uint32_t id);

// A handset-like record with the given report lengths.
proto::HidRecord handset_with(uint16_t in, uint16_t out, uint16_t pid = 0x9001);

// The registry under test, built and destroyed on its own thread.
class RegistryTest : public HidTest {
 protected:
  void TearDown() override;

  void build();
  void destroy();
  // The listed device with this path, or null. Call on the registry thread.
  bridge::THidDevice* find(const std::string& path) const;
  bool listed(const std::string& path) {
    return thread_.get<bool>([&] { return find(path) != nullptr; });
  }
  unsigned count() {
    return thread_.get<unsigned>([&] { return registry_->DeviceCount(); });
  }
  // Attaches a new reader to the device with this path. The returned token is held by
  // the reader's key handler only, so it is unique again once the reader has freed
  // itself.
  std::shared_ptr<int> attach_reader(const std::string& path, bridge::TKeyEvent on_key = {});
  static bool reader_gone(const std::shared_ptr<int>& token) { return token.use_count() == 1; }

  RegistryThread thread_;
  std::unique_ptr<bridge::TUSBPhoneDevice> registry_;
  std::atomic<int> changes_{0};
};

// Runs the probe program with these arguments (and environment prefix) and returns
// its output lines.
std::vector<std::string> run_probe(const std::string& args, const std::string& env = "");

}  // namespace vz::test
