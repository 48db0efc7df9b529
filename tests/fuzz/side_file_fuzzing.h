#pragma once
// What the side-file fuzzers share: a private scratch directory, the small
// data set the side files describe, and the checks on a refusal's message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/data/data_set.h"

// The data set of every side-file fuzzer: five cases numbered 1 to 5 with
// the variables a and b. Made on the first call.
const CDataSet& FuzzDataSet();

// Writes text to the side file of this process and answers its path.
std::string WriteSideFile(std::string_view text);
// The same under another name in the same directory ("data.sav").
std::string WriteSideFile(std::string_view text, const std::string& name);
// A directory of this process for results (removed with its contents at exit).
std::string ResultDir();

// Stops the process when a refusal's message is longer than 1000 bytes
// (fields are echoed as short excerpts).
void CheckRefusal(const std::exception& e);

// Stops the process with what, so that libFuzzer keeps the input.
[[noreturn]] void Finding(const char* what);
