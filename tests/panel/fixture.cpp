/*
 * Runs a panel form inside the test process and a fake bridge window on a thread of its own, so
 * that messages between them cross threads. FakeBridge turns each attach message, link-status word
 * and copy-data command into one log line, which tests then filter by prefix; an optional hook
 * sees each command on the bridge's thread. PanelTest builds the bridge before the panel and tears
 * them down in reverse order. Its helpers send discovery, status and reply messages, then pump the
 * panel's queue so the handlers have run before they return. Registry helpers read and write the
 * Sound Mapper values, and FindControl searches a window tree by control id.
 */
#include "fixture.h"

#include <thread>

#include "kernel/current_profile.h"
#include "winreg.h"

namespace vz::panel_test {

using namespace vz::panel;

// The attach message id is registered by name, so it equals the id the panel gets for the same
// name. lParam tells an announce from an attach result, and a nonzero wParam in the result means
// attach, zero detach.
FakeBridge::FakeBridge() : msg_attach_(RegisterWindowMessageA("VEDEVIWiredUIAttach")) {
  window_ = std::make_unique<vz::test::WindowThread>([this](HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == msg_attach_) {
      if (l == vz::bridge::kAttachAvailable)
        log_.add("announce");
      else if (l == vz::bridge::kAttachSuccess)
        log_.add(w ? "attach" : "detach");
      return LRESULT{0};
    }
    if (m == vz::bridge::WM_LINK_STATUS) {
      log_.add("mute " + std::to_string(w) + (l ? " with lParam" : ""));
      return LRESULT{1};
    }
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      const char* data = static_cast<const char*>(cds->lpData);
      // The last byte is taken as the terminator and dropped, so the 7-byte block "!GET X\0" gives
      // a 6-character text. A zero-length block gives "" and is logged as a bad block and then as
      // an empty text.
      std::string text(data, cds->cbData ? cds->cbData - 1 : 0);
      // Every command is its text and exactly one NUL.
      if (cds->dwData != 0 || cds->cbData == 0 || data[cds->cbData - 1] != '\0')
        log_.add("<bad block>");
      log_.add("text " + text);
      // The hook is copied under the mutex and called outside it. set_on_text can then run from
      // another thread meanwhile, and a hook may call set_on_text without deadlocking on the
      // non-recursive mutex.
      std::function<void(const std::string&)> hook;
      {
        std::lock_guard lock(hook_mu_);
        hook = on_text_;
      }
      if (hook) hook(text);
      return LRESULT{1};
    }
    (void)h;
    return DefWindowProcA(h, m, w, l);
  });
}

// rfind from position 0 is a starts-with test: "mute" keeps "mute 0" and drops "text !GET X".
Texts FakeBridge::received(const std::string& prefix) {
  Texts out;
  for (auto& line : log_.lines())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

void FakeBridge::set_on_text(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(hook_mu_);
  on_text_ = std::move(hook);
}

void PanelTest::SetUp() {
  bridge_ = std::make_unique<FakeBridge>();
  StartPanel();
}

void PanelTest::TearDown() {
  StopPanel();
  // Reverse order of SetUp, so the bridge window still exists while the panel shuts down.
  bridge_.reset();
}

void PanelTest::StartPanel() {
  ParamStr = {"--test", "--no-bridge"};
  app_ = std::make_unique<vz::forms::TApplication>();
  app_->CreateForm(Form1);
  form_ = Form1;
  Pump();
}

void PanelTest::StopPanel() {
  app_.reset();
  form_ = nullptr;
  Form1 = nullptr;
}

void PanelTest::Pump() {
  app_->ProcessMessages();
}

void PanelTest::PumpFor(int ms) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction stays correct when the tick count wraps past its maximum.
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    Pump();
    Sleep(5);
  }
  // One last pass picks up anything posted during the final sleep.
  Pump();
}

void PanelTest::Discover() {
  // SendMessageA returns after the discovery handler ran; the pump then handles what that handler
  // posted.
  SendMessageA(panel(), form_->FMsgDiscover, reinterpret_cast<WPARAM>(bridge_->hwnd()), 0);
  Pump();
}

void PanelTest::Status(uint32_t word, uint32_t value) {
  // Posted, not sent, as the bridge does; the pump runs the handler so callers see its effect.
  PostMessageA(panel(), vz::bridge::WM_LINK_STATUS, word, static_cast<LPARAM>(value));
  Pump();
}

LRESULT PanelTest::ReplyFromBridge(const std::string& text, HWND sender) {
  std::string data = text;
  COPYDATASTRUCT cds{};
  // cbData counts the NUL, matching the block format FakeBridge checks. The local copy gives a
  // non-const pointer for lpData.
  cds.cbData = static_cast<DWORD>(data.size() + 1);
  cds.lpData = data.data();
  LRESULT result = 0;
  HWND from = sender ? sender : bridge_->hwnd();
  // A cross-thread SendMessageA blocks until the panel's thread handles it, so that thread has to
  // keep pumping meanwhile.
  FromOtherThread([&] {
    result = SendMessageA(panel(), WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                          reinterpret_cast<LPARAM>(&cds));
  });
  return result;
}

void PanelTest::FromOtherThread(const std::function<void()>& fn) {
  vz::test::run_while_pumping(fn, [this] { Pump(); });
}

// Image 1 is checked before 0; -1 when neither appears.
int PanelTest::TrayImage() const {
  const std::string tray = vz::test::run_vzctl("tray").out;
  if (tray.find("ImageListTrayIcon[1]") != std::string::npos) return 1;
  if (tray.find("ImageListTrayIcon[0]") != std::string::npos) return 0;
  return -1;
}

void PanelTest::UseWindows(uint32_t major, uint32_t minor) {
  machine::Profile profile = *machine::current();
  profile.version.major = major;
  profile.version.minor = minor;
  machine::set_current(profile);
}

std::string PanelTest::Mapper(const char* value) {
  char buffer[256] = {};
  // One byte is held back, so the zero-filled buffer stays terminated even when the value fills
  // it.
  DWORD size = sizeof buffer - 1, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kMapperKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  const bool read = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                     &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  // A missing key and a missing value both give "".
  return read ? std::string(buffer) : "";
}

void PanelTest::SetMapper(const char* value, const std::string& text) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kMapperKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  // An empty text deletes the value, so Mapper afterwards returns "" just as for a value never
  // set.
  if (text.empty())
    RegDeleteValueA(key, value);
  else
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

namespace {
struct Search {
  int id;
  HWND found;
};
}  // namespace

// Depth-first; the first child with the id ends the enumeration by returning FALSE. Search travels
// through LPARAM because a captureless lambda is needed to convert to the callback pointer.
HWND FindControl(HWND window, int id) {
  Search search{id, nullptr};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        if (GetDlgCtrlID(child) == s->id) {
          s->found = child;
          return FALSE;
        }
        if (HWND below = FindControl(child, s->id)) {
          s->found = below;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  // Names longer than 63 characters are cut; a failed call leaves "".
  GetClassNameA(window, name, sizeof name);
  return name;
}

}  // namespace vz::panel_test
