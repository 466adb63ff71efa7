#pragma once
// A value or the DOS error that stood in its way: what the file layer returns instead of throwing.
#include <utility>

#include "machine/dos/dos_error.h"

namespace machine::dos {

template <typename T>
class OrError {
 public:
  OrError(T value) : value_(std::move(value)) {}
  OrError(DosError error) : error_(error) {}

  bool ok() const { return error_ == DosError::none; }
  DosError error() const { return error_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  DosError error_ = DosError::none;
};

}  // namespace machine::dos
