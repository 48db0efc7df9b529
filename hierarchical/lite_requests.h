#pragma once
// The cuts the hierarchical lite runner has been asked for: each a number of
// groups under one linkage, with the memberships a pass records for it.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"

// One requested cut: a number of groups under one linkage, and its memberships
// once a pass has recorded them (one label 0..groups-1 per case, case order).
class CHierLiteResult {
 public:
  CHierLiteResult() = default;
  CHierLiteResult(int32_t numGroups, int32_t linkage) : numGroups_(numGroups), linkage_(linkage) {}
  virtual ~CHierLiteResult() = default;

  int32_t NumGroups() const { return numGroups_; }
  int32_t Linkage() const { return linkage_; }
  // Empty until a pass has recorded this cut.
  const TVector<int32_t>& Memberships() const { return memberships_; }
  TVector<int32_t>& Memberships() { return memberships_; }

 private:
  int32_t numGroups_ = 0;
  int32_t linkage_ = 0;
  TVector<int32_t> memberships_;
};

// The registered requests, each (number of groups, linkage) pair held once, in
// the order first registered. The values are stored as given; the lite runner
// checks them before it registers them.
class CHierLiteRequests {
 public:
  // Appends the request (numGroups, linkage, no memberships) unless that pair
  // is already held (its recorded memberships then stay).
  void Add(int32_t numGroups, int32_t linkage);
  // The request for the pair, or nullptr when it was never registered.
  CHierLiteResult* Find(int32_t numGroups, int32_t linkage);
  // The smallest number of groups registered under linkage; none when no
  // request of that linkage is smaller.
  int32_t Smallest(int32_t linkage, int32_t none) const;
  // How many distinct pairs are held.
  int32_t Size() const { return static_cast<int32_t>(requests_.size()); }

 private:
  std::vector<CHierLiteResult> requests_;
};
