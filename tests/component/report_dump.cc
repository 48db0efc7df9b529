/*
 * Renders one estimation as line-based text that can be compared byte by byte. DumpEstimation
 * appends the sections in a fixed order: scenario, window calls, status, range, solutions and, if
 * given, the ensemble. Strings go through a UTF-8 encoder and numeric lists through a
 * locale-independent formatter, so host settings do not alter the text.
 */
#include "tests/component/report_dump.h"

#include <charconv>
#include <initializer_list>

namespace {

// Encodes each wchar_t by itself in one to three bytes; U+00E9, for example, becomes C3 A9.
std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// %.17g in the C locale whatever the host's locale: the dump is also
// written after the host has switched to a comma-decimal locale.
std::string Number(double value) {
  // 17 significant digits with sign, point and exponent need about 24 characters, so 40 suffice.
  // The result has no terminator, hence the explicit end pointer.
  char text[40];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string(text, r.ptr);
}

// Each value brings its own leading space, so an empty list leaves just the label. An int32_t
// converts to double exactly.
template <typename T>
std::string List(const std::vector<T>& values) {
  std::string text;
  for (const T& v : values) {
    text += ' ';
    text += Number(static_cast<double>(v));
  }
  return text;
}

}  // namespace

std::string DumpEstimation(const char* scenario, int32_t status, const std::vector<CDumpCall>& calls,
                           int32_t rangeMin, int32_t rangeMax, const std::vector<CDumpSolution>& solutions,
                           const CDumpEnsemble* ensemble) {
  std::string out;
  auto line = [&out](std::initializer_list<std::string> parts) {
    for (const std::string& part : parts) out += part;
    out += '\n';
  };
  line({"=== ", scenario});
  for (const CDumpCall& call : calls) {
    // Only messages carry a fraction; for other kinds the recorded progress is left out.
    line({"@@ ", std::string(1, call.kind), call.kind == 'M' ? List(std::vector<double>{call.progress}) : std::string()});
    if (!call.text.empty()) line({Utf8(call.text)});
  }
  line({"status ", std::to_string(status)});
  line({"range ", std::to_string(rangeMin), " ", std::to_string(rangeMax)});
  for (const CDumpSolution& s : solutions) {
    line({"solution ", std::to_string(s.k)});
    line({"  means", List(s.means)});
    line({"  cases", List(s.caseNumbers)});
    line({"  groups", List(s.memberships)});
  }
  if (ensemble != nullptr) {
    line({"ensemble ", std::to_string(ensemble->numSolutions)});
    line({"  groups", List(ensemble->solutionGroups)});
    line({"  cases", List(ensemble->caseNumbers)});
    line({"  memberships", List(ensemble->memberships)});
  }
  return out;
}
