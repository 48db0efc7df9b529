/*
 * Throws E_FAIL on every call, so no results are filled in.
 */
#include "cli/commands.h"
#include "foundation/basic_exception.h"

bool RunEnsemble(const COptions&, const CDataSet&, CEstimationResults&) {
  throw CBasicException(L"The ensemble engine is not part of this build yet.", E_FAIL);
}
