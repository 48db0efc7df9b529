/*
 * Computes progress in double arithmetic; a negative total also gives 0.
 */
#include "ensemble/ensemble_progress.h"

double CEnsembleProgress::Fraction() const {
  if (total <= 0) return 0.0;
  const double f = static_cast<double>(counter) / static_cast<double>(total);
  return f > 1.0 ? 1.0 : f;
}
