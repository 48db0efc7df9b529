#pragma once
// The SHA-256 digest of a file's bytes, for the model's record of its data file.
#include <string>
#include <string_view>

// The digest of bytes as 64 lower-case hex digits.
std::string Sha256Of(std::string_view bytes);

// The same digest of bytes given piece by piece.
class CSha256 {
 public:
  CSha256();
  ~CSha256();
  CSha256(const CSha256&) = delete;
  CSha256& operator=(const CSha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of every piece so far as 64 lower-case hex digits; ends the
  // digest (no Update after it).
  std::string Finish();

 private:
  struct evp_md_ctx_st* context_;
};
