#pragma once
// TMatrix<T>: an owning row-major two-dimensional array; element (r, c) sits at
// position r * Cols() + c. Resize keeps the storage when it suffices, so the
// row-major positions stay put while (r, c) may name other elements. Access is
// unchecked. Allocation failures raise CBasicException "The requested amount of
// memory could not be allocated." with E_OUTOFMEMORY or E_FAIL; the matrix is
// then empty (0 x 0) and stays usable.
#include <cstdint>
#include <new>

#include "foundation/allocation.h"
#include "foundation/basic_exception.h"

template <typename T>
class TMatrix {
 public:
  TMatrix() = default;
  TMatrix(const TMatrix& other) { CopyFrom(other); }
  TMatrix& operator=(const TMatrix& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  TMatrix(TMatrix&& other) noexcept
      : rows_(other.rows_), cols_(other.cols_), capacity_(other.capacity_), data_(other.data_) {
    other.rows_ = other.cols_ = other.capacity_ = 0;
    other.data_ = nullptr;
  }
  TMatrix& operator=(TMatrix&& other) noexcept {
    if (this != &other) {
      Release();
      rows_ = other.rows_;
      cols_ = other.cols_;
      capacity_ = other.capacity_;
      data_ = other.data_;
      other.rows_ = other.cols_ = other.capacity_ = 0;
      other.data_ = nullptr;
    }
    return *this;
  }
  virtual ~TMatrix() { Release(); }

  void Resize(int32_t rows, int32_t cols) {
    const int64_t needed = static_cast<int64_t>(rows) * cols;
    if (capacity_ < needed) {
      Release();
      Allocate(needed);
    }
    rows_ = rows;
    cols_ = cols;
  }

  // Assigns value to all rows x cols elements.
  void Fill(const T& value) {
    const int64_t n = static_cast<int64_t>(rows_) * cols_;
    for (int64_t i = 0; i < n; ++i) data_[i] = value;
  }

  int32_t Rows() const { return rows_; }
  int32_t Cols() const { return cols_; }
  int32_t Capacity() const { return capacity_; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  T& operator()(int32_t r, int32_t c) { return data_[r * cols_ + c]; }
  const T& operator()(int32_t r, int32_t c) const { return data_[r * cols_ + c]; }

 private:
  void Release() {
    delete[] data_;
    data_ = nullptr;
    rows_ = cols_ = capacity_ = 0;
  }
  void Allocate(int64_t needed) {
    T* storage = nullptr;
    const wchar_t* message = kOutOfMemoryMessage;
    try {
      if (needed > INT32_MAX) {
        if (GetAllocatorMode() == EAllocatorMode::kThrowing) throw std::bad_alloc();
      } else {
        storage = AllocateElements<T>(static_cast<int32_t>(needed));
      }
    } catch (const std::bad_alloc&) {
      throw CBasicException(message, E_OUTOFMEMORY);
    }
    if (storage == nullptr) throw CBasicException(message, E_FAIL);
    data_ = storage;
    capacity_ = static_cast<int32_t>(needed);
  }
  void CopyFrom(const TMatrix& other) {
    Resize(other.rows_, other.cols_);
    const int64_t n = static_cast<int64_t>(rows_) * cols_;
    for (int64_t i = 0; i < n; ++i) data_[i] = other.data_[i];
  }

  int32_t rows_ = 0;
  int32_t cols_ = 0;
  int32_t capacity_ = 0;
  T* data_ = nullptr;
};
