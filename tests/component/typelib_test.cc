// The registered type library: its version, every interface with its base and
// its methods in order with their parameter counts, the enumerations and the
// classes with their interfaces.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/host_check.h"

namespace {

// Compares the registered type library with tables of expected names, counts and signatures. Each
// test loads the library, finds a type by GUID or, for enumerations, by name, and walks its
// functions, constants or implemented interfaces by index, so an entry in the wrong place fails
// just as a lost one does. Small helpers turn type information into text for these comparisons.
// Descriptions obtained from a type info must be given back to that same type info, which is why
// the loops pair each get with a release.
struct CMethod {
  const wchar_t* name;
  int params;
};

// One expected interface. The method list leaves out inherited methods: IKMeansEngine has three
// entries here although its callers also see those of IClusterEngine and IUnknown.
struct CInterfaceCase {
  const IID* iid;
  const wchar_t* name;
  const wchar_t* base;
  std::vector<CMethod> methods;  // own methods, after the base's
};

// Gives the name of a member, or of the type itself when id is MEMBERID_NIL. If the lookup fails
// the name stays null and the result is empty, which then shows up as a mismatch in the
// comparison.
std::wstring Name(ITypeInfo* info, MEMBERID id) {
  BSTR name = nullptr;
  info->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
  std::wstring text = name ? name : L"";
  // The caller owns the returned BSTR; freeing a null one does nothing.
  SysFreeString(name);
  return text;
}

// Resolves in two steps, from index to reference handle and from handle to type info. For an
// interface, index 0 is its base; for a class, the indexes run over the interfaces it lists. A
// failure gives a placeholder that no expected name equals.
std::wstring ImplementedName(ITypeInfo* info, UINT index) {
  HREFTYPE ref = 0;
  if (FAILED(info->GetRefTypeOfImplType(index, &ref))) return L"(none)";
  TComPtr<ITypeInfo> implemented;
  if (FAILED(info->GetRefTypeInfo(ref, implemented.Put()))) return L"(none)";
  return Name(implemented.Get(), MEMBERID_NIL);
}

// A parameter or result type as the interface description spells it.
std::wstring TypeText(ITypeInfo* info, const TYPEDESC& type) {
  // Pointers and arrays recurse into their element type: a pointer to a SAFEARRAY of BSTR is read
  // from the outside in and comes out as SAFEARRAY(BSTR)*.
  switch (type.vt) {
    case VT_I4: return L"long";
    case VT_R8: return L"double";
    case VT_BSTR: return L"BSTR";
    case VT_BOOL: return L"VARIANT_BOOL";
    case VT_HRESULT: return L"HRESULT";
    case VT_VOID: return L"void";
    case VT_PTR: return TypeText(info, *type.lptdesc) + L"*";
    case VT_SAFEARRAY: return L"SAFEARRAY(" + TypeText(info, *type.lptdesc) + L")";
    // Interfaces and enumerations are stored as a handle that has meaning only within the type
    // info it came from, which is why info is passed down the recursion.
    case VT_USERDEFINED: {
      TComPtr<ITypeInfo> referenced;
      if (FAILED(info->GetRefTypeInfo(type.hreftype, referenced.Put()))) return L"(unresolved)";
      return Name(referenced.Get(), MEMBERID_NIL);
    }
    // An unexpected type keeps its number in the text, so a failed comparison shows what was
    // found.
    default: return L"vt" + std::to_wstring(type.vt);
  }
}

// "HRESULT Name([in] long a, [in, out] BSTR* b, [out, retval] VARIANT_BOOL* c)".
std::wstring Signature(ITypeInfo* info, const FUNCDESC& function) {
  // GetNames puts the method's own name in slot 0 and the parameters after it, hence one slot more
  // than there are parameters.
  std::vector<BSTR> names(function.cParams + 1u, nullptr);
  UINT count = 0;
  info->GetNames(function.memid, names.data(), static_cast<UINT>(names.size()), &count);
  std::wstring text = TypeText(info, function.elemdescFunc.tdesc) + L" " + (count > 0 && names[0] ? names[0] : L"");
  text += L"(";
  for (SHORT i = 0; i < function.cParams; ++i) {
    // The flags combine: in with out gives "in, out", and out with retval gives "out, retval". The
    // retval text begins with a comma because such a parameter is also an out parameter.
    const USHORT flags = function.lprgelemdescParam[i].paramdesc.wParamFlags;
    std::wstring direction;
    if (flags & PARAMFLAG_FIN) direction += L"in";
    if (flags & PARAMFLAG_FOUT) direction += direction.empty() ? L"out" : L", out";
    if (flags & PARAMFLAG_FRETVAL) direction += L", retval";
    // Parameter i has its name in slot i + 1. Slots from count onwards were not filled, so the
    // name is left empty there.
    const UINT n = static_cast<UINT>(i) + 1;
    text += (i ? L", [" : L"[") + direction + L"] " + TypeText(info, function.lprgelemdescParam[i].tdesc) + L" " +
            (n < count && names[n] ? names[n] : L"");
  }
  // Each name is a BSTR owned by this function; unfilled slots are null and freeing them has no
  // effect.
  for (BSTR name : names) SysFreeString(name);
  return text + L")";
}

// Finds the library through the registry, so it must have been registered on the machine before
// the tests run. On failure the pointer stays empty and the caller has to test it.
TComPtr<ITypeLib>* LoadOrvaneLibrary(TComPtr<ITypeLib>& library) {
  CHECK_HR(S_OK, LoadRegTypeLib(LIBID_OrvaneLib, 1, 0, LOCALE_NEUTRAL, library.Put()));
  return &library;
}

}  // namespace

HOST_TEST(TypeLibraryDescribesEveryInterfaceInMethodOrder) {
  TComPtr<ITypeLib> library;
  LoadOrvaneLibrary(library);
  if (!library) return;
  TLIBATTR* attributes = nullptr;
  CHECK_HR(S_OK, library->GetLibAttr(&attributes));
  // The version is read back because the registry lookup may settle on a higher minor version than
  // the one asked for.
  if (attributes) {
    CHECK_EQ(attributes->guid, LIBID_OrvaneLib);
    CHECK_EQ(attributes->wMajorVerNum, 1);
    CHECK_EQ(attributes->wMinorVerNum, 0);
    library->ReleaseTLibAttr(attributes);
  }
  BSTR libraryName = nullptr;
  // Member -1 stands for the library itself, so this returns its own name.
  library->GetDocumentation(-1, &libraryName, nullptr, nullptr, nullptr);
  CHECK_EQ(std::wstring(libraryName ? libraryName : L""), std::wstring(L"OrvaneLib"));
  SysFreeString(libraryName);

  // The order of entries is part of the contract: clients of these interfaces call through the
  // method table by position, so swapping two methods breaks them even when the names remain.
  const CInterfaceCase interfaces[] = {
      {&IID_IClusterEngine, L"IClusterEngine", L"IUnknown",
       {{L"SetVariableLabels", 1}, {L"AddCase", 4}, {L"Estimate", 2}}},
      {&IID_IKMeansEngine, L"IKMeansEngine", L"IClusterEngine",
       {{L"SetParameters", 10}, {L"AddUserStartCase", 2}, {L"AddUserGroupMeans", 2}}},
      {&IID_IHierarchicalEngine, L"IHierarchicalEngine", L"IClusterEngine", {{L"SetParameters", 5}}},
      {&IID_IEnsembleEngine, L"IEnsembleEngine", L"IClusterEngine",
       {{L"SetParameters", 6}, {L"AddKMeansRun", 2}, {L"AddHierarchicalRun", 2},
        {L"SetCustomEnsembleInfo", 1}, {L"AddCustomEnsembleCase", 2}}},
      {&IID_IClusterResults, L"IClusterResults", L"IUnknown", {{L"GetNumGroups", 2}, {L"GetGroups", 4}}},
      {&IID_IEnsembleResults, L"IEnsembleResults", L"IUnknown", {{L"GetEnsembleInfo", 4}}},
      {&IID_IProgressWindow, L"IProgressWindow", L"IUnknown",
       {{L"SetParentWindow", 1}, {L"ShowProgress", 1}, {L"AddMessage", 2}, {L"UserQuery", 2},
        {L"PumpCheckIsCanceled", 1}, {L"PumpUntilClose", 0}, {L"HideProgress", 0}, {L"SetFinalReport", 1}}},
      {&IID_IClusterStatus, L"IClusterStatus", L"IProgressWindow", {{L"SetStatusMessage", 1}}},
      {&IID_ISupportErrorInfo, L"ISupportErrorInfo", L"IUnknown", {{L"InterfaceSupportsErrorInfo", 1}}},
  };
  for (const CInterfaceCase& c : interfaces) {
    TComPtr<ITypeInfo> info;
    CHECK_HR(S_OK, library->GetTypeInfoOfGuid(*c.iid, info.Put()));
    // Moving on to the next interface lets one run report on the rest of the table.
    if (!info) continue;
    CHECK_EQ(Name(info.Get(), MEMBERID_NIL), std::wstring(c.name));
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    if (!type) continue;
    CHECK_EQ(static_cast<int>(type->typekind), static_cast<int>(TKIND_INTERFACE));
    // For a plain interface this counts only its own functions, which matches the way the table is
    // written.
    CHECK_EQ(static_cast<size_t>(type->cFuncs), c.methods.size());
    CHECK_EQ(type->cImplTypes, 1);
    CHECK_EQ(ImplementedName(info.Get(), 0), std::wstring(c.base));
    // Both bounds are needed: when the counts differ, the check above has reported it and the loop
    // must not read past the shorter list.
    for (UINT i = 0; i < type->cFuncs && i < c.methods.size(); ++i) {
      FUNCDESC* function = nullptr;
      info->GetFuncDesc(i, &function);
      if (!function) continue;
      CHECK_EQ(Name(info.Get(), function->memid), std::wstring(c.methods[i].name));
      // A retval parameter counts too, so AddCase has 4: number, values, results text and success
      // flag.
      CHECK_EQ(static_cast<int>(function->cParams), c.methods[i].params);
      // Pure virtual means the method is called through the method table and not through
      // IDispatch.
      CHECK_EQ(static_cast<int>(function->funckind), static_cast<int>(FUNC_PUREVIRTUAL));
      info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(type);
  }

  // The k-means SetParameters takes the start strategy enumeration in seventh place.
  TComPtr<ITypeInfo> kmeans;
  library->GetTypeInfoOfGuid(IID_IKMeansEngine, kmeans.Put());
  FUNCDESC* setParameters = nullptr;
  // Function 0 is the first method that IKMeansEngine declares itself, which is SetParameters in
  // the table above.
  if (kmeans) kmeans->GetFuncDesc(0, &setParameters);
  if (setParameters) {
    // Indexes are zero-based, so 6 is the seventh parameter.
    const TYPEDESC& start = setParameters->lprgelemdescParam[6].tdesc;
    CHECK_EQ(static_cast<int>(start.vt), static_cast<int>(VT_USERDEFINED));
    TComPtr<ITypeInfo> enumeration;
    // The handle shares a union with the pointer used for nested types and is meaningful only for
    // a user-defined type.
    if (start.vt == VT_USERDEFINED) kmeans->GetRefTypeInfo(start.hreftype, enumeration.Put());
    CHECK(enumeration && Name(enumeration.Get(), MEMBERID_NIL) == L"ENUM_START_STRATEGY");
    // The double at index 5 and the VARIANT_BOOL at index 8 fix the surroundings, so an inserted
    // or dropped parameter is noticed as well.
    CHECK_EQ(static_cast<int>(setParameters->lprgelemdescParam[5].tdesc.vt), static_cast<int>(VT_R8));
    CHECK_EQ(static_cast<int>(setParameters->lprgelemdescParam[8].tdesc.vt), static_cast<int>(VT_BOOL));
    kmeans->ReleaseFuncDesc(setParameters);
  }
}

HOST_TEST(TypeLibraryDescribesTheEnumerationsAndClasses) {
  TComPtr<ITypeLib> library;
  LoadOrvaneLibrary(library);
  if (!library) return;
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> values;  // value i is index i
  } enums[] = {
      {L"ENUM_START_STRATEGY",
       {L"SS_DISTANCE", L"SS_HIERARCHICAL", L"SS_DENSITY", L"SS_MIXED", L"SS_RANDOM", L"SS_USER_CASE",
        L"SS_USER_MEAN"}},
      {L"ENUM_LINKAGE_METHOD", {L"LM_SINGLE", L"LM_AVERAGE", L"LM_COMPLETE", L"LM_WARD"}},
  };
  // Enumerations are looked up by kind and name, walking the library's types until the first
  // match.
  for (const auto& e : enums) {
    TComPtr<ITypeInfo> info;
    for (UINT i = 0; i < library->GetTypeInfoCount() && !info; ++i) {
      TComPtr<ITypeInfo> candidate;
      library->GetTypeInfo(i, candidate.Put());
      TYPEKIND kind;
      library->GetTypeInfoType(i, &kind);
      // The match is fetched a second time into info because candidate releases its own reference
      // at the end of each pass.
      if (kind == TKIND_ENUM && Name(candidate.Get(), MEMBERID_NIL) == e.name) library->GetTypeInfo(i, info.Put());
    }
    CHECK(info);
    if (!info) continue;
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    CHECK_EQ(static_cast<size_t>(type->cVars), e.values.size());
    // The count check above reports a difference; this double bound keeps the loop inside both
    // lists.
    for (UINT v = 0; v < type->cVars && v < e.values.size(); ++v) {
      VARDESC* var = nullptr;
      info->GetVarDesc(v, &var);
      CHECK_EQ(Name(info.Get(), var->memid), e.values[v]);
      // An enumeration member is a constant whose value is held in a VARIANT. Position and value
      // must agree, so SS_MIXED has to be 3, the number the kmeans-mixed scenario of the report
      // fixture passes as its start.
      CHECK_EQ(var->lpvarValue->lVal, static_cast<LONG>(v));
      info->ReleaseVarDesc(var);
    }
    info->ReleaseTypeAttr(type);
  }

  // Interfaces are listed in the order the class declares them. ISupportErrorInfo comes first, so
  // the default interface, the class's own engine interface, has index 1.
  const struct {
    const CLSID* clsid;
    const wchar_t* name;
    std::vector<std::wstring> interfaces;
    int defaultIndex;
  } classes[] = {
      {&CLSID_KMeansEngine, L"KMeansEngine", {L"ISupportErrorInfo", L"IKMeansEngine", L"IClusterResults"}, 1},
      {&CLSID_HierarchicalEngine, L"HierarchicalEngine",
       {L"ISupportErrorInfo", L"IHierarchicalEngine", L"IClusterResults"}, 1},
      {&CLSID_EnsembleEngine, L"EnsembleEngine",
       {L"ISupportErrorInfo", L"IEnsembleEngine", L"IClusterResults", L"IEnsembleResults"}, 1},
  };
  for (const auto& c : classes) {
    TComPtr<ITypeInfo> info;
    CHECK_HR(S_OK, library->GetTypeInfoOfGuid(*c.clsid, info.Put()));
    if (!info) continue;
    CHECK_EQ(Name(info.Get(), MEMBERID_NIL), std::wstring(c.name));
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    CHECK_EQ(static_cast<int>(type->typekind), static_cast<int>(TKIND_COCLASS));
    // This flag marks the class as one that clients can create themselves.
    CHECK((type->wTypeFlags & TYPEFLAG_FCANCREATE) != 0);
    CHECK_EQ(static_cast<size_t>(type->cImplTypes), c.interfaces.size());
    for (UINT i = 0; i < type->cImplTypes && i < c.interfaces.size(); ++i) {
      CHECK_EQ(ImplementedName(info.Get(), i), c.interfaces[i]);
      // Starting from 0 makes a failed call count as not being the default.
      INT flags = 0;
      info->GetImplTypeFlags(i, &flags);
      // The comparison works in both directions: the flag must be set at the default index and
      // clear at the others, so a second default interface would fail too.
      CHECK_EQ((flags & IMPLTYPEFLAG_FDEFAULT) != 0, static_cast<int>(i) == c.defaultIndex);
    }
    info->ReleaseTypeAttr(type);
  }
}

HOST_TEST(TypeLibraryDeclaresEveryParameterWithItsTypeAndDirection) {
  TComPtr<ITypeLib> library;
  LoadOrvaneLibrary(library);
  if (!library) return;
  // Whole signatures are compared as text, which also covers parameter names and directions. The
  // earlier test checks only method names and counts, so a change to a parameter in the interface
  // description must be repeated here.
  const struct {
    const IID* iid;
    std::vector<std::wstring> methods;  // own methods, in order
  } interfaces[] = {
      {&IID_IClusterEngine,
       {L"HRESULT SetVariableLabels([in, out] SAFEARRAY(BSTR)* psabstrLabels)",
        L"HRESULT AddCase([in] long lCaseNum, [in, out] SAFEARRAY(double)* psadVariables, "
        L"[in, out] BSTR* pbstrResults, [out, retval] VARIANT_BOOL* pvbSuccess)",
        L"HRESULT Estimate([in] IClusterStatus* pciProgress, [out, retval] VARIANT_BOOL* pvbSuccess)"}},
      {&IID_IKMeansEngine,
       {L"HRESULT SetParameters([in] long lMinGroups, [in] long lMaxGroups, [in] long lNumReplications, "
        L"[in] long lMaxIterations, [in] long lMinGroupSize, [in] double dOutlierDistance, "
        L"[in] ENUM_START_STRATEGY enumStart, [in] long lRandomSeed, [in] VARIANT_BOOL vbShowSortedDeviations, "
        L"[in] VARIANT_BOOL vbTabulateAllSolutions)",
        L"HRESULT AddUserStartCase([in] long lCaseNum, [in, out] SAFEARRAY(long)* psalGroupMembership)",
        L"HRESULT AddUserGroupMeans([in] long lNumGroups, [in, out] SAFEARRAY(double)* psadGroupVariables)"}},
      {&IID_IHierarchicalEngine,
       {L"HRESULT SetParameters([in] long lMinGroups, [in] long lMaxGroups, [in] ENUM_LINKAGE_METHOD enumLinkage, "
        L"[in] VARIANT_BOOL vbShowSortedDeviations, [in] VARIANT_BOOL vbTabulateAllSolutions)"}},
      {&IID_IEnsembleEngine,
       {L"HRESULT SetParameters([in] long lMinGroups, [in] long lMaxGroups, [in] VARIANT_BOOL vbCustomEnsemble, "
        L"[in] long lRandomSeed, [in] VARIANT_BOOL vbShowSortedDeviations, [in] VARIANT_BOOL vbTabulateAllSolutions)",
        L"HRESULT AddKMeansRun([in] long lNumGroups, [in] ENUM_START_STRATEGY enumStart)",
        L"HRESULT AddHierarchicalRun([in] long lNumGroups, [in] ENUM_LINKAGE_METHOD enumLinkage)",
        L"HRESULT SetCustomEnsembleInfo([in, out] SAFEARRAY(long)* psalGroupSolutions)",
        L"HRESULT AddCustomEnsembleCase([in] long lCaseNum, [in, out] SAFEARRAY(long)* psalGroupMembership)"}},
      {&IID_IClusterResults,
       {L"HRESULT GetNumGroups([in, out] long* plMinGroups, [in, out] long* plMaxGroups)",
        L"HRESULT GetGroups([in] long lNumGroups, [in, out] SAFEARRAY(double)* psadGroupVariables, "
        L"[in, out] SAFEARRAY(long)* psalCaseNumbers, [in, out] SAFEARRAY(long)* psalCaseMembership)"}},
      {&IID_IEnsembleResults,
       {L"HRESULT GetEnsembleInfo([in, out] long* plNumSolutions, [in, out] SAFEARRAY(long)* psalSolutionGroups, "
        L"[in, out] SAFEARRAY(long)* psalCaseNumbers, [in, out] SAFEARRAY(long)* psalCaseMembership)"}},
      {&IID_IProgressWindow,
       {L"HRESULT SetParentWindow([in] long hWnd)", L"HRESULT ShowProgress([in] BSTR bstrTitle)",
        L"HRESULT AddMessage([in] BSTR bstrText, [in] double dProgress)",
        L"HRESULT UserQuery([in] BSTR bstrText, [out, retval] VARIANT_BOOL* pvbResponse)",
        L"HRESULT PumpCheckIsCanceled([out, retval] VARIANT_BOOL* pvbCancel)", L"HRESULT PumpUntilClose()",
        L"HRESULT HideProgress()", L"HRESULT SetFinalReport([in] BSTR bstrReport)"}},
      {&IID_IClusterStatus, {L"HRESULT SetStatusMessage([in] BSTR bstrMsg)"}},
  };
  for (const auto& c : interfaces) {
    TComPtr<ITypeInfo> info;
    CHECK_HR(S_OK, library->GetTypeInfoOfGuid(*c.iid, info.Put()));
    if (!info) continue;
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    if (!type) continue;
    // The signatures are collected first and compared as one list, so an extra, lost or moved
    // method fails the same single check.
    std::vector<std::wstring> methods;
    for (UINT i = 0; i < type->cFuncs; ++i) {
      FUNCDESC* function = nullptr;
      info->GetFuncDesc(i, &function);
      // A function that cannot be read is left out, which makes the list shorter and so fails the
      // comparison below.
      if (!function) continue;
      methods.push_back(Signature(info.Get(), *function));
      info->ReleaseFuncDesc(function);
    }
    // The attributes can go back before the comparison because the collected signatures are
    // independent strings.
    info->ReleaseTypeAttr(type);
    CHECK_EQ(methods, c.methods);
  }
}
