/*
 * Keeps the list of registered tests and runs it. Registrar objects append to the list during
 * static initialization; RunHostTests later sorts a copy by phase and calls each test whose name
 * matches. A failed check reaches the verdict of the running test through one shared counter,
 * which is zeroed before each test. The Describe functions turn compared values into printable
 * text for the failure messages.
 */
#include "tests/component/host_check.h"

#include <algorithm>
#include <cstdio>

namespace {

struct CRegisteredTest {
  const char* name;
  int phase;
  FHostTest test;
};

// The function-local static is built on the first call, so registrars in different source files
// can append to it whatever order those files are initialized in.
std::vector<CRegisteredTest>& Tests() {
  static std::vector<CRegisteredTest> tests;
  return tests;
}

// A plain int without a lock, so checks belong on the thread that runs the test.
int failuresInTest = 0;

}  // namespace

CHostTestRegistrar::CHostTestRegistrar(const char* name, int phase, FHostTest test) {
  Tests().push_back({name, phase, test});
}

void ReportFailure(const char* file, int line, const std::string& message) {
  ++failuresInTest;
  std::printf("    %s:%d: %s\n", file, line, message.c_str());
}

std::string Describe(const std::wstring& value) {
  std::string text = "\"";
  for (wchar_t c : value) {
    if (c == L'\n') text += "\\n";
    else if (c >= 32 && c < 127) text += static_cast<char>(c);
    else {
      char escape[16];
      // At least four hex digits: a tab (9) is written as \x0009.
      std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(c));
      text += escape;
    }
  }
  return text + "\"";
}

std::string Describe(const wchar_t* value) { return value ? Describe(std::wstring(value)) : "(null)"; }

std::string Describe(const GUID& value) {
  wchar_t text[64] = {};
  StringFromGUID2(value, text, 64);
  return Describe(std::wstring(text));
}

std::string DescribeHr(HRESULT value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

int RunHostTests(const std::string& filter) {
  std::vector<CRegisteredTest> tests = Tests();
  // The sort must be stable to keep registration order within a phase; a negative phase such as -1
  // runs ahead of the default 0.
  std::stable_sort(tests.begin(), tests.end(),
                   [](const CRegisteredTest& a, const CRegisteredTest& b) { return a.phase < b.phase; });
  int passed = 0;
  int failed = 0;
  for (const CRegisteredTest& test : tests) {
    if (!filter.empty() && std::string(test.name).find(filter) == std::string::npos) continue;
    failuresInTest = 0;
    std::printf("[ RUN  ] %s\n", test.name);
    std::fflush(stdout);
    test.test();
    if (failuresInTest == 0) {
      ++passed;
      std::printf("[  OK  ] %s\n", test.name);
    } else {
      ++failed;
      std::printf("[ FAIL ] %s\n", test.name);
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed;
}
