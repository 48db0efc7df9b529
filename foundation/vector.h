#pragma once
// TVector<T>: an owning one-dimensional array with a separate capacity.
// Growing beyond the capacity discards the contents; shrinking or regrowing
// within it keeps them. Element access is unchecked (0 <= i < Size() is the
// caller's obligation). Allocation failures raise CBasicException
// "Could not allocate buffer" with E_OUTOFMEMORY (the allocator raised) or
// E_FAIL (it returned nothing); the vector is then empty and stays usable.
#include <cstdint>
#include <new>

#include "foundation/allocation.h"
#include "foundation/basic_exception.h"

template <typename T>
class TVector {
 public:
  TVector() = default;
  explicit TVector(int32_t count) {
    if (count > 0) Allocate(count);
    size_ = capacity_;
  }
  // count elements, each a copy of value (none for a count of 0 or less).
  TVector(int32_t count, const T& value) : TVector(count) { Fill(value); }
  TVector(const TVector& other) { CopyFrom(other); }
  TVector& operator=(const TVector& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  TVector(TVector&& other) noexcept
      : size_(other.size_), capacity_(other.capacity_), data_(other.data_) {
    other.size_ = other.capacity_ = 0;
    other.data_ = nullptr;
  }
  TVector& operator=(TVector&& other) noexcept {
    if (this != &other) {
      Release();
      size_ = other.size_;
      capacity_ = other.capacity_;
      data_ = other.data_;
      other.size_ = other.capacity_ = 0;
      other.data_ = nullptr;
    }
    return *this;
  }
  virtual ~TVector() { Release(); }

  // Sets the size to n. Beyond the capacity the old storage is released first
  // and fresh storage for n elements is allocated (contents lost).
  void Resize(int32_t n) {
    if (capacity_ < n) {
      Release();
      Allocate(n);
    }
    size_ = n < 0 ? 0 : n;
  }

  // Assigns value to every element in use.
  void Fill(const T& value) {
    for (int32_t i = 0; i < size_; ++i) data_[i] = value;
  }

  int32_t Size() const { return size_; }
  int32_t Capacity() const { return capacity_; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }

  // The smallest element; a later element replaces the answer only when it is
  // strictly smaller. REQUIRES: Size() >= 1.
  T MinValue() const {
    T best = data_[0];
    for (int32_t i = 1; i < size_; ++i)
      if (best > data_[i]) best = data_[i];
    return best;
  }
  // Index of the first smallest element. REQUIRES: Size() >= 1.
  int32_t MinIndex() const {
    int32_t best = 0;
    for (int32_t i = 1; i < size_; ++i)
      if (data_[best] > data_[i]) best = i;
    return best;
  }

 private:
  void Release() {
    delete[] data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  void Allocate(int32_t n) {
    T* storage = nullptr;
    try {
      storage = AllocateElements<T>(n);
    } catch (const std::bad_alloc&) {
      throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
    }
    if (storage == nullptr) throw CBasicException(kBufferMessage, E_FAIL);
    data_ = storage;
    capacity_ = n;
  }
  void CopyFrom(const TVector& other) {
    Resize(other.size_);
    for (int32_t i = 0; i < other.size_; ++i) data_[i] = other.data_[i];
  }

  int32_t size_ = 0;
  int32_t capacity_ = 0;
  T* data_ = nullptr;
};
