#pragma once
// The contents of a gzip file (every member, one after the other), as zlib
// inflates them.
#include <string>
#include <string_view>

// The inflated bytes of compressed; raises CInputError naming file when
// they are not a whole gzip stream (cut short, or damaged), or when they
// would inflate beyond limit bytes.
std::string InflateGzip(const std::string& file, std::string_view compressed,
                        size_t limit = size_t{1} << 36);
