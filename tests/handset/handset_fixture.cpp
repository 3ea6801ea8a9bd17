/*
 * Gives the handset tests a thread that owns a message window and runs work sent to it, plus
 * helpers around it. RegistryThread::run sends a closure's address to that window and blocks until
 * it has run there. RegistryTest builds and destroys the registry on this thread, and find and
 * attach_reader are called from inside run. run_probe runs the probe program and returns its
 * output as lines.
 */
#include "handset_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/command.h"

namespace vz::test {

namespace {

// Private message numbers above WM_USER, so they cannot clash with the system's messages.
constexpr UINT kRun = WM_USER + 1;
constexpr UINT kDrained = WM_USER + 2;

}  // namespace

RegistryThread::RegistryThread()
    : window_([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kRun) {
          (*reinterpret_cast<const std::function<void()>*>(l))();
          return 0;
        }
        if (m == kDrained) {
          reinterpret_cast<std::atomic<bool>*>(l)->store(true);
          return 0;
        }
        return DefWindowProcA(h, m, w, l);
      }) {}

void RegistryThread::run(const std::function<void()>& fn) {
  SendMessageA(window_.hwnd(), kRun, 0, reinterpret_cast<LPARAM>(&fn));
}

void RegistryThread::drain() {
  std::atomic<bool> done{false};
  // A posted message is queued behind every message posted before it, so done becomes true only
  // once those have been handled.
  PostMessageA(window_.hwnd(), kDrained, 0, reinterpret_cast<LPARAM>(&done));
  eventually([&] { return done.load(); });
}

uint32_t open_handles(uint32_t id) {
  proto::HidDeviceList list;
  client::ThreadQueue::current()->call(proto::HidList{}, list);
  for (const auto& d : list.devices)
    if (d.id == id) return d.open_handles;
  return 0;
}

proto::HidRecord handset_with(uint16_t in, uint16_t out, uint16_t pid) {
  proto::HidRecord r = handset(0x062a, pid);
  r.input_length = in;
  r.output_length = out;
  return r;
}

void RegistryTest::TearDown() {
  // The registry is freed on its own thread before the base fixture tears down.
  destroy();
  HidTest::TearDown();
}

void RegistryTest::build() {
  thread_.run([this] {
    registry_ = std::make_unique<bridge::TUSBPhoneDevice>();
    registry_->SetOnChange([this] { ++changes_; });
  });
}

void RegistryTest::destroy() {
  // Reset on the registry thread, because the registry's window belongs to it.
  if (registry_) thread_.run([this] { registry_.reset(); });
}

bridge::THidDevice* RegistryTest::find(const std::string& path) const {
  for (unsigned i = 0; i < registry_->DeviceCount(); ++i)
    if (registry_->Device(i)->Path == path) return registry_->Device(i);
  return nullptr;
}

std::shared_ptr<int> RegistryTest::attach_reader(const std::string& path,
                                                 bridge::TKeyEvent on_key) {
  auto token = std::make_shared<int>(0);
  thread_.run([&] {
    bridge::THidDevice* device = find(path);
    ASSERT_NE(device, nullptr) << path;
    auto* reader = new bridge::TUSBPhoneDataReadThread;
    // The handler holds a copy of token, so its use count stays at two until the reader frees
    // itself.
    reader->SetOnKey([token, on_key](uint8_t code) {
      if (on_key) on_key(code);
    });
    device->AttachReader(reader);
  });
  return token;
}

std::vector<std::string> run_probe(const std::string& args, const std::string& env) {
  CommandOutcome probe =
      run_command(env + " " + std::string(VZ_HANDSET_PROBE) + " " + args + " 2>&1");
  std::vector<std::string> lines;
  std::istringstream in(probe.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A nonzero exit becomes a last "exit N" line, so tests comparing whole outputs see it.
  if (probe.code != 0) lines.push_back("exit " + std::to_string(probe.code));
  return lines;
}

}  // namespace vz::test
