/*
 * Copies one-dimensional safe arrays into plain vectors and writes vectors of numbers back into
 * host arrays. A read passes InputArray, which checks pointers and shape, before CArrayData opens
 * the data for the copy. A write passes CheckResultArray, then creates or resizes the array, and
 * only then opens the data, because an open array is locked against resizing. Refusals are thrown
 * as CBasicException, and CArrayData's destructor ends the access on every way out.
 */
#include "component/safe_array_conversion.h"

#include <cwchar>

#include "foundation/basic_exception.h"

namespace {

// Holds access to an array's data for one copy.
class CArrayData {
 public:
  // If this throws, the destructor does not run, so an access that was not granted is not ended
  // either.
  CArrayData(SAFEARRAY* array, const wchar_t* name) : array_(array) {
    const HRESULT hr = SafeArrayAccessData(array_, &data_);
    if (FAILED(hr)) throw CBasicException(FormatText(L"The data of array %ls cannot be accessed.", name), E_FAIL);
  }
  ~CArrayData() { SafeArrayUnaccessData(array_); }
  CArrayData(const CArrayData&) = delete;
  CArrayData& operator=(const CArrayData&) = delete;
  void* Data() const { return data_; }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
};

const wchar_t* TypeName(VARTYPE type) {
  switch (type) {
    case VT_R8: return L"double";
    case VT_I4: return L"32-bit integer";
    case VT_BSTR: return L"string";
    default: return L"unknown";
  }
}

// The element type recorded in the array, or VT_EMPTY when none is recorded
// (the element size then decides for numbers).
VARTYPE ElementType(SAFEARRAY* array) {
  VARTYPE type = VT_EMPTY;
  if (SUCCEEDED(SafeArrayGetVartype(array, &type))) return type;
  if (array->fFeatures & FADF_BSTR) return VT_BSTR;
  return VT_EMPTY;
}

// A recorded type has to match together with its element size. Without one, size alone decides for
// numbers: 8-byte elements pass as VT_R8 and 4-byte elements as VT_I4, unless a flag marks them as
// pointers, variants or records. Strings are not guessed from size, because their elements would
// be followed as pointers.
bool HasType(SAFEARRAY* array, VARTYPE type, ULONG elementSize) {
  const VARTYPE recorded = ElementType(array);
  if (recorded == type) return array->cbElements == elementSize;
  if (recorded != VT_EMPTY) return false;
  const USHORT references = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
  return type != VT_BSTR && (array->fFeatures & references) == 0 && array->cbElements == elementSize;
}

// The dimension check comes first so that rgsabound[0] below is the array's only bound and its
// count the whole number of elements.
void CheckShape(SAFEARRAY* array, VARTYPE type, ULONG elementSize, const wchar_t* name) {
  if (SafeArrayGetDim(array) != 1)
    throw CBasicException(FormatText(L"The array %ls must have one dimension; it has %u.", name,
                                     static_cast<unsigned>(SafeArrayGetDim(array))),
                          E_INVALIDARG);
  if (!HasType(array, type, elementSize))
    throw CBasicException(
        FormatText(L"The array %ls must hold %ls elements.", name, TypeName(type)), DISP_E_TYPEMISMATCH);
  // A descriptor that claims elements without a data block can be neither
  // read nor resized (resizing copies the old elements).
  if (array->pvData == nullptr && array->rgsabound[0].cElements != 0)
    throw CBasicException(FormatText(L"The data of array %ls cannot be accessed.", name), E_FAIL);
}

// The host's input array, after the checks that every input array gets.
SAFEARRAY* InputArray(SAFEARRAY* const* psa, VARTYPE type, ULONG elementSize, const wchar_t* name) {
  if (psa == nullptr || *psa == nullptr)
    throw CBasicException(FormatText(L"No array was passed for %ls.", name), E_POINTER);
  CheckShape(*psa, type, elementSize, name);
  return *psa;
}

template <typename T>
TVector<T> ReadNumbers(SAFEARRAY* const* psa, VARTYPE type, const wchar_t* name) {
  SAFEARRAY* array = InputArray(psa, type, sizeof(T), name);
  const ULONG count = array->rgsabound[0].cElements;
  // TVector is sized by int32_t; 0x7fffffff is 2147483647, the largest count that survives the
  // cast below.
  if (count > 0x7fffffffUL) throw CBasicException(FormatText(L"The array %ls is too large.", name), E_INVALIDARG);
  TVector<T> values(static_cast<int32_t>(count));
  // An empty array may lack a data block, which CheckShape accepts, so it returns before any
  // access.
  if (count == 0) return values;
  CArrayData data(array, name);
  const T* source = static_cast<const T*>(data.Data());
  for (ULONG i = 0; i < count; ++i) values[static_cast<int32_t>(i)] = source[i];
  return values;
}

template <typename T>
void WriteNumbers(SAFEARRAY** psa, const TVector<T>& values, VARTYPE type, const wchar_t* name) {
  // After this, *psa is either null or an unlocked array of the right type that may be resized.
  CheckResultArray(psa, type, name);
  const ULONG count = static_cast<ULONG>(values.Size());
  if (*psa == nullptr) {
    SAFEARRAY* created = SafeArrayCreateVector(type, 0, count);
    if (created == nullptr)
      throw CBasicException(FormatText(L"The array %ls could not be created.", name), E_FAIL);
    *psa = created;
  } else {
    SAFEARRAYBOUND bound = {count, 0};
    const HRESULT hr = SafeArrayRedim(*psa, &bound);
    if (FAILED(hr)) throw CBasicException(FormatText(L"The array %ls cannot be resized.", name), hr);
  }
  SAFEARRAY* array = *psa;
  // The copy below runs to count and not to the array's own size, so a smaller bound would let it
  // write past the data.
  if (array->rgsabound[0].cElements != count || array->rgsabound[0].lLbound != 0)
    throw CBasicException(FormatText(L"The array %ls cannot be resized.", name), E_FAIL);
  if (count == 0) return;
  CArrayData data(array, name);
  T* target = static_cast<T*>(data.Data());
  for (ULONG i = 0; i < count; ++i) target[i] = values[static_cast<int32_t>(i)];
}

}  // namespace

TVector<double> ReadDoubleArray(SAFEARRAY* const* psa, const wchar_t* name) {
  return ReadNumbers<double>(psa, VT_R8, name);
}

TVector<int32_t> ReadLongArray(SAFEARRAY* const* psa, const wchar_t* name) {
  static_assert(sizeof(LONG) == sizeof(int32_t));
  return ReadNumbers<int32_t>(psa, VT_I4, name);
}

std::vector<std::wstring> ReadStringArray(SAFEARRAY* const* psa, const wchar_t* name) {
  SAFEARRAY* array = InputArray(psa, VT_BSTR, sizeof(BSTR), name);
  const ULONG count = array->rgsabound[0].cElements;
  std::vector<std::wstring> labels;
  labels.reserve(count);
  if (count == 0) return labels;
  CArrayData data(array, name);
  const BSTR* strings = static_cast<const BSTR*>(data.Data());
  for (ULONG i = 0; i < count; ++i) {
    const BSTR s = strings[i];
    // SysStringLen counts embedded nulls and caps the search: a string of length 5 holding "ab", a
    // null and "cd" reads as "ab". A null entry still adds an empty label, so labels keep the
    // array's positions.
    labels.emplace_back(s != nullptr ? std::wstring(s, wcsnlen(s, SysStringLen(s))) : std::wstring());
  }
  return labels;
}

void CheckResultArray(SAFEARRAY* const* psa, VARTYPE type, const wchar_t* name) {
  if (psa == nullptr)
    throw CBasicException(FormatText(L"No array pointer was passed for %ls.", name), E_POINTER);
  SAFEARRAY* array = *psa;
  if (array == nullptr) return;
  // Types other than VT_R8 are measured as 4-byte elements, which fits VT_I4, the other type the
  // writers pass.
  CheckShape(array, type, type == VT_R8 ? sizeof(double) : sizeof(int32_t), name);
  if (array->fFeatures & (FADF_FIXEDSIZE | FADF_STATIC | FADF_AUTO | FADF_EMBEDDED))
    throw CBasicException(FormatText(L"The array %ls has a fixed size and cannot be resized.", name),
                          E_INVALIDARG);
  // A lock means that someone may hold a pointer into the data, which a resize could move.
  if (array->cLocks != 0)
    throw CBasicException(FormatText(L"The array %ls is in use and cannot be resized.", name),
                          DISP_E_ARRAYISLOCKED);
}

void WriteDoubleArray(SAFEARRAY** psa, const TVector<double>& values, const wchar_t* name) {
  WriteNumbers<double>(psa, values, VT_R8, name);
}

void WriteLongArray(SAFEARRAY** psa, const TVector<int32_t>& values, const wchar_t* name) {
  WriteNumbers<int32_t>(psa, values, VT_I4, name);
}

void CheckOutPointer(const void* pointer, const wchar_t* name) {
  if (pointer == nullptr) throw CBasicException(FormatText(L"No pointer was passed for %ls.", name), E_POINTER);
}
