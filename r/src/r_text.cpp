/*
 * Decodes UTF-8 sequence by sequence into wide characters, substituting U+FFFD for malformed input
 * instead of failing.
 */
#include "r_text.h"

#include <cstdint>

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int t = 1; valid && t < length; ++t) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(t)]);
      if ((next & 0xC0) != 0x80) valid = false;
      else c = (c << 6) | (next & 0x3F);
    }
    // Smallest value each length may carry, indexed by length: C0 80 decodes to 0, below 0x80, so
    // this overlong form is refused.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    out += valid ? static_cast<wchar_t>(c) : L'\uFFFD';
    // Skipping one byte resynchronizes: E2 82 41 gives two U+FFFD, then "A".
    i += valid ? static_cast<size_t>(length) : 1;
  }
  return out;
}
