// The Windows build of the engines, run under Wine: the fast k-means path
// with each assignment kernel forced in turn (SSE2, then AVX2 and AVX-512
// where the processor has them) and with one and several threads, against the reference
// computation of the same build, on the larger fixture. Prints one line per
// comparison and exits non-zero on any difference.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kmeans/assignment_kernel.h"
#include "kmeans/kmeans_engine_impl.h"
#include "tests/component/fixture_engine_fill.h"
#include "tests/component/report_fixture.h"
#include "tests/component/scenario_estimation.h"
#include "tests/support/recording_window.h"

namespace {

// The report, every window call and every result of one estimation, as text
// with the doubles' bits in hexadecimal.
std::wstring Dump(const CKMeansScenario& s, bool reference, int32_t threads) {
  CFixedClock clock;
  CKMeansEngineImpl engine;
  engine.SetClock(&clock);
  engine.SetReferenceMode(reference);
  engine.SetThreadCount(threads);
  FillLargeFixture(engine);
  engine.SetParameters(ScenarioParameters(s));
  const CScenarioEstimation run(engine, s.cancelAtPoll);
  std::wstring out = std::to_wstring(run.status) + L" " + run.error + L"\n";
  auto bits = [](double d) {
    unsigned long long u = 0;
    std::memcpy(&u, &d, sizeof u);
    wchar_t text[32];
    std::swprintf(text, 32, L"%016llx ", u);
    return std::wstring(text);
  };
  for (const CRecordingWindow::CCall& call : run.window.Calls())
    out += std::to_wstring(static_cast<int>(call.kind)) + L" " + bits(call.progress) + call.text + L"\n";
  for (int32_t k = s.minGroups; k <= s.maxGroups; ++k) {
    if (!engine.HoldsSolution(k)) continue;
    const TVector<CCase> means = engine.SolutionMeans(k);
    for (int32_t g = 0; g < means.Size(); ++g)
      for (int32_t v = 0; v < means[g].NumVariables(); ++v) out += bits(means[g].Variables()[v]);
    const TVector<int32_t> members = engine.SolutionMemberships(k);
    for (int32_t i = 0; i < members.Size(); ++i) out += std::to_wstring(members[i]) + L",";
    out += L"\n";
  }
  return out;
}

}  // namespace

int main() {
  int failures = 0;
  for (const CKMeansScenario& s : kLargeKMeansScenarios) {
    const std::wstring reference = Dump(s, true, 1);
    for (EAssignmentKernel kernel :
         {EAssignmentKernel::kSse2, EAssignmentKernel::kAvx2, EAssignmentKernel::kAvx512}) {
      SetAssignmentKernel(kernel);
      const EAssignmentKernel active = ActiveAssignmentKernel();
      const char* name = active == EAssignmentKernel::kAvx512 ? "AVX-512"
                         : active == EAssignmentKernel::kAvx2 ? "AVX2" : "SSE2";
      for (int32_t threads : {1, 4}) {
        const bool same = Dump(s, false, threads) == reference;
        std::printf("[ %s ] %s, %s kernel, %d thread(s): fast path gives the reference's bits\n",
                    same ? " OK " : "FAIL", s.name, name, threads);
        if (!same) ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
