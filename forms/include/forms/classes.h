// The framework's base classes: objects that are freed, components that own
// components, events as closures, and the message record handlers receive.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows.h"

namespace vz::forms {

class TObject {
 public:
  virtual ~TObject() = default;
  // Runs before the destructors, while the whole object still exists; forms raise
  // OnDestroy here.
  virtual void BeforeDestruction() {}
  // BeforeDestruction, then delete. Objects of the framework are ended this way.
  void Free();
};

// Frees obj (if any) and clears the pointer.
template <typename T>
void FreeAndNil(T*& obj) {
  T* old = obj;
  obj = nullptr;
  if (old) old->Free();
}

// Events are closures: code plus the object it runs on.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A closure of a method on an object, the usual way to fill an event:
//   Button1->OnClick = Method(this, &TForm1::Button1Click);
template <typename T, typename R, typename... A>
std::function<R(A...)> Method(T* object, R (T::*method)(A...)) {
  return [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); };
}

// A window message as handlers see it; Result is what the window answers.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// A component belongs to its owner, which frees it (last created first).
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& name) { FName = name; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
  // Frees every owned component now, last created first.
  void DestroyComponents();

  LONG_PTR Tag = 0;

 private:
  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

// Handles the exception being caught (call it in a catch block): the application's
// handler when there is an application, else one line on standard error.
void HandleException(TObject* Sender);

}  // namespace vz::forms
