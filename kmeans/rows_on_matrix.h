#pragma once
// What the two fast ways of computing the rows share: the ranking from
// memberships measured once per replication, the alignment and the group
// means section over the case matrix, the chosen memberships kept.
#include <cstdint>
#include <vector>

#include "kmeans/kmeans_rows.h"

// What a row's ranking reads, measured by the runs or after them.
struct CRowMeasures {
  const std::vector<double>& jitters;       // the ranking's noise, one per replication
  const std::vector<int32_t>& smallestGroup;  // by each replication's memberships
  // Each pair's agreement, the pairs j < l in the order (0,1), (0,2), ..., (1,2), ...
  const std::vector<double>& agreements;
};

class CMatrixRows : public IKMeansRows {
 public:
  CMatrixRows(CKMeansEstimation& estimation, CMatrixWorkspace& workspace, CThreadPool& pool)
      : e_(estimation), w_(workspace), pool_(pool) {}

  void ChosenMemberships(int32_t k, TVector<int32_t>& out) const override;

 protected:
  // The memberships of replication over the case matrix into out.
  void Memberships(const CReplication& replication, std::vector<int32_t>& out);
  void Memberships(const CReplication& replication, CPackedMemberships& out);
  // Ranks and chooses a replication of k groups (R >= 2) from measures.
  void Rank(int32_t k, int64_t startSeconds, const CRowMeasures& measures);
  // Keeps chosen (the chosen solution's memberships, taken over) for k and
  // relabels the chosen solution after the one for k - 1.
  void Align(int32_t k, std::vector<int32_t>& chosen);
  // The group means section of the chosen k-group solution.
  void SendGroupMeans(int32_t k);

  CKMeansEstimation& e_;
  CMatrixWorkspace& w_;
  CThreadPool& pool_;
};
