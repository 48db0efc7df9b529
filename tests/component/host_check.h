#pragma once
// A small runner for the Wine host tests: tests register themselves by name
// and phase, checks record a failure and let the test carry on, and the
// runner prints one line per test and a final "N passed, M failed" line.
#include <windows.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using FHostTest = void (*)();

// Tests run by phase, then in registration order. Phase 0 tests leave the
// module's registration as they found it; later phases change it.
struct CHostTestRegistrar {
  CHostTestRegistrar(const char* name, int phase, FHostTest test);
};

#define HOST_TEST_PHASE(name, phase)                                  \
  static void name();                                                 \
  static CHostTestRegistrar name##Registrar(#name, phase, &name);     \
  static void name()
#define HOST_TEST(name) HOST_TEST_PHASE(name, 0)

void ReportFailure(const char* file, int line, const std::string& message);

std::string Describe(const std::wstring& value);
std::string Describe(const wchar_t* value);
std::string Describe(const GUID& value);
std::string DescribeHr(HRESULT value);
template <typename T>
std::string Describe(const T& value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}
template <typename T>
std::string Describe(const std::vector<T>& values) {
  std::string text = "{";
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + Describe(values[i]);
  return text + "}";
}

template <typename A, typename B>
void CheckEqual(const char* file, int line, const char* a, const char* b, const A& va, const B& vb) {
  if (!(va == vb))
    ReportFailure(file, line, std::string(a) + " == " + b + "  (" + Describe(va) + " vs " + Describe(vb) + ")");
}

inline void CheckHr(const char* file, int line, const char* expr, HRESULT expected, HRESULT actual) {
  if (expected != actual)
    ReportFailure(file, line, std::string(expr) + " returned " + DescribeHr(actual) + ", expected " +
                                  DescribeHr(expected));
}

#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) ReportFailure(__FILE__, __LINE__, "CHECK(" #cond ")"); \
  } while (0)
#define CHECK_EQ(a, b) CheckEqual(__FILE__, __LINE__, #a, #b, (a), (b))
#define CHECK_HR(expected, expr) CheckHr(__FILE__, __LINE__, #expr, (expected), (expr))

// Runs every registered test whose name contains filter (all when empty);
// answers the number of failed tests.
int RunHostTests(const std::string& filter);
