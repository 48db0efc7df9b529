/*
 * Text is walked one UTF-8 character at a time: each step measures the sequence at an index,
 * appends it as it stands or escaped, and answers how many bytes to move on. A byte that starts no
 * well-formed sequence is escaped alone, so the walk still advances and picks up again at the next
 * byte.
 */
#include "cli/input/echo_text.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  unsigned int min = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
  else return 0;
  if (i + length > text.size()) return 0;
  // Drops the length bits of the lead byte: for E2 82 AC the code starts at 2, then grows to 0x82
  // and 0x20AC.
  unsigned int code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and values past the
  // last code point.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendByte(std::string& out, unsigned char byte) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  out += hex;
}

// Appends the character at text[i] (escaped as needed) and answers its length.
size_t AppendCharacter(std::string& out, std::string_view text, size_t i, bool keepLineBreaks) {
  const size_t length = SequenceLength(text, i);
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (length == 0) {
    AppendByte(out, c);
    return 1;
  }
  if (length == 1 && (c < 0x20 || c == 0x7F)) {
    if (c == '\n' && keepLineBreaks) out += '\n';
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else AppendByte(out, c);
    return 1;
  }
  if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {  // C1
    AppendByte(out, c);
    AppendByte(out, static_cast<unsigned char>(text[i + 1]));
    return 2;
  }
  out.append(text.substr(i, length));
  return length;
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(Excerpt(text)).push_back('"');
  return out;
}

std::string Excerpt(std::string_view text) {
  std::string out;
  size_t i = 0;
  // Counts characters of the input, so an escape four or eight characters long counts as one. Text
  // of exactly 40 characters leaves no bytes over and gets no ellipsis.
  for (size_t shown = 0; i < text.size() && shown < kEchoedCharacters; ++shown)
    i += AppendCharacter(out, text, i, false);
  if (i < text.size()) out += "\xE2\x80\xA6";  // …
  return out;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) i += AppendCharacter(out, text, i, true);
  return out;
}
