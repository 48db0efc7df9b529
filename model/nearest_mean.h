#pragma once
// CNearestMean: the group a new case joins under a finished solution, the one
// rule that every host uses (zolv assign, the Python module's predict, the R
// package).
//
// Only usable groups take cases: a group with members (size above 0) whose
// every mean is finite. A group that a k-means run emptied keeps a
// placeholder (zeros in the engine, a missing mean in a model file), not a
// centre, so it is skipped. The distance is the engines' Euclidean distance
// (model/euclidean_distance.h); of equal distances the lowest group wins.
#include <cstddef>
#include <cstdint>
#include <vector>

// The answer for one case.
struct CNearestMeanAnswer {
  // The 0-based nearest usable group; -1 when no group is usable or the case
  // is not representable.
  int32_t group = -1;
  // False when the distance to some usable group is not a finite number (a
  // value near the largest double, such as 1e200, squares to infinity): every
  // group would tie there, so the case has no nearest mean and a host refuses
  // it rather than guess.
  bool representable = true;
};

class CNearestMean {
 public:
  // means: k rows of numVariables values each, row-major; sizes: the k group
  // sizes. REQUIRES: means.size() == sizes.size() * numVariables,
  // numVariables >= 1.
  CNearestMean(std::vector<double> means, const std::vector<int64_t>& sizes, int32_t numVariables);

  int32_t NumGroups() const { return static_cast<int32_t>(usable_.size()); }
  int32_t NumVariables() const { return numVariables_; }
  // Whether group g (0-based) takes cases.
  bool Usable(int32_t g) const { return usable_[static_cast<size_t>(g)]; }
  // Whether any group takes cases.
  bool AnyUsable() const;

  // The nearest usable group of the point's NumVariables() values. Safe to
  // call from several threads at once.
  CNearestMeanAnswer Assign(const double* point) const;

 private:
  std::vector<double> means_;
  std::vector<bool> usable_;
  int32_t numVariables_;
};
