#include "report/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>

#include "foundation/basic_exception.h"

namespace {

// Appends literal format text, turning "%%" into "%".
void AppendLiteral(std::wstring& out, const wchar_t* begin, const wchar_t* end) {
  for (const wchar_t* p = begin; p < end; ++p) {
    out.push_back(*p);
    if (*p == L'%' && p + 1 < end && p[1] == L'%') ++p;
  }
}

// Widths and precisions beyond this are refused rather than allocated.
constexpr int kMaxWidth = 1000;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0'; }

bool IsFloatConversion(wchar_t c) {
  switch (c) {
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G':
      return true;
    default:
      return false;
  }
}

// The directive's pieces as parsed.
struct CDirective {
  std::wstring flags;
  int width = 0;
  int precision = -1;
  wchar_t conversion = L'f';

  bool Has(wchar_t flag) const { return flags.find(flag) != std::wstring::npos; }
};

// The digits of |value| by the conversion and precision (6 when none is
// given), without sign, as printf gives them in the C locale: std::to_chars
// converts exactly, whatever the process's locale. %g keeps its trailing
// zeros and %f/%e their decimal point under the '#' flag.
std::string MagnitudeDigits(double magnitude, const CDirective& d) {
  // The longest fixed-point text of a double: 309 integer digits, the point
  // and the fraction digits asked for.
  std::string text(400 + static_cast<size_t>(d.precision > 0 ? d.precision : 6), '\0');
  char* first = text.data();
  char* last = first + text.size();
  const int precision = d.precision >= 0 ? d.precision : 6;
  const bool alternate = d.Has(L'#');
  std::to_chars_result r{};
  switch (d.conversion) {
    case L'f': case L'F':
      r = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision);
      break;
    case L'e': case L'E':
      r = std::to_chars(first, last, magnitude, std::chars_format::scientific, precision);
      break;
    default: {  // g, G: scientific unless the exponent X of the %e form has P > X >= -4
      const int p = precision == 0 ? 1 : precision;
      r = std::to_chars(first, last, magnitude, std::chars_format::scientific, p - 1);
      const std::string_view e(first, static_cast<size_t>(r.ptr - first));
      const int x = std::stoi(std::string(e.substr(e.find('e') + 1)));
      if (p > x && x >= -4)
        r = std::to_chars(first, last, magnitude, std::chars_format::fixed, p - 1 - x);
      if (!alternate) {
        // Trailing zeros of the fraction go, and the point with them.
        std::string_view all(first, static_cast<size_t>(r.ptr - first));
        const size_t exponent = all.find('e');
        std::string mantissa(all.substr(0, exponent));
        const std::string tail(exponent == std::string_view::npos ? std::string_view() : all.substr(exponent));
        if (mantissa.find('.') != std::string::npos) {
          while (mantissa.back() == '0') mantissa.pop_back();
          if (mantissa.back() == '.') mantissa.pop_back();
        }
        return mantissa + tail;
      }
      break;
    }
  }
  const std::string_view out(first, static_cast<size_t>(r.ptr - first));
  if (!alternate || out.find('.') != std::string_view::npos) return std::string(out);
  const size_t exponent = std::min(out.find('e'), out.size());
  return std::string(out.substr(0, exponent)).append(".").append(out.substr(exponent));
}

// printf's rendering of a finite value: sign, digits, then the width by
// spaces (right or, with '-', left) or by zeros after the sign with '0'.
std::wstring FormatFinite(double value, const CDirective& d) {
  std::wstring sign;
  if (std::signbit(value))
    sign = L"-";
  else if (d.Has(L'+'))
    sign = L"+";
  else if (d.Has(L' '))
    sign = L" ";
  const std::string digits = MagnitudeDigits(std::fabs(value), d);
  std::wstring body;
  const bool upper = d.conversion == L'F' || d.conversion == L'E' || d.conversion == L'G';
  for (char c : digits)
    body.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<wchar_t>(c - 'a' + 'A')
                                                  : static_cast<wchar_t>(c));
  const size_t width = static_cast<size_t>(d.width);
  const size_t length = sign.size() + body.size();
  if (length >= width) return sign + body;
  if (d.Has(L'-')) return sign + body + std::wstring(width - length, L' ');
  if (d.Has(L'0')) return sign + std::wstring(width - length, L'0') + body;
  return std::wstring(width - length, L' ') + sign + body;
}

}  // namespace

std::wstring FormatDouble(const wchar_t* format, double value) {
  // Find the one directive: the first '%' not followed by '%'.
  const wchar_t* p = format;
  const wchar_t* end = format + std::wcslen(format);
  while (p < end && !(p[0] == L'%' && (p + 1 == end || p[1] != L'%'))) p += (p[0] == L'%') ? 2 : 1;
  std::wstring out;
  if (p >= end) {
    AppendLiteral(out, format, end);
    return out;
  }
  AppendLiteral(out, format, p);

  CDirective d;
  const wchar_t* q = p + 1;
  while (q < end && IsFlag(*q)) d.flags.push_back(*q++);
  while (q < end && IsDigit(*q)) d.width = std::min(d.width * 10 + (*q++ - L'0'), kMaxWidth + 1);
  if (q < end && *q == L'.') {
    ++q;
    d.precision = 0;
    while (q < end && IsDigit(*q)) d.precision = std::min(d.precision * 10 + (*q++ - L'0'), kMaxWidth + 1);
  }
  while (q < end && (*q == L'l' || *q == L'L')) ++q;  // the value is a double either way
  if (q >= end || !IsFloatConversion(*q) || d.width > kMaxWidth || d.precision > kMaxWidth)
    throw CBasicException(FormatText(L"Unsupported number format \"%ls\".", format), E_FAIL);
  d.conversion = *q++;

  if (std::isfinite(value)) {
    out += FormatFinite(value, d);
  } else {
    const bool upper = d.conversion == L'F' || d.conversion == L'E' || d.conversion == L'G';
    std::wstring text;
    if (std::signbit(value))
      text = L"-";
    else if (d.flags.find(L'+') != std::wstring::npos)
      text = L"+";
    else if (d.flags.find(L' ') != std::wstring::npos)
      text = L" ";
    text += std::isnan(value) ? (upper ? L"NAN" : L"nan") : (upper ? L"INF" : L"inf");
    const size_t width = static_cast<size_t>(d.width);
    if (text.size() < width) {
      if (d.flags.find(L'-') != std::wstring::npos)
        text.append(width - text.size(), L' ');
      else
        text.insert(0, width - text.size(), L' ');
    }
    out += text;
  }
  AppendLiteral(out, q, end);
  return out;
}
