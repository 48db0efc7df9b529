#pragma once
// Formatting of report numbers that may be non-finite, spelled the same way on
// every platform.
#include <string>

// Formats value with a printf-style format holding exactly one floating-point
// directive, f, e or g with printf's flags, width and precision (e.g.
// L" %10.2lf", L"%5.1lf"; literal text around it is copied, "%%" gives "%"),
// exactly as printf does in the classic locale, whatever the process's locale
// (the conversion does not go through the C library). A non-finite value is spelled "nan",
// "-nan", "inf" or "-inf" (the sign of a NaN is kept; the '+' and ' ' flags
// add their sign character, an upper-case conversion gives upper case) and
// padded with spaces to the directive's width, left-aligned with the '-'
// flag. A format without a directive is copied; other conversions, and widths
// or precisions above 1000, raise CBasicException (E_FAIL).
std::wstring FormatDouble(const wchar_t* format, double value);
