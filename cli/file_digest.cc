/*
 * Computes the SHA-256 digest of a file in blocks, so its size doesn't matter for memory, and
 * returns it as lower-case hex; the smart pointers release the file and the context on every exit.
 */
#include "cli/file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "cli/input_error.h"

std::string Sha256OfFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw CInputError(path + ": cannot open the file");
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    throw CInputError(path + ": cannot compute the SHA-256 digest");
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    EVP_DigestUpdate(context.get(), buffer, n);
  // fread returns 0 at the end and on failure alike; ferror tells them apart.
  if (std::ferror(file.get())) throw CInputError(path + ": cannot read the file");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // High half first: the byte 0xA7 gives "a7".
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}
