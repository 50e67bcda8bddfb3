// Reading a fuzz input as the parts a target needs, so that seeds stay readable text: ASCII bytes
// stand for themselves, a byte from 0x80 up for a Cyrillic letter (U+0400 + byte - 0x80), where
// the code page's letters beyond ASCII lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  // The next byte, 0 once the input is used up.
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  static char16_t Character(std::uint8_t b) { return b < 0x80 ? b : static_cast<char16_t>(0x400 + b - 0x80); }
  // Characters up to the byte `end` (dropped) or the end of the input.
  std::u16string TextUntil(std::uint8_t end) {
    std::u16string text;
    while (at_ < size_ && data_[at_] != end) text += Character(data_[at_++]);
    if (at_ < size_) ++at_;
    return text;
  }
  std::u16string Rest() {
    std::u16string text;
    while (at_ < size_) text += Character(data_[at_++]);
    return text;
  }
  // The rest as raw UTF-16 units, two bytes each (little-endian): any unit, lone surrogates too.
  std::u16string RestAsUnits() {
    std::u16string text;
    for (; at_ + 1 < size_; at_ += 2) text += static_cast<char16_t>(data_[at_] | data_[at_ + 1] << 8);
    at_ = size_;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
