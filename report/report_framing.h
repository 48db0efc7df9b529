#pragma once
// The report text that every engine shares: the title line, the parameter
// lines, the skip message, the elapsed-time line and the cancel line. Every
// piece begins with its own newlines, so joining pieces end to end gives the
// report.
#include <cstdint>
#include <string>

#include "foundation/clock.h"

// The title line: asciiFormat (single-byte text) widened character for
// character, with the time directives replaced from time: "%#m" month and
// "%#d" day without leading zero, "%m" and "%d" with one, "%Y" four-digit
// year, "%#I" 12-hour clock hour without leading zero ("%I" with one), "%H"
// 24-hour clock hour, "%M" and "%S" two digits, "%p" "AM" or "PM", "%%" a
// percent sign. Any other character, or an unknown directive, is copied.
// The format is not handed to the C library, whose directives differ between
// platforms.
std::wstring FormatTitleLine(const char* asciiFormat, const CLocalTime& time);

// "\n", label padded with spaces to 38 characters (a longer label is kept
// whole), then value as "%10d". The first header line stands after a blank
// line: callers write L"\n" + ParameterLine(...) for it (see GroupRangeLines).
std::wstring ParameterLine(const std::wstring& label, int32_t value);
// The same with the value as "%10.2lf" (non-finite values spelled as
// FormatDouble does).
std::wstring ParameterLine(const std::wstring& label, double value);

// The two lines every header starts with, after the title line:
// "\n\nMinimum number of groups              %10d" and
// "\nMaximum number of groups              %10d".
std::wstring GroupRangeLines(int32_t minGroups, int32_t maxGroups);

// "\nSolution for %d groups could not be estimated because there are more groups than cases."
std::wstring SkipMessage(int32_t groups);

// "\nThe elapsed time for this solution was H:MM:SS.\n", the hours, minutes
// and seconds of d = endSeconds - startSeconds taken as an unsigned 32-bit
// number: d / 3600 (not wrapped at 24, at least one digit), d / 60 % 60 and
// d % 60 (two digits each).
std::wstring ElapsedTimeLine(int64_t startSeconds, int64_t endSeconds);

// "\n*Canceled by user"
extern const wchar_t kCanceledByUser[];
