/*
 * Copies the part of a user's list that covers the range of group numbers, then answers lookups by
 * offset from the minimum.
 */
#include "model/case_membership.h"

#include "foundation/basic_exception.h"

CCaseMembership::CCaseMembership(int32_t caseNumber, int32_t minGroups, int32_t maxGroups,
                                 const std::vector<int32_t>& values)
    : caseNumber_(caseNumber), minGroups_(minGroups), maxGroups_(maxGroups) {
  // Computed in 64 bits so that extreme bounds cannot overflow; 2 to 5 groups need 4 entries. An
  // inverted range stores nothing and raises nothing here.
  const int64_t needed = static_cast<int64_t>(maxGroups) - minGroups + 1;
  if (needed > 0) {
    if (static_cast<int64_t>(values.size()) < needed)
      throw CBasicException(
          FormatText(L"A user start case for case %d holds %d group numbers, but %lld are needed "
                     L"for %d to %d groups.",
                     caseNumber, static_cast<int>(values.size()), static_cast<long long>(needed),
                     minGroups, maxGroups),
          E_FAIL);
    entries_.assign(values.begin(), values.begin() + needed);
  }
}

int32_t CCaseMembership::Lookup(int32_t k) const {
  // The empty test matters for a default object, whose range 0..0 would admit k = 0.
  if (k < minGroups_ || k > maxGroups_ || entries_.empty())
    throw CBasicException(L"Trying to access a solution that does not exist.", E_FAIL);
  return entries_[k - minGroups_];
}
