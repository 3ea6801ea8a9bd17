/*
 * Wraps the standard Win32 static, edit, button and combo box controls. Values are read from and
 * written to the window with SendMessageA each time, so the window is the only store of text,
 * checks and items. Notification receives the parent's WM_COMMAND codes, turns the matching one
 * into OnChange or Click, and returns whether it handled it. TMemoLines presents a memo's text as
 * lines and TComboItems a combo's list, both working on the owning control's handle.
 */
#include "forms/stdctrls.h"

#include <cstring>
#include <vector>

#include "winuser_controls.h"

namespace vz::forms {

namespace {

std::string item_text(HWND hwnd, UINT len_msg, UINT text_msg, int index) {
  // Asks for the item's length first and fetches into a buffer one byte longer for the terminator;
  // a negative answer, as for an index out of range, gives an empty string.
  LRESULT n = SendMessageA(hwnd, len_msg, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  std::vector<char> buf(static_cast<size_t>(n) + 1, '\0');
  LRESULT got = SendMessageA(hwnd, text_msg, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(buf.data()));
  return got < 0 ? std::string() : std::string(buf.data(), static_cast<size_t>(got));
}

}  // namespace

TLabel::TLabel(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, ChildParams("Static", AParent, SS_LEFT)) {}

TEdit::TEdit(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, ChildParams("Edit", AParent, ES_AUTOHSCROLL | WS_TABSTOP)) {}

bool TEdit::Notification(UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || HIWORD(wParam) != EN_CHANGE) return false;
  if (OnChange) OnChange(this);
  return true;
}

TMemo::TMemo(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(
          AOwner, AParent,
          ChildParams("Edit", AParent,
                      ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL)) {}

bool TMemo::Notification(UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || HIWORD(wParam) != EN_CHANGE) return false;
  if (OnChange) OnChange(this);
  return true;
}

// An empty memo has no lines; a line break at the very end starts no new one.
int TMemoLines::Count() const {
  HWND h = FMemo->Handle();
  LRESULT length = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
  if (length == 0) return 0;
  int lines = static_cast<int>(SendMessageA(h, EM_GETLINECOUNT, 0, 0));
  // EM_GETLINECOUNT counts an empty line after a trailing break; it is dropped when it starts at
  // the text's end: "a\r\nb\r\n" has length 6 and three edit lines, the third starting at 6, so
  // Count is 2.
  LRESULT last = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
  return last == length ? lines - 1 : lines;
}

std::string TMemoLines::operator[](int index) const {
  HWND h = FMemo->Handle();
  if (index < 0 || index >= Count()) return {};
  LRESULT start = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
  // EM_LINELENGTH takes a character index rather than a line number, hence the line's start.
  LRESULT length = SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // EM_GETLINE reads its room from the first WORD of the buffer and writes no terminator; the
  // extra bytes make space for that WORD on lines shorter than two characters and keep a zero at
  // the end.
  std::vector<char> buf(static_cast<size_t>(length) + sizeof(WORD) + 1, '\0');
  WORD room = static_cast<WORD>(length);
  std::memcpy(buf.data(), &room, sizeof room);
  LRESULT got =
      SendMessageA(h, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  return std::string(buf.data(), static_cast<size_t>(got > 0 ? got : 0));
}

void TMemoLines::Add(const std::string& line) {
  HWND h = FMemo->Handle();
  LRESULT length = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
  // Selecting the empty range at the text's end and replacing it appends; a break goes first
  // unless the memo is empty.
  SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(length), length);
  std::string text = length > 0 ? "\r\n" + line : line;
  SendMessageA(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TMemoLines::Delete(int index) {
  HWND h = FMemo->Handle();
  const int count = Count();
  if (index < 0 || index >= count) return;
  auto line_start = [h](int i) { return SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(i), 0); };
  LRESULT start = line_start(index);
  LRESULT end = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
  // For a line that has one after it, removing from its start to the next line's start takes its
  // break too.
  if (index + 1 < count) {
    end = line_start(index + 1);  // the line and the break after it
  } else if (index > 0) {
    // The last line goes with the break before it.
    start = line_start(index - 1) + SendMessageA(h, EM_LINELENGTH, line_start(index - 1), 0);
  }
  // For the last line of "a\r\nb" the range is 1 to 4, removing the break and "b"; a memo's only
  // line is removed from 0 to the text's end.
  SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessageA(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
}

void TMemoLines::Clear() {
  FMemo->SetText("");
}

TButton::TButton(TComponent* AOwner, TWinControl* AParent)
    : TButton(AOwner, AParent, BS_PUSHBUTTON) {}

TButton::TButton(TComponent* AOwner, TWinControl* AParent, DWORD style)
    : TWinControl(AOwner, AParent, ChildParams("Button", AParent, style | WS_TABSTOP)) {}

// Both BN_CLICKED notifications and SetChecked go through here, so OnClick is the one place to
// react.
void TButton::Click() {
  if (OnClick) OnClick(this);
}

bool TButton::Notification(UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  Click();
  return true;
}

TCheckBox::TCheckBox(TComponent* AOwner, TWinControl* AParent)
    : TButton(AOwner, AParent, BS_AUTOCHECKBOX) {}

bool TCheckBox::Checked() const {
  return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
  // Setting the present state does nothing; a real change calls Click so a change made in code
  // raises OnClick like a user's click.
  if (checked == Checked()) return;
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Click();
}

TGroupBox::TGroupBox(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, ChildParams("Button", AParent, BS_GROUPBOX)) {}

int TComboItems::Count() const {
  return static_cast<int>(SendMessageA(FCombo->Handle(), CB_GETCOUNT, 0, 0));
}

std::string TComboItems::operator[](int index) const {
  return item_text(FCombo->Handle(), CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

// Returns the index the item got, which in a sorted combo is its sorted place, or a negative error
// code.
int TComboItems::Add(const std::string& item) {
  return static_cast<int>(
      SendMessageA(FCombo->Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}

void TComboItems::Insert(int index, const std::string& item) {
  SendMessageA(FCombo->Handle(), CB_INSERTSTRING, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(item.c_str()));
}

void TComboItems::Delete(int index) {
  SendMessageA(FCombo->Handle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void TComboItems::Clear() {
  SendMessageA(FCombo->Handle(), CB_RESETCONTENT, 0, 0);
}

int TComboItems::IndexOf(const std::string& item) const {
  // A start of -1 searches the whole list from the top; no match gives CB_ERR, -1.
  return static_cast<int>(SendMessageA(FCombo->Handle(), CB_FINDSTRINGEXACT,
                                       static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(item.c_str())));
}

TComboBox::TComboBox(TComponent* AOwner, TWinControl* AParent, bool sorted)
    : TWinControl(
          AOwner, AParent,
          ChildParams("ComboBox", AParent,
                      CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | (sorted ? CBS_SORT : 0))) {}

int TComboBox::ItemIndex() const {
  // -1 when nothing is selected; SetItemIndex(-1) clears the selection.
  return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int index) {
  SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string TComboBox::Text() const {
  int i = ItemIndex();
  // Empty when nothing is selected.
  return i < 0 ? std::string() : Items[i];
}

bool TComboBox::Notification(UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return false;
  if (OnChange) OnChange(this);
  return true;
}

}  // namespace vz::forms
