// Classes whose engines are not part of the module yet: their class objects
// exist, but creating an object is refused.
#include "component/engine_classes.h"

HRESULT CreateEnsembleEngine(IUnknown*, REFIID, void** ppv) {
  *ppv = nullptr;
  return E_NOTIMPL;
}

HRESULT CreateKMeansEngine(IUnknown*, REFIID, void** ppv) {
  *ppv = nullptr;
  return E_NOTIMPL;
}
