#pragma once
// CFuzzInput: reads small typed values off the fuzzer's bytes, front to back;
// once the bytes run out every read answers 0 (or the lowest value).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class CFuzzInput {
 public:
  CFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  // A whole number in lo..hi (REQUIRES lo <= hi, hi - lo < 65536).
  int32_t Range(int32_t lo, int32_t hi) {
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
    const uint32_t raw = static_cast<uint32_t>(Byte()) | static_cast<uint32_t>(Byte()) << 8;
    return lo + static_cast<int32_t>(raw % span);
  }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  // Mostly small numbers with a few decimals, sometimes any bit pattern
  // (NaN, infinities, huge and subnormal values included).
  double Double() {
    const uint8_t kind = Byte();
    if (kind < 200) return static_cast<double>(Range(-500, 500)) / 10.0;
    if (kind < 240) return static_cast<double>(Range(-3, 3));
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(Byte()) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // The bytes left, as text.
  std::string_view Rest() {
    const std::string_view rest(reinterpret_cast<const char*>(data_) + position_,
                                position_ < size_ ? size_ - position_ : 0);
    position_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};
