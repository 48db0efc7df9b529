#pragma once
// The k-means start strategies, with the values the host passes as enumStart.
//
// The COM type library declares an enumeration with the same name and the same
// enumerator names in the global namespace. The engine's copy lives in the
// namespace orvane, so the component can include this header next to its
// generated IDL header without a clash; engine code and the CLI write
// orvane::SS_DISTANCE and so on (and never `using namespace orvane` at file
// scope in a file that also sees the IDL header).
#include <cstdint>

namespace orvane {

enum ENUM_START_STRATEGY : int32_t {
  SS_DISTANCE = 0,
  SS_HIERARCHICAL = 1,
  SS_DENSITY = 2,
  SS_MIXED = 3,
  SS_RANDOM = 4,
  SS_USER_CASE = 5,
  SS_USER_MEAN = 6,
};

// True for the seven values above.
inline bool IsStartStrategy(int32_t value) { return value >= SS_DISTANCE && value <= SS_USER_MEAN; }

}  // namespace orvane
