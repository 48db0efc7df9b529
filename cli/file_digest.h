#pragma once
// The SHA-256 digest of a file, for the model's record of its data file.
#include <string>

// The digest of the bytes of path as 64 lower-case hex digits. Raises
// CInputError when the file cannot be read.
std::string Sha256OfFile(const std::string& path);
