// An optional value kept on the heap: one pointer wide whether empty or not.
//
// For per-face or per-cell entries that are empty almost everywhere (boundary membership of a
// face, say): std::optional<T> would reserve sizeof(T) in every element of the array.  Copying
// copies the value, as std::optional does; the interface is the part of std::optional in use.
#pragma once

#include <memory>
#include <utility>

namespace fv {

template <class T>
class boxed_optional {
 public:
  boxed_optional() = default;
  boxed_optional(const T& v) : p_(std::make_unique<T>(v)) {}
  boxed_optional(T&& v) : p_(std::make_unique<T>(std::move(v))) {}
  boxed_optional(const boxed_optional& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  boxed_optional(boxed_optional&&) noexcept = default;
  boxed_optional& operator=(const boxed_optional& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  boxed_optional& operator=(boxed_optional&&) noexcept = default;
  boxed_optional& operator=(const T& v) {
    p_ = std::make_unique<T>(v);
    return *this;
  }
  boxed_optional& operator=(T&& v) {
    p_ = std::make_unique<T>(std::move(v));
    return *this;
  }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_.reset(); }
  template <class... A>
  T& emplace(A&&... a) {
    p_ = std::make_unique<T>(std::forward<A>(a)...);
    return *p_;
  }

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace fv
