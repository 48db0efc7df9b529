/*
 * Scores how well two membership arrays agree through their cross-tabulation.
 */
#include "kmeans/membership_agreement.h"

#include "model/cross_tabulation.h"
#include "model/replication.h"

double MembershipAgreement(int32_t k, const int32_t* a, const int32_t* b, int32_t n,
                           int32_t* table) {
  // The extra row and column make room for unassigned cases (-1).
  FillCrossTabulation(a, b, n, k + 1, k + 1, table);
  return CrossTabulationAgreement(k, table, n);
}
