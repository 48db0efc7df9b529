#pragma once
// The three result codes that engine errors carry, with the values of the
// platform's HRESULTs. On Windows <windows.h> defines the same names with the
// same values; include it before any engine header there.
#include <cstdint>

#ifndef E_FAIL
#define E_FAIL ((int32_t)0x80004005)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((int32_t)0x80070057)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((int32_t)0x8007000E)
#endif
