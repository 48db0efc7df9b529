/*
 * Answers requested cluster cuts with one agglomeration per linkage. GetSolution looks the request
 * up and, while its memberships are empty, has RunLinkage pack the cases into a matrix and choose
 * a pass. The pass merges down to the smallest registered number of groups, joining member chains
 * and labelling each requested cut it reaches. Later requests of that linkage are read from
 * requests_, so register all its numbers of groups before the first GetSolution, or the pass has
 * to run again.
 */
#include "hierarchical/hierarchical_engine_lite.h"

#include <type_traits>

#include "foundation/basic_exception.h"
#include "foundation/matrix.h"
#include "hierarchical/agglomeration.h"
#include "hierarchical/centroid_distances.h"
#include "foundation/failure_status.h"
#include "hierarchical/condensed_distances.h"
#include "hierarchical/linkage_method.h"
#include "hierarchical/linkage_policies.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"
#include "hierarchical/spanning_tree_single_linkage.h"

CHierarchicalEngineLite::~CHierarchicalEngineLite() = default;

void CHierarchicalEngineLite::SetThreadCount(int32_t n) {
  CheckThreadCount(n);
  threadCount_ = n;
}

// Call it before AddCases, which otherwise compares with the initial 0; RunLinkage also shapes the
// matrix of all held cases by this number.
void CHierarchicalEngineLite::SetNumVariables(int32_t n) { numVariables_ = n; }

void CHierarchicalEngineLite::AddCases(const TVector<CCase>& cases) {
  for (int32_t i = 0; i < cases.Size(); ++i) {
    if (cases[i].NumVariables() != numVariables_)
      throw CBasicException(L"The number of variables does not match the expected number.", E_FAIL);
    cases_.push_back(cases[i]);
  }
}

void CHierarchicalEngineLite::AddRequests(int32_t linkage, const TVector<int32_t>& numGroups) {
  RequireValidLinkage(linkage);
  // Numbers are checked one at a time, so those ahead of a refused one stay registered.
  for (int32_t i = 0; i < numGroups.Size(); ++i) {
    if (numGroups[i] < 1)
      throw CBasicException(
          FormatText(L"A hierarchical solution needs at least 1 group; %d groups were requested.",
                     numGroups[i]),
          E_FAIL);
    requests_.Add(numGroups[i], linkage);
  }
}

bool CHierarchicalEngineLite::GetSolution(int32_t numGroups, int32_t linkage) {
  CHierLiteResult* request = requests_.Find(numGroups, linkage);
  if (request == nullptr)
    throw CBasicException(L"The solution was not in the request list.", E_FAIL);
  // The pass looks requests up but adds none, so this pointer stays valid across it. A cut at or
  // above the number of cases stays empty, and each call for it runs this again.
  if (request->Memberships().Size() == 0) RunLinkage(linkage);
  // Not reached when the pass raises, so current_ then keeps the previous answer.
  current_ = request->Memberships();
  return current_.Size() != 0;
}

TVector<int32_t> CHierarchicalEngineLite::GetMemberships() const { return current_; }

namespace {

// The member lists of the clusters as chains through next: position k's
// cluster holds head[k], next[head[k]], ... up to tail[k]; -1 ends a chain.
class CMemberChains {
 public:
  explicit CMemberChains(int32_t n) : head_(n), tail_(n), next_(n) {
    for (int32_t k = 0; k < n; ++k) {
      head_[k] = tail_[k] = k;
      next_[k] = -1;
    }
  }
  // Appends e's members to f's.
  void Join(int32_t f, int32_t e) {
    // Hangs e's whole chain behind f's tail in constant time. Both chains must hold members, since
    // an emptied one has -1 as its tail.
    next_[tail_[f]] = head_[e];
    tail_[f] = tail_[e];
    head_[e] = tail_[e] = -1;
  }
  // Labels every member of position k with label.
  void Label(int32_t k, int32_t label, TVector<int32_t>& labels) const {
    for (int32_t member = head_[k]; member >= 0; member = next_[member]) labels[member] = label;
  }

 private:
  TVector<int32_t> head_;
  TVector<int32_t> tail_;
  TVector<int32_t> next_;
};

// Fills a request with the labels of the clusters: 0, 1, ... in position
// order over the active positions that isActive names.
template <class IsActive>
void FillRequest(CHierLiteResult& request, int32_t n, const CMemberChains& chains,
                 IsActive&& isActive) {
  TVector<int32_t>& labels = request.Memberships();
  labels.Resize(n);
  labels.Fill(-1);
  // With 4 cases, active positions 0 and 2, and chains 0-3 and 2-1, the labels become 0, 1, 1, 0.
  int32_t label = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!isActive(k)) continue;
    chains.Label(k, label, labels);
    ++label;
  }
}

// The reference pass: the full N x N matrix scanned for the closest pair at
// every merge, down to smallest clusters.
template <class Policy>
void ReferencePass(const CCaseMatrix& cases, int32_t linkage, int32_t smallest,
                   CHierLiteRequests& requests) {
  const int32_t n = cases.NumCases();
  TMatrix<double> distances;
  FillDistanceMatrix(cases, distances);
  TVector<int32_t> sizes(n, 1);
  CMemberChains chains(n);
  // This policy keeps sums of member distances, so pairs must be compared after dividing by both
  // sizes: a sum of 12 between clusters of 2 and 3 cases counts as 2.
  const bool divideBySizes = std::is_same_v<Policy, CMemberMeanLinkage>;
  // clusters is the number left after the merge, hence clusters + 1 in the error. With n = 5 and
  // smallest = 2 it takes 4, 3 and 2.
  for (int32_t clusters = n - 1; clusters >= smallest; --clusters) {
    int32_t f = 0;
    int32_t e = 0;
    if (!FindClosestPair(distances, sizes, divideBySizes, f, e))
      throw NoFiniteDistanceError(clusters + 1);
    for (int32_t s = 0; s < n; ++s) {
      if (sizes[s] <= 0 || s == f || s == e) continue;
      const double updated = Policy::Merged(distances(s, f), distances(s, e));
      distances(s, f) = updated;
      distances(f, s) = updated;
      distances(s, e) = 0.0;
      distances(e, s) = 0.0;
    }
    sizes[f] += sizes[e];
    // Size 0 retires position e: the update loop skips it and it gets no label. Position f stands
    // for the merged cluster from here on.
    sizes[e] = 0;
    chains.Join(f, e);
    if (CHierLiteResult* r = requests.Find(clusters, linkage))
      FillRequest(*r, n, chains, [&](int32_t k) { return sizes[k] > 0; });
  }
}

// Joins the member lists at every merge and fills the request for the number
// of clusters left, if there is one.
struct CLabelObserver {
  CMemberChains& chains;
  CHierLiteRequests& requests;
  int32_t linkage;
  int32_t n;
  void Merged(int32_t f, int32_t e, double, int32_t clusters, const CActivePositions& active) {
    // Joined before the lookup, so a cut recorded at this merge already has e's members under f's
    // label.
    chains.Join(f, e);
    if (CHierLiteResult* r = requests.Find(clusters, linkage))
      FillRequest(*r, n, chains, [&](int32_t k) { return active.IsActive(k); });
  }
};

// The fast pass: the nearest-neighbour agglomeration on a condensed matrix.
template <class Policy>
void NearestNeighbourPass(const CCaseMatrix& cases, int32_t linkage, int32_t smallest,
                          CHierLiteRequests& requests, CThreadPool* pool) {
  const int32_t n = cases.NumCases();
  if (smallest >= n) return;  // no merge to make
  TCondensedDistances<Policy> distances(cases, pool);
  CMemberChains chains(n);
  CLabelObserver observer{chains, requests, linkage, n};
  const int32_t left = AgglomerateByNearestNeighbours(distances, n, smallest, observer, nullptr, pool);
  // Cuts recorded before the failure stay in requests, so a later GetSolution for one of them
  // needs no new pass.
  if (left > smallest) throw NoFiniteDistanceError(left);
}

// Single linkage from the spanning tree when it decides the merges.
bool SpanningTreePass(const CCaseMatrix& cases, int32_t linkage, int32_t smallest,
                      CHierLiteRequests& requests) {
  const int32_t n = cases.NumCases();
  if (smallest >= n) return true;
  std::vector<CPositionMerge> merges;
  // Returns before any label is written, so the caller can start the nearest-neighbour pass from
  // scratch.
  if (!SingleLinkageBySpanningTree(cases, merges)) return false;
  CMemberChains chains(n);
  CReplayedSizes sizes(n);
  CLabelObserver observer{chains, requests, linkage, n};
  ReplayMerges(merges, n, smallest, sizes, observer);
  return true;
}

// Only single linkage tries the spanning tree; when that returns false, the nearest-neighbour pass
// takes over.
template <class Policy>
void Pass(bool reference, const CCaseMatrix& cases, int32_t linkage, int32_t smallest,
          CHierLiteRequests& requests, CThreadPool* pool) {
  if (reference)
    ReferencePass<Policy>(cases, linkage, smallest, requests);
  else if (!std::is_same_v<Policy, CSingleLinkage> ||
           !SpanningTreePass(cases, linkage, smallest, requests))
    NearestNeighbourPass<Policy>(cases, linkage, smallest, requests, pool);
}

// Ward's linkage, between the cluster means: the reference's merges replayed,
// or the nearest-neighbour agglomeration on the means.
void WardPass(bool reference, const CCaseMatrix& cases, int32_t smallest,
              CHierLiteRequests& requests) {
  const int32_t n = cases.NumCases();
  if (smallest >= n) return;
  CMemberChains chains(n);
  CLabelObserver observer{chains, requests, orvane::LM_WARD, n};
  if (reference) {
    // The cuts made before a failure are filled, as the other passes fill them.
    std::vector<CPositionMerge> merges;
    CReplayedSizes sizes(n);
    try {
      AgglomerationPositionMerges(cases, smallest, orvane::LM_WARD, merges);
    } catch (const CBasicException&) {
      // merges still holds the steps made before the exception; replaying them records their cuts,
      // then the same exception continues to the caller.
      ReplayMerges(merges, n, smallest, sizes, observer);
      throw;
    }
    ReplayMerges(merges, n, smallest, sizes, observer);
    return;
  }
  CWardDistances distances(cases);
  const int32_t left = AgglomerateByNearestNeighbours(distances, n, smallest, observer);
  if (left > smallest) throw NoFiniteDistanceError(left);
}

}  // namespace

void CHierarchicalEngineLite::RunLinkage(int32_t linkage) {
  const int32_t n = static_cast<int32_t>(cases_.size());
  // Falls back to n when no request is smaller, and then no pass makes a merge. Requests for 2, 5
  // and 9 groups on 8 cases give 2, and the 9 stays empty.
  const int32_t smallest = requests_.Smallest(linkage, n);

  TVector<CCase> records(n);
  for (int32_t i = 0; i < n; ++i) records[i] = cases_[static_cast<size_t>(i)];
  CCaseMatrix cases;
  cases.Assign(records, n, numVariables_);
  switch (linkage) {
    case orvane::LM_SINGLE:
      Pass<CSingleLinkage>(referenceMode_, cases, linkage, smallest, requests_, &pool_.For(threadCount_));
      break;
    case orvane::LM_COMPLETE:
      Pass<CCompleteLinkage>(referenceMode_, cases, linkage, smallest, requests_, &pool_.For(threadCount_));
      break;
    case orvane::LM_WARD:
      WardPass(referenceMode_, cases, smallest, requests_);
      break;
    case orvane::LM_AVERAGE:
    default:
      Pass<CLiteAverageLinkage>(referenceMode_, cases, linkage, smallest, requests_, &pool_.For(threadCount_));
      break;
  }
}
