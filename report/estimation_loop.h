#pragma once
// The loop over the numbers of groups that every estimation driver runs, with
// the engine's own work behind small functions. For each k from min to max,
// until the host cancels:
//   enter(k)                 the engine's progress position for k;
//   k > numCases:            skip(k) reports the skip and answers whether the
//                            loop goes on;
//   start = clock's seconds  for the elapsed-time line;
//   solve(k)                 the heading, the computation and the stored
//                            solution; false ends the loop (a cancel seen
//                            inside);
//   cancel poll              at fraction(), which ends the loop (left out
//                            for an engine that polls inside solve);
//   report(k, start)         the solution's report section.
// The engine sends its header before the loop and its tabulation after it.
#include <cstdint>

#include "foundation/clock.h"
#include "report/progress.h"

// Where the loop polls for a cancel: after each solve, or only inside solve
// (the engine's own polls, whose cancel solve answers with false).
enum class ECancelPoll { kAfterSolve, kInsideSolve };

// The steps are callables: enter void(int32_t k), skip bool(int32_t k),
// solve bool(int32_t k), fraction double(), report void(int32_t k, int64_t start).
template <class Enter, class Skip, class Solve, class Fraction, class Report>
void ForEachNumberOfGroups(CProgress& progress, const IClock& clock, int32_t min, int32_t max,
                           int32_t numCases, Enter&& enter, Skip&& skip, Solve&& solve,
                           Fraction&& fraction, Report&& report,
                           ECancelPoll poll = ECancelPoll::kAfterSolve) {
  for (int64_t g = min; g <= max && !progress.Canceled(); ++g) {
    const int32_t k = static_cast<int32_t>(g);
    enter(k);
    if (k > numCases) {
      if (!skip(k)) break;
      continue;
    }
    const int64_t start = clock.NowSeconds();
    if (!solve(k)) break;
    if (poll == ECancelPoll::kAfterSolve && progress.PollCancel(fraction())) break;
    report(k, start);
  }
}
