#pragma once
// The memberships of one replication in as few bytes per case as its number
// of groups needs, for the replications of a number of groups that are kept
// until every pair's agreement is measured: group g is stored as g + 1 and a
// case left unassigned as 0, in one byte per case up to 254 groups, two up to
// 65,534, else four. The agreement and the group sizes read them as they are
// stored and give the figures of the plain memberships, to the bit.
#include <cstdint>
#include <vector>

class CPackedMemberships {
 public:
  // Room for n cases of groups 0..k-1 (or -1); the entries are undefined.
  // Keeps the storage when the width stays. REQUIRES: k >= 1, n >= 0.
  void Resize(int32_t k, int32_t n);
  int32_t Size() const { return n_; }
  // Bytes per case: 1, 2 or 4.
  int32_t Width() const { return width_; }
  // Stores groups[j] (a group or -1) as the membership of case begin + j,
  // j = 0..count-1. REQUIRES: begin + count <= Size().
  void Set(int32_t begin, int32_t count, const int32_t* groups);
  // The plain memberships: a group or -1 per case.
  void Unpack(std::vector<int32_t>& out) const;

  // The stored codes (group + 1), of the type that Width() says.
  const uint8_t* Codes8() const { return codes8_.data(); }
  const uint16_t* Codes16() const { return codes16_.data(); }
  const uint32_t* Codes32() const { return codes32_.data(); }

 private:
  int32_t n_ = 0;
  int32_t width_ = 1;
  std::vector<uint8_t> codes8_;
  std::vector<uint16_t> codes16_;
  std::vector<uint32_t> codes32_;
};

// The agreement of the plain memberships of a (the rows) and b, both of k
// groups and of the same size: CrossTabulationAgreement (model/replication.h)
// of their cross-tabulation (model/cross_tabulation.h), the same bits as
// SolutionAgreement; table holds (k + 1) * (k + 1) entries of scratch.
double PackedAgreement(int32_t k, const CPackedMemberships& a, const CPackedMemberships& b,
                       int32_t* table);

// As SmallestGroupSize (model/group_sizes.h) of the plain memberships, the k
// counts left in sizes[0..k-1]. REQUIRES: k >= 1, m packed for k groups.
int32_t PackedSmallestGroupSize(int32_t k, const CPackedMemberships& m, int32_t* sizes);
