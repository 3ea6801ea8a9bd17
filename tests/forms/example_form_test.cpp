// A small form with every kind of control, a menu and a tray icon, read and driven
// from other processes (vzctl, or a forked child) while its thread handles messages.
#include <string>
#include <thread>
#include <vector>

#include "commctrl.h"
#include "fixture.h"
#include "outside.h"
#include "support/menu_user.h"
#include "winuser_controls.h"

namespace {

using namespace vz::forms;
using vz::forms_test::FormsTest;
using vz::forms_test::hex;
using vz::forms_test::send_from_outside;
using vz::forms_test::vzctl_pumping;
using Log = std::vector<std::string>;

// Every handler appends one line to FLog; tests drain it with Take and compare it with what the
// action should have raised.
class TExampleForm : public TForm {
 public:
  explicit TExampleForm(TComponent* owner) : TForm(owner, "TExampleForm") {
    Label1 = new TLabel(this, this);
    Label1->SetCaption("From Skype");
    Memo1 = new TMemo(this, this);
    Edit1 = new TEdit(this, this);
    Edit1->OnChange = [this](TObject*) { FLog.push_back("Edit1Change " + Edit1->Text()); };
    Button1 = new TButton(this, this);
    Button1->SetCaption("Send To Skype");
    Button1->OnClick = Method(this, &TExampleForm::Button1Click);

    PageControl1 = new TPageControl(this, this);
    TabSheetAudio = new TTabSheet(this, PageControl1);
    TabSheetAbout = new TTabSheet(this, PageControl1);
    // Disabled so PageControlWithADisabledPage can check that code may select it but keys cannot.
    TabSheetAbout->SetEnabled(false);
    PageControl1->OnChange = [this](TObject*) {
      FLog.push_back("PageControl1Change " + std::to_string(PageControl1->ActivePageIndex()));
    };

    GroupBoxVol = new TGroupBox(this, TabSheetAudio);
    GroupBoxVol->SetCaption("USB Phone");
    TrackBarVolOut = new TTrackBar(this, GroupBoxVol);
    // 0xC000 is 49152, the clamp seen when the position is set to 65535; page size 4096 makes Page
    // Up land on 45056.
    TrackBarVolOut->SetMax(0xC000);
    TrackBarVolOut->SetPageSize(4096);
    TrackBarVolOut->SetFrequency(4096);
    TrackBarVolOut->OnChange = [this](TObject*) {
      FLog.push_back("TrackBarVolOutChange " + std::to_string(TrackBarVolOut->Position()));
    };
    CheckBoxVolIn = new TCheckBox(this, GroupBoxVol);
    CheckBoxVolIn->SetCaption("Mute");
    CheckBoxVolIn->OnClick = [this](TObject*) {
      FLog.push_back(std::string("CheckBoxVolInClick ") + (CheckBoxVolIn->Checked() ? "1" : "0"));
    };
    // Three items; index 2, "Realtek HD", is ten characters, the length CB_GETLBTEXT must return
    // in the combo test.
    ComboBoxSkypeOut = new TComboBox(this, TabSheetAudio);
    for (const char* item :
         {"Windows default sound device", "Speakers (USB Audio Device)", "Realtek HD"})
      ComboBoxSkypeOut->Items.Add(item);
    ComboBoxSkypeOut->OnChange = [this](TObject*) {
      FLog.push_back("ComboBoxSkypeOutChange " + std::to_string(ComboBoxSkypeOut->ItemIndex()));
    };

    PopupMenu1 = new TPopupMenu(this);
    Exit1 = new TMenuItem(this);
    Exit1->Caption = "&Exit";
    Exit1->OnClick = [this](TObject*) { FLog.push_back("Exit1Click"); };
    PopupMenu1->Items()->Add(Exit1);
    PopupMenu1->OnPopup = [this](TObject*) { FLog.push_back("PopupMenu1Popup"); };

    ImageListTrayIcon = new TImageList(this, 32, 32);
    ImageListTrayIcon->SetName("ImageListTrayIcon");
    // Images get indices 0 and 1; the tray listing shows them with the name set above, as
    // "ImageListTrayIcon[0] light mark".
    ImageListTrayIcon->Add("light mark");
    ImageListTrayIcon->Add("mark on red");
    TrayIconSts = new TTrayIcon(this);
    TrayIconSts->SetIcons(ImageListTrayIcon);
    TrayIconSts->PopupMenu = PopupMenu1;
    // With imNone for both, clicks only raise OnMouseUp; TrayIconAsToolsSeeIt switches these to
    // see restore and the popup.
    TrayIconSts->RestoreOn = imNone;
    TrayIconSts->PopupMenuOn = imNone;
    TrayIconSts->OnMinimize = [this](TObject*) { FLog.push_back("TrayIconStsMinimize"); };
    TrayIconSts->OnRestore = [this](TObject*) { FLog.push_back("TrayIconStsRestore"); };
    TrayIconSts->OnMouseUp = [this](TObject*, TMouseButton b, int, int) {
      FLog.push_back(b == mbLeft ? "TrayIconStsMouseUp left" : "TrayIconStsMouseUp right");
    };
    TrayIconSts->SetVisible(true);
  }

  void Button1Click(TObject*) { FLog.push_back("Button1Click " + Edit1->Text()); }
  // Returns the log and leaves it empty, so each check sees only events since the previous Take.
  Log Take() { return std::exchange(FLog, {}); }

  TLabel* Label1;
  TMemo* Memo1;
  TEdit* Edit1;
  TButton* Button1;
  TPageControl* PageControl1;
  TTabSheet* TabSheetAudio;
  TTabSheet* TabSheetAbout;
  TGroupBox* GroupBoxVol;
  TTrackBar* TrackBarVolOut;
  TCheckBox* CheckBoxVolIn;
  TComboBox* ComboBoxSkypeOut;
  TPopupMenu* PopupMenu1;
  TMenuItem* Exit1;
  TImageList* ImageListTrayIcon;
  TTrayIcon* TrayIconSts;

 private:
  Log FLog;
};

class ExampleFormTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // Each test starts with this form as the application's main form.
    app_->CreateForm(form_);
  }
  // Pumps while vzctl runs, since vzctl may send to windows owned by this thread.
  std::string out(const std::vector<std::string>& args) { return vzctl_pumping(args); }
  std::string send(HWND h, UINT msg, long long w = 0, long long l = 0) {
    // The result comes back as a decimal string, so expectations are written as strings such as
    // "2".
    return std::to_string(send_from_outside(h, msg, w, l));
  }
  // Runs body in a forked child (another process) while this thread handles messages.
  int in_child(std::function<int()> body) {
    vz::test::Child child(std::move(body));
    // At most 1000 rounds of about 5 ms pumping and a 5 ms wait, roughly ten seconds; a child that
    // has not ended by then gives -1.
    for (int waited = 0; waited < 10000; waited += 10) {
      vz::forms_test::pump_for(5);
      int code = child.wait(5);
      if (code != -1) return code;
    }
    return -1;
  }
  TExampleForm* form_ = nullptr;
};

TEST_F(ExampleFormTest, LabelMemoEditAndButton) {
  EXPECT_EQ(out({"text", hex(form_->Label1->Handle())}), "From Skype");
  form_->Memo1->Lines.Add("ERROR");
  form_->Memo1->Lines.Add("ERROR 2");
  EXPECT_EQ(form_->Memo1->Lines.Count(), 2);
  EXPECT_EQ(form_->Memo1->Lines[1], "ERROR 2");
  EXPECT_EQ(send(form_->Memo1->Handle(), EM_GETLINECOUNT), "2");
  EXPECT_EQ(out({"text", hex(form_->Memo1->Handle())}), "ERROR\r\nERROR 2");
  // Lines go with their breaks: the first, one in the middle, the last, the only one.
  TMemoLines& lines = form_->Memo1->Lines;
  lines.Add("three");
  lines.Add("four");
  // Starting from ERROR, ERROR 2, three, four: deleting 0 leaves three lines; 1 drops three; 7 is
  // out of range and changes nothing; 1 drops four; 0 empties it; 0 again on an empty list stays
  // empty. No break follows the last line.
  const std::pair<int, std::string> deletions[] = {{0, "ERROR 2\r\nthree\r\nfour"},
                                                   {1, "ERROR 2\r\nfour"},
                                                   {7, "ERROR 2\r\nfour"},
                                                   {1, "ERROR 2"},
                                                   {0, ""},
                                                   {0, ""}};
  for (const auto& [index, left] : deletions) {
    lines.Delete(index);
    EXPECT_EQ(lines.Text(), left) << index;
  }
  lines.Add("ERROR");
  // Discards whatever the setup raised so later checks start from an empty log.
  form_->Take();

  HWND edit = form_->Edit1->Handle();
  // Text set by another process still raises Edit1Change, seen in the log below.
  EXPECT_EQ(in_child([edit] { return SetWindowTextA(edit, "GET AUDIO_IN") ? 0 : 1; }), 0);
  EXPECT_EQ(form_->Edit1->Text(), "GET AUDIO_IN");
  EXPECT_EQ(send(form_->Button1->Handle(), BM_CLICK), "0");
  EXPECT_EQ(form_->Take(), (Log{"Edit1Change GET AUDIO_IN", "Button1Click GET AUDIO_IN"}));
  EXPECT_EQ(out({"text", hex(form_->Button1->Handle())}), "Send To Skype");
  form_->Button1->SetEnabled(false);
  // A disabled button ignores BM_CLICK, so no Button1Click is logged.
  send(form_->Button1->Handle(), BM_CLICK);
  EXPECT_EQ(form_->Take(), Log{});
}

TEST_F(ExampleFormTest, CheckBoxChangedFromCodeRaisesItsClick) {
  HWND box = form_->CheckBoxVolIn->Handle();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string checked;
    Log events;
  };
  // Code that changes the state raises OnClick, code that leaves it unchanged does not, a user
  // click toggles 1 to 0 and raises it, and BM_SETCHECK from outside changes the state silently.
  const Step steps[] = {
      {"code checks",
       [&] { form_->CheckBoxVolIn->SetChecked(true); },
       "1",
       {"CheckBoxVolInClick 1"}},
      {"code, no change", [&] { form_->CheckBoxVolIn->SetChecked(true); }, "1", {}},
      {"user click", [&] { send(box, BM_CLICK); }, "0", {"CheckBoxVolInClick 0"}},
      {"message from outside", [&] { send(box, BM_SETCHECK, BST_CHECKED); }, "1", {}},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(send(box, BM_GETCHECK), s.checked) << s.what;
    EXPECT_EQ(form_->Take(), s.events) << s.what;
  }
  EXPECT_EQ(out({"text", hex(box)}), "Mute");
}

TEST_F(ExampleFormTest, ComboBoxSelectionFromCodeIsSilent) {
  TComboBox* combo = form_->ComboBoxSkypeOut;
  HWND h = combo->Handle();
  // Setting the index from code raises no OnChange, as the empty Take shows.
  combo->SetItemIndex(1);
  EXPECT_EQ(send(h, CB_GETCURSEL), "1");
  EXPECT_EQ(send(h, CB_GETCOUNT), "3");
  EXPECT_EQ(out({"text", hex(h)}), "Speakers (USB Audio Device)");
  EXPECT_EQ(form_->Take(), Log{});
  // Read from another process with a buffer of its own.
  EXPECT_EQ(in_child([h] {
              char buf[64] = {};
              LRESULT n = SendMessageA(h, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf));
              return n == 10 && std::string(buf) == "Realtek HD" ? 0 : 1;
            }),
            0);
  // A user's choice raises OnChange.
  send(h, WM_KEYDOWN, VK_DOWN);
  // VK_DOWN moves the selection from 1 to 2, a user change, so OnChange reports 2.
  EXPECT_EQ(form_->Take(), Log{"ComboBoxSkypeOutChange 2"});
  EXPECT_EQ(combo->Text(), "Realtek HD");
  // IndexOf ignores case but needs the whole item: the partial "Speakers" is not found.
  EXPECT_EQ(combo->Items.IndexOf("SPEAKERS (usb audio device)"), 1);
  EXPECT_EQ(combo->Items.IndexOf("Speakers"), -1);
  combo->Items.Clear();
  // Clearing the items also resets the selection to -1 and the text to empty.
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");
}

TEST_F(ExampleFormTest, TrackBarClampsAndReportsRealChangesOnly) {
  TTrackBar* bar = form_->TrackBarVolOut;
  HWND h = bar->Handle();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string pos;
    Log events;
  };
  // Trace: 65535 clamps to max 49152; setting 49152 again is silent; Page Up subtracts 4096 to
  // 45056; two Home presses reach 0 but only the first changes it; TBM_SETPOS from outside is
  // silent at 4096; SetMax(2048) pulls 4096 down and reports it.
  const Step steps[] = {
      {"code, clamped", [&] { bar->SetPosition(65535); }, "49152", {"TrackBarVolOutChange 49152"}},
      {"code, same", [&] { bar->SetPosition(49152); }, "49152", {}},
      {"user page up",
       [&] { send(h, WM_KEYDOWN, VK_PRIOR); },
       "45056",
       {"TrackBarVolOutChange 45056"}},
      {"user at the end",
       [&] {
         send(h, WM_KEYDOWN, VK_HOME);
         send(h, WM_KEYDOWN, VK_HOME);
       },
       "0",
       {"TrackBarVolOutChange 0"}},
      {"message from outside is silent", [&] { send(h, TBM_SETPOS, 1, 4096); }, "4096", {}},
      {"range pulls it in", [&] { bar->SetMax(2048); }, "2048", {"TrackBarVolOutChange 2048"}},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(send(h, TBM_GETPOS), s.pos) << s.what;
    EXPECT_EQ(form_->Take(), s.events) << s.what;
  }
  EXPECT_EQ(send(h, TBM_GETRANGEMAX), "2048");
  EXPECT_EQ(send(h, TBM_GETPAGESIZE), "4096");
  // Line size was never set, so this is the control's default of 1.
  EXPECT_EQ(send(h, TBM_GETLINESIZE), "1");
  bar->SetTickStyle(tsNone);
  // With tsNone no ticks are drawn, even though frequency is 4096.
  EXPECT_EQ(send(h, TBM_GETNUMTICS), "0");

  // Inside a disabled group the bar takes no user moves.
  form_->GroupBoxVol->SetEnabled(false);
  send(h, WM_KEYDOWN, VK_HOME);
  EXPECT_EQ(send(h, TBM_GETPOS), "2048");
  EXPECT_EQ(form_->Take(), Log{});
}

TEST_F(ExampleFormTest, PageControlWithADisabledPage) {
  TPageControl* pages = form_->PageControl1;
  HWND h = pages->Handle();
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_TRUE(form_->TabSheetAudio->Visible());
  EXPECT_FALSE(form_->TabSheetAbout->Visible());
  EXPECT_EQ(send(h, TCM_GETITEMCOUNT), "2");

  pages->SetActivePageIndex(1);  // code may choose the disabled page
  EXPECT_EQ(form_->Take(), Log{"PageControl1Change 1"});
  EXPECT_EQ(send(h, TCM_GETCURSEL), "1");
  EXPECT_TRUE(form_->TabSheetAbout->Visible());
  EXPECT_FALSE(form_->TabSheetAudio->Visible());

  // From page 1, VK_LEFT reaches enabled page 0 and raises OnChange; VK_RIGHT would land on the
  // disabled page and does nothing.
  send(h, WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(form_->Take(), Log{"PageControl1Change 0"});
  send(h, WM_KEYDOWN, VK_RIGHT);  // a user cannot reach the disabled page
  EXPECT_EQ(form_->Take(), Log{});
  EXPECT_EQ(pages->ActivePage(), form_->TabSheetAudio);
  EXPECT_EQ(form_->TabSheetAbout->PageIndex(), 1);
}

TEST_F(ExampleFormTest, MenuItemsClickByCommandFromOutside) {
  EXPECT_EQ(form_->Exit1->Caption, "&Exit");
  // WM_COMMAND with the item's command number clicks it as a menu pick would; once disabled, the
  // same message raises nothing.
  send(form_->Handle(), WM_COMMAND, form_->Exit1->Command(), 0);
  EXPECT_EQ(form_->Take(), Log{"Exit1Click"});
  form_->Exit1->Enabled = false;
  send(form_->Handle(), WM_COMMAND, form_->Exit1->Command(), 0);
  EXPECT_EQ(form_->Take(), Log{});
  {
    // The menu is open until a user picks or dismisses it; a pick of a disabled item is
    // refused, so this one is dismissed.
    vz::test::MenuUser user(vz::test::MenuUser::dismiss);
    form_->PopupMenu1->Popup(10, 20);
    EXPECT_EQ(user.menu().items.size(), 1u);
    // The disabled item shows as enabled 0 in what the menu user saw.
    EXPECT_EQ(user.menu().items[0].enabled, 0);
  }
  EXPECT_EQ(form_->Take(), Log{"PopupMenu1Popup"});
  EXPECT_EQ(form_->PopupMenu1->Items()->Count(), 1);
  // A pick clicks the item once the message loop gets to the menu's WM_COMMAND.
  form_->Exit1->Enabled = true;
  {
    vz::test::MenuUser user(vz::test::MenuUser::pick("&Exit"));
    form_->PopupMenu1->Popup(10, 20);
  }
  vz::forms_test::pump_for(50);
  EXPECT_EQ(form_->Take(), (Log{"PopupMenu1Popup", "Exit1Click"}));
}

TEST_F(ExampleFormTest, TrayIconAsToolsSeeIt) {
  TTrayIcon* tray = form_->TrayIconSts;
  // Every tray line starts with the owner window and id and ends with the callback number; only
  // image and tip change below.
  const std::string owner = "owner=" + hex(tray->WindowHandle()) + " id=1 ";
  const std::string callback = " callback=0x401";
  EXPECT_EQ(out({"tray"}), owner + "image=\"ImageListTrayIcon[0] light mark\" tip=\"\"" + callback);
  tray->SetIconIndex(1);
  tray->SetHint("Vedazaze");
  EXPECT_EQ(out({"tray"}),
            owner + "image=\"ImageListTrayIcon[1] mark on red\" tip=\"Vedazaze\"" + callback);

  // Clicks arrive as the callback message; with imNone they do nothing but tell.
  const UINT cb = TTrayIcon::CallbackMessage();
  send(tray->WindowHandle(), cb, 1, WM_LBUTTONUP);
  send(tray->WindowHandle(), cb, 1, WM_RBUTTONUP);
  // A double-click is not a button-up, so only two mouse-up events are logged.
  send(tray->WindowHandle(), cb, 1, WM_LBUTTONDBLCLK);
  EXPECT_EQ(form_->Take(), (Log{"TrayIconStsMouseUp left", "TrayIconStsMouseUp right"}));
  EXPECT_FALSE(IsWindowVisible(app_->Handle()));

  tray->RestoreOn = imLeftClickUp;
  tray->PopupMenuOn = imRightClickUp;
  // With RestoreOn set, a left button-up logs mouse-up then restore, and shows the application
  // window in the foreground.
  send(tray->WindowHandle(), cb, 1, WM_LBUTTONUP);
  EXPECT_EQ(form_->Take(), (Log{"TrayIconStsMouseUp left", "TrayIconStsRestore"}));
  EXPECT_TRUE(IsWindowVisible(app_->Handle()));
  EXPECT_EQ(GetForegroundWindow(), app_->Handle());
  {
    vz::test::MenuUser user(vz::test::MenuUser::dismiss);
    // With PopupMenuOn set, a right button-up opens PopupMenu1, which this user dismisses.
    send(tray->WindowHandle(), cb, 1, WM_RBUTTONUP);
  }
  EXPECT_EQ(form_->Take(), (Log{"TrayIconStsMouseUp right", "PopupMenu1Popup"}));

  tray->Minimize();
  EXPECT_EQ(form_->Take(), Log{"TrayIconStsMinimize"});
  EXPECT_FALSE(IsWindowVisible(app_->Handle()));

  tray->SetVisible(false);
  // A hidden icon drops out of the listing entirely.
  EXPECT_EQ(out({"tray"}), "");
  tray->SetVisible(true);
  EXPECT_NE(out({"tray"}), "");
  app_.reset();  // the icon leaves with its form
  EXPECT_EQ(vz::forms_test::vzctl({"tray"}), "");
}

}  // namespace
