#pragma once
// IClock: the wall clock as the engines read it, in seconds for seeds and
// elapsed times and as a local calendar time for report titles. Tests pass a
// fixed clock; everything else uses SystemClock().
#include <cstdint>

struct CLocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

class IClock {
 public:
  virtual ~IClock() = default;
  // Whole seconds since 1970-01-01 UTC.
  virtual int64_t NowSeconds() const = 0;
  virtual CLocalTime LocalNow() const = 0;
};

const IClock& SystemClock();
