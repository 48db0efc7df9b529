#include "hierarchical/agglomeration.h"

#include <cfloat>

#include "foundation/basic_exception.h"
#include "hierarchical/linkage_method.h"
#include "hierarchical/linkage_policies.h"
#include "model/euclidean_distance.h"

void FillDistanceMatrix(const CCaseMatrix& cases, TMatrix<double>& distances) {
  const int32_t n = cases.NumCases();
  distances.Resize(n, n);
  for (int32_t k = 0; k < n; ++k) {
    distances(k, k) = 0.0;
    const double* a = cases.Row(k);
    for (int32_t l = k + 1; l < n; ++l) {
      const double d = EuclideanDistance(a, cases.Row(l), cases.NumVariables());
      distances(k, l) = d;
      distances(l, k) = d;
    }
  }
}

bool FindClosestPair(const TMatrix<double>& distances, const TVector<int32_t>& sizes,
                     bool divideBySizes, int32_t& first, int32_t& second) {
  const int32_t n = sizes.Size();
  double best = DBL_MAX;
  bool found = false;
  for (int32_t k = 0; k < n - 1; ++k) {
    if (sizes[k] <= 0) continue;
    const double* row = &distances(k, 0);
    for (int32_t l = k + 1; l < n; ++l) {
      if (sizes[l] <= 0) continue;
      const double value =
          divideBySizes ? CMemberMeanLinkage::Compared(row[l], sizes[k], sizes[l]) : row[l];
      if (value < best) {
        best = value;
        first = k;
        second = l;
        found = true;
      }
    }
  }
  return found;
}

namespace {

// The reference run: the full matrix scanned for the closest pair at every
// merge. Working vectors, one row of numVariables values per position, hold
// the sum of the members' values (matrix linkages) or their mean (centroid).
class CReferenceRun {
 public:
  CReferenceRun(const CCaseMatrix& cases, std::vector<CPositionMerge>* recorder,
                bool stopWhenStuck)
      : n_(cases.NumCases()),
        numVariables_(n_ > 0 ? cases.NumVariables() : 0),
        recorder_(recorder),
        stopWhenStuck_(stopWhenStuck) {
    if (static_cast<int64_t>(n_) * numVariables_ > INT32_MAX)
      throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
    working_.Resize(n_ * numVariables_);
    for (int32_t k = 0; k < n_; ++k)
      for (int32_t v = 0; v < numVariables_; ++v)
        working_[k * numVariables_ + v] = cases.Row(k)[v];
    sizes_.Resize(n_);
    sizes_.Fill(1);
    FillDistanceMatrix(cases, distances_);
  }

  // Merges down to numGroups clusters under a matrix linkage (Policy): the
  // working vectors add up, the merged cluster's distances follow the policy.
  template <class Policy>
  void MergeMatrix(int32_t numGroups) {
    MergeDownTo(numGroups, [&](int32_t f, int32_t e, double* vf, const double* ve) {
      for (int32_t v = 0; v < numVariables_; ++v) vf[v] += ve[v];
      for (int32_t s = 0; s < n_; ++s) {
        if (sizes_[s] <= 0 || s == f || s == e) continue;
        const double merged = Policy::Merged(distances_(s, f), distances_(s, e));
        distances_(s, f) = merged;
        distances_(f, s) = merged;
      }
    });
  }
  // Merges down to numGroups clusters under a linkage measured between the
  // cluster means (CCentroidLinkage, CWardLinkage): the working vectors hold
  // the means, and the entries of the merged cluster are measured anew.
  template <class Linkage>
  void MergeMeans(int32_t numGroups) {
    MergeDownTo(numGroups, [&](int32_t f, int32_t e, double* vf, const double* ve) {
      CCentroidLinkage::MergeMeans(vf, ve, sizes_[f], sizes_[e], numVariables_);
      const int32_t sizeF = sizes_[f] + sizes_[e];
      for (int32_t s = 0; s < n_; ++s) {
        if (sizes_[s] <= 0 || s == f || s == e) continue;
        const double d =
            Linkage::Distance(vf, working_.Data() + s * numVariables_, sizeF, sizes_[s], numVariables_);
        distances_(s, f) = d;
        distances_(f, s) = d;
      }
    });
  }

  // The group means of the first numGroups active clusters in position order;
  // the working vectors are divided by the sizes unless they already are means.
  TVector<CCase> Means(int32_t numGroups, bool divideBySizes) const {
    TVector<CCase> means(numGroups);
    int32_t group = 0;
    for (int32_t k = 0; k < n_ && group < numGroups; ++k) {
      if (sizes_[k] <= 0) continue;
      CCase& mean = means[group];
      mean.Reset(group + 1, numVariables_, 0.0);
      const double* row = working_.Data() + k * numVariables_;
      for (int32_t v = 0; v < numVariables_; ++v) mean.Variables()[v] = row[v];
      if (divideBySizes) mean /= static_cast<double>(sizes_[k]);
      ++group;
    }
    return means;
  }

 private:
  // The merges down to numGroups clusters, or until no pair is left: each
  // takes the closest pair f < e (FindClosestPair's choice), merge(f, e, vf,
  // ve) folds e's working vector ve into f's vf and sets f's distances, then
  // ve is cleared and e retired.
  template <class Merge>
  void MergeDownTo(int32_t numGroups, Merge merge) {
    for (int32_t clusters = n_; clusters > numGroups; --clusters) {
      int32_t f = 0, e = 0;
      if (!ClosestPair(clusters, f, e)) return;
      double* vf = working_.Data() + f * numVariables_;
      double* ve = working_.Data() + e * numVariables_;
      merge(f, e, vf, ve);
      for (int32_t v = 0; v < numVariables_; ++v) ve[v] = 0.0;
      Retire(f, e);
    }
  }

  // The pair to merge next; false (with stopWhenStuck) or a raised
  // NoFiniteDistanceError when no finite distance is left.
  bool ClosestPair(int32_t clusters, int32_t& f, int32_t& e) {
    if (!FindClosestPair(distances_, sizes_, false, f, e)) {
      if (stopWhenStuck_) return false;
      throw NoFiniteDistanceError(clusters);
    }
    if (recorder_ != nullptr) recorder_->push_back(CPositionMerge{f, e, distances_(f, e)});
    return true;
  }
  // Clears the entries of e and moves its size to f.
  void Retire(int32_t f, int32_t e) {
    for (int32_t s = 0; s < n_; ++s) {
      if (sizes_[s] <= 0 || s == f || s == e) continue;
      distances_(s, e) = 0.0;
      distances_(e, s) = 0.0;
    }
    sizes_[f] += sizes_[e];
    sizes_[e] = 0;
  }

  int32_t n_;
  int32_t numVariables_;
  std::vector<CPositionMerge>* recorder_;
  bool stopWhenStuck_;
  TVector<double> working_;
  TVector<int32_t> sizes_;
  TMatrix<double> distances_;
};

// The agglomeration down to numGroups clusters; every merge goes to recorder
// when it is not null.
TVector<CCase> Agglomerate(const CCaseMatrix& cases, int32_t numGroups, int32_t linkage,
                           std::vector<CPositionMerge>* recorder, bool stopWhenStuck = false) {
  const int32_t n = cases.NumCases();
  if (numGroups < 1 || numGroups > n)
    throw CBasicException(
        FormatText(L"Cannot form %d groups from %d cases: the number of groups must lie between 1 "
                   L"and the number of cases.",
                   numGroups, n),
        E_FAIL);
  RequireValidLinkage(linkage);
  CReferenceRun run(cases, recorder, stopWhenStuck);
  switch (linkage) {
    case orvane::LM_SINGLE:
      run.MergeMatrix<CSingleLinkage>(numGroups);
      break;
    case orvane::LM_COMPLETE:
      run.MergeMatrix<CCompleteLinkage>(numGroups);
      break;
    case orvane::LM_WARD:
      run.MergeMeans<CWardLinkage>(numGroups);
      return run.Means(numGroups, false);
    case orvane::LM_AVERAGE:
    default:
      run.MergeMeans<CEngineAverageLinkage>(numGroups);
      return run.Means(numGroups, false);
  }
  return run.Means(numGroups, true);
}

}  // namespace

TVector<CCase> AgglomerateCases(const CCaseMatrix& cases, int32_t numGroups, int32_t linkage) {
  return Agglomerate(cases, numGroups, linkage, nullptr);
}

TVector<CCase> AgglomerateCasesUntilStuck(const CCaseMatrix& cases, int32_t numGroups,
                                          int32_t linkage) {
  return Agglomerate(cases, numGroups, linkage, nullptr, true);
}

std::vector<CMergeStep> AgglomerationMergeSequence(const CCaseMatrix& cases, int32_t linkage) {
  std::vector<CPositionMerge> merges;
  AgglomerationPositionMerges(cases, 1, linkage, merges);
  CMergeSequenceBuilder builder(cases.NumCases());
  for (const CPositionMerge& m : merges) builder.Add(m.kept, m.removed, m.distance);
  return builder.TakeSteps();
}

void AgglomerationPositionMerges(const CCaseMatrix& cases, int32_t lowest, int32_t linkage,
                                 std::vector<CPositionMerge>& merges) {
  merges.clear();
  if (cases.NumCases() > lowest) Agglomerate(cases, lowest, linkage, &merges);
}
