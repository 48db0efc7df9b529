#pragma once
// CRegistryScript: the registry entries of one class, read from the module's
// REGISTRY resource, written at registration and deleted at removal.
//
// A script holds one entry per line, "MARK | KEY [| NAME=VALUE]", '#' starting
// a comment line. KEY is relative to the class root; NAME is empty for the
// key's default value; "%MODULE%" in VALUE is replaced by the module path.
// Marks: "remove" keys are deleted with their contents at removal; "force"
// keys are in addition deleted just before they are written; "keep" keys are
// removed only together with a parent key.
#include <windows.h>

#include <string>
#include <vector>

class CRegistryScript {
 public:
  enum class EMark { kKeep, kRemove, kForce };
  struct CEntry {
    EMark mark = EMark::kKeep;
    std::wstring key;
    bool hasValue = false;
    std::wstring valueName;
    std::wstring value;
  };

  // Parses script text (UTF-8). Returns E_FAIL for a line that is not an entry.
  HRESULT Parse(const std::string& text);
  // Loads and parses REGISTRY resource `id` of module.
  HRESULT Load(HMODULE module, int id);

  // Writes every entry in order under root, with %MODULE% replaced by modulePath.
  // Returns the first failure of the registry.
  HRESULT Register(HKEY root, const std::wstring& modulePath) const;
  // Deletes the "remove" and "force" keys, last entry first. A key that is
  // already absent is no failure; the first other failure is returned after
  // every key has been tried.
  HRESULT Unregister(HKEY root) const;

  const std::vector<CEntry>& Entries() const { return entries_; }

 private:
  std::vector<CEntry> entries_;
};
