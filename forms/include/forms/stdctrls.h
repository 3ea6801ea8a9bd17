// Standard controls as child windows of the built-in classes. Their state lives in the
// windows, so another process reads and drives them with the classes' messages.
#pragma once

#include <string>

#include "forms/controls.h"

namespace vz::forms {

class TLabel : public TWinControl {  // "Static"
 public:
  TLabel(TComponent* AOwner, TWinControl* AParent);
};

class TEdit : public TWinControl {  // one-line "Edit"
 public:
  TEdit(TComponent* AOwner, TWinControl* AParent);
  TNotifyEvent OnChange;  // any change of the text, from code or from a user

 protected:
  bool Notification(UINT msg, WPARAM wParam) override;
};

// The lines of a memo, read and changed through the memo's window.
class TMemoLines {
 public:
  explicit TMemoLines(TWinControl* memo) : FMemo(memo) {}
  int Count() const;
  std::string operator[](int index) const;
  void Add(const std::string& line);
  // Removes one line with its line break; an index out of range changes nothing.
  void Delete(int index);
  void Clear();
  std::string Text() const { return FMemo->Text(); }
  void SetText(const std::string& text) { FMemo->SetText(text); }

 private:
  TWinControl* FMemo;
};

class TMemo : public TWinControl {  // multi-line "Edit" with both scroll bars
 public:
  TMemo(TComponent* AOwner, TWinControl* AParent);
  TMemoLines Lines{this};
  TNotifyEvent OnChange;

 protected:
  bool Notification(UINT msg, WPARAM wParam) override;
};

class TButton : public TWinControl {  // "Button", push button
 public:
  TButton(TComponent* AOwner, TWinControl* AParent);
  TNotifyEvent OnClick;
  // What a click does: OnClick.
  virtual void Click();

 protected:
  TButton(TComponent* AOwner, TWinControl* AParent, DWORD style);
  bool Notification(UINT msg, WPARAM wParam) override;
};

class TCheckBox : public TButton {  // "Button", BS_AUTOCHECKBOX
 public:
  TCheckBox(TComponent* AOwner, TWinControl* AParent);
  bool Checked() const;
  // A change raises OnClick, as a user's click does.
  void SetChecked(bool checked);
};

class TGroupBox : public TWinControl {  // "Button", BS_GROUPBOX: a captioned parent
 public:
  TGroupBox(TComponent* AOwner, TWinControl* AParent);
};

// The items of a combo box, read and changed through its window.
class TComboItems {
 public:
  explicit TComboItems(TWinControl* combo) : FCombo(combo) {}
  int Count() const;
  std::string operator[](int index) const;
  int Add(const std::string& item);
  void Insert(int index, const std::string& item);
  void Delete(int index);
  void Clear();
  // The item whose whole text matches, letter case ignored; -1 when none does.
  int IndexOf(const std::string& item) const;

 private:
  TWinControl* FCombo;
};

class TComboBox : public TWinControl {  // "ComboBox", drop-down list
 public:
  TComboBox(TComponent* AOwner, TWinControl* AParent, bool sorted = false);
  TComboItems Items{this};
  int ItemIndex() const;
  // Selects from code (-1: nothing); raises no event.
  void SetItemIndex(int index);
  // The selected item's text ("" with no selection).
  std::string Text() const;
  // Raised when a user changes the selection.
  TNotifyEvent OnChange;

 protected:
  bool Notification(UINT msg, WPARAM wParam) override;
};

}  // namespace vz::forms
