#pragma once
// Conversions between the host's safe arrays, counted strings and component
// booleans and the engines' plain vectors, texts and flags.
//
// Input arrays must have exactly one dimension, the declared element type and
// a data block when they claim elements; their lower bound is ignored and they
// are only read. Result arrays are resized in place when the host passes one
// (same rules) or created when it passes none, always with lower bound 0.
// Every refusal raises CBasicException with a platform code and a message
// naming the parameter; nothing is ever written outside an array.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector.h"

// A component boolean is true only when it is VARIANT_TRUE (-1).
inline bool ToFlag(VARIANT_BOOL value) { return value == VARIANT_TRUE; }

// The elements of an input array (psa the host's pointer to its array).
TVector<double> ReadDoubleArray(SAFEARRAY* const* psa, const wchar_t* name);
TVector<int32_t> ReadLongArray(SAFEARRAY* const* psa, const wchar_t* name);
// Each string up to its first null character; a null string reads as empty.
std::vector<std::wstring> ReadStringArray(SAFEARRAY* const* psa, const wchar_t* name);

// Refuses a result array that could not take new contents (null pointer to the
// array pointer, another element type or number of dimensions, fixed size, or
// data in use). Called for every result array before any is written.
void CheckResultArray(SAFEARRAY* const* psa, VARTYPE type, const wchar_t* name);
// Resizes *psa (or creates it) to values.Size() elements, lower bound 0, and
// writes them from index 0 up.
void WriteDoubleArray(SAFEARRAY** psa, const TVector<double>& values, const wchar_t* name);
void WriteLongArray(SAFEARRAY** psa, const TVector<int32_t>& values, const wchar_t* name);

// Refuses a null out pointer with E_POINTER naming it.
void CheckOutPointer(const void* pointer, const wchar_t* name);
