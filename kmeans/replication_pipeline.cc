#include "kmeans/replication_pipeline.h"

#include "kmeans/matrix_starts.h"

CReplicationPipeline::CReplicationPipeline(const CPipelineSetup& setup, int32_t firstGroups,
                                           const CMTRandomGenerator& generator)
    : setup_(setup), generator_(generator), next_(firstGroups) {}

CReplicationPipeline::~CReplicationPipeline() { Abandon(); }

void CReplicationPipeline::DrawAhead(int64_t k) {
  const int64_t ncases = setup_.data->NumCases();
  // Starts drawn are counted, whether or not their runs have ended. With 8 threads and 3
  // replications the count goes 0, 3, 6, 9 and drawing stops at 9.
  int32_t runsAhead = 0;
  for (const auto& row : rows_)
    if (row->k > k) runsAhead += row->Count();
  while (!stopped_ && next_ <= setup_.maxGroups && next_ <= ncases &&
         (next_ <= k || runsAhead < setup_.pool->Threads())) {
    std::unique_ptr<CDrawnRow> row;
    if (spare_.empty()) {
      row = std::make_unique<CDrawnRow>();
    } else {
      row = std::move(spare_.back());
      spare_.pop_back();
    }
    // next_ has 64 bits, so stepping past a maxGroups of 2147483647 does not overflow.
    const int32_t groups = static_cast<int32_t>(next_++);
    Draw(*row, groups);
    if (groups > k) runsAhead += row->Count();
    rows_.push_back(std::move(row));
  }
}

CDrawnRow& CReplicationPipeline::Row(int32_t k) {
  DrawAhead(k);
  return *rows_.front();
}

void CReplicationPipeline::Release() {
  rows_.front()->batch.Abandon();
  spare_.push_back(std::move(rows_.front()));
  rows_.pop_front();
}

void CReplicationPipeline::Abandon() {
  // Every run told first, so that they all stop at their next poll together.
  for (auto& row : rows_) row->batch.Stop();
  for (auto& row : rows_) row->batch.Abandon();
}

void CReplicationPipeline::Draw(CDrawnRow& row, int32_t k) {
  const int32_t R = setup_.replications;
  const CCaseMatrix& data = *setup_.data;
  row.k = k;
  // With as many groups as cases every case is its own group: no outliers.
  row.outlierDistance = k == data.NumCases() ? 0.0 : setup_.outlierDistance;
  row.methods.clear();
  row.afterStart.clear();
  row.jitters.clear();
  row.startFailure = nullptr;
  row.before = generator_;
  row.batch.Begin(data, R, row.outlierDistance, setup_.maxPasses, *setup_.shelf, *setup_.pool);

  // The starts' draws in replication order; each centre set is shaped as the
  // reference's, which the deferred methods overwrite.
  TVector<CCase> centres(k);
  for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, data.NumVariables(), 0.0);
  const CUserStarts user = setup_.userStarts(k);
  for (int32_t r = 0; r < R; ++r) {
    const EStartMethod method = StartMethodFor(setup_.startStrategy, r);
    CReplicationRun& run = row.batch.runs[static_cast<size_t>(r)];
    try {
      DrawStartOnMatrix(method, data, generator_, user, centres, run.drawn, true);
    } catch (...) {
      // The reference shows the replications before this one, then fails;
      // nothing after it is drawn.
      run.drawn.method = EStartMethod::kNone;
      row.startFailure = std::current_exception();
      stopped_ = true;
      break;
    }
    row.methods.push_back(method);
    // The next replication draws into the same centres, so the run takes them over before it
    // starts.
    run.start = centres;
    row.afterStart.push_back(generator_);
    row.batch.StartRun(r);
  }
  const bool complete = !row.startFailure;
  // A failed row draws no jitters, so after holds the state in which the failing start left the
  // generator.
  if (complete && R >= 2)
    for (int32_t r = 0; r < R; ++r) row.jitters.push_back(generator_.NextJitter());
  row.after = generator_;
}
