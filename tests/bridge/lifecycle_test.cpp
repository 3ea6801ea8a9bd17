// The bridge's window as the program makes it: hidden, off screen, no taskbar button, the
// attach procedure in front of the framework's, the diagnostics controls, and its end.
#include "fixture.h"
#include "support/process.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;
using namespace vz::handset;

class Lifecycle : public BridgeTest {};

TEST_F(Lifecycle, HiddenWindowWithoutTaskbarButton) {
  EXPECT_FALSE(IsWindowVisible(bridge()));
  EXPECT_EQ(form_->Left(), -5000);
  EXPECT_EQ(form_->Top(), -5000);
  EXPECT_NE(GetWindowLongA(app_->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(FindWindowA("TDialbridgeForm", "DialbridgeForm"), bridge());
  // The attach messages are taken in front of the framework's procedure.
  EXPECT_NE(GetWindowLongA(bridge(), GWL_WNDPROC),
            reinterpret_cast<LONG_PTR>(&vz::forms::StdWndProc));
  EXPECT_EQ(HandsetState, kStandby);
}

TEST_F(Lifecycle, DiagnosticsControls) {
  EXPECT_EQ(form_->Label1->Caption(), "0");  // no handset listed
  EXPECT_EQ(form_->Label2->Caption(), "Send To Skype");
  EXPECT_EQ(form_->Label3->Caption(), "Send To Device");
  EXPECT_EQ(form_->Button1->Caption(), "Send To Skype");
  EXPECT_EQ(form_->Edit1->Text(), "");
  EXPECT_EQ(form_->Exit1->Caption, "&Exit");
  EXPECT_FALSE(IsWindowVisible(form_->Memo2->Handle()));
  EXPECT_TRUE(form_->CheckTalkingTimer->Interval() == 1000);
  // The button sends the edit's text unchanged.
  AttachClient();
  form_->Edit1->SetText(" GET  MUTE ");
  SendMessageA(form_->Button1->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(client_->received(), Texts{" GET  MUTE "});
}

TEST_F(Lifecycle, EndSessionAndExit) {
  EXPECT_EQ(SendMessageA(bridge(), WM_ENDSESSION, 1, 0), 0);
  EXPECT_EQ(SendMessageA(bridge(), WM_ENDSESSION, 0, 0), 0);
  EXPECT_FALSE(app_->Terminated());
  SendMessageA(bridge(), WM_COMMAND, form_->Exit1->Command(), 0);
  EXPECT_TRUE(app_->Terminated());
}

// The handset list may change while DevicesChanged waits in its discovery broadcast: a
// session lock handled meanwhile empties it, and the readers go to what is listed after.
TEST_F(Lifecycle, ListEmptiedDuringTheDiscoveryBroadcast) {
  std::string id = vz::test::run_vzctl("hid add --vid 0x062a --pid 0x9001").out;
  id.erase(id.find_last_not_of('\n') + 1);
  StopBridge();
  StartBridge();
  ASSERT_EQ(form_->FDevice->DeviceCount(), 1u);
  std::atomic<bool> locked{false};
  client_->set_on_discover([&] {
    if (locked.exchange(true)) return;
    vz::test::run_vzctl("session lock");
    // Closed by the bridge's registry, which handles the lock inside its broadcast.
    vz::test::eventually(
        [] { return vz::test::run_vzctl("hid list").out.find("open=0") != std::string::npos; });
  });
  EXPECT_NO_THROW(form_->DevicesChanged());
  client_->set_on_discover({});
  EXPECT_TRUE(locked);
  EXPECT_EQ(form_->FDevice->DeviceCount(), 0u);
  EXPECT_EQ(form_->Label1->Caption(), "0");
  vz::test::run_vzctl("session unlock");
  vz::test::run_vzctl("hid remove " + id);
  Pump();
}

TEST_F(Lifecycle, EmptyHandsetLayer) {
  TUSBPhoneDevice device;
  bool changed = false;
  device.SetOnChange([&] { changed = true; });
  EXPECT_EQ(device.DeviceCount(), 0u);
  device.WriteIndicator(6);
  EXPECT_FALSE(changed);
  EXPECT_THROW(device.Device(0), std::out_of_range);
}

}  // namespace
}  // namespace vz::bridge_test
