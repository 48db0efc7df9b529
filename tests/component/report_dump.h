#pragma once
// The text that both the native program and the Wine host write for one
// estimation: every progress-window call with its text and fraction, the
// status, the solution range and every solution read back. Standard C++ only.
#include <cstdint>
#include <string>
#include <vector>

struct CDumpCall {
  char kind;  // S show, M message, P poll, U pump until close, H hide, T status line
  std::wstring text;
  double progress;
};

struct CDumpSolution {
  int32_t k;
  std::vector<double> means;
  std::vector<int32_t> caseNumbers;
  std::vector<int32_t> memberships;
};

struct CDumpEnsemble {
  int32_t numSolutions = 0;
  std::vector<int32_t> solutionGroups, caseNumbers, memberships;
};

// Numbers print with %.17g so that equal text means equal bits.
std::string DumpEstimation(const char* scenario, int32_t status, const std::vector<CDumpCall>& calls,
                           int32_t rangeMin, int32_t rangeMax, const std::vector<CDumpSolution>& solutions,
                           const CDumpEnsemble* ensemble);
