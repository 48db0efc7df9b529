#pragma once
// CEnsembleProgress: the progress object of one ensemble estimation (the
// host's window, possibly absent, and the cancel flag; see CProgress) with the
// progress counter that its phases share.
#include <cstdint>

#include "report/progress.h"

class CEnsembleProgress : public CProgress {
 public:
  explicit CEnsembleProgress(IStatusWindow* window) : CProgress(window) {}

  // The progress counter: one unit per consensus replication, out of total.
  int64_t counter = 0;
  int64_t total = 0;
  // counter / total, held within [0, 1] (retried steps can run the counter
  // past its share); 0 when total is 0.
  double Fraction() const;
};
