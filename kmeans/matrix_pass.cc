#include "kmeans/matrix_pass.h"

#include <algorithm>
#include <cfloat>

namespace {

// Cases per part of the assignment: large enough to keep scheduling cheap,
// small enough to balance the threads.
constexpr int32_t kCasesPerPart = 1024;

int32_t AssignmentParts(int32_t ncases) { return (ncases + kCasesPerPart - 1) / kCasesPerPart; }

// On one thread the cases go block by block through a block's scratch, in
// case order; several threads assign every case first.
bool Blocked(const CThreadPool* pool) { return pool == nullptr || pool->Threads() <= 1; }

// The nearest centre and distance of the cases begin..end-1 into nearest[0..]
// and distance[0..].
void AssignBlock(const CCaseMatrix& data, int32_t begin, int32_t end, const CKernelCentres& centres,
                 int32_t* nearest, double* distance) {
  const int32_t nvars = data.NumVariables();
  AssignNearest(data.Data() + static_cast<size_t>(begin) * nvars, nvars, 0, end - begin, centres,
                nearest, distance);
}

// Every case's nearest centre and distance into scratch, split by cases.
void AssignAll(const CCaseMatrix& data, CMatrixScratch& scratch, CThreadPool* pool) {
  const int32_t ncases = data.NumCases();
  const int32_t nvars = data.NumVariables();
  auto part = [&](int32_t p) {
    const int32_t begin = p * kCasesPerPart;
    const int32_t end = begin + kCasesPerPart < ncases ? begin + kCasesPerPart : ncases;
    AssignNearest(data.Data(), nvars, begin, end, scratch.kernelCentres, scratch.nearest.data(),
                  scratch.distance.data());
  };
  if (pool != nullptr)
    pool->Run(AssignmentParts(ncases), part);
  else
    for (int32_t p = 0; p < AssignmentParts(ncases); ++p) part(p);
}

class CMatrixPass : public IPassKernel {
 public:
  CMatrixPass(const CCaseMatrix& data, TVector<CCase>& centres, CMatrixScratch& scratch,
              CThreadPool* pool)
      : data_(data), centres_(centres), scratch_(scratch), pool_(pool),
        blocked_(Blocked(pool)), k_(centres.Size()), nvars_(data.NumVariables()),
        centreValues_(static_cast<size_t>(k_) * nvars_),
        means_(static_cast<size_t>(k_) * nvars_, 0.0), counts_(static_cast<size_t>(k_), 0) {
    for (int32_t g = 0; g < k_; ++g)
      for (int32_t v = 0; v < nvars_; ++v)
        centreValues_[static_cast<size_t>(g) * nvars_ + v] = centres[g].Variables()[v];
    scratch_.kernelCentres.Set(centres, nvars_);
    // Sum parts: one per group up to the number of threads, plus one for the
    // figures in case order; a single part does everything on one thread.
    const int32_t threads = blocked_ ? 1 : pool->Threads();
    groupParts_ = threads > 1 && data.NumCases() >= 2 * kCasesPerPart
                      ? (threads < k_ ? threads : k_)
                      : 1;
    if (static_cast<int32_t>(scratch_.partSums.size()) < groupParts_) {
      scratch_.partSums.resize(static_cast<size_t>(groupParts_));
      scratch_.partCounts.resize(static_cast<size_t>(groupParts_));
    }
    for (int32_t p = 0; p < groupParts_; ++p) {
      scratch_.partSums[p].assign(means_.size(), 0.0);
      scratch_.partCounts[p].assign(counts_.size(), 0);
    }
    owner_.resize(static_cast<size_t>(k_));
    for (int32_t g = 0; g < k_; ++g) owner_[g] = g % groupParts_;
  }

  CPassFigures Pass(bool first, bool outliersOn, double limit) override {
    CPassFigures figures;
    const int32_t ncases = data_.NumCases();
    int32_t* nearest = scratch_.nearest.data();
    double* distance = scratch_.distance.data();
    if (blocked_) {
      ClearGroups(0, 1);
      for (int32_t begin = 0; begin < ncases; begin += kCasesPerPart) {
        const int32_t end = std::min(begin + kCasesPerPart, ncases);
        AssignBlock(data_, begin, end, scratch_.kernelCentres, nearest, distance);
        SumGroups(0, outliersOn, limit, begin, end);
        AddFigures(first, outliersOn, limit, begin, end, figures);
      }
    } else {
      AssignAll(data_, scratch_, pool_);
      if (groupParts_ == 1) {
        ClearGroups(0, 1);
        SumGroups(0, outliersOn, limit, 0, ncases);
        AddFigures(first, outliersOn, limit, 0, ncases, figures);
      } else {
        pool_->Run(groupParts_ + 1, [&](int32_t p) {
          if (p == groupParts_) {
            AddFigures(first, outliersOn, limit, 0, ncases, figures);
          } else {
            ClearGroups(p, groupParts_);
            SumGroups(p, outliersOn, limit, 0, ncases);
          }
        });
      }
    }
    // Gather each group from the part that summed it; divide as the reference.
    for (int32_t g = 0; g < k_; ++g) {
      const int32_t p = g % groupParts_;
      const double* sum = scratch_.partSums[p].data() + static_cast<size_t>(g) * nvars_;
      double* mean = means_.data() + static_cast<size_t>(g) * nvars_;
      const int32_t count = scratch_.partCounts[p][g];
      counts_[g] = count;
      for (int32_t v = 0; v < nvars_; ++v) mean[v] = sum[v];
      if (count >= 1)
        for (int32_t v = 0; v < nvars_; ++v) mean[v] /= count;
    }
    return figures;
  }

  bool MeansEqualCentres() const override {
    for (size_t i = 0; i < means_.size(); ++i)
      if (!(means_[i] == centreValues_[i])) return false;
    return true;
  }

  void AdoptMeans() override {
    centreValues_ = means_;
    for (int32_t g = 0; g < k_; ++g) {
      double* c = centres_[g].Variables().Data();
      for (int32_t v = 0; v < nvars_; ++v) c[v] = centreValues_[static_cast<size_t>(g) * nvars_ + v];
    }
    scratch_.kernelCentres.Set(centres_, nvars_);
  }

  // The last pass's means into points shaped like the centres.
  void CopyMeans(TVector<CCase>& out) const {
    for (int32_t g = 0; g < k_; ++g) {
      double* m = out[g].Variables().Data();
      for (int32_t v = 0; v < nvars_; ++v) m[v] = means_[static_cast<size_t>(g) * nvars_ + v];
    }
  }
  int32_t Count(int32_t g) const { return counts_[g]; }

 private:
  // Zero sums and counts for the groups g with g % parts == part.
  void ClearGroups(int32_t part, int32_t parts) {
    double* sums = scratch_.partSums[part].data();
    int32_t* counts = scratch_.partCounts[part].data();
    for (int32_t g = part; g < k_; g += parts) {
      for (int32_t v = 0; v < nvars_; ++v) sums[static_cast<size_t>(g) * nvars_ + v] = 0.0;
      counts[g] = 0;
    }
  }

  // Adds the cases begin..end-1 (their nearest centres and distances at
  // scratch position i - begin) to the sums of the groups that part sums, in
  // case order; a case whose squared distance exceeds
  // limit (outliers on) is left out.
  void SumGroups(int32_t part, bool outliersOn, double limit, int32_t begin, int32_t end) {
    double* sums = scratch_.partSums[part].data();
    int32_t* counts = scratch_.partCounts[part].data();
    const int32_t* nearest = scratch_.nearest.data();
    const double* distance = scratch_.distance.data();
    const int32_t* owner = owner_.data();
    for (int32_t i = begin; i < end; ++i) {
      const int32_t g = nearest[i - begin];
      if (owner[g] != part) continue;
      if (outliersOn) {
        const double d = distance[i - begin];
        if (d * d > limit) continue;
      }
      const double* x = data_.Row(i);
      double* t = sums + static_cast<size_t>(g) * nvars_;
      for (int32_t v = 0; v < nvars_; ++v) t[v] += x[v];
      ++counts[g];
    }
  }

  // Adds the moves, outliers and squares of the cases begin..end-1 (scratch
  // as SumGroups) to figures, in case order; stores their groups.
  void AddFigures(bool first, bool outliersOn, double limit, int32_t begin, int32_t end,
                  CPassFigures& figures) {
    const int32_t* nearest = scratch_.nearest.data();
    const double* distance = scratch_.distance.data();
    int32_t* group = scratch_.group.data();
    for (int32_t i = begin; i < end; ++i) {
      const int32_t g = nearest[i - begin];
      if (first || g != group[i]) {
        group[i] = g;
        ++figures.moved;
      }
      if (outliersOn) {
        const double d = distance[i - begin];
        const double d2 = d * d;
        figures.sumsq += d2;
        if (d2 > limit) ++figures.outliers;
      }
    }
  }

  const CCaseMatrix& data_;
  TVector<CCase>& centres_;
  CMatrixScratch& scratch_;
  CThreadPool* pool_;
  const bool blocked_;
  const int32_t k_;
  const int32_t nvars_;
  int32_t groupParts_ = 1;
  std::vector<double> centreValues_;  // g * nvars + v
  std::vector<double> means_;         // g * nvars + v
  std::vector<int32_t> counts_;
  std::vector<int32_t> owner_;  // the sum part of each group: g % groupParts_
};

}  // namespace

void CMatrixScratch::Prepare(int32_t ncases, bool perCase) {
  const size_t n = static_cast<size_t>(ncases);
  const size_t rows = perCase ? n : std::min(n, static_cast<size_t>(kCasesPerPart));
  if (group.size() != n) group.assign(n, -1);
  if (nearest.size() < rows) {
    nearest.assign(rows, 0);
    distance.assign(rows, 0.0);
  }
}

IterationOutcome RunIterationsOnMatrix(const CCaseMatrix& data, TVector<CCase>& centres,
                                       double outlierDistance, int32_t maxPasses,
                                       const CIterationProgress* progress, CMatrixScratch& scratch,
                                       CThreadPool* pool) {
  CWindowRunHost host(progress);
  return RunHostedIterationsOnMatrix(data, centres, outlierDistance, maxPasses, &host, scratch,
                                     pool);
}

IterationOutcome RunHostedIterationsOnMatrix(const CCaseMatrix& data, TVector<CCase>& centres,
                                             double outlierDistance, int32_t maxPasses,
                                             IRunHost* host, CMatrixScratch& scratch,
                                             CThreadPool* pool) {
  const int32_t k = centres.Size();
  scratch.Prepare(data.NumCases(), !Blocked(pool));
  IterationOutcome outcome;
  outcome.means = centres;
  outcome.counts.Resize(k);
  for (int32_t g = 0; g < k; ++g) outcome.counts[g] = 0;

  CMatrixPass kernel(data, centres, scratch, pool);
  const CDriveFigures figures =
      DrivePasses(kernel, data.NumCases(), outlierDistance, maxPasses, host);
  // Without a pass the means stay the centres and every count 0.
  if (maxPasses >= 1) {
    kernel.CopyMeans(outcome.means);
    for (int32_t g = 0; g < k; ++g) outcome.counts[g] = kernel.Count(g);
  }
  RecordDriveFigures(figures, outcome);
  return outcome;
}

void MembershipsOnMatrix(const CCaseMatrix& data, const TVector<CCase>& means, double threshold,
                         CMatrixScratch& scratch, CThreadPool* pool, int32_t* out) {
  const int32_t ncases = data.NumCases();
  const bool blocked = Blocked(pool);
  scratch.Prepare(ncases, !blocked);
  scratch.kernelCentres.Set(means, data.NumVariables());
  const int32_t* nearest = scratch.nearest.data();
  const double* distance = scratch.distance.data();
  const int32_t step = blocked ? kCasesPerPart : ncases;
  for (int32_t begin = 0; begin < ncases; begin += step) {
    const int32_t end = std::min(begin + step, ncases);
    if (blocked)
      AssignBlock(data, begin, end, scratch.kernelCentres, scratch.nearest.data(),
                  scratch.distance.data());
    else
      AssignAll(data, scratch, pool);
    for (int32_t i = begin; i < end; ++i) {
      const double d = distance[i - begin];
      out[i] = threshold > d * d ? nearest[i - begin] : -1;
    }
  }
}
