// zolv assign end to end on any model and any new data (the bytes cut at the
// first line "=====" into the two files), with its memberships.csv written
// into a result directory: it refuses with an input error of a bounded
// message, or writes a file whose every row has a group in 0..k (or nothing,
// for a case left out) for each solution it names in its header.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/input/csv_reader.h"
#include "cli/input/input_error.h"
#include "cli/session/assign_command.h"
#include "cli/session/options.h"
#include "tests/fuzz/side_file_fuzzing.h"

namespace {

void CheckMemberships(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const CCsvTable table = CCsvReader::Parse(path, text.str());
  std::vector<int64_t> groups;
  for (size_t c = 1; c < table.header.fields.size(); ++c) {
    const std::string& name = table.header.fields[c];
    if (name.size() < 2 || name[0] != 'k') Finding("a memberships column that is not k<K>");
    groups.push_back(std::stoll(name.substr(1)));
  }
  if (groups.empty()) Finding("memberships without a solution");
  for (const CCsvRow& row : table.rows)
    for (size_t c = 1; c < row.fields.size(); ++c) {
      if (row.fields[c].empty()) continue;
      const long long group = std::stoll(row.fields[c]);
      if (group < 0 || group > groups[c - 1]) Finding("a group out of range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const size_t cut = input.find("\n=====\n");
  COptions o;
  o.command = ECommand::kAssign;
  o.modelFile = WriteSideFile(input.substr(0, cut));
  o.dataFile = WriteSideFile(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 7), "new.csv");
  o.outDir = ResultDir();
  o.threads = 1;
  try {
    RunAssign(o);
  } catch (const CInputError& e) {
    CheckRefusal(e);
    return 0;
  }
  CheckMemberships(o.outDir + "/memberships.csv");
  return 0;
}
