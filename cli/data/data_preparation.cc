#include "cli/data/data_preparation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "cli/data/data_set.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"

namespace {

constexpr double kVarianceRatioLimit = 100.0;
// Values a thread should sum at least.
constexpr size_t kValuesPerThread = 1 << 16;

// The mean and the sum of squared deviations of variable v, in case order.
// squares is infinite when it exceeds the range of a double.
void Moments(const CDataSet& data, int32_t v, double& mean, double& squares) {
  const int32_t n = data.NumCases();
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += data.Values(i)[v];
  mean = sum / n;
  if (!std::isfinite(mean)) {  // the sum overflowed: sum the values divided by n
    mean = 0.0;
    for (int32_t i = 0; i < n; ++i) mean += data.Values(i)[v] / n;
  }
  squares = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = data.Values(i)[v] - mean;
    squares += d * d;
  }
}

// The standard deviation (divisor n) of variable v about mean, for values
// whose squared deviations overflow: the deviations are summed in units of
// the largest one.
double ScaledDeviation(const CDataSet& data, int32_t v, double mean) {
  const int32_t n = data.NumCases();
  double largest = 0.0;
  for (int32_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(data.Values(i)[v] - mean));
  double squares = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = (data.Values(i)[v] - mean) / largest;
    squares += d * d;
  }
  return largest * std::sqrt(squares / n);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

std::string StandardizeName(EStandardize method) {
  switch (method) {
    case EStandardize::kZ: return "z";
    case EStandardize::kRange: return "range";
    case EStandardize::kNone: break;
  }
  return "none";
}

std::string MissingName(EMissing rule) {
  switch (rule) {
    case EMissing::kDrop: return "drop";
    case EMissing::kMean: return "mean";
    case EMissing::kRefuse: break;
  }
  return "refuse";
}

std::optional<EMissing> MissingFromName(const std::string& name) {
  if (name == "refuse") return EMissing::kRefuse;
  if (name == "drop") return EMissing::kDrop;
  if (name == "mean") return EMissing::kMean;
  return std::nullopt;
}

std::optional<EStandardize> StandardizeFromName(const std::string& name) {
  if (name == "none") return EStandardize::kNone;
  if (name == "z") return EStandardize::kZ;
  if (name == "range") return EStandardize::kRange;
  return std::nullopt;
}

CPreparation ComputePreparation(const CDataSet& data, EStandardize method, int32_t threads) {
  CPreparation preparation;
  preparation.method = method;
  const int32_t numVariables = data.NumVariables();
  preparation.center.assign(static_cast<size_t>(numVariables), 0.0);
  preparation.scale.assign(static_cast<size_t>(numVariables), 1.0);
  if (method == EStandardize::kNone) return preparation;
  CThreadPool pool(ThreadsFor(threads, static_cast<size_t>(data.NumCases()) * static_cast<size_t>(numVariables), kValuesPerThread));
  // The variables whose range exceeds the double range, with their ends.
  std::vector<char> overflow(static_cast<size_t>(numVariables), 0);
  std::vector<std::pair<double, double>> ends(static_cast<size_t>(numVariables));
  pool.Run(numVariables, [&](int32_t v) {
    double center = 0.0, scale = 1.0;
    if (method == EStandardize::kZ) {
      double squares = 0.0;
      Moments(data, v, center, squares);
      scale = std::isfinite(squares) ? std::sqrt(squares / data.NumCases())
                                     : ScaledDeviation(data, v, center);
    } else if (method == EStandardize::kRange) {
      double low = data.Values(0)[v], high = low;
      for (int32_t i = 1; i < data.NumCases(); ++i) {
        low = std::fmin(low, data.Values(i)[v]);
        high = std::fmax(high, data.Values(i)[v]);
      }
      center = low;
      scale = high - low;
      if (std::isinf(scale)) {
        overflow[static_cast<size_t>(v)] = 1;
        ends[static_cast<size_t>(v)] = {low, high};
      }
    }
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    preparation.center[static_cast<size_t>(v)] = center;
    preparation.scale[static_cast<size_t>(v)] = scale;
  });
  // A range beyond the double range would take values to infinity; the
  // first such variable is named.
  for (int32_t v = 0; v < numVariables; ++v) {
    if (!overflow[static_cast<size_t>(v)]) continue;
    // The shortest text that reads back as the value, as the file may spell it.
    const auto shortest = [](double value) {
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, value).ptr;
      return std::string(text, end);
    };
    throw CInputError(data.File() + ": --standardize range: the values of " +
                      Quoted(data.Labels()[static_cast<size_t>(v)]) + " span from " +
                      shortest(ends[static_cast<size_t>(v)].first) + " to " +
                      shortest(ends[static_cast<size_t>(v)].second) +
                      ", a range beyond the largest number; use --standardize z");
  }
  return preparation;
}

std::optional<std::string> ScaleWarning(const CDataSet& data, int32_t threads) {
  if (data.NumCases() < 2) return std::nullopt;
  int32_t largest = -1, smallest = -1;
  std::vector<double> variances(static_cast<size_t>(data.NumVariables()));
  CThreadPool pool(ThreadsFor(threads, static_cast<size_t>(data.NumCases()) * static_cast<size_t>(data.NumVariables()), kValuesPerThread));
  pool.Run(data.NumVariables(), [&](int32_t v) {
    double mean = 0.0, squares = 0.0;
    Moments(data, v, mean, squares);
    variances[static_cast<size_t>(v)] = squares / (data.NumCases() - 1);
  });
  for (int32_t v = 0; v < data.NumVariables(); ++v) {
    const double variance = variances[static_cast<size_t>(v)];
    // A variance beyond the range of a double cannot be compared (the
    // engines refuse such values unless they are standardised).
    if (!(variance > 0.0) || !std::isfinite(variance)) continue;
    if (largest < 0 || variance > variances[static_cast<size_t>(largest)]) largest = v;
    if (smallest < 0 || variance < variances[static_cast<size_t>(smallest)]) smallest = v;
  }
  if (largest < 0 || largest == smallest) return std::nullopt;
  const double high = variances[static_cast<size_t>(largest)];
  const double low = variances[static_cast<size_t>(smallest)];
  if (!(high > kVarianceRatioLimit * low)) return std::nullopt;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, high / low < 1e9 ? "%.0f" : "%.3g", high / low);
  return std::string("warning: the variances differ by a factor of ") + ratio + ": \"" +
         data.Labels()[static_cast<size_t>(largest)] + "\" has the largest (" + Number(high) +
         "), \"" + data.Labels()[static_cast<size_t>(smallest)] + "\" the smallest (" +
         Number(low) + "); the distances are dominated by the largest; --standardize z or "
         "--standardize range puts the variables on one scale";
}
