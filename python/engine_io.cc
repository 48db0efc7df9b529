/*
 * Copies values element by element between numpy arrays and the engines' vectors and case records,
 * so the results own their storage, and turns an engine failure into a Python exception.
 */
#include "python/engine_io.h"

namespace py = pybind11;

TVector<double> RowValues(const CValueArray& values, py::ssize_t i) {
  const int32_t numVariables = static_cast<int32_t>(values.shape(1));
  TVector<double> row(numVariables);
  // The array type forces C order, so the row's values lie side by side from this address and
  // plain indexing reaches them.
  const double* source = values.data(i, 0);
  for (int32_t v = 0; v < numVariables; ++v) row[v] = source[v];
  return row;
}

TVector<CCase> GroupRecords(const CValueArray& means) {
  const int32_t k = static_cast<int32_t>(means.shape(0));
  TVector<CCase> groups(k);
  for (int32_t j = 0; j < k; ++j) groups[j] = CCase(j, RowValues(means, j));
  return groups;
}

py::array_t<double> MeansArray(const TVector<CCase>& means, int32_t numVariables) {
  py::array_t<double> array({static_cast<py::ssize_t>(means.Size()), static_cast<py::ssize_t>(numVariables)});
  auto out = array.mutable_unchecked<2>();
  for (int32_t g = 0; g < means.Size(); ++g)
    for (int32_t v = 0; v < numVariables; ++v) out(g, v) = means[g][v];
  return array;
}

py::array_t<int32_t> MembershipArray(const TVector<int32_t>& memberships) {
  py::array_t<int32_t> array(static_cast<py::ssize_t>(memberships.Size()));
  auto out = array.mutable_unchecked<1>();
  for (int32_t i = 0; i < memberships.Size(); ++i) out(i) = memberships[i];
  return array;
}

void RaiseEngineError(const std::wstring& message, int32_t code) {
  // Needs the GIL. If the import or the construction of the exception fails, that Python error
  // propagates instead.
  py::object errorType = py::module_::import("orvane._errors").attr("EngineError");
  PyErr_SetObject(errorType.ptr(), errorType(message, code).ptr());
  // error_already_set takes over the error indicator, so it has to be set before this line.
  throw py::error_already_set();
}
