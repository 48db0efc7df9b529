#include "foundation/failure_status.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

TEST(FailureStatusTest, EveryKindOfFailureBecomesAStatus) {
  std::wstring text;
  EXPECT_EQ(RunCatchingFailures([]() -> int32_t { return 1; }, text), 1);
  EXPECT_EQ(RunCatchingFailures(
                []() -> int32_t { throw CBasicException(L"Could not allocate buffer", E_OUTOFMEMORY); },
                text),
            E_OUTOFMEMORY);
  EXPECT_EQ(text, L"Could not allocate buffer");
  EXPECT_EQ(RunCatchingFailures(
                []() -> int32_t { throw std::runtime_error(std::string(300, 'x') + "tail"); }, text),
            E_FAIL);
  EXPECT_EQ(text, std::wstring(254, L'x'));
  // Memory that the standard library could not get reads as the containers' own failure.
  EXPECT_EQ(RunCatchingFailures([]() -> int32_t { throw std::bad_alloc(); }, text), E_OUTOFMEMORY);
  EXPECT_EQ(text, L"The requested amount of memory could not be allocated.");
  // So does a thread that could not be started (std::thread's failure when
  // its stack cannot be had); another system error keeps its text.
  EXPECT_EQ(RunCatchingFailures(
                []() -> int32_t {
                  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                },
                text),
            E_OUTOFMEMORY);
  EXPECT_EQ(text, L"The requested amount of memory could not be allocated.");
  EXPECT_EQ(RunCatchingFailures(
                []() -> int32_t { throw std::system_error(std::make_error_code(std::errc::invalid_argument), "x"); },
                text),
            E_FAIL);
  EXPECT_EQ(text.substr(0, 3), L"x: ");
  EXPECT_EQ(RunCatchingFailures([]() -> int32_t { throw 42; }, text), E_FAIL);
  EXPECT_EQ(text, L"An Unknown error has occurred.");
}
