#pragma once
// CCaseMembership: one case's group for every number of groups from a minimum
// to a maximum, stored as given (the k-means user start cases: 1-based groups).
#include <cstdint>
#include <vector>

class CCaseMembership {
 public:
  CCaseMembership() = default;
  // The entry for k is values[k - minGroups], for k = minGroups..maxGroups.
  // Entries beyond that count are ignored. A list with fewer entries than the
  // range needs raises CBasicException (E_FAIL) naming both counts.
  CCaseMembership(int32_t caseNumber, int32_t minGroups, int32_t maxGroups,
                  const std::vector<int32_t>& values);
  virtual ~CCaseMembership() = default;

  int32_t CaseNumber() const { return caseNumber_; }
  int32_t MinGroups() const { return minGroups_; }
  int32_t MaxGroups() const { return maxGroups_; }

  // The entry for k; a k without an entry raises
  // "Trying to access a solution that does not exist." (E_FAIL).
  int32_t Lookup(int32_t k) const;

 private:
  int32_t caseNumber_ = 0;
  int32_t minGroups_ = 0;
  int32_t maxGroups_ = 0;
  std::vector<int32_t> entries_;  // entries_[k - minGroups_]
};
