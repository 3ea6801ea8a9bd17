/*
 * Builds one process-wide bridge form to drive with fuzz inputs, together with three windows of
 * its own playing the client, the panel and an unknown sender. Get creates it once; the
 * constructor points the bridge at a private station folder, creates the form, stops its talking
 * timer and attaches client and panel through the two registered attach messages. SendBlock hands
 * bytes to the bridge as WM_COPYDATA from a chosen sender, Pump runs pending messages, and
 * CheckState aborts when the handset state or key mode leaves its known values.
 */
#include "bridge_harness.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vz::fuzz {

namespace {

bool g_client_accepts = true;

LRESULT CALLBACK ClientProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Answers WM_COPYDATA with 1 or 0 as SetClientAccepts chose, so inputs can make the client
  // refuse data.
  if (m == WM_COPYDATA) return g_client_accepts ? 1 : 0;
  return DefWindowProcA(h, m, w, l);
}

LRESULT CALLBACK PanelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The panel accepts every data block and link status message.
  if (m == WM_COPYDATA || m == vz::bridge::WM_LINK_STATUS) return 1;
  return DefWindowProcA(h, m, w, l);
}

HWND MakeWindow(const char* cls, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  // The window has no parent, no size and no WS_VISIBLE, so it only receives messages.
  return CreateWindowExA(0, cls, cls, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

std::string g_dir;

void RemoveStationDir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
}

// A station of our own: the first request starts one in this folder, and it ends a few
// seconds after this process.
void UsePrivateStation() {
  char dir[] = "/tmp/vz-fuzz.XXXXXX";
  // mkdtemp fills in the X's in place, so dir holds the created folder's path afterwards.
  if (!::mkdtemp(dir)) std::abort();
  g_dir = dir;
  ::setenv("VEDAZAZE_STATION", dir, 1);
  // The folder is removed at exit, with errors ignored.
  std::atexit(RemoveStationDir);
}

}  // namespace

TBridgeHarness& TBridgeHarness::Get() {
  static TBridgeHarness* harness = new TBridgeHarness();  // lives until the process ends
  return *harness;
}

TBridgeHarness::TBridgeHarness() {
  UsePrivateStation();
  auto* app = new vz::forms::TApplication();
  app->CreateForm(vz::bridge::DialbridgeForm);
  if (!vz::bridge::DialbridgeForm) std::abort();
  // Inputs drive the timer themselves; a real second would make runs unrepeatable.
  Form()->CheckTalkingTimer->SetEnabled(false);
  FClient = MakeWindow("FuzzClient", ClientProc);
  FPanel = MakeWindow("FuzzPanel", PanelProc);
  FStranger = MakeWindow("FuzzStranger", DefWindowProcA);
  // Each attach message carries the fake window as wParam and the success code, as a real client
  // and panel would send.
  SendMessageA(Bridge(), RegisterWindowMessageA("SkypeControlAPIAttach"),
               reinterpret_cast<WPARAM>(FClient), vz::bridge::kAttachSuccess);
  SendMessageA(Bridge(), RegisterWindowMessageA("VEDEVIWiredUIAttach"),
               reinterpret_cast<WPARAM>(FPanel), vz::bridge::kAttachSuccess);
  Pump();
}

void TBridgeHarness::SetClientAccepts(bool accepts) {
  g_client_accepts = accepts;
}

LRESULT TBridgeHarness::SendBlock(HWND sender, const std::string& bytes) {
  std::string copy = bytes;  // the receiver reads at most cbData bytes of it
  COPYDATASTRUCT block{};
  block.cbData = static_cast<DWORD>(copy.size());
  // An empty input is sent as zero bytes with null data.
  block.lpData = copy.empty() ? nullptr : copy.data();
  return SendMessageA(Bridge(), WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                      reinterpret_cast<LPARAM>(&block));
}

void TBridgeHarness::Pump() {
  vz::forms::Application->ProcessMessages();
}

void TBridgeHarness::CheckState() const {
  using namespace vz::handset;
  const uint8_t state = vz::bridge::HandsetState;
  if (state != kStandby && state != kRinging && state != kMuted && state != kCallingOut &&
      state != kTalking)
    std::abort();
  // KeyMode is expected to stay 0 or 1.
  if (vz::bridge::KeyMode > 1) std::abort();
}

}  // namespace vz::fuzz
