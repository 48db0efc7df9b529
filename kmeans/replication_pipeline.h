#pragma once
// The replications of the coming numbers of groups, drawn ahead and run in
// the background while the calling thread replays, ranks and reports the
// current one. The generator draws of a number of groups (its starts' draws
// in replication order, then the ranking's noise) depend on no result, so
// they can be made early, in the estimation's order, from a copy of the
// generator; the states it passed through are kept, so that the engine's own
// generator can be put where a cancel or a failing start leaves it.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "kmeans/replication_batch.h"
#include "kmeans/start_strategy.h"
#include "kmeans/starting_points.h"
#include "model/case_matrix.h"

// One number of groups as drawn ahead: its draws and its runs.
struct CDrawnRow {
  int32_t k = 0;
  double outlierDistance = 0.0;        // what its runs use
  std::vector<EStartMethod> methods;   // of the drawn starts, in replication order
  CMTRandomGenerator before;           // the generator before the row's first draw
  std::vector<CMTRandomGenerator> afterStart;  // the generator after each drawn start
  std::exception_ptr startFailure;     // what the start after the drawn ones raised
  std::vector<double> jitters;         // the ranking's draws: every start drawn and R >= 2
  CMTRandomGenerator after;            // the generator after the row's last draw
  CReplicationBatch batch;             // its runs, each started once its start is drawn

  int32_t Count() const { return static_cast<int32_t>(methods.size()); }
};

// What the draws and runs of a row depend on.
struct CPipelineSetup {
  const CCaseMatrix* data = nullptr;
  int32_t maxGroups = 0;
  int32_t replications = 1;
  int32_t maxPasses = 1;
  int32_t startStrategy = 0;
  double outlierDistance = 0.0;  // as set; the row of as many groups as cases runs with 0
  std::function<CUserStarts(int32_t k)> userStarts;  // the user starts for k groups
  CThreadPool* pool = nullptr;
  CScratchShelf* shelf = nullptr;
};

class CReplicationPipeline {
 public:
  // Rows from firstGroups on, drawn from a copy of generator as it stands.
  CReplicationPipeline(const CPipelineSetup& setup, int32_t firstGroups,
                       const CMTRandomGenerator& generator);
  // Abandons the rows in flight.
  ~CReplicationPipeline();
  CReplicationPipeline(const CReplicationPipeline&) = delete;
  CReplicationPipeline& operator=(const CReplicationPipeline&) = delete;

  // Draws and starts the rows after k (numbers of groups up to the maximum
  // and up to the number of cases) while the runs in flight after k number
  // fewer than the pool's threads, and stops for good after a row whose start
  // failed. Draws k itself first when it is not drawn yet.
  void DrawAhead(int64_t k);
  // The row of k groups, drawn first (with the rows ahead) when needed.
  // REQUIRES: k is the first row not released, and one the estimation
  // solves (at most the maximum and the number of cases).
  CDrawnRow& Row(int32_t k);
  // Done with the first row: its runs must be waited for or abandoned.
  void Release();
  // Abandons every row in flight: no further run starts, started ones stop at
  // their next poll.
  void Abandon();

 private:
  void Draw(CDrawnRow& row, int32_t k);

  CPipelineSetup setup_;
  CMTRandomGenerator generator_;   // where the draws stand
  int64_t next_;                   // the next number of groups to draw
  bool stopped_ = false;           // a start failed: nothing further is drawn
  std::deque<std::unique_ptr<CDrawnRow>> rows_;   // in flight, in order of k
  std::vector<std::unique_ptr<CDrawnRow>> spare_;  // released, kept for their storage
};
