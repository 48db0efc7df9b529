/*
 * Holds the state shared by the whole DLL and uses it to serve class objects and to register the
 * server. GetClassObject finds a class in the table, creates its factory on first request and
 * keeps it until Detach. RegisterServer and UnregisterServer run each class's registry script
 * against one root key and then handle the type library; the per-user flag selects both the root
 * and the type library calls, so it has to be set before either. Attach must come earlier still,
 * because the module path and the script resources are found through instance_.
 */
#include "component/orvane_module.h"

#include <new>

#include "component/class_factory.h"
#include "component/engine_classes.h"
#include "component/registry_script.h"
#include "orvane.h"

namespace {

// Switches the thread's locale to the system default for the duration of a
// registration, so that registry and type library calls do not depend on the
// caller's thread locale.
class CSystemLocaleScope {
 public:
  // The old locale is saved by the initializer before the body changes it; the destructor restores
  // it on every return path of the registration functions.
  CSystemLocaleScope() : previous_(GetThreadLocale()) { SetThreadLocale(GetSystemDefaultLCID()); }
  ~CSystemLocaleScope() { SetThreadLocale(previous_); }

 private:
  LCID previous_;
};

using FTypeLibRegister = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using FTypeLibUnregister = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

// The per-user type library calls are looked up at run time: older systems
// lack them, and registration then falls back to the machine-wide calls.
template <typename F>
F OleAutomationProc(const char* name) {
  // GetModuleHandleW only finds a library that is already loaded and adds no reference, so there
  // is nothing to free. A missing library or function gives nullptr, which callers take as the
  // sign to fall back.
  HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll");
  return oleaut != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(oleaut, name)))
                           : nullptr;
}

// One pointer per thread, so guards on different threads do not disturb each other.
thread_local COrvaneModule* currentModule = nullptr;

}  // namespace

COrvaneModule& Module() {
  // Constructed on the first call; the language makes that initialization happen once even when
  // threads race.
  static COrvaneModule module;
  return module;
}

// Saves the old pointer before replacing it, so nested guards unwind in reverse order, back to
// nullptr after the outermost one if none was set before.
CModuleStateGuard::CModuleStateGuard() : previous_(currentModule) { currentModule = &Module(); }
CModuleStateGuard::~CModuleStateGuard() { currentModule = previous_; }

// The table order is the order in which the scripts run. Each classObject starts as nullptr,
// meaning not created yet.
COrvaneModule::COrvaneModule()
    : classes_{{&CLSID_EnsembleEngine, 103, &CreateEnsembleEngine, nullptr},
                {&CLSID_HierarchicalEngine, 102, &CreateHierarchicalEngine, nullptr},
                {&CLSID_KMeansEngine, 101, &CreateKMeansEngine, nullptr}} {
  InitializeCriticalSection(&classObjectLock_);
}

COrvaneModule::~COrvaneModule() { DeleteCriticalSection(&classObjectLock_); }

void COrvaneModule::Attach(HINSTANCE instance) { instance_ = instance; }

void COrvaneModule::Detach() {
  for (CClassEntry& entry : classes_) {
    // The exchange empties the entry as it takes the pointer, so a repeated Detach cannot release
    // the same factory twice.
    IClassFactory* factory = entry.classObject.exchange(nullptr);
    if (factory != nullptr) factory->Release();
  }
}

std::wstring COrvaneModule::ModulePath() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(instance_, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A result equal to the buffer size means the path was cut off. With MAX_PATH at 260, a path
    // of 300 characters first answers 260, the buffer grows to 520, and the second call answers
    // 300, which is then the final length.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

HRESULT COrvaneModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (CClassEntry& entry : classes_) {
    if (!IsEqualCLSID(rclsid, *entry.clsid)) continue;
    // The first load avoids the lock once the factory exists. The second, under the lock, catches
    // a factory that another thread stored in the meantime, so only one is created per class.
    IClassFactory* factory = entry.classObject.load();
    if (factory == nullptr) {
      EnterCriticalSection(&classObjectLock_);
      factory = entry.classObject.load();
      if (factory == nullptr) {
        factory = new (std::nothrow) CClassFactory(entry.createInstance);
        if (factory != nullptr) {
          // Taken before the store, so no other thread can find the pointer without the cache's
          // reference behind it. If allocation failed, the entry stays null and a later request
          // tries again.
          factory->AddRef();  // the cache's reference, released at detach
          entry.classObject.store(factory);
        }
      }
      LeaveCriticalSection(&classObjectLock_);
      if (factory == nullptr) return E_OUTOFMEMORY;
    }
    // The caller's reference comes from this query; the cache keeps its own.
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT COrvaneModule::OpenClassesRoot(HKEY* root) const {
  if (!perUser_) {
    *root = HKEY_CLASSES_ROOT;
    return S_OK;
  }
  // This opens a real key that the caller must close, unlike the predefined HKEY_CLASSES_ROOT;
  // hence the perUser_ test before each RegCloseKey.
  const LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, root, nullptr);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT COrvaneModule::RegisterServer() {
  CSystemLocaleScope locale;
  HKEY root = nullptr;
  HRESULT hr = OpenClassesRoot(&root);
  if (FAILED(hr)) return hr;
  const std::wstring path = ModulePath();
  for (const CClassEntry& entry : classes_) {
    CRegistryScript script;
    hr = script.Load(instance_, entry.registryScript);
    if (SUCCEEDED(hr)) hr = script.Register(root, path);
    // Leaves the loop rather than the function so that root is still closed. Classes registered
    // before the failure keep their entries, and the type library is not reached.
    if (FAILED(hr)) break;
  }
  if (perUser_) RegCloseKey(root);
  if (FAILED(hr)) return hr;
  return RegisterTypeLibrary();
}

HRESULT COrvaneModule::UnregisterServer() {
  CSystemLocaleScope locale;
  HKEY root = nullptr;
  HRESULT result = OpenClassesRoot(&root);
  if (FAILED(result)) return result;
  for (const CClassEntry& entry : classes_) {
    CRegistryScript script;
    HRESULT hr = script.Load(instance_, entry.registryScript);
    if (SUCCEEDED(hr)) hr = script.Unregister(root);
    // Removal goes on after a failure, and only the first one is kept in result, so one broken
    // class does not keep the others or the type library registered.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  if (perUser_) RegCloseKey(root);
  const HRESULT hr = UnregisterTypeLibrary();
  return FAILED(result) ? result : hr;
}

HRESULT COrvaneModule::RegisterTypeLibrary() const {
  std::wstring path = ModulePath();
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library without registering it, which leaves the choice between
  // per-user and machine-wide registration to the code below.
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  FTypeLibRegister registerForUser =
      perUser_ ? OleAutomationProc<FTypeLibRegister>("RegisterTypeLibForUser") : nullptr;
  hr = registerForUser != nullptr ? registerForUser(library, path.data(), nullptr)
                                  : RegisterTypeLib(library, path.data(), nullptr);
  library->Release();
  return hr;
}

HRESULT COrvaneModule::UnregisterTypeLibrary() const {
  std::wstring path = ModulePath();
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (SUCCEEDED(hr)) {
    // A library that is not registered (any more) has nothing to remove.
    BSTR registeredPath = nullptr;
    // The path serves only as proof of registration and is freed at once. When the query fails, hr
    // keeps the success of GetLibAttr, so unregistering twice is not an error.
    if (SUCCEEDED(QueryPathOfRegTypeLib(attributes->guid, attributes->wMajorVerNum,
                                        attributes->wMinorVerNum, attributes->lcid, &registeredPath))) {
      SysFreeString(registeredPath);
      FTypeLibUnregister unregisterForUser =
          perUser_ ? OleAutomationProc<FTypeLibUnregister>("UnRegisterTypeLibForUser") : nullptr;
      hr = (unregisterForUser != nullptr ? unregisterForUser : &UnRegisterTypeLib)(
          attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
          attributes->syskind);
    }
    // The attributes belong to the library, so they go back before it is released and after their
    // last use above.
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return hr;
}
