// An owning pointer to a COM interface: releases what it holds when reset or gone.
#pragma once

#include <utility>

#include "objbase.h"

namespace vz::epv {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  // Takes a reference the caller already owns.
  static ComPtr adopt(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  // Takes a new reference of its own.
  static ComPtr share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }

  void reset() {
    if (T* old = std::exchange(p_, nullptr)) old->Release();
  }
  // For out-parameters: empties the pointer and hands out its slot.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Asks `from` for interface U; an empty pointer when it has none.
template <typename U, typename T>
ComPtr<U> query(const ComPtr<T>& from, REFIID iid) {
  ComPtr<U> result;
  if (from && FAILED(from->QueryInterface(iid, result.put_void()))) result.reset();
  return result;
}

}  // namespace vz::epv
