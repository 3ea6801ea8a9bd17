// Forms and the application.
//
// The application has a hidden top-level window of class "TApplication" that carries
// the program's title and owns the forms' windows (its GWL_EXSTYLE decides the taskbar
// button). Run handles messages until Terminate or until the main form closes;
// exceptions that escape a handler end in HandleException, which shows them as one
// line on standard error.
#pragma once

#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "forms/controls.h"

namespace vz::forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public TWinControl {
 public:
  // A hidden top-level window of the given class, owned by the application window.
  explicit TForm(TComponent* AOwner, const std::string& className = "TForm");
  ~TForm() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  // May set CanClose to false to refuse.
  std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;
  // May change Action; caNone refuses the close.
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;

  // Asks OnCloseQuery and OnClose; the main form's close ends the application,
  // another form is hidden (or freed, with caFree).
  void Close();
  bool CloseQuery();
  void SetVisible(bool visible) override;
  // Frees the form once the messages being handled now are done.
  void Release();

  // Raises OnCreate; called once the whole object is built (CreateForm does it).
  virtual void AfterConstruction();
  // Raises OnDestroy (Free calls it before the destructors).
  void BeforeDestruction() override;

  void DefaultHandler(TMessage& m) override;

 protected:
  virtual void DoCreate();
  virtual void DoDestroy();

 private:
  bool FDestroying = false;
};

class TApplication : public TComponent {
 public:
  // One application per process at a time; it becomes `Application`.
  TApplication();
  // Frees the forms (OnDestroy runs) and the application window.
  ~TApplication() override;

  void Initialize() {}
  HWND Handle() const { return FHandle; }
  std::string Title() const;
  void SetTitle(const std::string& title);
  bool ShowMainForm = true;
  TForm* MainForm() const { return FMainForm; }
  DWORD MainThreadID() const { return FMainThreadID; }

  // Creates a form owned by the application. The reference is set before the
  // constructor runs, so handlers that run during construction can use it; the first
  // form made becomes the main form. OnCreate follows the constructor.
  template <typename T, typename... A>
  void CreateForm(T*& reference, A&&... args) {
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    T* form;
    try {
      form = new (memory) T(this, std::forward<A>(args)...);
    } catch (...) {
      reference = nullptr;
      ::operator delete(memory);
      throw;
    }
    if (!FMainForm) FMainForm = form;
    form->AfterConstruction();
  }

  // Handles messages until Terminate; shows the main form first if ShowMainForm.
  void Run();
  // Ends Run (from any thread).
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles every message waiting now, without waiting.
  void ProcessMessages();
  // Waits for one message and handles it.
  void HandleMessage();

  // Call in a catch block: OnException if set, else ShowException.
  void HandleException(TObject* Sender);
  // One line on standard error: the title and the message.
  void ShowException(const std::exception& e);
  std::function<void(TObject* Sender, const std::exception& E)> OnException;

  // Minimizes: the application window is minimized, then OnMinimize.
  void Minimize();
  // Restores the application window and brings it to the front, then OnRestore.
  void Restore();
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;

 private:
  friend class TForm;
  static LRESULT CALLBACK AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Dispatch(const MSG& msg);

  HWND FHandle = nullptr;
  TForm* FMainForm = nullptr;
  DWORD FMainThreadID = 0;
  std::atomic<bool> FTerminated{false};
};

// The running application, or null.
extern TApplication* Application;

}  // namespace vz::forms
