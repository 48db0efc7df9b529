#include "report/number_format.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

#include "foundation/basic_exception.h"

namespace {

// Appends literal format text, turning "%%" into "%".
void AppendLiteral(std::wstring& out, const wchar_t* begin, const wchar_t* end) {
  for (const wchar_t* p = begin; p < end; ++p) {
    out.push_back(*p);
    if (*p == L'%' && p + 1 < end && p[1] == L'%') ++p;
  }
}

bool IsFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0'; }

bool IsFloatConversion(wchar_t c) {
  switch (c) {
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
      return true;
    default:
      return false;
  }
}

// The directive's pieces as parsed; the C library sees only a rebuilt,
// normalized directive for a plain double.
struct CDirective {
  std::wstring flags;
  int width = 0;
  int precision = -1;
  wchar_t conversion = L'f';
};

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
  while (q < end && std::iswdigit(*q)) d.width = d.width * 10 + (*q++ - L'0');
  if (q < end && *q == L'.') {
    ++q;
    d.precision = 0;
    while (q < end && std::iswdigit(*q)) d.precision = d.precision * 10 + (*q++ - L'0');
  }
  while (q < end && (*q == L'l' || *q == L'L')) ++q;  // the value is a double either way
  if (q >= end || !IsFloatConversion(*q))
    throw CBasicException(FormatText(L"Unsupported number format \"%ls\".", format), E_FAIL);
  d.conversion = *q++;

  if (std::isfinite(value)) {
    std::wstring directive = L"%" + d.flags;
    if (d.width > 0) directive += std::to_wstring(d.width);
    if (d.precision >= 0) directive += L"." + std::to_wstring(d.precision);
    directive.push_back(d.conversion);
    out += FormatText(directive.c_str(), value);
  } else {
    const bool upper = std::iswupper(d.conversion) != 0;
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
