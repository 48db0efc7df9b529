#pragma once
// Every write of zolv to standard output goes through here, so that a full
// disk, /dev/full or a reader that went away (`| head -1`) ends the run with
// exit status 2 instead of success with a truncated output.
#include <string>

// Writes text and flushes it; raises CInputError("standard output: cannot
// write (REASON)") when any of it could not be written.
void WriteStandardOutput(const std::string& text);
