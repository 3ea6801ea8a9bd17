// The built-in control classes, owned by a child process and read and driven from this
// one: what a control answers, and which changes its parent hears about.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>

#include "commctrl.h"
#include "support/station.h"
#include "vedazaze.h"
#include "windows.h"
#include "winuser_controls.h"

namespace {

// Ids start at 1 and rise by one, so kDialog is 11; each is passed as the control's menu handle,
// which makes it the id GetDlgItem looks up.
enum Id {
  kButton = 1,
  kCheck,
  kGroup,
  kEdit,
  kMemo,
  kCombo,
  kList,
  kBar,
  kLabel,
  kGroupedBar,
  kDialog
};

// The host returns how many times it counted msg with that id and code; lParam holds the message
// because wParam already carries both halves.
constexpr UINT kCountNotes = WM_APP + 1;  // wParam MAKEWPARAM(id, code), lParam msg
// Clears every count; SetUp sends it so each test starts from zero, while the controls themselves
// keep their state between tests.
constexpr UINT kResetNotes = WM_APP + 2;
// The only message dialog_proc answers; it replies with wParam plus 1000.
constexpr UINT kDialogAsk = WM_USER + 7;

// The child's host window counts the notifications its controls send it.
std::map<std::tuple<UINT, int, int>, int> g_notes;

// Runs in the child process, so g_notes lives there and this process reaches it only through
// kCountNotes and kResetNotes.
LRESULT CALLBACK host_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
      // The key is the message, the control id and the notification code.
      ++g_notes[{m, LOWORD(w), HIWORD(w)}];
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Scroll notes carry the control's handle in lParam, so its id is looked up; the code is the
      // low word of wParam.
      ++g_notes[{m, GetDlgCtrlID(reinterpret_cast<HWND>(l)), LOWORD(w)}];
      return 0;
    case kCountNotes:
      // operator[] adds a zero entry for an unseen key, so a note never sent counts 0.
      return g_notes[{static_cast<UINT>(l), LOWORD(w), HIWORD(w)}];
    case kResetNotes:
      g_notes.clear();
      return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

INT_PTR CALLBACK dialog_proc(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m != kDialogAsk) return FALSE;
  // The answer goes through DWLP_MSGRESULT and TRUE says it was handled; returning FALSE for
  // everything else lets the default procedure answer.
  SetWindowLongA(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(w) + 1000);
  return TRUE;
}

HWND child(HWND parent, const char* cls, const char* text, DWORD style, int id) {
  // Every control is visible, 10 by 10 at the origin, and gets its id through the menu argument.
  return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

int run_host(int out_fd) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = host_proc;
  wc.lpszClassName = "ControlsHost";
  RegisterClassA(&wc);
  // A top-level window with no style; as parent of the controls its procedure receives their
  // notifications.
  HWND host =
      CreateWindowExA(0, "ControlsHost", "host", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  child(host, "Button", "Push", BS_PUSHBUTTON, kButton);
  child(host, "Button", "Mute", BS_AUTOCHECKBOX, kCheck);
  HWND group = child(host, "Button", "Group", BS_GROUPBOX, kGroup);
  child(host, "Edit", "", ES_AUTOHSCROLL, kEdit);
  child(host, "Edit", "", ES_MULTILINE, kMemo);
  child(host, "ComboBox", "", CBS_DROPDOWNLIST, kCombo);
  child(host, "ListBox", "", LBS_NOTIFY, kList);
  child(host, TRACKBAR_CLASSA, "", TBS_AUTOTICKS, kBar);
  child(host, "Static", "From Skype", SS_LEFT, kLabel);
  // This trackbar's parent is the group box, not the host, so disabling the group reaches it and
  // item() needs two lookups.
  child(group, TRACKBAR_CLASSA, "", TBS_NOTICKS, kGroupedBar);
  HWND dialog = child(host, WC_DIALOG, "", 0, kDialog);
  // The dialog procedure is set from inside the owning process; the same call from another process
  // is refused.
  SetWindowLongA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialog_proc));
  // The handle crosses the pipe as 32 bits and the reading side widens it back.
  uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
  // Exit code 3 reports a short write.
  if (write(out_fd, &v, sizeof v) != sizeof v) return 3;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

class ControlsTest : public ::testing::Test {
 protected:
  // The station and the host process are made once and shared by every test of the suite.
  static void SetUpTestSuite() {
    station_ = new vz::test::PrivateStation;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    owner_ = new vz::test::Child([fd = fds[1]] { return run_host(fd); });
    uint32_t v = 0;
    // Blocks until the child has created every control and written the host's handle.
    ASSERT_EQ(read(fds[0], &v, sizeof v), static_cast<ssize_t>(sizeof v));
    host_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
    close(fds[0]);
    close(fds[1]);
  }
  static void TearDownTestSuite() {
    delete owner_;
    owner_ = nullptr;
  }
  void SetUp() override { SendMessageA(host_, kResetNotes, 0, 0); }

  // Finds a control by id; the grouped trackbar sits one level down, under the group box.
  static HWND item(int id) {
    return id == kGroupedBar ? GetDlgItem(GetDlgItem(host_, kGroup), id) : GetDlgItem(host_, id);
  }
  static LRESULT send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) {
    return SendMessageA(item(id), msg, w, l);
  }
  static LRESULT send_text(int id, UINT msg, WPARAM w, const char* text) {
    return send(id, msg, w, reinterpret_cast<LPARAM>(text));
  }
  static int notes(UINT msg, int id, int code) {
    // Packs id and code into wParam and the message into lParam, as kCountNotes expects.
    return static_cast<int>(SendMessageA(host_, kCountNotes, MAKEWPARAM(id, code), msg));
  }
  static std::string text(int id) {
    char buf[256] = {};
    // WM_GETTEXT returns the number of characters copied, which sizes the string.
    LRESULT n = send(id, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return std::string(buf, static_cast<size_t>(n));
  }
  static std::string combo_item(int i) {
    char buf[256] = {};
    // CB_GETLBTEXT returns CB_ERR for an index out of range, shown as "<err>".
    LRESULT n = send(kCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return n < 0 ? "<err>" : std::string(buf, static_cast<size_t>(n));
  }

  static vz::test::PrivateStation* station_;
  static vz::test::Child* owner_;
  static HWND host_;
};

vz::test::PrivateStation* ControlsTest::station_ = nullptr;
vz::test::Child* ControlsTest::owner_ = nullptr;
HWND ControlsTest::host_ = nullptr;

TEST_F(ControlsTest, ButtonsClickOnlyWhenEnabled) {
  EXPECT_EQ(text(kButton), "Push");
  send(kButton, BM_CLICK);
  EXPECT_EQ(notes(WM_COMMAND, kButton, BN_CLICKED), 1);
  // Disabled, the button ignores BM_CLICK and the count stays at 1.
  EnableWindow(item(kButton), FALSE);
  send(kButton, BM_CLICK);
  EXPECT_EQ(notes(WM_COMMAND, kButton, BN_CLICKED), 1) << "a disabled button takes no click";
  // Enabled again because the control keeps its state for later tests.
  EnableWindow(item(kButton), TRUE);
  send(kGroup, BM_CLICK);
  EXPECT_EQ(notes(WM_COMMAND, kGroup, BN_CLICKED), 0) << "group boxes take no clicks";
  EXPECT_EQ(send(kButton, BM_GETCHECK), BST_UNCHECKED) << "a push button is never checked";
}

TEST_F(ControlsTest, MousePressThenReleaseClicksAButton) {
  struct Step {
    UINT msg;
    WPARAM w;
    int clicks_after;
  };
  // A click needs a press and then a release with no focus loss between; losing focus while
  // pressed cancels it.
  const Step steps[] = {
      {WM_LBUTTONUP, 0, 0},  // a release without a press is no click
      {WM_LBUTTONDOWN, MK_LBUTTON, 0},
      {WM_LBUTTONUP, 0, 1},
      {WM_KILLFOCUS, 0, 1},
      {WM_LBUTTONDOWN, MK_LBUTTON, 1},
      {WM_KILLFOCUS, 0, 1},  // focus lost while pressed
      {WM_LBUTTONUP, 0, 1},
  };
  for (const Step& s : steps) {
    send(kButton, s.msg, s.w);
    EXPECT_EQ(notes(WM_COMMAND, kButton, BN_CLICKED), s.clicks_after)
        << "after 0x" << std::hex << s.msg;
  }
}

TEST_F(ControlsTest, CheckBoxSetByMessageIsSilentClickTogglesAndNotifies) {
  struct Step {
    UINT msg;
    WPARAM w;
    LRESULT check_after;
    int clicks_after;
  };
  // BM_SETCHECK changes the state without notifying, BM_CLICK toggles and sends BN_CLICKED; this
  // two-state box refuses the indeterminate state and stays checked, and the last step leaves it
  // unchecked.
  const Step steps[] = {
      {BM_SETCHECK, BST_CHECKED, BST_CHECKED, 0},
      {BM_SETCHECK, BST_CHECKED, BST_CHECKED, 0},
      {BM_CLICK, 0, BST_UNCHECKED, 1},
      {BM_CLICK, 0, BST_CHECKED, 2},
      {BM_SETCHECK, BST_INDETERMINATE, BST_CHECKED, 2},  // two-state box
      {BM_SETCHECK, BST_UNCHECKED, BST_UNCHECKED, 2},
  };
  for (const auto& s : steps) {
    send(kCheck, s.msg, s.w);
    EXPECT_EQ(send(kCheck, BM_GETCHECK), s.check_after) << "after msg 0x" << std::hex << s.msg;
    EXPECT_EQ(notes(WM_COMMAND, kCheck, BN_CLICKED), s.clicks_after);
  }
}

TEST_F(ControlsTest, EditAndMemoKeepTextAndLines) {
  send_text(kEdit, WM_SETTEXT, 0, "hello");
  EXPECT_EQ(text(kEdit), "hello");
  EXPECT_EQ(send(kEdit, WM_GETTEXTLENGTH), 5);
  // Setting text by message still sends EN_CHANGE once.
  EXPECT_EQ(notes(WM_COMMAND, kEdit, EN_CHANGE), 1);

  send_text(kMemo, WM_SETTEXT, 0, "a\r\nbb\r\nccc");
  // The lines start at characters 0, 3 and 7 of the 10-character text.
  EXPECT_EQ(send(kMemo, EM_GETLINECOUNT), 3);
  EXPECT_EQ(send(kMemo, EM_LINEINDEX, 2), 7);
  // There is no fourth line, so -1.
  EXPECT_EQ(send(kMemo, EM_LINEINDEX, 3), -1);
  // EM_LINELENGTH takes a character index: 3 is the start of "bb", which is 2 long.
  EXPECT_EQ(send(kMemo, EM_LINELENGTH, 3), 2);
  // Appending a line the way a memo's owner does: caret to the end, replace the selection.
  send(kMemo, EM_SETSEL, 10, 10);
  send_text(kMemo, EM_REPLACESEL, FALSE, "\r\nERROR");
  EXPECT_EQ(send(kMemo, EM_GETLINECOUNT), 4);
  EXPECT_EQ(text(kMemo), "a\r\nbb\r\nccc\r\nERROR");
  // A selection in the middle is replaced.
  send(kMemo, EM_SETSEL, 3, 5);
  // Pointers from another process are not written through; the result still tells.
  EXPECT_EQ(send(kMemo, EM_GETSEL, 0x10, 0x20), MAKELONG(3, 5));
  send_text(kMemo, EM_REPLACESEL, FALSE, "B");
  // "bb" was replaced by "B".
  EXPECT_EQ(text(kMemo), "a\r\nB\r\nccc\r\nERROR");
  // The station's title follows, so tools that list windows see the text.
  char title[64] = {};
  // 17 characters after the append, one fewer once "bb" became "B", so 16.
  EXPECT_EQ(GetWindowTextA(item(kMemo), title, sizeof title), 16);
  EXPECT_STREQ(title, "a\r\nB\r\nccc\r\nERROR");
  EXPECT_EQ(text(kLabel), "From Skype");
}

TEST_F(ControlsTest, ComboBoxItemsAndSelection) {
  send(kCombo, CB_RESETCONTENT);
  // With no sort style items are appended, and CB_ADDSTRING returns each new index.
  EXPECT_EQ(send_text(kCombo, CB_ADDSTRING, 0, "Windows default sound device"), 0);
  EXPECT_EQ(send_text(kCombo, CB_ADDSTRING, 0, "Speakers (USB Audio Device)"), 1);
  EXPECT_EQ(send_text(kCombo, CB_ADDSTRING, 0, "Realtek HD"), 2);
  EXPECT_EQ(send(kCombo, CB_GETCOUNT), 3);
  // Nothing is selected yet.
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(combo_item(1), "Speakers (USB Audio Device)");
  // The item is 27 characters; index 3 is past the last item.
  EXPECT_EQ(send(kCombo, CB_GETLBTEXTLEN, 1), 27);
  EXPECT_EQ(send(kCombo, CB_GETLBTEXTLEN, 3), CB_ERR);
  // -1 searches the whole list; the match ignores case but must cover the whole item, so "Realtek"
  // alone is not found.
  EXPECT_EQ(send_text(kCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "realtek hd"), 2);
  EXPECT_EQ(send_text(kCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "Realtek"), CB_ERR);

  // From code: selected, the text follows, nobody is told.
  EXPECT_EQ(send(kCombo, CB_SETCURSEL, 1), 1);
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), 1);
  EXPECT_EQ(text(kCombo), "Speakers (USB Audio Device)");
  // An index out of range fails and also clears the selection.
  EXPECT_EQ(send(kCombo, CB_SETCURSEL, 7), CB_ERR);
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), CB_ERR);
  // Restores index 1 for the key steps, still without a notification.
  send(kCombo, CB_SETCURSEL, 1);
  EXPECT_EQ(notes(WM_COMMAND, kCombo, CBN_SELCHANGE), 0);

  // As a user: keys and letters change it and tell the parent; no change, no word.
  send(kCombo, WM_KEYDOWN, VK_DOWN);
  // VK_DOWN moves from 1 to 2.
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), 2);
  send(kCombo, WM_KEYDOWN, VK_DOWN);
  // The second VK_DOWN on the last item changes nothing and sends nothing, so one note.
  EXPECT_EQ(notes(WM_COMMAND, kCombo, CBN_SELCHANGE), 1);
  send(kCombo, WM_CHAR, 'w');
  // 'w' selects the item that starts with it, index 0.
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), 0);
  EXPECT_EQ(notes(WM_COMMAND, kCombo, CBN_SELCHANGE), 2);
  // A pick in the list, as a display gives it: an item out of range changes nothing.
  send(kCombo, VZ_LIST_CHOOSE, 2);
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), 2);
  EXPECT_EQ(text(kCombo), "Realtek HD");
  // 3 and -1 are out of range and the second choice of 2 is no change, so the count stays at 3.
  send(kCombo, VZ_LIST_CHOOSE, 3);
  send(kCombo, VZ_LIST_CHOOSE, static_cast<WPARAM>(-1));
  send(kCombo, VZ_LIST_CHOOSE, 2);
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), 2);
  EXPECT_EQ(notes(WM_COMMAND, kCombo, CBN_SELCHANGE), 3);
  send(kCombo, CB_SETCURSEL, 0);

  // Items move around the selection.
  EXPECT_EQ(send_text(kCombo, CB_INSERTSTRING, 0, "First"), 0);
  // Inserting before the selected item moves the selection from 0 to 1.
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), 1);
  // Deleting the selected item returns the 3 items left and clears the selection and the shown
  // text.
  EXPECT_EQ(send(kCombo, CB_DELETESTRING, 1), 3);
  EXPECT_EQ(send(kCombo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(text(kCombo), "");
  EXPECT_EQ(send(kCombo, CB_DELETESTRING, 9), CB_ERR);
  send(kCombo, CB_RESETCONTENT);
  EXPECT_EQ(send(kCombo, CB_GETCOUNT), 0);
  EXPECT_EQ(send(kCombo, CB_GETLBTEXTLEN, 0), CB_ERR);
  EXPECT_EQ(combo_item(0), "<err>");
}

TEST_F(ControlsTest, ListBoxItemsAndUserSelection) {
  send(kList, LB_RESETCONTENT);
  send_text(kList, LB_ADDSTRING, 0, "one");
  send_text(kList, LB_ADDSTRING, 0, "two");
  EXPECT_EQ(send(kList, LB_GETCOUNT), 2);
  // LB_SETCURSEL returns the index and sends no LBN_SELCHANGE.
  EXPECT_EQ(send(kList, LB_SETCURSEL, 1), 1);
  EXPECT_EQ(notes(WM_COMMAND, kList, LBN_SELCHANGE), 0);
  send(kList, WM_KEYDOWN, VK_HOME);
  EXPECT_EQ(send(kList, LB_GETCURSEL), 0);
  EXPECT_EQ(notes(WM_COMMAND, kList, LBN_SELCHANGE), 1);
  send(kList, VZ_LIST_CHOOSE, 1);
  // Index 5 is past the two items and is ignored.
  send(kList, VZ_LIST_CHOOSE, 5);
  EXPECT_EQ(send(kList, LB_GETCURSEL), 1);
  EXPECT_EQ(notes(WM_COMMAND, kList, LBN_SELCHANGE), 2);
  char buf[16] = {};
  // LB_GETTEXT returns the item's length.
  EXPECT_EQ(send(kList, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_STREQ(buf, "two");
}

TEST_F(ControlsTest, TrackBarKeepsPositionInRange) {
  struct Case {
    const char* what;
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT pos_after;
  };
  // The position starts at 0; 65535 is clamped to the max 0xC000 and -5 to the min 0, raising the
  // min to 100 drags the position up, narrowing to 0..50 drags it down to 50, and widening again
  // leaves 50.
  const Case cases[] = {
      {"range max", TBM_SETRANGEMAX, TRUE, 0xC000, 0},
      {"inside", TBM_SETPOS, TRUE, 4096, 4096},
      {"above max", TBM_SETPOS, TRUE, 65535, 0xC000},
      {"below min", TBM_SETPOS, TRUE, -5, 0},
      {"min pulls the position up", TBM_SETRANGEMIN, TRUE, 100, 100},
      {"max pulls it down", TBM_SETRANGE, TRUE, MAKELPARAM(0, 50), 50},
      {"wide range again", TBM_SETRANGE, TRUE, MAKELPARAM(0, 65535), 50},
  };
  for (const auto& c : cases) {
    send(kBar, c.msg, c.w, c.l);
    EXPECT_EQ(send(kBar, TBM_GETPOS), c.pos_after) << c.what;
  }
  EXPECT_EQ(send(kBar, TBM_GETRANGEMIN), 0);
  EXPECT_EQ(send(kBar, TBM_GETRANGEMAX), 65535);
  // 20 is the page size before any change; TrackBarUserMovesNotifyTheParent, declared after this
  // test, sets it to 300.
  EXPECT_EQ(send(kBar, TBM_SETPAGESIZE, 0, 4096), 20) << "returns the old page size";
  EXPECT_EQ(send(kBar, TBM_GETPAGESIZE), 4096);
  EXPECT_EQ(send(kBar, TBM_SETLINESIZE, 0, 1), 1);
  send(kBar, TBM_SETTICFREQ, 4096);
  // Ticks at each multiple of 4096 strictly inside 0..65535 run from 4096 to 61440, 15 of them,
  // plus one at each end: 17.
  EXPECT_EQ(send(kBar, TBM_GETNUMTICS), 17);
  EXPECT_EQ(send(kGroupedBar, TBM_GETNUMTICS), 0) << "TBS_NOTICKS";
  EXPECT_EQ(notes(WM_HSCROLL, kBar, TB_ENDTRACK), 0) << "changes by message are silent";
}

TEST_F(ControlsTest, TrackBarUserMovesNotifyTheParent) {
  // Range 0..1000, page 300 and position 0 before the keys.
  send(kBar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
  send(kBar, TBM_SETPAGESIZE, 0, 300);
  send(kBar, TBM_SETPOS, TRUE, 0);
  struct Step {
    WPARAM key;
    int code;
    LRESULT pos_after;
  };
  // Page down adds 300, right adds 1, End and Home jump to the ends, page up takes 300; page down
  // at 1000 stays clamped yet still notifies.
  const Step steps[] = {
      {VK_NEXT, TB_PAGEDOWN, 300},  {VK_RIGHT, TB_LINEDOWN, 301}, {VK_END, TB_BOTTOM, 1000},
      {VK_NEXT, TB_PAGEDOWN, 1000}, {VK_PRIOR, TB_PAGEUP, 700},   {VK_HOME, TB_TOP, 0},
  };
  for (const auto& s : steps) {
    int before = notes(WM_HSCROLL, kBar, s.code);
    send(kBar, WM_KEYDOWN, s.key);
    EXPECT_EQ(send(kBar, TBM_GETPOS), s.pos_after) << "key " << s.key;
    EXPECT_EQ(notes(WM_HSCROLL, kBar, s.code), before + 1) << "key " << s.key;
  }
  // Each of the six keys also sends one TB_ENDTRACK.
  EXPECT_EQ(notes(WM_HSCROLL, kBar, TB_ENDTRACK), 6);
  send(kBar, TBM_SETPOSNOTIFY, 0, 1234);
  // 1234 is clamped to 1000 and a single TB_THUMBPOSITION note is sent.
  EXPECT_EQ(send(kBar, TBM_GETPOS), 1000);
  EXPECT_EQ(notes(WM_HSCROLL, kBar, TB_THUMBPOSITION), 1);
}

TEST_F(ControlsTest, ControlsInADisabledGroupTakeNoUserInput) {
  send(kGroupedBar, TBM_SETPOS, TRUE, 10);
  EnableWindow(item(kGroup), FALSE);
  // With the group box disabled, the trackbar inside it ignores keys.
  send(kGroupedBar, WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(send(kGroupedBar, TBM_GETPOS), 10);
  send(kGroupedBar, TBM_SETPOS, TRUE, 20);
  EXPECT_EQ(send(kGroupedBar, TBM_GETPOS), 20) << "code still sets it";
  EnableWindow(item(kGroup), TRUE);
  send(kGroupedBar, WM_KEYDOWN, VK_RIGHT);
  // Enabled again, VK_RIGHT adds one: 20 to 21.
  EXPECT_EQ(send(kGroupedBar, TBM_GETPOS), 21);
}

TEST_F(ControlsTest, DialogAnswersWithItsMessageResult) {
  // dialog_proc answers 234 plus 1000.
  EXPECT_EQ(send(kDialog, kDialogAsk, 234), 1234);
  EXPECT_EQ(GetWindowLongA(item(kDialog), DWLP_MSGRESULT), 1234) << "readable from outside";
  EXPECT_EQ(send(kDialog, WM_USER + 8), 0) << "unhandled messages go to the default procedure";
  // Another process may not choose the address a dialog calls.
  LONG_PTR real = GetWindowLongA(item(kDialog), DWLP_DLGPROC);
  // Another process may not change the procedure: the call returns 0, sets ERROR_ACCESS_DENIED and
  // leaves the old address.
  EXPECT_EQ(SetWindowLongA(item(kDialog), DWLP_DLGPROC, 0x1234), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetWindowLongA(item(kDialog), DWLP_DLGPROC), real);
  // The dialog still answers through its own procedure: 1 plus 1000.
  EXPECT_EQ(send(kDialog, kDialogAsk, 1), 1001);
}

}  // namespace
