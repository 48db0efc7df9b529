/*
 * Decides once, in the constructor, which groups may take cases, then answers each point by a
 * linear scan over those groups. Assign changes no member, so calls do not depend on one another.
 */
#include "model/nearest_mean.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/euclidean_distance.h"

CNearestMean::CNearestMean(std::vector<double> means, const std::vector<int64_t>& sizes,
                           int32_t numVariables)
    : means_(std::move(means)), usable_(sizes.size()), numVariables_(numVariables) {
  for (size_t g = 0; g < sizes.size(); ++g) {
    // Reads means_ because the parameter has already been moved from.
    const double* row = means_.data() + g * static_cast<size_t>(numVariables_);
    usable_[g] = sizes[g] > 0 &&
                 std::all_of(row, row + numVariables_, [](double m) { return std::isfinite(m); });
  }
}

bool CNearestMean::AnyUsable() const {
  return std::find(usable_.begin(), usable_.end(), true) != usable_.end();
}

CNearestMeanAnswer CNearestMean::Assign(const double* point) const {
  CNearestMeanAnswer answer;
  double best = 0.0;
  for (int32_t g = 0; g < NumGroups(); ++g) {
    if (!usable_[static_cast<size_t>(g)]) continue;
    const double d =
        EuclideanDistance(point, means_.data() + static_cast<size_t>(g) * numVariables_, numVariables_);
    // One non-finite distance ends the search, even when an earlier group gave a finite one.
    if (!std::isfinite(d)) return CNearestMeanAnswer{-1, false};
    // The first usable group is taken at whatever distance; the strict comparison then keeps the
    // lower index on ties.
    if (answer.group < 0 || d < best) {
      answer.group = g;
      best = d;
    }
  }
  return answer;
}
