#include "kmeans/matrix_pass.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "kmeans/pass_bounds.h"
#include "model/euclidean_distance.h"

namespace {

// Cases per part of the assignment: large enough to keep scheduling cheap,
// small enough to balance the threads.
constexpr int32_t kCasesPerPart = 1024;

// Groups up to which the groups summed again in a block are numbered densely
// (the group sums list up to 16 groups themselves).
constexpr int32_t kMaxDenseGroups = 16;

int32_t AssignmentParts(int32_t ncases) { return (ncases + kCasesPerPart - 1) / kCasesPerPart; }

// On one thread the cases go block by block through a block's scratch, in
// case order; several threads assign every case first.
bool Blocked(const CThreadPool* pool) { return pool == nullptr || pool->Threads() <= 1; }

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
        bounds_(data.NumVariables()),
        sumStride_(data.NumVariables() >= 4 ? (data.NumVariables() + 7) / 8 * 8 : data.NumVariables()),
        centreValues_(static_cast<size_t>(k_) * nvars_),
        means_(static_cast<size_t>(k_) * nvars_, 0.0), counts_(static_cast<size_t>(k_), 0),
        move_(static_cast<size_t>(k_), 0.0), moveOther_(static_cast<size_t>(k_), 0.0),
        separation_(static_cast<size_t>(k_), 0.0), changed_(static_cast<size_t>(k_), 1) {
    for (int32_t g = 0; g < k_; ++g)
      for (int32_t v = 0; v < nvars_; ++v)
        centreValues_[static_cast<size_t>(g) * nvars_ + v] = centres[g].Variables()[v];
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
    // Each part's sums and counts hold one row more, where the cases of the
    // other parts' groups and the outliers go.
    for (int32_t p = 0; p < groupParts_; ++p) {
      scratch_.partSums[p].assign(static_cast<size_t>(k_ + 1) * sumStride_ + 8, 0.0);
      scratch_.partCounts[p].assign(counts_.size() + 1, 0);
    }
    take_.assign(static_cast<size_t>(groupParts_), std::vector<uint8_t>(static_cast<size_t>(k_), 0));
    compactSums_.resize(static_cast<size_t>(groupParts_));
    restart_.assign(static_cast<size_t>(groupParts_), std::vector<int32_t>(static_cast<size_t>(k_), 0));
    firstBlock_.assign(static_cast<size_t>(k_), 0);
    const size_t blocks = static_cast<size_t>(AssignmentParts(data.NumCases()));
    if (blocks * k_ * (nvars_ + 1) <= 2 * static_cast<size_t>(data.NumCases())) {
      checkpointSums_.assign(blocks * k_ * nvars_, 0.0);
      checkpointCounts_.assign(blocks * k_, 0);
    }
    owner_.resize(static_cast<size_t>(k_));
    for (int32_t g = 0; g < k_; ++g) owner_[g] = g % groupParts_;
  }

  CPassFigures Pass(bool first, bool outliersOn, double limit) override {
    if (blocked_) {
      BeginPass(first, outliersOn, limit);
      for (int32_t b = 0; b < Blocks(); ++b) PassBlock(b);
      return EndPass();
    }
    if (!outliersOn) return PassKeepingSums(first);
    CPassFigures figures;
    const int32_t ncases = data_.NumCases();
    int32_t* nearest = scratch_.nearest.data();
    double* distance = scratch_.distance.data();
    pool_->Run(AssignmentParts(ncases), [&](int32_t p) {
      const int32_t begin = p * kCasesPerPart;
      const int32_t end = std::min(begin + kCasesPerPart, ncases);
      Assign(first, outliersOn, begin, end, nearest + begin, distance + begin);
    });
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
    GatherMeans();
    return figures;
  }

  // The blocks of cases of a pass on one thread.
  int32_t Blocks() const { return AssignmentParts(data_.NumCases()); }

  // A pass on one thread in steps: BeginPass, PassBlock for every block in
  // order, EndPass; the steps of several runs may interleave (lock-step
  // runs), since each touches only its own run's state. A group that no case
  // entered or left (outliers off) has the same cases as in the pass before,
  // in the same order, so its sums are the ones it holds: only the groups
  // whose cases changed are summed again (all of them in the first pass).
  // With checkpoints, a group restarts from the one before the block where a
  // case first entered or left it, and the blocks from there on are summed
  // as they are assigned, while their rows are in cache.
  void BeginPass(bool first, bool outliersOn, double limit) {
    first_ = first;
    outliersOn_ = outliersOn;
    limit_ = limit;
    figures_ = CPassFigures();
    inBlock_ = 0;
    if (outliersOn) {
      ClearGroups(0, 1);
      return;
    }
    std::fill(changed_.begin(), changed_.end(), first ? 1 : 0);
    std::fill(firstBlock_.begin(), firstBlock_.end(), first ? 0 : INT32_MAX);
    if (first || !checkpointSums_.empty()) {
      StartSums(0, 1);
    }
  }

  void PassBlock(int32_t b) {
    const int32_t begin = b * kCasesPerPart;
    const int32_t end = std::min(begin + kCasesPerPart, data_.NumCases());
    int32_t* nearest = scratch_.nearest.data();
    double* distance = scratch_.distance.data();
    Assign(first_, outliersOn_, begin, end, nearest, distance);
    if (outliersOn_) {
      SumGroups(0, outliersOn_, limit_, begin, end);
      AddFigures(first_, outliersOn_, limit_, begin, end, figures_);
      return;
    }
    if (first_) {
      StoreGroups(true, begin, end, figures_);
      SumBlock(0, b, inBlock_);
      return;
    }
    StoreSearched();
    if (checkpointSums_.empty()) return;  // EndPass sums the changed groups
    // The groups whose first change is in this block restart here.
    for (int32_t g = 0; g < k_; ++g)
      if (firstBlock_[g] == b) RestartGroup(0, g, b);
    SumBlock(0, b, inBlock_);
  }

  CPassFigures EndPass() {
    if (!outliersOn_ && !first_ && checkpointSums_.empty()) SumChangedGroups(0, 1);
    GatherMeans();
    return figures_;
  }

  // A pass without the outlier rule on several threads: every case assigned
  // first, then the changed groups summed, split by groups.
  CPassFigures PassKeepingSums(bool first) {
    CPassFigures figures;
    const int32_t ncases = data_.NumCases();
    int32_t* nearest = scratch_.nearest.data();
    double* distance = scratch_.distance.data();
    std::fill(changed_.begin(), changed_.end(), first ? 1 : 0);
    std::fill(firstBlock_.begin(), firstBlock_.end(), first ? 0 : INT32_MAX);
    pool_->Run(AssignmentParts(ncases), [&](int32_t p) {
      const int32_t begin = p * kCasesPerPart;
      const int32_t end = std::min(begin + kCasesPerPart, ncases);
      Assign(first, false, begin, end, nearest + begin, distance + begin);
    });
    StoreGroups(first, 0, ncases, figures);
    if (groupParts_ == 1)
      SumChangedGroups(0, 1);
    else
      pool_->Run(groupParts_, [&](int32_t p) { SumChangedGroups(p, groupParts_); });
    GatherMeans();
    return figures;
  }

  // Counts the moves of the cases begin..end-1 (their new groups at scratch
  // position i - begin) into figures, marks the groups they left and entered
  // as changed, and stores the new groups.
  void StoreGroups(bool first, int32_t begin, int32_t end, CPassFigures& figures) {
    const int32_t* nearest = scratch_.nearest.data();
    int32_t* group = scratch_.group.data();
    uint8_t* changed = changed_.data();
    if (first) {
      for (int32_t i = begin; i < end; ++i) group[i] = nearest[i - begin];
      figures.moved += end - begin;
      return;
    }
    int32_t* firstBlock = firstBlock_.data();
    int32_t moved = 0;
    for (int32_t i = begin; i < end; ++i) moved += Move(i, nearest[i - begin], group, changed, firstBlock);
    figures.moved += moved;
  }

  // Puts case i into group g; when that is a move (returns 1), marks the
  // group it left and the group it entered as changed, from i's block on.
  static int32_t Move(int32_t i, int32_t g, int32_t* group, uint8_t* changed, int32_t* firstBlock) {
    const int32_t old = group[i];
    if (g == old) return 0;
    changed[g] = 1;
    changed[old] = 1;
    const int32_t block = i / kCasesPerPart;
    firstBlock[g] = std::min(firstBlock[g], block);
    firstBlock[old] = std::min(firstBlock[old], block);
    group[i] = g;
    return 1;
  }

  // StoreGroups for the block just assigned on one thread without outliers
  // after the first pass: only the cases it searched in full can have moved.
  void StoreSearched() {
    int32_t* group = scratch_.group.data();
    int32_t* firstBlock = firstBlock_.data();
    uint8_t* changed = changed_.data();
    int32_t moved = 0;
    for (int32_t s = 0; s < searchedCount_; ++s)
      moved += Move(searched_[s], searchedGroup_[s], group, changed, firstBlock);
    figures_.moved += moved;
  }

  // Sums again, in case order, the changed groups g with g % parts == part
  // from the stored groups of every case. With checkpoints (the running sums
  // of every group after each block of cases), a group restarts from the
  // checkpoint before the first block where a case entered or left it: up
  // to there it holds the same cases in the same order as before.
  void SumChangedGroups(int32_t part, int32_t parts) {
    const int32_t from = StartSums(part, parts);
    int32_t inBlock = 0;  // the groups summed from this block on
    for (int32_t b = from; b != INT32_MAX && b * kCasesPerPart < data_.NumCases(); ++b)
      SumBlock(part, b, inBlock);
  }

  // Sets the sums of the changed groups g with g % parts == part to where
  // they restart (zero or a checkpoint); returns the first block to sum
  // from, INT32_MAX when no group is to be summed.
  int32_t StartSums(int32_t part, int32_t parts) {
    const uint8_t* changed = changed_.data();
    const bool checkpoints = !checkpointSums_.empty();
    uint8_t* take = take_[part].data();
    int32_t* restart = restart_[part].data();
    int32_t from = INT32_MAX;
    for (int32_t g = 0; g < k_; ++g) {
      take[g] = 0;
      restart[g] = INT32_MAX;
      if (changed[g] == 0 || g % parts != part) continue;
      RestartGroup(part, g, checkpoints ? firstBlock_[g] : 0);
      from = std::min(from, restart[g]);
    }
    return from;
  }

  // Group g of part restarts its sums at block b: from zero, or from its
  // checkpoint after block b - 1.
  void RestartGroup(int32_t part, int32_t g, int32_t b) {
    double* t = PartSums(part) + static_cast<size_t>(g) * sumStride_;
    int32_t* counts = scratch_.partCounts[part].data();
    restart_[part][g] = b;
    if (b == 0) {
      for (int32_t v = 0; v < nvars_; ++v) t[v] = 0.0;
      counts[g] = 0;
    } else {
      const size_t at = CheckpointAt(b - 1, g);
      for (int32_t v = 0; v < nvars_; ++v) t[v] = checkpointSums_[at + v];
      counts[g] = checkpointCounts_[static_cast<size_t>(b - 1) * k_ + g];
    }
  }

  // Adds the cases of block b to the sums of the groups that part sums from
  // b on (inBlock: how many, carried from block to block), and keeps their
  // checkpoints after it.
  void SumBlock(int32_t part, int32_t b, int32_t& inBlock) {
    double* sums = PartSums(part);
    int32_t* counts = scratch_.partCounts[part].data();
    const bool checkpoints = !checkpointSums_.empty();
    uint8_t* take = take_[part].data();
    const int32_t* restart = restart_[part].data();
    const int32_t* group = scratch_.group.data();
    int32_t rows[kCasesPerPart];
    int32_t target[kCasesPerPart];
    const int32_t begin = b * kCasesPerPart;
    const int32_t end = std::min(begin + kCasesPerPart, data_.NumCases());
    for (int32_t g = 0; g < k_; ++g)
      if (restart[g] == b) {
        take[g] = 1;
        ++inBlock;
      }
    if (inBlock == 0) return;
    if (inBlock == k_) {
      // Every group: the rows as they come.
      AddRowsToGroups(data_.Data(), nvars_, nullptr, begin, end - begin, group + begin, sums,
                      sumStride_, counts);
    } else if (k_ <= kMaxDenseGroups) {
      // The groups summed numbered densely in group order, their sums and
      // counts side by side, every other case's target negative: the group
      // sums list the block's cases group by group themselves and add
      // neighbouring groups' rows interleaved.
      int32_t dense[kMaxDenseGroups];
      int32_t order[kMaxDenseGroups];
      int32_t m = 0;
      for (int32_t g = 0; g < k_; ++g) {
        dense[g] = take[g] ? m : -1;
        if (take[g]) order[m++] = g;
      }
      for (int32_t i = begin; i < end; ++i) target[i - begin] = dense[group[i]];
      double* side = CompactSums(part);
      int32_t sideCounts[kMaxDenseGroups];
      for (int32_t d = 0; d < m; ++d) {
        const double* t = sums + static_cast<size_t>(order[d]) * sumStride_;
        std::copy(t, t + sumStride_, side + static_cast<size_t>(d) * sumStride_);
        sideCounts[d] = counts[order[d]];
      }
      AddRowsToGroups(data_.Data(), nvars_, nullptr, begin, end - begin, target, side, sumStride_,
                      sideCounts);
      for (int32_t d = 0; d < m; ++d) {
        const double* t = side + static_cast<size_t>(d) * sumStride_;
        std::copy(t, t + sumStride_, sums + static_cast<size_t>(order[d]) * sumStride_);
        counts[order[d]] = sideCounts[d];
      }
    } else {
      int32_t n = 0;
      for (int32_t i = begin; i < end; ++i) {
        const int32_t g = group[i];
        rows[n] = i;
        target[n] = g;
        n += take[g];
      }
      // The block's rows of these groups, scattered, asked for all at once.
      for (int32_t r = 0; r < n; ++r) {
        const double* row = data_.Data() + static_cast<int64_t>(rows[r]) * nvars_;
        __builtin_prefetch(row);
        __builtin_prefetch(row + nvars_ - 1);
      }
      AddRowsToGroups(data_.Data(), nvars_, rows, 0, n, target, sums, sumStride_, counts);
    }
    if (!checkpoints) return;
    for (int32_t g = 0; g < k_; ++g) {
      if (!take[g]) continue;
      const size_t at = CheckpointAt(b, g);
      const double* t = sums + static_cast<size_t>(g) * sumStride_;
      for (int32_t v = 0; v < nvars_; ++v) checkpointSums_[at + v] = t[v];
      checkpointCounts_[static_cast<size_t>(b) * k_ + g] = counts[g];
    }
  }

  // Where group g's checkpoint after block b starts.
  size_t CheckpointAt(int32_t b, int32_t g) const {
    return (static_cast<size_t>(b) * k_ + g) * nvars_;
  }

  // Gather each group from the part that summed it; divide as the reference.
  void GatherMeans() {
    for (int32_t g = 0; g < k_; ++g) {
      const int32_t p = g % groupParts_;
      const double* sum = PartSums(p) + static_cast<size_t>(g) * sumStride_;
      double* mean = means_.data() + static_cast<size_t>(g) * nvars_;
      const int32_t count = scratch_.partCounts[p][g];
      counts_[g] = count;
      for (int32_t v = 0; v < nvars_; ++v) mean[v] = sum[v];
      if (count >= 1)
        for (int32_t v = 0; v < nvars_; ++v) mean[v] /= count;
    }
  }

  bool MeansEqualCentres() const override {
    for (size_t i = 0; i < means_.size(); ++i)
      if (!(means_[i] == centreValues_[i])) return false;
    return true;
  }

  // Copies the means over the centres, measuring how far each centre moved
  // and how far apart the new centres are, for the next pass's bounds.
  void AdoptMeans() override {
    MeasureCentreMoves(bounds_, centreValues_.data(), means_.data(), k_, nvars_, move_.data(),
                       moveOther_.data());
    centreValues_ = means_;
    for (int32_t g = 0; g < k_; ++g) {
      double* c = centres_[g].Variables().Data();
      for (int32_t v = 0; v < nvars_; ++v) c[v] = centreValues_[static_cast<size_t>(g) * nvars_ + v];
    }
    std::fill(separation_.begin(), separation_.end(), std::numeric_limits<double>::infinity());
    for (int32_t g = 0; g < k_; ++g)
      for (int32_t h = g + 1; h < k_; ++h) {
        const double apart = bounds_.LowerFrom(EuclideanDistance(
            centreValues_.data() + static_cast<size_t>(g) * nvars_,
            centreValues_.data() + static_cast<size_t>(h) * nvars_, nvars_));
        separation_[g] = apart < separation_[g] ? apart : separation_[g];
        separation_[h] = apart < separation_[h] ? apart : separation_[h];
      }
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
  // The reference's choice for the cases begin..end-1 into nearest[i - begin]
  // and, where the figures need it (outliers on), its distance into
  // distance[i - begin]. The first pass searches every case and sets its
  // bounds; later passes move the bounds with the centres and search only
  // the cases they do not certify, first against the own centre's exact
  // distance, then in full.
  void Assign(bool first, bool outliersOn, int32_t begin, int32_t end, int32_t* nearest,
              double* distance) {
    const int32_t n = end - begin;
    float* upper = scratch_.upper.data();
    float* lower = scratch_.lower.data();
    const double* centres = centreValues_.data();
    double other[kCasesPerPart];
    if (first) {
      SearchNearest(data_.Data(), nvars_, nullptr, begin, n, centres, k_, nearest, distance, other,
                    data_.Blocked());
      const double factors[3] = {bounds_.UpperFromFactor(), bounds_.LowerFromFactor(),
                                 CPassBounds::Term()};
      KeepBounds(n, distance, other, factors, upper + begin, lower + begin);
      return;
    }
    const int32_t* group = scratch_.group.data();
    // Cases whose moved bounds do not certify them (every case, outliers on:
    // its distance is needed), then those the exact own distance does not
    // certify either: these are searched in full.
    int32_t doubtful[kCasesPerPart + 8];  // the bounds kernel stores whole vectors of indices
    int32_t nd = n;
    // One thread without outliers: only the searched cases can change group,
    // and StoreSearched takes them from their list; else every case's
    // nearest centre is its group unless searched.
    const bool listed = blocked_ && !outliersOn;
    searchedCount_ = 0;
    if (!listed)
      for (int32_t j = 0; j < n; ++j) nearest[j] = group[begin + j];
    const int32_t* own0 = listed ? group + begin : nearest;
    if (outliersOn) {
      // Every case's distance is needed: move the bounds, check them after.
      const double factors[3] = {0.0, 0.0, std::numeric_limits<double>::infinity()};
      MoveBounds(n, own0, upper + begin, lower + begin, move_.data(), moveOther_.data(),
                 separation_.data(), k_, factors, doubtful);
      for (int32_t j = 0; j < n; ++j) doubtful[j] = j;
    } else {
      const double factors[3] = {bounds_.UpperFactor(), bounds_.LowerFactor(), CPassBounds::Term()};
      nd = MoveBounds(n, own0, upper + begin, lower + begin, move_.data(), moveOther_.data(),
                      separation_.data(), k_, factors, doubtful);
    }
    int32_t rows[kCasesPerPart], own[kCasesPerPart];
    double ownDistance[kCasesPerPart];
    const double* values = data_.Data();
    for (int32_t d = 0; d < nd; ++d) {
      rows[d] = begin + doubtful[d];
      own[d] = own0[doubtful[d]];
      // The doubtful rows, scattered over the block, asked for all at once.
      const double* row = values + static_cast<int64_t>(rows[d]) * nvars_;
      __builtin_prefetch(row);
      __builtin_prefetch(row + nvars_ - 1);
    }
    OwnDistances(data_.Data(), nvars_, rows, nd, own, centres, ownDistance);
    int32_t searched[kCasesPerPart];
    int32_t ns = 0;
    for (int32_t d = 0; d < nd; ++d) {
      const int32_t j = doubtful[d];
      const int32_t i = begin + j;
      distance[j] = ownDistance[d];
      const double u = bounds_.UpperFrom(ownDistance[d]);
      upper[i] = CPassBounds::KeptUpper(u);
      searched[ns] = i;
      ns += !bounds_.Certifies(u, lower[i]);
    }
    if (ns == 0) return;
    // The kernel's own list on one thread; on several, each part's.
    int32_t foundHere[kCasesPerPart];
    int32_t* found = listed ? searchedGroup_ : foundHere;
    double foundDistance[kCasesPerPart];
    SearchNearest(data_.Data(), nvars_, searched, 0, ns, centres, k_, found, foundDistance, other);
    if (listed) {
      std::copy(searched, searched + ns, searched_);
      searchedCount_ = ns;
    }
    for (int32_t s = 0; s < ns; ++s) {
      const int32_t i = searched[s];
      nearest[i - begin] = found[s];
      distance[i - begin] = foundDistance[s];
      upper[i] = CPassBounds::KeptUpper(bounds_.UpperFrom(foundDistance[s]));
      lower[i] = CPassBounds::KeptLower(bounds_.LowerFrom(other[s]));
    }
  }

  // Part p's sums of the groups SumBlock numbers densely, laid out and
  // aligned as its sums.
  double* CompactSums(int32_t p) {
    std::vector<double>& side = compactSums_[static_cast<size_t>(p)];
    if (side.empty()) side.assign(static_cast<size_t>(k_) * sumStride_ + 8, 0.0);
    const uintptr_t at = reinterpret_cast<uintptr_t>(side.data());
    return reinterpret_cast<double*>((at + 63) / 64 * 64);
  }

  // Part p's sums: group g's at g * sumStride_, aligned to 64 bytes so that
  // a group's vector stores and the next loads of them meet whole.
  double* PartSums(int32_t p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(scratch_.partSums[p].data());
    return reinterpret_cast<double*>((at + 63) / 64 * 64);
  }

  // Zero sums and counts for the groups g with g % parts == part.
  void ClearGroups(int32_t part, int32_t parts) {
    double* sums = PartSums(part);
    int32_t* counts = scratch_.partCounts[part].data();
    for (int32_t g = part; g < k_; g += parts) {
      for (int32_t v = 0; v < nvars_; ++v) sums[static_cast<size_t>(g) * sumStride_ + v] = 0.0;
      counts[g] = 0;
    }
    for (int32_t v = 0; v < nvars_; ++v) sums[static_cast<size_t>(k_) * sumStride_ + v] = 0.0;
    counts[k_] = 0;
  }

  // Adds the cases begin..end-1 (their nearest centres and distances at
  // scratch position i - begin) to the sums of the groups that part sums, in
  // case order; a case whose squared distance exceeds limit (outliers on) is
  // left out. The cases left out go to the extra row k, never read.
  void SumGroups(int32_t part, bool outliersOn, double limit, int32_t begin, int32_t end) {
    double* sums = PartSums(part);
    int32_t* counts = scratch_.partCounts[part].data();
    const int32_t* nearest = scratch_.nearest.data();
    const double* distance = scratch_.distance.data();
    const int32_t* owner = owner_.data();
    int32_t target[kCasesPerPart];
    for (int32_t b = begin; b < end; b += kCasesPerPart) {
      const int32_t n = std::min(kCasesPerPart, end - b);
      for (int32_t j = 0; j < n; ++j) {
        const int32_t at = b + j - begin;
        const int32_t g = nearest[at];
        bool in = owner[g] == part;
        if (outliersOn) {
          const double d = distance[at];
          in = in && !(d * d > limit);
        }
        target[j] = in ? g : k_;
      }
      AddRowsToGroups(data_.Data(), nvars_, nullptr, b, n, target, sums, sumStride_, counts);
    }
  }

  // Adds the moves, outliers and squares of the cases begin..end-1 (scratch
  // as SumGroups) to figures, in case order; stores their groups.
  void AddFigures(bool first, bool outliersOn, double limit, int32_t begin, int32_t end,
                  CPassFigures& figures) {
    const int32_t* nearest = scratch_.nearest.data();
    const double* distance = scratch_.distance.data();
    int32_t* group = scratch_.group.data();
    int32_t moved = 0;
    for (int32_t i = begin; i < end; ++i) {
      const int32_t g = nearest[i - begin];
      moved += first || g != group[i];
      group[i] = g;
    }
    figures.moved += moved;
    if (outliersOn)
      for (int32_t i = begin; i < end; ++i) {
        const double d = distance[i - begin];
        const double d2 = d * d;
        figures.sumsq += d2;
        if (d2 > limit) ++figures.outliers;
      }
  }

  const CCaseMatrix& data_;
  TVector<CCase>& centres_;
  CMatrixScratch& scratch_;
  CThreadPool* pool_;
  const bool blocked_;
  const int32_t k_;
  const int32_t nvars_;
  const CPassBounds bounds_;
  // Doubles per group in the part sums: nvars rounded up to whole vectors.
  const int32_t sumStride_;
  int32_t groupParts_ = 1;
  std::vector<double> centreValues_;  // g * nvars + v
  std::vector<double> means_;         // g * nvars + v
  std::vector<int32_t> counts_;
  std::vector<int32_t> owner_;  // the sum part of each group: g % groupParts_
  // Bounds on the exact moves of the last adoption: of each centre, and the
  // largest of every other centre's; the least exact distance from each
  // centre to another.
  std::vector<double> move_;
  std::vector<double> moveOther_;
  std::vector<double> separation_;
  std::vector<uint8_t> changed_;  // per group: a case entered or left it in this pass
  std::vector<std::vector<uint8_t>> take_;  // per sum part: the groups it sums again
  std::vector<std::vector<int32_t>> restart_;  // per sum part: each group's first block summed
  // Per group, the first block of cases where a case entered or left it in
  // this pass; the running sums and counts of every group after every block
  // (empty when they would take more room than two doubles per case).
  std::vector<int32_t> firstBlock_;
  std::vector<double> checkpointSums_;
  std::vector<int32_t> checkpointCounts_;
  std::vector<std::vector<double>> compactSums_;  // per sum part: CompactSums
  // The pass in steps on one thread (BeginPass .. EndPass).
  bool first_ = false;
  bool outliersOn_ = false;
  double limit_ = 0.0;
  CPassFigures figures_;
  int32_t inBlock_ = 0;  // the groups summed from the current block on
  // The cases of the block just assigned that were searched in full (listed
  // only on one thread without outliers), and the groups found for them.
  int32_t searchedCount_ = 0;
  int32_t searched_[kCasesPerPart];
  int32_t searchedGroup_[kCasesPerPart];
};

}  // namespace

void CMatrixScratch::Prepare(int32_t ncases, bool perCase) {
  const size_t n = static_cast<size_t>(ncases);
  const size_t rows = perCase ? n : std::min(n, static_cast<size_t>(kCasesPerPart));
  if (group.size() != n) group.assign(n, -1);
  if (upper.size() != n) {
    upper.assign(n, 0.0f);
    lower.assign(n, 0.0f);
  }
  if (nearest.size() < rows) {
    nearest.assign(rows, 0);
    distance.assign(rows, 0.0);
  }
}

CIterationOutcome RunIterationsOnMatrix(const CCaseMatrix& data, TVector<CCase>& centres,
                                       double outlierDistance, int32_t maxPasses,
                                       const CIterationProgress* progress, CMatrixScratch& scratch,
                                       CThreadPool* pool) {
  CWindowRunHost host(progress);
  return RunHostedIterationsOnMatrix(data, centres, outlierDistance, maxPasses, &host, scratch,
                                     pool);
}

CIterationOutcome RunHostedIterationsOnMatrix(const CCaseMatrix& data, TVector<CCase>& centres,
                                             double outlierDistance, int32_t maxPasses,
                                             IRunHost* host, CMatrixScratch& scratch,
                                             CThreadPool* pool) {
  const int32_t k = centres.Size();
  scratch.Prepare(data.NumCases(), !Blocked(pool));
  CIterationOutcome outcome;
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
      SearchNearest(data.Data(), data.NumVariables(), nullptr, begin, end - begin,
                    scratch.kernelCentres.Data(), scratch.kernelCentres.K(), scratch.nearest.data(),
                    scratch.distance.data(), nullptr, data.Blocked());
    else
      AssignAll(data, scratch, pool);
    for (int32_t i = begin; i < end; ++i) {
      const double d = distance[i - begin];
      out[i] = threshold > d * d ? nearest[i - begin] : -1;
    }
  }
}

bool MembershipsFromLastPass(const CMatrixScratch& scratch, int32_t k, double threshold,
                             CPackedMemberships& out) {
  // A kept upper bound at most the largest float keeps the computed distance
  // below 2^129 and its square far below the largest double; one that is
  // infinite or not a number (huge or non-finite values) does not.
  if (!(threshold == DBL_MAX) || scratch.upper.size() != scratch.group.size()) return false;
  bool finite = true;
  for (const float u : scratch.upper) finite &= u <= FLT_MAX;
  if (!finite) return false;
  const int32_t ncases = static_cast<int32_t>(scratch.group.size());
  out.Resize(k, ncases);
  out.Set(0, ncases, scratch.group.data());
  return true;
}

void MembershipsOnMatrix(const CCaseMatrix& data, const TVector<CCase>& means, double threshold,
                         CMatrixScratch& scratch, CThreadPool* pool, CPackedMemberships& out) {
  const int32_t ncases = data.NumCases();
  const bool blocked = Blocked(pool);
  scratch.Prepare(ncases, !blocked);
  scratch.kernelCentres.Set(means, data.NumVariables());
  out.Resize(means.Size(), ncases);
  int32_t* nearest = scratch.nearest.data();
  const double* distance = scratch.distance.data();
  if (!blocked) AssignAll(data, scratch, pool);
  for (int32_t begin = 0; begin < ncases; begin += kCasesPerPart) {
    const int32_t n = std::min(kCasesPerPart, ncases - begin);
    // One thread: the block's cases now, into the block's scratch.
    const int32_t at = blocked ? 0 : begin;
    if (blocked)
      SearchNearest(data.Data(), data.NumVariables(), nullptr, begin, n,
                    scratch.kernelCentres.Data(), scratch.kernelCentres.K(), nearest,
                    scratch.distance.data(), nullptr, data.Blocked());
    for (int32_t j = at; j < at + n; ++j) {
      const double d = distance[j];
      nearest[j] = threshold > d * d ? nearest[j] : -1;
    }
    out.Set(begin, n, nearest + at);
  }
}

int32_t RunInLockStep(
    const CCaseMatrix& data, int32_t k, double outlierDistance, int32_t maxPasses,
    std::vector<CMatrixScratch>& scratches, const std::function<bool(int32_t, TVector<CCase>&)>& start,
    const std::function<IRunHost*(int32_t)>& host,
    const std::function<void(int32_t, const CIterationOutcome&, const CMatrixScratch&)>& ended,
    const std::function<void(int32_t, const CIterationOutcome&)>& told) {
  // A run from its start to its end; its host calls logged until it is the
  // first run not done.
  struct CRun {
    TVector<CCase> start;
    TVector<CCase> centres;
    CPassLog log;
    bool live = false;   // told as it goes (else logged)
    bool ended = false;
    CIterationOutcome outcome;
    std::unique_ptr<CMatrixPass> kernel;
    std::unique_ptr<CPassSteps> steps;
  };
  const int32_t ncases = data.NumCases();
  const int32_t nvars = data.NumVariables();
  std::vector<std::unique_ptr<CRun>> runs;
  std::vector<int32_t> slots(scratches.size(), -1);  // the run in each slot, -1: free
  int32_t current = 0;  // the first run not done
  bool starting = true;
  std::exception_ptr failure;

  auto finish = [&](size_t s) {
    CRun& run = *runs[static_cast<size_t>(slots[s])];
    CIterationOutcome& outcome = run.outcome;
    outcome.means = run.centres;
    outcome.counts.Resize(k);
    for (int32_t g = 0; g < k; ++g) outcome.counts[g] = 0;
    if (maxPasses >= 1) {
      run.kernel->CopyMeans(outcome.means);
      for (int32_t g = 0; g < k; ++g) outcome.counts[g] = run.kernel->Count(g);
    }
    RecordDriveFigures(run.steps->Figures(), outcome);
    run.kernel.reset();
    run.steps.reset();
    run.ended = true;
    if (!outcome.cancelled) ended(slots[s], outcome, scratches[s]);
    slots[s] = -1;
  };
  auto fill = [&](size_t s) {
    while (starting && slots[s] < 0) {
      const int32_t r = static_cast<int32_t>(runs.size());
      auto run = std::make_unique<CRun>();
      run->start.Resize(k);
      for (int32_t g = 0; g < k; ++g) run->start[g].Reset(g, nvars, 0.0);
      try {
        if (!start(r, run->start)) {
          starting = false;
          return;
        }
      } catch (...) {
        failure = std::current_exception();
        starting = false;
        return;
      }
      run->centres = run->start;
      run->live = r == current;
      scratches[s].Prepare(ncases, false);
      run->kernel = std::make_unique<CMatrixPass>(data, run->centres, scratches[s], nullptr);
      run->steps = std::make_unique<CPassSteps>(ncases, outlierDistance, maxPasses,
                                                run->live ? host(r) : &run->log);
      runs.push_back(std::move(run));
      slots[s] = r;
      if (runs.back()->steps->Done()) finish(s);
    }
  };
  // Tells the hosts what the runs from current on can tell in order; the
  // cancelled run's index, or -1.
  auto advance = [&]() -> int32_t {
    while (current < static_cast<int32_t>(runs.size())) {
      CRun& run = *runs[static_cast<size_t>(current)];
      if (!run.live) {
        IRunHost* own = host(current);
        const int32_t at = own != nullptr ? run.log.Replay(*own) : -1;
        if (at >= 0) {
          // The means at that poll: the run again from its start to there.
          CPassLog stop(at);
          TVector<CCase> centres = run.start;
          run.outcome = RunHostedIterationsOnMatrix(data, centres, outlierDistance, maxPasses,
                                                    &stop, scratches[0], nullptr);
          told(current, run.outcome);
          return current;
        }
        run.live = true;
        if (!run.ended) run.steps->SetHost(own);
      }
      if (!run.ended) return -1;
      told(current, run.outcome);
      if (run.outcome.cancelled) return current;
      runs[static_cast<size_t>(current)].reset();
      ++current;
    }
    return -1;
  };

  for (size_t s = 0; s < slots.size(); ++s) fill(s);
  const int32_t blocks = AssignmentParts(ncases);
  for (;;) {
    const int32_t cancelled = advance();
    if (cancelled >= 0) return cancelled;
    bool any = false;
    for (const int32_t r : slots)
      if (r >= 0) {
        any = true;
        CRun& run = *runs[static_cast<size_t>(r)];
        run.kernel->BeginPass(run.steps->First(), run.steps->OutliersOn(), run.steps->Limit());
      }
    if (!any) break;
    const char* values = reinterpret_cast<const char*>(data.Data());
    const size_t blockBytes = static_cast<size_t>(kCasesPerPart) * nvars * sizeof(double);
    const size_t allBytes = static_cast<size_t>(ncases) * nvars * sizeof(double);
    for (int32_t b = 0; b < blocks; ++b) {
      // The next block's rows, asked for while this one is worked on: the
      // runs read most of them between them.
      const size_t from = static_cast<size_t>(b + 1) * blockBytes;
      const size_t to = std::min(from + blockBytes, allBytes);
      for (size_t at = from; at < to; at += 64) __builtin_prefetch(values + at, 0, 2);
      for (const int32_t r : slots)
        if (r >= 0) runs[static_cast<size_t>(r)]->kernel->PassBlock(b);
    }
    for (size_t s = 0; s < slots.size(); ++s) {
      if (slots[s] < 0) continue;
      CRun& run = *runs[static_cast<size_t>(slots[s])];
      run.steps->Passed(*run.kernel, run.kernel->EndPass());
      if (run.steps->Done()) {
        // After a cancel nothing further starts.
        starting = starting && !run.steps->Figures().cancelled;
        finish(s);
        fill(s);
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  return -1;
}
