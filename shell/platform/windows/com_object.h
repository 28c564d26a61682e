// A COM object of our own for one WebView2 handler or options interface:
// reference-counted, answering QueryInterface for IUnknown and its IID.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <utility>

namespace calvora::platform::windows {

template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  IID iid_;
  std::atomic<ULONG> references_{1};
};

// A handler whose Invoke calls `Function` with the same arguments.
template <class Interface, class Function, class... Arguments>
class Handler final : public ComObject<Interface> {
 public:
  Handler(const IID& iid, Function function) : ComObject<Interface>(iid), function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

 private:
  Function function_;
};

// Holds one reference; releases it when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    reset();
    pointer_ = std::exchange(other.pointer_, nullptr);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes a new reference on `pointer`.
  static ComPtr share(T* pointer) {
    ComPtr held;
    held.pointer_ = pointer;
    if (pointer != nullptr) pointer->AddRef();
    return held;
  }

  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }
  T** put() {
    reset();
    return &pointer_;
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

}  // namespace calvora::platform::windows
