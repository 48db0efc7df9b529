// Interface tables of the three classes: what each answers, the identity and
// the engine interface pointers, and which interfaces carry error information.
#include <windows.h>

#include "tests/component/com_test_support.h"
#include "tests/component/host_check.h"

namespace {

// One row per class; the tests below loop over the rows, so a further class needs a row here and
// its engine interface in kEngineIids.
struct CClassCase {
  const wchar_t* progId;
  const CLSID* clsid;
  const IID* engineIid;
  bool ensemble;
};

const CClassCase kClasses[] = {
    {L"Veltrane.KMeansEngine.1", &CLSID_KMeansEngine, &IID_IKMeansEngine, false},
    {L"Veltrane.HierarchicalEngine.1", &CLSID_HierarchicalEngine, &IID_IHierarchicalEngine, false},
    {L"Veltrane.EnsembleEngine.1", &CLSID_EnsembleEngine, &IID_IEnsembleEngine, true},
};

// Used to show that a class refuses the engine interfaces of the other two classes.
const IID* const kEngineIids[] = {&IID_IKMeansEngine, &IID_IHierarchicalEngine, &IID_IEnsembleEngine};

// Returns the interface pointer for comparison only: the reference is given back at once, so the
// caller must not release it and may use it only while the object is held elsewhere. Null stands
// for a refusal.
void* Query(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (object->QueryInterface(iid, &p) != S_OK) return nullptr;
  // The cast from void* works for whichever interface was asked for, because a COM interface
  // starts with the IUnknown methods.
  static_cast<IUnknown*>(p)->Release();  // the object stays alive through `object`
  return p;
}

}  // namespace

HOST_TEST(ProgIdsNameTheClassesAndBothFormsAreRegistered) {
  for (const CClassCase& c : kClasses) {
    CLSID clsid;
    CHECK_HR(S_OK, CLSIDFromProgID(c.progId, &clsid));
    CHECK_EQ(clsid, *c.clsid);
    std::wstring independent(c.progId);
    // Drops the last two characters, so "Veltrane.KMeansEngine.1" becomes "Veltrane.KMeansEngine",
    // the form without a version, which must lead to the same class.
    independent.resize(independent.size() - 2);  // without ".1"
    CHECK_HR(S_OK, CLSIDFromProgID(independent.c_str(), &clsid));
    CHECK_EQ(clsid, *c.clsid);
    LPOLESTR progId = nullptr;
    CHECK_HR(S_OK, ProgIDFromCLSID(*c.clsid, &progId));
    CHECK_EQ(std::wstring(progId ? progId : L""), std::wstring(c.progId));
    // ProgIDFromCLSID allocates the string and the caller frees it; CoTaskMemFree accepts the null
    // left by a failed call.
    CoTaskMemFree(progId);
  }
}

HOST_TEST(EachClassAnswersItsInterfaceTable) {
  for (const CClassCase& c : kClasses) {
    TComPtr<IUnknown> object;
    CHECK_HR(S_OK, CreateByProgId(c.progId, IID_IUnknown, object.PutVoid()));
    // A failed check does not end the test, so the loop has to skip a class whose object is
    // missing before using it.
    if (!object) continue;
    void* identity = Query(object.Get(), IID_IUnknown);
    void* errorInfo = Query(object.Get(), IID_ISupportErrorInfo);
    void* engine = Query(object.Get(), *c.engineIid);
    CHECK(errorInfo != nullptr);
    CHECK(engine != nullptr);
    CHECK(identity == errorInfo);  // IUnknown answers with the first table entry
    CHECK(object.Get() == identity);
    // Both requests must give one pointer: the general engine interface is answered by the class's
    // own engine interface, not by a separate one.
    CHECK(Query(object.Get(), IID_IClusterEngine) == engine);
    CHECK(Query(object.Get(), IID_IClusterResults) != nullptr);
    CHECK_EQ(Query(object.Get(), IID_IEnsembleResults) != nullptr, c.ensemble);
    for (const IID* other : kEngineIids)
      if (other != c.engineIid) CHECK(Query(object.Get(), *other) == nullptr);
    // Refused with E_NOINTERFACE and a null result.
    for (const IID* refused : {&IID_IProgressWindow, &IID_IClusterStatus, &IID_IDispatch, &IID_IClassFactory}) {
      // Starts non-null, so a refusal that leaves the out pointer untouched is caught by the check
      // for null.
      void* p = reinterpret_cast<void*>(1);
      CHECK_HR(E_NOINTERFACE, object->QueryInterface(*refused, &p));
      CHECK(p == nullptr);
    }
    // The identity is the same from every interface.
    IUnknown* viaEngine = static_cast<IUnknown*>(engine);
    // COM compares objects by their IUnknown pointer, so a query through the engine interface must
    // lead back to the same one.
    CHECK(Query(viaEngine, IID_IUnknown) == identity);
  }
}

HOST_TEST(InterfaceSupportsErrorInfoAnswersTheEngineInterfaces) {
  for (const CClassCase& c : kClasses) {
    TComPtr<ISupportErrorInfo> info;
    Create(c.progId, IID_ISupportErrorInfo, info);
    CHECK(info);
    if (!info) continue;
    CHECK_HR(S_OK, info->InterfaceSupportsErrorInfo(*c.engineIid));
    CHECK_HR(S_OK, info->InterfaceSupportsErrorInfo(IID_IClusterEngine));
    CHECK_HR(S_OK, info->InterfaceSupportsErrorInfo(IID_IClusterResults));
    // S_FALSE is a success code too, so the exact value is compared; a SUCCEEDED test could not
    // tell yes from no.
    CHECK_HR(c.ensemble ? S_OK : S_FALSE, info->InterfaceSupportsErrorInfo(IID_IEnsembleResults));
    CHECK_HR(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IProgressWindow));
    // The interfaces without error information include the two plumbing ones, although the object
    // does answer QueryInterface for both.
    CHECK_HR(S_FALSE, info->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo));
    CHECK_HR(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IUnknown));
  }
}
