/*
 * Reads a small line-based script from a module resource and applies it to the registry. Load
 * fetches the bytes and passes them to Parse, which turns each line into an entry with a mark, a
 * key and an optional value. Register walks the entries forwards and creates keys, and Unregister
 * walks them backwards and deletes them. Both work on the entries of the last Parse, so a script
 * has to be loaded successfully first.
 */
#include "component/registry_script.h"

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures. The length is passed explicitly, so no terminator is counted and
  // n is exactly the size of the result.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::wstring Trim(const std::wstring& s) {
  // Including the carriage return lets scripts with Windows line ends parse like those without.
  const size_t first = s.find_first_not_of(L" \t\r");
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = s.find_last_not_of(L" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<std::wstring> SplitFields(const std::wstring& line) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find(L'|', start);
    // Empty fields are kept: "keep | A |" gives "keep", "A" and an empty third field, which Parse
    // then refuses because it has no equals sign.
    fields.push_back(Trim(line.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start)));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  return fields;
}

std::wstring Substitute(std::wstring value, const std::wstring& modulePath) {
  static const std::wstring kModule = L"%MODULE%";
  // The search resumes behind the inserted path, so a path that itself contains the marker is not
  // expanded again and the loop ends.
  for (size_t at = value.find(kModule); at != std::wstring::npos;
       at = value.find(kModule, at + modulePath.size()))
    value.replace(at, kModule.size(), modulePath);
  return value;
}

HRESULT FromWin32(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

}  // namespace

HRESULT CRegistryScript::Parse(const std::string& text) {
  entries_.clear();
  const std::wstring wide = Widen(text);
  size_t start = 0;
  while (start < wide.size()) {
    size_t end = wide.find(L'\n', start);
    // Lets the last line go without a line break; start then moves past the end and stops the
    // loop.
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring line = Trim(wide.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == L'#') continue;

    const std::vector<std::wstring> fields = SplitFields(line);
    // A mark and a non-empty key are required, and one value at most. Because the bar separates
    // fields, neither a key nor a value can contain one.
    if (fields.size() < 2 || fields.size() > 3 || fields[1].empty()) return E_FAIL;
    CEntry entry;
    if (fields[0] == L"keep") entry.mark = EMark::kKeep;
    else if (fields[0] == L"remove") entry.mark = EMark::kRemove;
    else if (fields[0] == L"force") entry.mark = EMark::kForce;
    else return E_FAIL;
    entry.key = fields[1];
    if (fields.size() == 3) {
      // Only the first equals sign separates, so "A = B=C" gives the name A and the value B=C. An
      // empty name stands for the key's default value.
      const size_t eq = fields[2].find(L'=');
      if (eq == std::wstring::npos) return E_FAIL;
      entry.hasValue = true;
      entry.valueName = Trim(fields[2].substr(0, eq));
      entry.value = Trim(fields[2].substr(eq + 1));
    }
    entries_.push_back(entry);
  }
  return S_OK;
}

HRESULT CRegistryScript::Load(HMODULE module, int id) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
  if (info == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle != nullptr ? LockResource(handle) : nullptr;
  if (data == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  // Resource data carries no guaranteed terminator, so the string is built from the resource's
  // size.
  return Parse(std::string(static_cast<const char*>(data), SizeofResource(module, info)));
}

HRESULT CRegistryScript::Register(HKEY root, const std::wstring& modulePath) const {
  for (const CEntry& entry : entries_) {
    // Clears the old subtree first, so nothing from an earlier registration survives under a
    // forced key. A key that does not exist yet is fine.
    if (entry.mark == EMark::kForce) {
      const LONG status = RegDeleteTreeW(root, entry.key.c_str());
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return FromWin32(status);
    }
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(root, entry.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return FromWin32(status);
    if (entry.hasValue) {
      const std::wstring value = Substitute(entry.value, modulePath);
      // REG_SZ data is sized in bytes with its terminator: three characters make (3 + 1) * 2 = 8
      // bytes.
      status = RegSetValueExW(key, entry.valueName.empty() ? nullptr : entry.valueName.c_str(), 0,
                              REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Closed before the status is tested, so a failed write does not leak the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return FromWin32(status);
  }
  return S_OK;
}

HRESULT CRegistryScript::Unregister(HKEY root) const {
  HRESULT result = S_OK;
  // Reverse order removes keys listed later, such as children, before those listed earlier. A key
  // already gone, perhaps with its parent's tree, does not count as a failure, and other failures
  // do not stop the loop; the first is answered.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->mark == EMark::kKeep) continue;
    const LONG status = RegDeleteTreeW(root, entry->key.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
      result = FromWin32(status);
  }
  return result;
}
