/*
 * Builds the fixed text pieces that stand around a report's tables and returns each to its caller,
 * keeping no state between calls. Parameter lines take their newline and label column from
 * PaddedLabel and add a ten-wide number. The title line instead runs through a small directive
 * interpreter that reads its format once from left to right.
 */
#include "report/report_framing.h"

#include "foundation/basic_exception.h"
#include "report/number_format.h"

const wchar_t kCanceledByUser[] = L"\n*Canceled by user";

namespace {

constexpr size_t kLabelWidth = 38;

void AppendNumber(std::wstring& out, int value, bool twoDigits) {
  out += FormatText(twoDigits ? L"%02d" : L"%d", value);
}

std::wstring PaddedLabel(const std::wstring& label) {
  std::wstring line = L"\n" + label;
  // A 24-character label gets 14 spaces. The test also keeps the unsigned subtraction from
  // wrapping on a longer label, whose value then simply starts further right.
  if (label.size() < kLabelWidth) line.append(kLabelWidth - label.size(), L' ');
  return line;
}

}  // namespace

std::wstring FormatTitleLine(const char* asciiFormat, const CLocalTime& time) {
  std::wstring out;
  // Hours 0 and 12 both show as 12, while 15 shows as 3.
  const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
  for (const char* p = asciiFormat; *p != '\0'; ++p) {
    if (*p != '%') {
      // Going through unsigned char keeps a byte above 127 from being sign-extended where char is
      // signed.
      out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
      continue;
    }
    const char* q = p + 1;
    const bool noPad = *q == '#';
    if (noPad) ++q;
    switch (*q) {
      case 'm': AppendNumber(out, time.month, !noPad); break;
      case 'd': AppendNumber(out, time.day, !noPad); break;
      case 'Y': AppendNumber(out, time.year, false); break;
      case 'I': AppendNumber(out, hour12, !noPad); break;
      case 'H': AppendNumber(out, time.hour, !noPad); break;
      case 'M': AppendNumber(out, time.minute, !noPad); break;
      case 'S': AppendNumber(out, time.second, !noPad); break;
      case 'p': out += time.hour < 12 ? L"AM" : L"PM"; break;
      case '%': out.push_back(L'%'); break;
      default:
        // Unknown directive (or a lone '%' at the end): copy the '%' and go on.
        out.push_back(L'%');
        // p still stands on the '%', so the loop goes on with the very next character and "%#q"
        // comes out whole.
        continue;
    }
    p = q;
  }
  return out;
}

std::wstring ParameterLine(const std::wstring& label, int32_t value) {
  return PaddedLabel(label) + FormatText(L"%10d", value);
}

std::wstring ParameterLine(const std::wstring& label, double value) {
  return PaddedLabel(label) + FormatDouble(L"%10.2lf", value);
}

std::wstring GroupRangeLines(int32_t minGroups, int32_t maxGroups) {
  return L"\n" + ParameterLine(L"Minimum number of groups", minGroups) +
         ParameterLine(L"Maximum number of groups", maxGroups);
}

std::wstring SkipMessage(int32_t groups) {
  return FormatText(
      L"\nSolution for %d groups could not be estimated because there are more groups than cases.",
      groups);
}

std::wstring ElapsedTimeLine(int64_t startSeconds, int64_t endSeconds) {
  // Unsigned subtraction stays right across a 32-bit wrap: from 4294967290 to 4294967300 gives 10.
  // A difference of 3725 prints as 1:02:05.
  const uint32_t d = static_cast<uint32_t>(endSeconds) - static_cast<uint32_t>(startSeconds);
  return FormatText(L"\nThe elapsed time for this solution was %d:%02d:%02d.\n", static_cast<int>(d / 3600), static_cast<int>(d / 60 % 60),
                    static_cast<int>(d % 60));
}
