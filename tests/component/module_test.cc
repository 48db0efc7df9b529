// The server module: class objects, creation with aggregation, the lock count
// behind DllCanUnloadNow, and the module's resources.
#include <windows.h>

#include <string>

#include "tests/component/com_test_support.h"
#include "tests/component/host_check.h"

namespace {

using FGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using FCanUnloadNow = HRESULT(STDAPICALLTYPE*)();

// An outer object that aggregates an engine: it counts the calls that the
// inner object's interfaces delegate to it.
class COuter : public IUnknown {
 public:
  // IUnknown is answered by the outer object itself, which gives the aggregate one identity; other
  // requests go to the inner object once it is set.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // Has to be the inner object's own unknown from CreateInstance. An interface that delegates to
    // the outer object would send the query straight back here without end.
    if (inner != nullptr) return inner->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  // Deletes nothing, since the object lives on the test's stack; the count is there only to be
  // checked.
  STDMETHODIMP_(ULONG) Release() override { return --references; }

  // Borrowed: the test holds the one reference to the inner object and releases it.
  IUnknown* inner = nullptr;
  // Starts at 1 for the test's own hold, so an interface handed out by the inner object raises it
  // to 2.
  ULONG references = 1;
  int queries = 0;
};

// Calls the export directly. A missing export gives E_UNEXPECTED, which matches neither of the
// S_OK and S_FALSE answers the tests expect.
HRESULT CanUnloadNow() {
  auto canUnload = reinterpret_cast<FCanUnloadNow>(OrvaneExport("DllCanUnloadNow"));
  return canUnload ? canUnload() : E_UNEXPECTED;
}

}  // namespace

// Runs first, before any class object exists: threads that ask for the same
// class object at once all receive the one object.
HOST_TEST_PHASE(ConcurrentFirstRequestsShareOneClassObject, -1) {
  wchar_t path[MAX_PATH] = {};
  // The size is in bytes, not characters, as RegQueryValueW expects.
  LONG size = sizeof path;
  CHECK_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{D01CB888-A86A-440C-A4CA-5212208DFD0F}\\InprocServer32", path,
                          &size),
           ERROR_SUCCESS);
  HMODULE module = LoadLibraryW(path);
  CHECK(module != nullptr);
  if (!module) return;
  // Static, like the event and the result slots: a lambda converts to a plain thread function only
  // without captures, and it can still use static variables.
  static FGetClassObject getClassObject;
  getClassObject = reinterpret_cast<FGetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  static HANDLE start;
  // A manual-reset event, not yet signaled: one SetEvent lets all eight threads through and stays
  // set for late ones. An auto-reset event would release a single thread, and the wait below would
  // not end.
  start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  constexpr int kThreads = 8;
  static IClassFactory* received[kThreads];
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    // Cleared first, so a request that fails shows up as null. Each thread writes its own slot,
    // and the slots are read after the threads have ended, so no lock is needed.
    received[i] = nullptr;
    threads[i] = CreateThread(
        nullptr, 0,
        [](void* slot) -> DWORD {
          WaitForSingleObject(start, INFINITE);
          getClassObject(CLSID_EnsembleEngine, IID_IClassFactory, static_cast<void**>(slot));
          return 0;
        },
        &received[i], 0, nullptr);
  }
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (int i = 0; i < kThreads; ++i) {
    CloseHandle(threads[i]);
    CHECK(received[i] != nullptr);
    CHECK(received[i] == received[0]);
    // Each successful request added a reference, even though the pointers are equal, so each one
    // is released.
    if (received[i]) received[i]->Release();
  }
  CloseHandle(start);
  // The module stays loaded for COM, which finds it under the same path.
}

HOST_TEST(ClassObjectsAreCreatedOnceAndCached) {
  auto getClassObject = reinterpret_cast<FGetClassObject>(OrvaneExport("DllGetClassObject"));
  CHECK(getClassObject != nullptr);
  if (!getClassObject) return;
  for (const CLSID* clsid : {&CLSID_KMeansEngine, &CLSID_HierarchicalEngine, &CLSID_EnsembleEngine}) {
    TComPtr<IClassFactory> first, second, viaCom;
    CHECK_HR(S_OK, getClassObject(*clsid, IID_IClassFactory, first.PutVoid()));
    // Asks for IUnknown but keeps the result in an IClassFactory pointer; this works, and the
    // comparison holds, because the class object answers both with the same address.
    CHECK_HR(S_OK, getClassObject(*clsid, IID_IUnknown, second.PutVoid()));
    // The same request by way of COM's registration must arrive at the object that the export
    // hands out directly.
    CHECK_HR(S_OK, CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, viaCom.PutVoid()));
    CHECK(first.Get() != nullptr);
    CHECK(first.Get() == second.Get());
    CHECK(first.Get() == viaCom.Get());
  }
  TComPtr<IClassFactory> kmeans, hierarchical;
  getClassObject(CLSID_KMeansEngine, IID_IClassFactory, kmeans.PutVoid());
  getClassObject(CLSID_HierarchicalEngine, IID_IClassFactory, hierarchical.PutVoid());
  // Caching is per class: two classes must not share one class object.
  CHECK(kmeans.Get() != hierarchical.Get());

  CHECK_HR(E_POINTER, getClassObject(CLSID_KMeansEngine, IID_IClassFactory, nullptr));
  void* p = reinterpret_cast<void*>(1);
  // An interface ID serves as a well-formed GUID that names no class. The out pointer starts
  // non-null to show that the refusal clears it.
  CHECK_HR(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_IKMeansEngine, IID_IClassFactory, &p));
  CHECK(p == nullptr);
  // The class is known here but its class object is not an engine, so the error differs from the
  // unknown class above.
  CHECK_HR(E_NOINTERFACE, getClassObject(CLSID_KMeansEngine, IID_IClusterEngine, &p));
}

HOST_TEST(CreateInstanceAggregatesOnlyForIUnknown) {
  for (const CLSID* clsid : {&CLSID_KMeansEngine, &CLSID_HierarchicalEngine, &CLSID_EnsembleEngine}) {
    TComPtr<IClassFactory> factory;
    CHECK_HR(S_OK, CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()));
    if (!factory) continue;
    COuter outer;
    void* p = reinterpret_cast<void*>(1);
    // COM lets an outer object ask only for IUnknown at creation, because it needs the inner
    // object's own unknown to control its lifetime.
    CHECK_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IClusterEngine, &p));
    CHECK(p == nullptr);
    CHECK_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));

    IUnknown* inner = nullptr;
    CHECK_HR(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    // Without an inner object the remaining steps would call through null, and the failed check
    // above does not stop the test.
    if (inner == nullptr) continue;
    outer.inner = inner;
    // The inner unknown answers the engine's interfaces; their IUnknown
    // methods then go to the outer object.
    IClusterEngine* engine = nullptr;
    CHECK_HR(S_OK, inner->QueryInterface(IID_IClusterEngine, reinterpret_cast<void**>(&engine)));
    CHECK_EQ(outer.references, 2UL);  // the interface handed out holds the outer object
    if (engine != nullptr) {
      IUnknown* identity = nullptr;
      // Taken before the query so that the check sees exactly one more call: asking the engine
      // interface for IUnknown must reach the outer object once.
      const int queriesBefore = outer.queries;
      engine->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
      CHECK(identity == &outer);
      CHECK_EQ(outer.queries, queriesBefore + 1);
      if (identity) identity->Release();
      engine->Release();
    }
    // The count went from 1 to 2 for the engine interface and to 3 for the identity, and the two
    // releases bring it back to 1.
    CHECK_EQ(outer.references, 1UL);
    // Not aggregated, the inner unknown's IUnknown is not the outer one.
    IUnknown* self = nullptr;
    CHECK_HR(S_OK, inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)));
    CHECK(self == inner);
    if (self) self->Release();
    // The engine interface was counted on the outer object and the self query was released, so
    // this is the last reference and the inner object goes away.
    CHECK_EQ(inner->Release(), 0UL);
  }
}

HOST_TEST(DllCanUnloadNowFollowsObjectsAndServerLocks) {
  // Holds only if the tests run earlier released their engines and server locks; a leaked engine
  // would show up here.
  CHECK_HR(S_OK, CanUnloadNow());
  {
    TComPtr<IKMeansEngine> engine;
    Create(L"Veltrane.KMeansEngine.1", IID_IKMeansEngine, engine);
    CHECK(engine);
    CHECK_HR(S_FALSE, CanUnloadNow());
    TComPtr<IClusterResults> results;
    engine->QueryInterface(IID_IClusterResults, results.PutVoid());
    // Drops the first interface while the second still holds the engine, so the module must stay
    // in use.
    engine.Reset();
    CHECK_HR(S_FALSE, CanUnloadNow());  // still alive through another interface
  }
  // The block's end released the results interface, the engine's last reference.
  CHECK_HR(S_OK, CanUnloadNow());

  TComPtr<IClassFactory> factory;
  CoGetClassObject(CLSID_EnsembleEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid());
  CHECK(factory);
  if (!factory) return;
  CHECK_HR(S_OK, CanUnloadNow());  // a class object alone holds no lock
  // Locks are counted and must be paired: without the matching FALSE call the module would go on
  // reporting that it is in use.
  CHECK_HR(S_OK, factory->LockServer(TRUE));
  CHECK_HR(S_FALSE, CanUnloadNow());
  CHECK_HR(S_OK, factory->LockServer(FALSE));
  CHECK_HR(S_OK, CanUnloadNow());
}

HOST_TEST(ModuleCarriesItsNameVersionAndManifest) {
  HMODULE module = OrvaneModule();
  CHECK(module != nullptr);
  if (!module) return;
  wchar_t name[64] = {};
  // LoadStringW returns the number of characters copied, which is 0 when the string is missing.
  CHECK(LoadStringW(module, 100, name, 64) > 0);
  CHECK_EQ(std::wstring(name), std::wstring(L"ZOLV Engine"));

  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  CHECK(size > 0);
  // Serves as a byte buffer. The pointers that VerQueryValueW hands out point into it, so it must
  // outlive them and they are not freed.
  std::string block(size, '\0');
  CHECK(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  if (fixed) {
    CHECK_EQ(fixed->dwFileVersionMS, 0x00030002UL);
    CHECK_EQ(fixed->dwFileVersionLS, 0x00020000UL);
    CHECK_EQ(fixed->dwProductVersionMS, 0x00030002UL);
    CHECK_EQ(fixed->dwProductVersionLS, 0x00020000UL);
  }
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } strings[] = {{L"FileVersion", L"3.2.2.0"},        {L"ProductVersion", L"3.2.2.0"},
                 {L"FileDescription", L"ZOLV Engine"}, {L"ProductName", L"ZOLV"},
                 {L"InternalName", L"Orvane.dll"},     {L"OriginalFilename", L"Orvane.dll"}};
  for (const auto& s : strings) {
    wchar_t* value = nullptr;
    // The strings are stored under a language and code page key, so a resource built with another
    // key is reported as missing.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + s.key;
    CHECK(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
    CHECK_EQ(std::wstring(value ? value : L"(missing)"), std::wstring(s.value));
  }

  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
  CHECK(manifest != nullptr);
  if (manifest) {
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    // Resource data has no terminating null, so the length must come from SizeofResource.
    const std::string xml(text, SizeofResource(module, manifest));
    CHECK(xml.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(xml.find("<dpiAware") != std::string::npos);
  }
  for (int id : {101, 102, 103}) CHECK(FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY") != nullptr);
  CHECK(FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB") != nullptr);
}
