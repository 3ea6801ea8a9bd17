// TWinControl: a component that owns a window. Messages reach it through the
// framework's window procedure, then its message table (numbers to handlers, registered
// messages included), then the default procedure of its class. Another procedure can be
// put in front with SetWindowLongA(GWL_WNDPROC) and pass messages on with
// CallWindowProcA; the framework's procedure is what it gets back as the old one.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "forms/classes.h"

namespace vz::forms {

class TWinControl : public TComponent {
 public:
  // How the window is made. A class name the platform does not build in is registered
  // by the framework (its windows run only the framework's procedure).
  struct TCreateParams {
    std::string ClassName;
    std::string Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND ParentWindow = nullptr;  // parent of a child, owner of a top-level window
    int Id = 0;                   // control id of a child
  };

  TWinControl(TComponent* AOwner, TWinControl* AParent, const TCreateParams& params);
  ~TWinControl() override;

  HWND Handle() const { return FHandle; }
  TWinControl* Parent() const { return FParent; }
  // The framework object of a window of this process, if it has one.
  static TWinControl* FromHandle(HWND hwnd);

  std::string Caption() const;
  void SetCaption(const std::string& text);
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  bool Visible() const;
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int x);
  void SetTop(int y);
  void SetBounds(int x, int y, int width, int height);

  // The message table. Handlers set m.Result; a handler that wants the default
  // behaviour as well calls DefaultHandler(m).
  void SetMessageHandler(UINT msg, std::function<void(TMessage&)> handler);
  template <typename T>
  void SetMessageHandler(UINT msg, void (T::*handler)(TMessage&)) {
    T* self = static_cast<T*>(this);
    SetMessageHandler(msg, [self, handler](TMessage& m) { (self->*handler)(m); });
  }
  void RemoveMessageHandler(UINT msg);

  // Sends a message to this window, through whatever procedure is in front.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

  // The framework's procedure calls this. It gives notifications from child controls
  // (WM_COMMAND, WM_HSCROLL, WM_VSCROLL) and menu commands to their objects, the rest
  // to Dispatch.
  virtual void WndProc(TMessage& m);
  // The message table; unlisted messages go to DefaultHandler.
  virtual void Dispatch(TMessage& m);
  // The procedure of the window's class (the built-in control's, or DefWindowProcA).
  virtual void DefaultHandler(TMessage& m);

 protected:
  // A notification this control's window sent to its parent; true when handled.
  virtual bool Notification(UINT msg, WPARAM wParam) {
    (void)msg;
    (void)wParam;
    return false;
  }

 private:
  friend LRESULT CALLBACK StdWndProc(HWND, UINT, WPARAM, LPARAM);
  bool Reflect(TMessage& m);

  HWND FHandle = nullptr;
  TWinControl* FParent;
  WNDPROC FDefWndProc = DefWindowProcA;
  std::unordered_map<UINT, std::function<void(TMessage&)>> FMessageTable;
};

// The framework's window procedure (the one GWL_WNDPROC gives for framework windows).
LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Child-control defaults: visible children of the parent's window.
TWinControl::TCreateParams ChildParams(const char* className, TWinControl* parent, DWORD style);

// The hidden window of a non-visual component (timer, tray icon). Its class is the
// framework's own: a program's component that registers "TPUtilWindow" with a procedure of
// its own must still get that class.
TWinControl::TCreateParams UtilWindowParams();

}  // namespace vz::forms
