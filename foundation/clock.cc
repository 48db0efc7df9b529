#include "foundation/clock.h"

#include <time.h>

#include <ctime>

namespace {
class CSystemClock : public IClock {
 public:
  int64_t NowSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
  CLocalTime LocalNow() const override {
    const std::time_t now = std::time(nullptr);
    // The reentrant conversion into a buffer of our own: estimations may run
    // on several threads at once, and std::localtime shares one buffer.
    std::tm tm{};
#ifdef _WIN32
    const bool converted = localtime_s(&tm, &now) == 0;
#else
    const bool converted = localtime_r(&now, &tm) != nullptr;
#endif
    CLocalTime t;
    if (converted) {
      t.year = tm.tm_year + 1900;
      t.month = tm.tm_mon + 1;
      t.day = tm.tm_mday;
      t.hour = tm.tm_hour;
      t.minute = tm.tm_min;
      t.second = tm.tm_sec;
    }
    return t;
  }
};
}  // namespace

const IClock& SystemClock() {
  static const CSystemClock clock;
  return clock;
}
