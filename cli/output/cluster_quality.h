#pragma once
// Quality figures of the solutions of one estimation, on the data as it was
// analysed: the within-group sum of squares, the Calinski-Harabasz index and
// the mean silhouette width, with the group sizes. Cases left unassigned
// (k-means outliers) take no part.
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/vector.h"

// The values the figures are measured on: cases cases of variables values
// each, row-major and contiguous. Any data set with NumCases(), NumVariables()
// and Values(i) (row i, the rows one block) converts to it.
struct CCaseValues {
  const double* values = nullptr;
  int32_t cases = 0;
  int32_t variables = 0;

  CCaseValues(const double* v, int32_t n, int32_t vars) : values(v), cases(n), variables(vars) {}
  template <typename Data>
  CCaseValues(const Data& data)  // NOLINT: a view of any such data set
      : values(data.NumCases() > 0 ? data.Values(0) : nullptr), cases(data.NumCases()),
        variables(data.NumVariables()) {}
  int32_t NumCases() const { return cases; }
  int32_t NumVariables() const { return variables; }
  const double* Values(int32_t i) const { return values + static_cast<size_t>(i) * static_cast<size_t>(variables); }
};

struct CClusterQuality {
  int32_t k = 0;
  int32_t assigned = 0;       // cases with a group
  double withinSS = 0.0;      // squared distances of the cases to their group's member mean
  std::optional<double> calinskiHarabasz;  // none below 2 non-empty groups, at n <= groups, or withinSS 0
  std::optional<double> silhouette;        // none below 2 non-empty groups or at n <= groups
  int32_t silhouetteCases = 0;             // the cases it was computed on
  int32_t smallest = 0;       // smallest and largest of the k group sizes
  int32_t largest = 0;
};

// The largest number of cases on which the silhouette is computed exactly;
// above it, a sample of this many cases is drawn.
constexpr int32_t kSilhouetteCaseLimit = 10000;

// Figures for each membership vector (per case of data: a 0-based group
// below its k, or -1). Above kSilhouetteCaseLimit cases the silhouette of
// every solution uses one sample of the cases drawn without replacement from
// a generator seeded with sampleSeed. The silhouette's pass over the pairs
// of sampled cases runs on threads threads (0: every core); the figures do
// not depend on it. REQUIRES: threads >= 0.
std::vector<CClusterQuality> MeasureSolutions(const CCaseValues& data, const std::vector<int32_t>& ks,
                                              const std::vector<TVector<int32_t>>& memberships,
                                              uint32_t sampleSeed, int32_t threads = 1);

// The figures of MeasureSolutions without the silhouette (silhouetteCases 0):
// the within-group sum of squares, the Calinski-Harabasz index and the sizes,
// the same bits as MeasureSolutions gives them.
std::vector<CClusterQuality> MeasureDispersions(const CCaseValues& data, const std::vector<int32_t>& ks,
                                                const std::vector<TVector<int32_t>>& memberships,
                                                int32_t threads = 1);

// The sample of cases for the silhouette: every case in order when there
// are at most limit of them, else limit distinct cases in ascending order.
std::vector<int32_t> SilhouetteSample(int32_t numCases, int32_t limit, uint32_t seed);
