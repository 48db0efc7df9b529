/*
 * Turns the solutions' memberships into distinct sparse patterns in one pass over the cases. Each
 * case's hot positions are gathered in a scratch row, which a hash table either matches to an
 * earlier pattern or adds as a new one, so patterns are numbered by first appearance. The
 * accessors then read the flat arrays built here, where start_ holds one entry more than there are
 * patterns.
 */
#include "ensemble/indicator_patterns.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/basic_exception.h"

namespace {

uint64_t HashOf(const int32_t* hot, int32_t count) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    h ^= static_cast<uint32_t>(hot[i]);
    h *= 1099511628211ull;
    // Folds high bits into the low ones, since the slot is taken from the low bits alone.
    h ^= h >> 29;
  }
  return h;
}

}  // namespace

CIndicatorPatterns::CIndicatorPatterns(const std::vector<TVector<int32_t>>& solutions,
                                       const std::vector<int32_t>& numGroups) {
  int64_t width = 0;
  for (int32_t g : numGroups) width += g;
  if (width > INT32_MAX) throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
  numVariables_ = static_cast<int32_t>(width < 0 ? 0 : width);
  const int32_t numSolutions = static_cast<int32_t>(solutions.size());
  maxHot_ = numSolutions;
  const int32_t n = numSolutions > 0 ? solutions[0].Size() : 0;

  std::vector<int32_t> offsets(static_cast<size_t>(numSolutions));
  for (int32_t s = 0, offset = 0; s < numSolutions; ++s) {
    offsets[static_cast<size_t>(s)] = offset;
    offset += numGroups[static_cast<size_t>(s)];
  }

  // Open addressing over the distinct patterns; the table holds pattern + 1.
  size_t tableSize = 16;
  while (tableSize < 2 * static_cast<size_t>(n)) tableSize *= 2;
  // A power of two lets a mask pick the slot; at least twice the cases leaves empty slots, so
  // every probe ends. 20 cases give 64 slots.
  std::vector<int32_t> table(tableSize, 0);
  std::vector<int32_t> row(static_cast<size_t>(numSolutions));
  patternOf_.resize(static_cast<size_t>(n));
  start_.push_back(0);
  for (int32_t c = 0; c < n; ++c) {
    int32_t count = 0;
    for (int32_t s = 0; s < numSolutions; ++s) {
      const int32_t group = solutions[static_cast<size_t>(s)][c];
      // With group counts 3 and 2, groups 1 and 0 give positions 1 and 3; a first group of -1
      // leaves just 3.
      if (group >= 0 && group < numGroups[static_cast<size_t>(s)])
        row[static_cast<size_t>(count++)] = offsets[static_cast<size_t>(s)] + group;
    }
    size_t slot = HashOf(row.data(), count) & (tableSize - 1);
    int32_t pattern = -1;
    while (table[slot] != 0) {
      const int32_t p = table[slot] - 1;
      if (NumHot(p) == count &&
          std::memcmp(Hot(p), row.data(), static_cast<size_t>(count) * sizeof(int32_t)) == 0) {
        pattern = p;
        break;
      }
      slot = (slot + 1) & (tableSize - 1);
    }
    if (pattern < 0) {
      pattern = NumPatterns();
      // The probe stopped at this empty slot, so later equal rows will find the pattern here.
      table[slot] = pattern + 1;
      if (hot_.size() + static_cast<size_t>(count) > static_cast<size_t>(INT32_MAX))
        throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
      hot_.insert(hot_.end(), row.begin(), row.begin() + count);
      start_.push_back(static_cast<int32_t>(hot_.size()));
      multiplicity_.push_back(0);
    }
    ++multiplicity_[static_cast<size_t>(pattern)];
    patternOf_[static_cast<size_t>(c)] = pattern;
  }
}

void CIndicatorPatterns::FillDense(int32_t p, double* values) const {
  std::fill(values, values + numVariables_, 0.0);
  const int32_t* hot = Hot(p);
  for (int32_t i = 0; i < NumHot(p); ++i) values[hot[i]] = 1.0;
}
