#include "foundation/clock.h"

#include <ctime>

namespace {
class CSystemClock : public IClock {
 public:
  int64_t NowSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
  CLocalTime LocalNow() const override {
    std::time_t now = std::time(nullptr);
    const std::tm* tm = std::localtime(&now);  // single-threaded engines
    CLocalTime t;
    if (tm != nullptr) {
      t.year = tm->tm_year + 1900;
      t.month = tm->tm_mon + 1;
      t.day = tm->tm_mday;
      t.hour = tm->tm_hour;
      t.minute = tm->tm_min;
      t.second = tm->tm_sec;
    }
    return t;
  }
};
}  // namespace

const IClock& SystemClock() {
  static const CSystemClock clock;
  return clock;
}
