// Registration of the module: the keys and values of each class, registering
// again over stale entries, removal, and the per-user registration of
// DllInstall. These tests change the registration, so they run after the
// others; the per-user one runs last because the module keeps the per-user
// choice for the rest of its life.
#include <windows.h>

#include <string>

#include "tests/component/com_test_support.h"
#include "tests/component/host_check.h"

namespace {

using FServer = HRESULT(STDAPICALLTYPE*)();
using FInstall = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

// The name is the common part from which the checks build both ProgIDs and the description; the
// CLSID is the registry's text form with braces.
struct CRegisteredClass {
  const wchar_t* name;  // e.g. KMeansEngine
  const wchar_t* clsid;
};

// The CLSIDs are compared as plain strings with what registration wrote, so their upper case and
// braces matter.
const CRegisteredClass kRegistered[] = {
    {L"KMeansEngine", L"{FF0B50D6-2E62-469C-BE33-96324DA8B8A8}"},
    {L"HierarchicalEngine", L"{8BC3EBA2-8DD1-4BE6-888E-F4A6BF81C874}"},
    {L"EnsembleEngine", L"{D01CB888-A86A-440C-A4CA-5212208DFD0F}"},
};

// A key that cannot be opened for reading counts as missing, whatever the reason for the failure.
bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The string value, or "(absent)".
std::wstring Value(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
  wchar_t data[1024] = {};
  // One character less than the buffer is offered. Registry strings may be stored without a
  // terminator, and the zeroed last element then still ends the text. A value too long for the
  // buffer reads as absent.
  DWORD size = sizeof data - sizeof(wchar_t);
  DWORD type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"(absent)";
  // A null name reads the key's default value.
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  // Only plain REG_SZ counts, so a path written as REG_EXPAND_SZ would be reported as absent.
  if (status != ERROR_SUCCESS || type != REG_SZ) return L"(absent)";
  return data;
}

// Number of subkeys and of values of a key (-1 when absent).
int Subkeys(HKEY root, const std::wstring& path, int* values = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  // A default value that has been set is included in the value count. When the key is missing the
  // function returns before touching *values, so callers set it to -1 beforehand.
  DWORD subkeys = 0, count = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &count, nullptr, nullptr,
                   nullptr, nullptr);
  RegCloseKey(key);
  if (values) *values = static_cast<int>(count);
  return static_cast<int>(subkeys);
}

std::wstring ModulePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(OrvaneModule(), path, MAX_PATH);
  return path;
}

// Every key and value that registration writes for the three classes.
void CheckRegistered(HKEY root) {
  // The InprocServer32 default value must equal the path of the module loaded in this process,
  // which also proves that a planted old path was overwritten.
  const std::wstring module = ModulePath();
  for (const CRegisteredClass& c : kRegistered) {
    // For the first class this gives Veltrane.KMeansEngine, the versioned Veltrane.KMeansEngine.1
    // and the description "KMeansEngine Class".
    const std::wstring independent = std::wstring(L"Veltrane.") + c.name;
    const std::wstring progId = independent + L".1";
    const std::wstring description = std::wstring(c.name) + L" Class";
    const std::wstring clsidKey = std::wstring(L"CLSID\\") + c.clsid;
    const struct {
      std::wstring key;
      const wchar_t* name;
      std::wstring value;
    } expected[] = {
        {progId, nullptr, description},
        {progId + L"\\CLSID", nullptr, c.clsid},
        {independent, nullptr, description},
        {independent + L"\\CLSID", nullptr, c.clsid},
        {independent + L"\\CurVer", nullptr, progId},
        {clsidKey, nullptr, description},
        {clsidKey + L"\\ProgID", nullptr, progId},
        {clsidKey + L"\\VersionIndependentProgID", nullptr, independent},
        {clsidKey + L"\\InprocServer32", nullptr, module},
        {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
    };
    for (const auto& e : expected) CHECK_EQ(Value(root, e.key, e.name), e.value);
    // No value beyond those: the default value everywhere, and ThreadingModel.
    for (const auto& e : expected) {
      int values = -1;
      // InprocServer32 has two rows in the table, so its count is checked twice against 2; the
      // other keys must hold their default value only.
      Subkeys(root, e.key, &values);
      CHECK_EQ(values, e.key == clsidKey + L"\\InprocServer32" ? 2 : 1);
    }
    // Exactly the listed subkeys, and the empty marker keys.
    CHECK_EQ(Subkeys(root, clsidKey), 5);
    // The five are ProgID, VersionIndependentProgID, InprocServer32, Programmable and Implemented
    // Categories. The two marker keys must have no subkeys or values, which exposes leftovers from
    // PlantStaleEntries.
    int values = -1;
    CHECK_EQ(Subkeys(root, clsidKey + L"\\Programmable", &values), 0);
    CHECK_EQ(values, 0);
    CHECK_EQ(Subkeys(root, clsidKey + L"\\Implemented Categories", &values), 0);
    CHECK_EQ(values, 0);
    CHECK_EQ(Subkeys(root, progId), 1);
    // The versioned ProgID has just CLSID below it, the independent one CLSID and CurVer.
    CHECK_EQ(Subkeys(root, independent), 2);
  }
}

// Checking the top key of each tree is enough, because a registry key cannot exist without its
// parent.
void CheckUnregistered(HKEY root) {
  for (const CRegisteredClass& c : kRegistered) {
    const std::wstring independent = std::wstring(L"Veltrane.") + c.name;
    CHECK(!KeyExists(root, independent));
    CHECK(!KeyExists(root, independent + L".1"));
    CHECK(!KeyExists(root, std::wstring(L"CLSID\\") + c.clsid));
  }
}

// A missing export gives E_UNEXPECTED, so the caller's check for S_OK fails instead of a null
// pointer being called.
HRESULT CallServer(const char* name) {
  auto f = reinterpret_cast<FServer>(OrvaneExport(name));
  return f ? f() : E_UNEXPECTED;
}

HRESULT Install(BOOL install, LPCWSTR command) {
  auto f = reinterpret_cast<FInstall>(OrvaneExport("DllInstall"));
  return f ? f(install, command) : E_UNEXPECTED;
}

// Leaves three subkeys per class that registration never writes, and a wrong module path.
// Registering afterwards must clear the subkeys and replace the path, as CheckRegistered counts
// keys and compares values.
void PlantStaleEntries(HKEY root) {
  for (const CRegisteredClass& c : kRegistered) {
    const std::wstring clsidKey = std::wstring(L"CLSID\\") + c.clsid;
    for (const std::wstring& stale : {clsidKey + L"\\Stale", clsidKey + L"\\Programmable\\Stale",
                                      clsidKey + L"\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}"}) {
      // RegCreateKeyExW opens the key if it exists and creates missing parents, so this works with
      // or without an earlier registration.
      HKEY key = nullptr;
      RegCreateKeyExW(root, stale.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
      if (key) RegCloseKey(key);
    }
    HKEY key = nullptr;
    RegCreateKeyExW(root, (clsidKey + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                    nullptr);
    if (key) {
      const wchar_t old[] = L"C:\\old\\place\\Orvane.dll";
      // The size is in bytes and includes the terminating null, as REG_SZ data requires.
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old), sizeof old);
      RegCloseKey(key);
    }
  }
}

// Loads version 1.0 through the registry and releases it at once; any failure to load counts as
// not registered.
bool TypeLibraryRegistered() {
  ITypeLib* library = nullptr;
  if (FAILED(LoadRegTypeLib(LIBID_OrvaneLib, 1, 0, LOCALE_NEUTRAL, &library))) return false;
  library->Release();
  return true;
}

}  // namespace

// Needs the module to be registered already when it starts. Registering twice after planting shows
// that the first call cleans up and that a repeat over a clean state changes nothing.
HOST_TEST_PHASE(RegisteringAgainLeavesOneCleanCopy, 1) {
  CheckRegistered(HKEY_CLASSES_ROOT);  // as regsvr32 left it
  PlantStaleEntries(HKEY_CLASSES_ROOT);
  CHECK_HR(S_OK, CallServer("DllRegisterServer"));
  CHECK_HR(S_OK, CallServer("DllRegisterServer"));
  CheckRegistered(HKEY_CLASSES_ROOT);
  CHECK(TypeLibraryRegistered());
}

// Removes the registration while an engine object is still alive, then checks that object's error
// report and puts the registration back.
HOST_TEST_PHASE(UnregisteringRemovesEveryClassButNotTheClsidRoot, 1) {
  TComPtr<IClusterResults> results;
  // The object must be created before the removal, since its ProgID can't be resolved afterwards.
  Create(L"Veltrane.HierarchicalEngine.1", IID_IClusterResults, results);
  CHECK_HR(S_OK, CallServer("DllUnregisterServer"));
  CheckUnregistered(HKEY_CLASSES_ROOT);
  CHECK(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
  CHECK(!TypeLibraryRegistered());
  CLSID clsid;
  CHECK(FAILED(CLSIDFromProgID(L"Veltrane.KMeansEngine.1", &clsid)));
  // Without a registered ProgID a failure carries no source.
  if (results) {
    // No estimation has run on this object, so asking for the 2-group solution must fail. The
    // error information is taken right after the call, before another COM call can replace it.
    CSafeArray means, cases, groups;
    CHECK_HR(E_FAIL, results->GetGroups(2, means.Address(), cases.Address(), groups.Address()));
    const CErrorInfoRead info = TakeErrorInfo();
    CHECK(info.present);
    CHECK_EQ(info.source, std::wstring());
    CHECK_EQ(info.description, std::wstring(L"The requested solution does not exist."));
    CHECK_EQ(info.guid, IID_IClusterResults);
  }
  // Removing what is already removed is no failure.
  CHECK_HR(S_OK, CallServer("DllUnregisterServer"));

  // Restores the registration, and creating an engine by ProgID proves that it works from end to
  // end.
  CHECK_HR(S_OK, CallServer("DllRegisterServer"));
  CheckRegistered(HKEY_CLASSES_ROOT);
  CHECK(TypeLibraryRegistered());
  TComPtr<IKMeansEngine> engine;
  Create(L"Veltrane.KMeansEngine.1", IID_IKMeansEngine, engine);
  CHECK(engine);
}

HOST_TEST_PHASE(DllInstallRegistersPerUserOnlyForTheWordUser, 2) {
  HKEY user = nullptr;
  // Windows merges this per-user key with the machine-wide classes to form HKEY_CLASSES_ROOT.
  // Opening it directly is what lets the test tell the two registrations apart.
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr);
  CHECK(user != nullptr);
  if (!user) return;
  CheckUnregistered(user);

  // Any other text registers machine-wide.
  for (const wchar_t* command : {static_cast<const wchar_t*>(nullptr), L"users", L"use", L"machine"}) {
    // "users" and "use" are a longer and a shorter near miss, so a prefix comparison would be
    // caught; null stands for no command line. These run before the real word because the user key
    // has to be still empty.
    CHECK_HR(S_OK, Install(TRUE, command));
    CheckUnregistered(user);
    CheckRegistered(HKEY_CLASSES_ROOT);
  }

  // Installing with upper case and removing with lower case shows that the word is matched without
  // regard to case.
  CHECK_HR(S_OK, Install(TRUE, L"USER"));
  CheckRegistered(user);
  CHECK_HR(S_OK, Install(FALSE, L"user"));
  // This has to hold before the next check means anything: with the per-user copy gone, a class
  // key seen through the merged view can only be the machine-wide one.
  CheckUnregistered(user);
  // The machine-wide class keys are untouched by the per-user removal.
  CHECK(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{FF0B50D6-2E62-469C-BE33-96324DA8B8A8}"));
  RegCloseKey(user);
}
