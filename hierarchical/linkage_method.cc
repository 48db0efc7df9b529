/*
 * Turns a linkage value outside the four methods into an E_FAIL exception that names it.
 */
#include "hierarchical/linkage_method.h"

#include "foundation/basic_exception.h"

void RequireValidLinkage(int32_t linkage) {
  if (IsValidLinkage(linkage)) return;
  throw CBasicException(
      FormatText(L"The linkage method %d is not one of single (0), average (1), complete (2) or ward (3).",
                 linkage),
      E_FAIL);
}
