/*
 * Picks a replication by scanning the scores up to twice, first over the qualifying ones and then
 * over all, before falling back to the qualifies flags alone.
 */
#include "kmeans/replication_ranking.h"

#include "foundation/scan_bounds.h"

namespace {

int32_t HighestScore(const std::vector<double>& scores, const std::vector<bool>* qualifies) {
  // A NaN fails the comparison below, so it is never picked; -1 reports that nothing was.
  int32_t best = -1;
  double bestScore = kLowestScanValue;
  for (size_t r = 0; r < scores.size(); ++r)
    if ((qualifies == nullptr || (*qualifies)[r]) && scores[r] > bestScore) {
      best = static_cast<int32_t>(r);
      bestScore = scores[r];
    }
  return best;
}
}  // namespace

int32_t ChooseBestReplication(const std::vector<double>& scores, const std::vector<bool>& qualifies,
                              bool* noneQualified) {
  bool any = false;
  for (bool q : qualifies) any = any || q;
  *noneQualified = !any;

  int32_t best = HighestScore(scores, &qualifies);
  if (best < 0) best = HighestScore(scores, nullptr);
  if (best >= 0) return best;
  for (size_t r = 0; r < qualifies.size(); ++r)
    if (qualifies[r]) return static_cast<int32_t>(r);
  return 0;
}
