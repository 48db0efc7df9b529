#pragma once
// The indicator cases of one consensus step in sparse form. The indicator case
// of a case holds, for every ensemble solution s with G(s) groups and offset
// O(s) (the sum of the G of the earlier solutions), a 1 at O(s) + m(s), m(s)
// being the case's group in s, and 0 everywhere else; a group outside
// 0..G(s)-1 puts no 1 into its block. Here a case is the ascending list of
// its 1 positions (its "hot" positions), and cases with the same list share
// one distinct pattern, held once with the number of its cases.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"

class CIndicatorPatterns {
 public:
  // solutions: one membership vector per ensemble solution, all over the same
  // cases; numGroups: each solution's number of groups. A total number of
  // variables above the largest 32-bit integer raises "Could not allocate
  // buffer" (E_OUTOFMEMORY), as building the dense cases would.
  CIndicatorPatterns(const std::vector<TVector<int32_t>>& solutions,
                     const std::vector<int32_t>& numGroups);

  int32_t NumVariables() const { return numVariables_; }
  int32_t NumCases() const { return static_cast<int32_t>(patternOf_.size()); }
  int32_t NumPatterns() const { return static_cast<int32_t>(multiplicity_.size()); }
  // The largest number of hot positions a pattern can have (the number of
  // solutions).
  int32_t MaxHot() const { return maxHot_; }

  // Pattern p's hot positions, ascending, and their count.
  const int32_t* Hot(int32_t p) const { return hot_.data() + start_[static_cast<size_t>(p)]; }
  int32_t NumHot(int32_t p) const {
    return start_[static_cast<size_t>(p) + 1] - start_[static_cast<size_t>(p)];
  }
  // How many cases have pattern p.
  int32_t Multiplicity(int32_t p) const { return multiplicity_[static_cast<size_t>(p)]; }
  // Every pattern's multiplicity, pattern by pattern.
  const int32_t* Multiplicities() const { return multiplicity_.data(); }
  // The pattern of case c.
  int32_t PatternOf(int32_t c) const { return patternOf_[static_cast<size_t>(c)]; }

  // Writes pattern p as its dense indicator values, 0.0 or 1.0, into
  // values[0..NumVariables()-1].
  void FillDense(int32_t p, double* values) const;

 private:
  int32_t numVariables_ = 0;
  int32_t maxHot_ = 0;
  std::vector<int32_t> start_;  // pattern p: hot_[start_[p] .. start_[p + 1])
  std::vector<int32_t> hot_;
  std::vector<int32_t> multiplicity_;
  std::vector<int32_t> patternOf_;
};
