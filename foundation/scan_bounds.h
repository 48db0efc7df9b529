#pragma once
// The bounds that the engines' "best so far" scans start from: the 32-bit
// integer limits as doubles. A scan accepts only values strictly past its
// bound, so a value at or beyond it (minus infinity, a NaN, a score of
// -2147483648) never wins, and the bounds themselves are part of the results'
// bits: every scan starts from these two constants.
inline constexpr double kLowestScanValue = -2147483648.0;
inline constexpr double kHighestScanValue = 2147483647.0;
