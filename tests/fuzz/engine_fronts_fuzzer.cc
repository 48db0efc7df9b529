// Drives the three engines' computation classes through their fronts with
// parameters, cases and calls in any order, through to Estimate on small data.
// Each input runs twice: with the straightforward reference computation on one
// thread, then with the fast path and the thread counts it asks for; both runs
// must give the same transcript of answers, reports and results. A stored solution must cover every case with a group in range, a
// case left out (-1) only by a k-means outlier rule, and finite means.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/basic_exception.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "kmeans/kmeans_engine_impl.h"
#include "model/case_membership.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/recording_window.h"

namespace {

// Ends a run even when input bytes remain, which bounds the time one input can take.
constexpr int kMaxCalls = 48;
constexpr int kMaxCases = 40;
// Further estimation requests are skipped without reading bytes, though they still count as calls.
constexpr int kMaxEstimates = 3;

// Stops the process so that libFuzzer keeps the input: a broken promise.
[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "engine fuzzer finding: %s\n", what);
  std::abort();
}

// Collects what a run answers, one entry per line, so that comparing two strings compares two
// runs. The line ends keep the entries 1, 23 apart from 12, 3.
struct CTranscript {
  std::wstring text;
  void Add(const std::wstring& s) { text += s + L"\n"; }
  void Add(int64_t v) { text += std::to_wstring(v) + L"\n"; }
};

// Writes a double as its 64-bit pattern, so 1.0 becomes 4607182418800017408. Decimal text from
// to_wstring has six decimals and would hide smaller differences between the runs.
std::wstring Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return std::to_wstring(b);
}

// Draws a row that usually fits the engine's variables: 220 of 256 byte values give the full
// width, the others a width drawn separately. With no variables yet, the first test fails and no
// byte is read for it. Decoding thus depends on engine state, and the two runs stay in step only
// while their engines agree on it.
TVector<double> Row(CFuzzInput& in, int32_t numVariables) {
  const int32_t count = numVariables > 0 && in.Byte() < 220 ? numVariables : in.Range(0, 4);
  TVector<double> values(count);
  for (int32_t v = 0; v < count; ++v) values[v] = in.Double();
  return values;
}

// The number of labels is drawn without regard to the variables, and some labels are empty, so
// mismatched lists reach the engine too.
std::vector<std::wstring> Labels(CFuzzInput& in) {
  std::vector<std::wstring> labels;
  const int32_t count = in.Range(0, 4);
  for (int32_t v = 0; v < count; ++v) labels.push_back(in.Byte() < 10 ? L"" : L"v" + std::to_wstring(v));
  return labels;
}

// The results of the last estimation, checked and written down.
template <typename Engine>
void Results(Engine& engine, int32_t minGroups, int32_t maxGroups, bool outliersAllowed, CTranscript& t) {
  // The count recorded at estimation is the one the memberships must match, not the store's
  // current count.
  const int32_t n = engine.CaseStore().NumCasesAtEstimation();
  // The lower bound may be zero or negative, and no solution has fewer than one group.
  for (int32_t k = std::max(minGroups, 1); k <= maxGroups; ++k) {
    if (!engine.HoldsSolution(k)) continue;
    // Written only for solutions held, so a solution that one run has and the other lacks shows up
    // as a difference.
    t.Add(k);
    const TVector<int32_t> groups = engine.SolutionMemberships(k);
    if (groups.Size() != n) Finding("memberships do not cover the cases");
    for (int32_t c = 0; c < n; ++c) {
      // Groups count from 0: for k = 3 the values -1, 0, 1 and 2 pass here, and 3 is a finding.
      if (groups[c] < -1 || groups[c] >= k) Finding("membership outside the groups");
      if (groups[c] == -1 && !outliersAllowed) Finding("a case left out without an outlier rule");
      t.Add(groups[c]);
    }
    const TVector<CCase> means = engine.SolutionMeans(k);
    if (means.Size() != k) Finding("not k group means");
    for (int32_t g = 0; g < means.Size(); ++g)
      for (int32_t v = 0; v < means[g].NumVariables(); ++v) {
        if (!std::isfinite(means[g].Variables()[v])) Finding("a group mean is not finite");
        t.Add(Bits(means[g].Variables()[v]));
      }
  }
}

template <typename Engine>
void Estimate(Engine& engine, CFuzzInput& in, const CFixedClock& clock, CTranscript& t) {
  // EffectiveSeed turns a seed of 0 into one taken from the clock; a fixed clock gives both runs
  // the same one.
  engine.SetClock(&clock);
  CRecordingWindow window;
  // Drawn even when no window is passed below, so the choice of window does not shift the bytes
  // that follow.
  window.CancelAtPoll(in.Range(0, 6));
  const bool withWindow = in.Byte() < 200;
  std::wstring error;
  const int32_t status = engine.Estimate(withWindow ? &window : nullptr, error);
  t.Add(status);
  t.Add(error);
  // Progress output counts as a result: the fast path must report the same lines as the reference,
  // also after a cancellation.
  t.Add(window.Report());
  for (const std::wstring& line : window.StatusLines()) t.Add(line);
  // Only 0, 1 and negative values are known statuses; 2, for instance, is a finding.
  if (status != 0 && status != 1 && status >= 0) Finding("an estimation answered an unknown status");
  if (status < 0 && error.empty()) Finding("a failed estimation without a message");
}

// One call of the front common to the engines, or false when op is not one.
template <typename Engine>
bool CommonCall(Engine& engine, int op, CFuzzInput& in, bool singleThread) {
  // Takes ops 0 to 2; on false the caller decodes the op itself, so its own cases start at 3.
  switch (op) {
    case 0: engine.SetVariableLabels(Labels(in)); return true;
    case 1:
      if (engine.CaseStore().NumCases() < kMaxCases) {
        // Most numbers come from a narrow range, which makes repeated and non-positive case
        // numbers frequent; the rest may be any 32-bit value.
        const int32_t number = in.Byte() < 240 ? in.Range(-2, 60) : in.Int32();
        engine.AddCase(number, Row(in, engine.CaseStore().NumVariables()));
      }
      return true;
    case 2: {
      // The single-threaded run keeps only the refusal of a negative count.
      const int32_t threads = in.Range(-1, 3);
      // Drawn in both runs to keep the bytes aligned: 2 becomes 1 in the reference run, while -1
      // goes through and is refused in both.
      engine.SetThreadCount(singleThread && threads >= 0 ? 1 : threads);
      return true;
    }
    default: return false;
  }
}

// An estimation, while fewer than kMaxEstimates have run, and its results
// (outliersAllowed: a case may be left out).
template <typename Engine>
void EstimateAndRead(Engine& engine, CFuzzInput& in, int& estimates, bool outliersAllowed, CTranscript& t) {
  static const CFixedClock clock;
  if (estimates++ >= kMaxEstimates) return;
  Estimate(engine, in, clock, t);
  Results(engine, engine.MinGroups(), engine.MaxGroups(), outliersAllowed, t);
}

// Up to kMaxCalls calls on engine, each op drawn from 0..lastOp: the front
// common to the engines (CommonCall) or the engine's own, ownCall(op). An
// engine failure is written down and the calls go on.
template <typename Engine, typename OwnCall>
void Drive(Engine& engine, CFuzzInput& in, bool singleThread, int lastOp, CTranscript& t, OwnCall ownCall) {
  engine.SetThreadCount(1);
  engine.SetReferenceMode(singleThread);
  for (int call = 0; call < kMaxCalls && !in.Empty(); ++call) {
    const int op = in.Range(0, lastOp);
    try {
      if (!CommonCall(engine, op, in, singleThread)) ownCall(op);
    } catch (const CBasicException& e) {
      t.Add(L"raised " + std::to_wstring(e.Code()) + L" " + e.Message());
    }
  }
}

void RunKMeans(CFuzzInput& in, bool singleThread, CTranscript& t) {
  CKMeansEngineImpl engine;
  int32_t minGroups = 0, maxGroups = 0, estimates = 0;
  bool estimatedOutliers = false;
  Drive(engine, in, singleThread, 7, t, [&](int op) {
    switch (op) {
      case 3: {
        minGroups = in.Range(-1, 6);
        maxGroups = minGroups + in.Range(-1, 4);
        const uint8_t d = in.Byte();
        const double outlierDistance = d < 150 ? 0.0 : d < 200 ? 1.5 : d < 240 ? 3.0 : in.Double();
        engine.SetParameters({.minGroups = minGroups,
                              .maxGroups = maxGroups,
                              .numReplications = in.Range(-1, 5),
                              .maxIterations = in.Range(-1, 12),
                              .minGroupSize = in.Range(-1, 4),
                              .outlierDistance = outlierDistance,
                              .startStrategy = in.Range(-1, 7),
                              .randomSeed = in.Range(-1, 40),
                              .showSortedDeviations = in.Byte() < 128,
                              .tabulateAllSolutions = in.Byte() < 128});
        break;
      }
      case 4: {
        const int32_t lo = in.Byte() < 230 ? minGroups : in.Range(-1, 6);
        const int32_t hi = in.Byte() < 230 ? maxGroups : in.Range(-1, 8);
        std::vector<int32_t> values;
        const int32_t count = in.Byte() < 230 ? std::max(hi - lo + 1, 0) : in.Range(0, 8);
        for (int32_t i = 0; i < count; ++i) values.push_back(in.Range(-1, 8));
        engine.AddUserStartCase(CCaseMembership(in.Range(0, 50), lo, hi, values));
        break;
      }
      case 5: {
        const int32_t k = in.Byte() < 230 ? in.Range(minGroups, std::max(minGroups, maxGroups)) : in.Range(-1, 9);
        const int32_t count = in.Byte() < 230 ? std::max(k, 0) : in.Range(0, 9);
        TVector<CCase> groups(count);
        for (int32_t g = 0; g < count; ++g) groups[g] = CCase(g, Row(in, engine.CaseStore().NumVariables()));
        engine.AddUserGroupMeans(k, groups);
        break;
      }
      case 6:
        // Solutions kept from any estimation so far may carry its outlier
        // rule (a failed estimation can leave earlier ones in place).
        if (estimates < kMaxEstimates)
          estimatedOutliers = estimatedOutliers || OutliersOn(engine.Parameters().outlierDistance);
        EstimateAndRead(engine, in, estimates, estimatedOutliers, t);
        break;
      default: {
        int32_t lo = 0, hi = 0;
        engine.GetEstimatedRange(lo, hi);
        t.Add(lo);
        t.Add(hi);
        break;
      }
    }
  });
}

void RunHierarchical(CFuzzInput& in, bool singleThread, CTranscript& t) {
  CHierarchicalEngineImpl engine;
  int estimates = 0;
  Drive(engine, in, singleThread, 5, t, [&](int op) {
    switch (op) {
      case 3: {
        const int32_t minGroups = in.Range(-1, 6);
        engine.SetParameters({.minGroups = minGroups, .maxGroups = minGroups + in.Range(-1, 5),
                              .linkage = in.Range(-1, 4), .showSortedDeviations = in.Byte() < 128,
                              .tabulateAllSolutions = in.Byte() < 128});
        break;
      }
      case 4: EstimateAndRead(engine, in, estimates, false, t); break;
      default:
        for (const CMergeStep& step : engine.MergeSequence()) {
          t.Add(step.first);
          t.Add(step.second);
          t.Add(Bits(step.distance));
          t.Add(step.size);
        }
        break;
    }
  });
}

void RunEnsemble(CFuzzInput& in, bool singleThread, CTranscript& t) {
  CEnsembleEngineImpl engine;
  int estimates = 0;
  int runs = 0;
  Drive(engine, in, singleThread, 9, t, [&](int op) {
    switch (op) {
      case 3: {
        const int32_t minGroups = in.Range(-1, 6);
        engine.SetParameters({.minGroups = minGroups,
                              .maxGroups = minGroups + in.Range(-1, 4),
                              .customEnsemble = in.Byte() < 64,
                              .randomSeed = in.Range(-1, 40),
                              .showSortedDeviations = in.Byte() < 128,
                              .tabulateAllSolutions = in.Byte() < 128});
        break;
      }
      case 4:
        if (runs++ < 6) engine.AddKMeansRun(in.Range(-1, 8), in.Range(-1, 7));
        break;
      case 5:
        if (runs++ < 6) engine.AddHierarchicalRun(in.Range(-1, 8), in.Range(-1, 4));
        break;
      case 6: {
        TVector<int32_t> solutions(in.Range(0, 4));
        for (int32_t s = 0; s < solutions.Size(); ++s) solutions[s] = in.Range(-1, 6);
        engine.SetCustomEnsembleInfo(solutions);
        break;
      }
      case 7: {
        TVector<int32_t> ids(in.Range(0, 5));
        for (int32_t s = 0; s < ids.Size(); ++s) ids[s] = in.Range(-1, 6);
        engine.AddCustomEnsembleCase(in.Range(0, 50), ids);
        break;
      }
      case 8: EstimateAndRead(engine, in, estimates, false, t); break;
      default: {
        int32_t numSolutions = 0;
        TVector<int32_t> solutionGroups, caseNumbers, memberships;
        engine.GetEnsembleInfo(numSolutions, solutionGroups, caseNumbers, memberships);
        if (solutionGroups.Size() != numSolutions ||
            memberships.Size() != static_cast<int64_t>(numSolutions) * caseNumbers.Size())
          Finding("ensemble information of inconsistent sizes");
        t.Add(numSolutions);
        for (int32_t i = 0; i < memberships.Size(); ++i) t.Add(memberships[i]);
        break;
      }
    }
  });
}

// singleThread: the reference computation on the calling thread only.
std::wstring Run(const uint8_t* data, size_t size, bool singleThread) {
  // Each run decodes from the first byte with a new engine and transcript, so nothing carries over
  // from the run before.
  CFuzzInput in(data, size);
  CTranscript t;
  // The first byte picks the engine by remainder: 7 gives 1, the hierarchical one. Changing the
  // divisor would give saved inputs another meaning.
  switch (in.Byte() % 3) {
    case 0: RunKMeans(in, singleThread, t); break;
    case 1: RunHierarchical(in, singleThread, t); break;
    default: RunEnsemble(in, singleThread, t); break;
  }
  return t.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring reference = Run(data, size, true);
  const std::wstring fast = Run(data, size, false);
  if (fast != reference) {
    // Finds the first differing character, or the end of the shorter transcript when one is a
    // prefix of the other.
    size_t i = 0;
    while (i < fast.size() && i < reference.size() && fast[i] == reference[i]) ++i;
    // Shows up to 200 characters before the difference and 200 from it on: at 1000 the excerpt
    // starts at 800, at 50 it starts at 0. The start never exceeds either length, as substr
    // requires.
    const size_t from = i > 200 ? i - 200 : 0;
    std::fprintf(stderr, "reference: ...%ls\nfast:      ...%ls\n", reference.substr(from, 400).c_str(),
                 fast.substr(from, 400).c_str());
    Finding("the fast path or the thread count changed a result");
  }
  return 0;
}
