// Form1 as built: its controls as windows another process can read, captions, tray icon,
// timers; the window and tray handlers; the requests of a second start.
#include "fixture.h"
#include "support/menu_user.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;

// Each row pairs a control id with the window class another process would read for it and its
// caption. An empty class skips the class check, which the two tab sheets use, but their captions
// are still compared.
TEST_F(PanelTest, BuildsItsControlsAsWindowsOfTheBuiltInClasses) {
  struct Row {
    int id;
    const char* window_class;
    const char* caption;
  };
  const Row rows[] = {
      {kIdTabSheetAudio, "", "Setup"},
      {kIdTabSheetAbout, "", "About"},
      {kIdGroupBoxVol, "Button", "USB Phone"},
      {kIdLabelVolOut, "Static", "Speaker Volume:"},
      {kIdLabelVolIn, "Static", "Mic. Volume:"},
      {kIdTrackBarVolOut, "msctls_trackbar32", ""},
      {kIdTrackBarVolIn, "msctls_trackbar32", ""},
      {kIdCheckBoxVolOut, "Button", "Mute"},
      {kIdCheckBoxVolIn, "Button", "Mute"},
      {kIdGroupBoxSkype, "Button", "Skype Sound Device"},
      {kIdLabelSkypeOut, "Static", "Output:"},
      {kIdLabelSkypeIn, "Static", "Input:"},
      {kIdLabelSkypeRing, "Static", "Ringing:"},
      {kIdComboBoxSkypeOut, "ComboBox", "Windows default sound device"},
      {kIdComboBoxSkypeIn, "ComboBox", "Windows default sound device"},
      {kIdComboBoxSkypeRing, "ComboBox", "Windows default sound device"},
      {kIdLabelSysAudioOut, "Static", "Windows default sound device:"},
      {kIdButtonSysAudioOut, "Button", "Setup"},
      {kIdButtonDefault, "Button", "Default"},
  };
  for (const Row& r : rows) {
    HWND control = FindControl(panel(), r.id);
    // ASSERT stops at the first missing control, since the reads below need a handle, and
    // streaming r.id names the failing row.
    ASSERT_NE(control, nullptr) << r.id;
    if (*r.window_class) {
      EXPECT_EQ(ClassOf(control), r.window_class) << r.id;
    }
    // 64 bytes is more than the longest caption here, "Windows default sound device:" at 29
    // characters, and the zero fill gives an empty string if nothing is read.
    char text[64] = {};
    GetWindowTextA(control, text, sizeof text);
    EXPECT_STREQ(text, r.caption) << r.id;
  }
  EXPECT_EQ(form_->Caption(), "");
  EXPECT_FALSE(form_->Visible());
  EXPECT_EQ(form_->ItemSetup->Caption, "&Setup");
  EXPECT_EQ(form_->ItemAbout->Caption, "&About");
  EXPECT_TRUE(form_->ItemBar1->IsLine());
  EXPECT_EQ(form_->ItemExit->Caption, "E&xit");
  // The speaker bar stops at 0xC000, which is 49152 or 12 pages of 4096, while the microphone bar
  // runs to the full 0xFFFF.
  EXPECT_EQ(form_->suiTrackBarVolOut->Max(), 0xC000);
  EXPECT_EQ(form_->suiTrackBarVolIn->Max(), 0xFFFF);
  EXPECT_EQ(form_->suiTrackBarVolOut->PageSize(), 4096);
}

TEST_F(PanelTest, StartsUnlinkedWithTheWatchdogRunning) {
  // Only the 3000 ms watchdog timer runs before a link. The groups, the Default button and the
  // About tab stay disabled until then.
  EXPECT_TRUE(form_->TimerDrvCheck->Enabled());
  EXPECT_EQ(form_->TimerDrvCheck->Interval(), 3000u);
  EXPECT_FALSE(form_->TimerDevChg->Enabled());
  EXPECT_FALSE(form_->TimerKeyRepeat->Enabled());
  EXPECT_FALSE(form_->TimerMouseUp->Enabled());
  EXPECT_FALSE(form_->suiGroupBoxVol->Enabled());
  EXPECT_FALSE(form_->suiGroupBoxSkype->Enabled());
  EXPECT_FALSE(form_->suiButtonDefault->Enabled());
  EXPECT_EQ(form_->suiPageControl1->ActivePageIndex(), 0);
  EXPECT_FALSE(form_->suiTabSheetAbout->Enabled());
  EXPECT_EQ(TrayImage(), 0);
  EXPECT_EQ(form_->TrayIconSts->Hint(), "");
  EXPECT_EQ(form_->FBridgeWnd, nullptr);
  // The application window carries the form for a second start.
  EXPECT_EQ(GetPropA(app_->Handle(), kFormProperty), panel());
}

TEST_F(PanelTest, SecondStartRequestsAreAnsweredWithOneWhateverTheirValues) {
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    bool shown;
    bool ended;
  };
  // The rows run in order and the form's state carries over between them. A wrong wParam (0x7117)
  // or a zero lParam is still answered with 1 but changes nothing. Only the exact pair shows the
  // form, and then closes it, which ends the program while the form stays shown.
  const Row rows[] = {
      {WM_INSTANCE_SHOW, 0x7117, kRequestLParam, false, false},
      {WM_INSTANCE_CLOSE, kRequestWParam, 0, false, false},
      {WM_INSTANCE_SHOW, kRequestWParam, kRequestLParam, true, false},
      {WM_INSTANCE_CLOSE, kRequestWParam, kRequestLParam, true, true},
  };
  for (const Row& r : rows) {
    LRESULT result = 0;
    // Sent from another thread, the way a second start would send it, so the request takes the
    // cross-thread send path instead of a direct call.
    FromOtherThread([&] { result = SendMessageA(panel(), r.msg, r.w, r.l); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(form_->Visible(), r.shown) << std::hex << r.msg << " " << r.w << " " << r.l;
    EXPECT_EQ(app_->Terminated(), r.ended) << std::hex << r.msg << " " << r.w << " " << r.l;
  }
}

TEST_F(PanelTest, TheCloseBoxHidesTheWindowAndExitEndsTheProgram) {
  form_->ItemSetupClick(form_);
  EXPECT_TRUE(form_->Visible());
  EXPECT_EQ(GetForegroundWindow(), panel());
  // The close box only hides the form; only Exit terminates the application.
  SendMessageA(panel(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form_->Visible());
  EXPECT_FALSE(app_->Terminated());
  form_->ItemExitClick(form_);
  EXPECT_TRUE(app_->Terminated());
}

TEST_F(PanelTest, AboutShowsPageOneWithoutTheDefaultButton) {
  form_->ItemAboutClick(form_);
  EXPECT_TRUE(form_->Visible());
  EXPECT_EQ(form_->suiPageControl1->ActivePageIndex(), 1);
  EXPECT_FALSE(form_->suiButtonDefault->Visible());
  // Closing also switches back to page 0 and shows the Default button again, so the next Setup
  // does not open on About.
  form_->Close();  // hides, and brings page 0 back
  EXPECT_FALSE(form_->Visible());
  EXPECT_EQ(form_->suiPageControl1->ActivePageIndex(), 0);
  EXPECT_TRUE(form_->suiButtonDefault->Visible());
}

TEST_F(PanelTest, ATrayClickOpensTheMenuAtTheClickHalfASecondLater) {
  POINT opened{-1, -1};
  int popups = 0;
  auto earlier = form_->suiPopupMenuTrayIcon->OnPopup;
  // The earlier handler is still called, so the form's own popup handling runs and only the count
  // and point are added.
  form_->suiPopupMenuTrayIcon->OnPopup = [&](vz::forms::TObject* sender) {
    ++popups;
    opened = form_->suiPopupMenuTrayIcon->PopupPoint();
    earlier(sender);
  };
  const HWND icon = form_->TrayIconSts->WindowHandle();
  const UINT callback = vz::forms::TTrayIcon::CallbackMessage();
  SetCursorPos(321, 45);
  PostMessageA(icon, callback, vz::forms::TTrayIcon::IconId(), WM_MBUTTONUP);
  Pump();
  // Only right and left button releases are acted on; the middle button does not start the timer.
  EXPECT_FALSE(form_->TimerMouseUp->Enabled()) << "the middle button opens nothing";

  PostMessageA(icon, callback, vz::forms::TTrayIcon::IconId(), WM_RBUTTONUP);
  Pump();
  // The cursor is moved away before the timer fires, so an opening at 321,45 shows the point was
  // taken when the click came.
  SetCursorPos(0, 0);
  EXPECT_TRUE(form_->TimerMouseUp->Enabled());
  EXPECT_EQ(popups, 0);
  EXPECT_FALSE(form_->Visible()) << "a click does not restore the window";
  // Made before the wait so it is in place when the menu opens; dismissing it leaves the form
  // hidden.
  vz::test::MenuUser user(vz::test::MenuUser::dismiss);
  // 800 ms covers the half-second TimerMouseUp delay with some margin.
  PumpFor(800);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(opened.x, 321);
  EXPECT_EQ(opened.y, 45);
  EXPECT_FALSE(form_->TimerMouseUp->Enabled());
  EXPECT_EQ(GetForegroundWindow(), panel());
  EXPECT_FALSE(form_->Visible());
  // The menu as another process sees it, at the click.
  const vz::proto::MenuRecord& menu = user.menu();
  EXPECT_EQ(menu.x, 321);
  EXPECT_EQ(menu.y, 45);
  std::vector<std::string> items;
  // Separators are mapped to "-" so the whole menu compares as one list.
  for (const auto& item : menu.items) items.push_back(item.separator ? "-" : item.text);
  EXPECT_EQ(items, (std::vector<std::string>{"&Setup", "&About", "-", "E&xit"}));
}

// Each item of the tray menu, picked after a click on the icon as a user picks it.
TEST_F(PanelTest, TheTrayMenusItemsShowTheWindowOrEndTheProgram) {
  struct Case {
    const char* item;
    bool visible;
    int page;
    bool exiting;
  } cases[] = {{"&Setup", true, 0, false}, {"&About", true, 1, false}, {"E&xit", false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Each item starts from a fresh panel, since Exit leaves the application terminated.
    StopPanel();
    StartPanel();
    vz::test::MenuUser user(vz::test::MenuUser::pick(c.item));
    PostMessageA(form_->TrayIconSts->WindowHandle(), vz::forms::TTrayIcon::CallbackMessage(),
                 vz::forms::TTrayIcon::IconId(), WM_LBUTTONUP);
    PumpFor(800);
    EXPECT_EQ(user.error(), 0u);
    // The pick's WM_COMMAND only reaches the form after one more pump.
    Pump();  // the pick's WM_COMMAND
    EXPECT_EQ(form_->Visible(), c.visible);
    EXPECT_EQ(form_->suiPageControl1->ActivePageIndex(), c.page);
    EXPECT_EQ(form_->FExiting, c.exiting);
    EXPECT_EQ(app_->Terminated(), c.exiting);
  }
}

TEST(BridgePath, IsThePanelsPathWithoutItsLastSevenCharactersPlusExe) {
  // "_UI.exe" is seven characters, so "abcdef_UI.exe" becomes "abcdef" plus ".exe". A path shorter
  // than seven characters, such as "short" with five, gives just ".exe".
  EXPECT_EQ(BridgePath("C:\\Dir\\abcdef_UI.exe"), "C:\\Dir\\abcdef.exe");
  EXPECT_EQ(BridgePath("/opt/vz/bin/dialbridge_ui.exe"), "/opt/vz/bin/dialbridge.exe");
  EXPECT_EQ(BridgePath("short"), ".exe");
}

// Only what the user chose is kept: the devices the panel picked by itself are picked
// afresh at the next start.
TEST_F(PanelTest, KeepsTheUsersDeviceChoicesAcrossStartsAndNothingElse) {
  // The chained assignment makes each of these both the current choice and the kept user choice.
  // "-1" is the value the station tests give FChoiceOut when list entry 0 is picked.
  form_->FChoiceOut = form_->FUserChoiceOut = "Speakers (USB Audio Device)";
  form_->FChoiceIn = form_->FUserChoiceIn = "-1";
  // Set without a matching user choice, so it is dropped at the restart.
  form_->FChoiceRing = "USB Audio Device";  // the panel's own choice
  StopPanel();                              // FormDestroy keeps them
  StartPanel();
  EXPECT_EQ(form_->FUserChoiceOut, "Speakers (USB Audio Device)");
  EXPECT_EQ(form_->FUserChoiceIn, "-1");
  EXPECT_EQ(form_->FUserChoiceRing, "");
  EXPECT_EQ(form_->FChoiceOut, "") << "taken from the kept ones once the devices are known";
  // Cleared kept choices are stored as empty too, rather than the earlier values coming back.
  form_->FUserChoiceOut = form_->FUserChoiceIn = "";
  StopPanel();
  StartPanel();
  EXPECT_EQ(form_->FUserChoiceOut, "");
  EXPECT_EQ(form_->FUserChoiceIn, "");
}

}  // namespace
}  // namespace vz::panel_test
