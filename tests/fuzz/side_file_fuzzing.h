#pragma once
// What the side-file fuzzers share: a private scratch directory, the small
// data set the side files describe, the checks on a refusal's message and
// the estimation from a start file that was accepted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/data/data_set.h"

class CKMeansEngineImpl;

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

// Stops the process with what unless a k-means estimation of FuzzDataSet()
// for minGroups..maxGroups succeeds from the user starts that addStarts
// hands the engine (start: the user-start strategy; two replications of at
// most ten iterations, seed 7).
void CheckUserStartEstimation(int32_t minGroups, int32_t maxGroups, int32_t start,
                              const std::function<void(CKMeansEngineImpl&)>& addStarts, const char* what);
