#pragma once
// The creation functions of the three engine classes, as the class table of
// the module lists them. Each creates an engine object, aggregated with outer
// when it is not null, and queries it for riid.
#include <windows.h>

HRESULT CreateEnsembleEngine(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateHierarchicalEngine(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateKMeansEngine(IUnknown* outer, REFIID riid, void** ppv);
