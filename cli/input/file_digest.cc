/*
 * Wraps an OpenSSL digest context: construction starts a SHA-256, updates feed it in order, and
 * finishing turns the result into hex. An OpenSSL step that does not succeed ends in one and the
 * same exception.
 */
#include "cli/input/file_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

[[noreturn]] void Failed() { throw std::runtime_error("the SHA-256 digest could not be computed"); }

}  // namespace

std::string Sha256Of(std::string_view bytes) {
  CSha256 digest;
  digest.Update(bytes);
  return digest.Finish();
}

CSha256::CSha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    // No destructor runs when a constructor throws, so the context is freed here; freeing null
    // does nothing.
    EVP_MD_CTX_free(context_);
    Failed();
  }
}

CSha256::~CSha256() { EVP_MD_CTX_free(context_); }

void CSha256::Update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) Failed();
}

std::string CSha256::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1) Failed();
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}
