/*
 * Top-level forms owned by the application's window, with create, destroy, show, hide and close
 * events raised at fixed points. Errors in OnCreate and OnDestroy go to HandleException instead of
 * escaping. Close asks CloseQuery first, then lets OnClose pick the action. For the main form, any
 * action but caNone ends the application. For other forms, caFree posts a private message that
 * DefaultHandler turns into Free once the current messages are done.
 */
#include "forms/forms.h"

namespace vz::forms {

namespace {

// Posted to a form that is to be freed once the current messages are done.
constexpr UINT CM_RELEASE = 0xB021;

TWinControl::TCreateParams form_params(const std::string& className) {
  TWinControl::TCreateParams p;
  p.ClassName = className;
  p.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // With no application, the form has no owner window.
  p.ParentWindow = Application ? Application->Handle() : nullptr;
  return p;
}

}  // namespace

TForm::TForm(TComponent* AOwner, const std::string& className)
    : TWinControl(AOwner, nullptr, form_params(className)) {}

TForm::~TForm() {
  // Keeps MainForm() from returning a form that is being destroyed.
  if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
}

void TForm::AfterConstruction() {
  DoCreate();
}

// An error in OnCreate goes to the application's exception handling; the form stays.
void TForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    HandleException(this);
  }
}

void TForm::BeforeDestruction() {
  // The flag makes OnDestroy run at most once, even if BeforeDestruction is called again.
  if (FDestroying) return;
  FDestroying = true;
  try {
    DoDestroy();
  } catch (...) {
    HandleException(this);
  }
}

void TForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

bool TForm::CloseQuery() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  return can_close;
}

void TForm::Close() {
  if (!CloseQuery()) return;
  const bool main = Application && Application->MainForm() == this;
  // The main form's default is caFree and any other form's is caHide; OnClose may change either.
  TCloseAction action = main ? caFree : caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  // The main form is neither hidden nor freed here: caHide, caMinimize and caFree all end the
  // application.
  if (main) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      ShowWindow(Handle(), SW_MINIMIZE);
      break;
    case caFree:
      Release();
      break;
    case caNone:
      break;
  }
}

void TForm::SetVisible(bool visible) {
  const bool was = Visible();
  TWinControl::SetVisible(visible);
  // Setting Visible to its current value raises neither OnShow nor OnHide.
  if (was == visible) return;
  if (visible && OnShow) OnShow(this);
  if (!visible && OnHide) OnHide(this);
}

void TForm::Release() {
  // Posting instead of freeing lets the handler that called Release return before the object is
  // deleted.
  PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TForm::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      // The class procedure never sees WM_CLOSE, so the window is not destroyed by default; only
      // Close decides what happens.
      m.Result = 0;
      return;
    case CM_RELEASE:
      // Returns at once, since the form no longer exists.
      Free();
      return;
  }
  TWinControl::DefaultHandler(m);
}

}  // namespace vz::forms
