#pragma once
// The SHA-256 digest of a file's bytes, for the model's record of its data file.
#include <string>
#include <string_view>

// The digest of bytes as 64 lower-case hex digits.
std::string Sha256Of(std::string_view bytes);
