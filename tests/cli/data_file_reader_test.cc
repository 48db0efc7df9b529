#include "cli/input/data_file_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/input/csv_reader.h"
#include "cli/input/input_error.h"
#include "tests/cli/zolv_process.h"
#include "tests/support/data_set_text.h"

using namespace std::string_literals;

namespace {

// Everything a data set holds, or the fault that refused the file, as text
// (values by their bits).
std::string Outcome(const std::function<CDataSet()>& load) {
  try {
    return DataSetText(load());
  } catch (const CInputError& e) {
    return std::string("input error: ") + e.what();
  }
}

CDataSetOptions With(const std::function<void(CDataSetOptions&)>& set) {
  CDataSetOptions options;
  set(options);
  return options;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Random rows with quoted text fields that hold separators, quotes and line
// breaks, and numbers in every notation the reader takes.
std::string RandomFile(uint32_t seed, int rows) {
  std::mt19937 random(seed);
  const char* numbers[] = {"0", "-0", "+1.5", " 2 ", "1e-300", "-7.25E+3", "\t3.0", "0.1", "123456789012345678"};
  const char* texts[] = {"plain", "\"a,b\"", "\"say \"\"hi\"\"\"", "\"two\r\nlines\"", "\"\n\"", "\"\"", ""};
  std::string out = "case,x,name,y\r\n";
  for (int r = 0; r < rows; ++r) {
    out += std::to_string(r * 3 + 1) + "," + numbers[random() % 9] + "," + texts[random() % 7] + "," +
           numbers[random() % 9] + (random() % 4 == 0 ? "\n" : "\r\n");
    if (random() % 10 == 0) out += "\r\n";
  }
  return out;
}

// The parallel reader against the serial one on every input of a table,
// with 1 to 8 threads and the body cut into 1 to 24 parts (so that the
// parts begin at nearly every byte of the small files): the same data set,
// or the same first fault with the same message.
TEST(DataFileReader, GivesTheSerialReadersCasesAndFirstFaultForEveryCut) {
  struct CExample {
    const char* name;
    std::string text;
    CDataSetOptions options;
  };
  const CDataSetOptions plain;
  const CDataSetOptions drop = With([](CDataSetOptions& o) { o.missing = EMissing::kDrop; });
  const CDataSetOptions noName = With([](CDataSetOptions& o) { o.exclude = {"name"}; });
  // Text in a variable that --vars names is a fault; picked by default, it
  // would make the column a descriptor.
  const CDataSetOptions picked = With([](CDataSetOptions& o) { o.vars = {"x"}; });
  const CDataSetOptions pickedXY = With([](CDataSetOptions& o) { o.vars = {"x", "y"}; });
  const std::string longLine(kMaxLineBytes + 1, '7');
  const std::vector<CExample> cases = {
      // Files that load.
      {"plain", "case,x,y\n1,0.5,2\n2,1e3,-4\n3,+7,  8 \n", plain},
      {"quoted, CRLF and breaks inside quotes",
       "\"case\",\"a,b\",\"c\"\"d\",name\r\n\"1\",\"2.5\",3,\"x\r\ny\"\r\n2,4,\"5\",\"he said \"\"hi\"\"\"\r\n"
       "3,6,7,\"\r\n\r\n\"\r\n",
       noName},
      {"blank lines, lone CR, BOM, no last break", "\xEF\xBB\xBF" "case,x\r\r\n\n1,1\r2,2\n\n\n3,3", plain},
      {"no id, semicolons and decimal commas", "x;y\n1,5;2\n\"3,25\";-4,0\n",
       With([](CDataSetOptions& o) { o.noId = true, o.separator = ';', o.decimal = ','; })},
      {"id by name, variables picked", "a,id,b,c\n1,10,2,3\n4,20,5,6\n7,15,8,9\n",
       With([](CDataSetOptions& o) { o.idColumn = "id", o.vars = {"c", "a"}; })},
      {"missing values dropped", "case,x,y\n1,NA,2\n2,1,2\n3, nan ,\n4,3,4\n5,,5\n", drop},
      {"unordered case numbers", "case,x\n5,1\n3,2\n9,3\n-1,4\n", plain},
      {"random quoted rows", RandomFile(7, 40), noName},
      {"missing values dropped, CRLF", "case,x\r\n1,1\r\n\r\n2,\r\n3,3\r\n4,NA\r\n", drop},
      {"decimal commas, missing values dropped", "id;x;y\n1;2,5;NA\n2;-1,25;4e2\n3;;1\n4;1;1\n",
       With([](CDataSetOptions& o) { o.separator = ';', o.decimal = ',', o.missing = EMissing::kDrop; })},
      // Labels, descriptors, categorical variables and filled-in means.
      {"R's row names", "\"\",\"x\",\"y\"\n\"Alabama\",1,2\n\"New York\",3,4\n\"a, b\",5,6\n", plain},
      {"64-bit and text labels", "id,x\n12345678901234567890,1\n abc ,2\n-0,3\n", plain},
      {"text columns become descriptors", "case,x,name,y,z\n1,1,red,2,7\n2,2,blue,3,\n3,4,,5,8\n", plain},
      {"categorical, means filled in, a descriptor", "case,x,c,d\n1,1,b,u\n2,,a,v\n3,3,,w\n4,4,b,\n",
       With([](CDataSetOptions& o) { o.categorical = {"c"}, o.missing = EMissing::kMean; })},
      {"numbers as categories, dropped", "case,g,x\n1,10,1\n2,2,2\n3,2.0,3\n4,NA,4\n5,7,\n",
       With([](CDataSetOptions& o) { o.categorical = {"g"}, o.missing = EMissing::kDrop; })},
      {"categorical missing refused", "case,g,x\n1,a,1\n2,,2\n",
       With([](CDataSetOptions& o) { o.categorical = {"g"}; })},
      {"text in a picked variable", "case,x,y\n1,1,2\n2,red,3\n",
       With([](CDataSetOptions& o) { o.vars = {"y", "x"}; })},
      {"only text", "case,x\n1,red\n2,blue\n", plain},
      {"text after a bad label", "case,x,t\n1,1,2\n,2,3\n3,3,blue\n", plain},
      // Faults of the text, found as it is read.
      {"NUL in the last row", "case,x\n1,1\n2,2\n3,\0\n"s, plain},
      {"NUL after a quote fault", "case,x\n1,1\"\n2,2\n3,3\0\n"s, plain},
      {"line over the limit", "case,x\n1,1\n2," + longLine + "\n3,3\n", plain},
      {"line at the limit", "case,x\n1," + std::string(kMaxLineBytes - 2, '7') + "\n", plain},
      {"NUL at the start of a large file", "case,x\n1,\0\n"s + Repeat("1,1\n", 300000), plain},
      {"NUL near the end of a large file", "case,x\n" + Repeat("1,1\n", 300000) + "2,\0\n"s, plain},
      // Read in parts of more than 1 MiB each with two threads: the last
      // line, without a line break, runs past the limit inside the last part.
      {"line over the limit at the end of a large file", "case,x\n" + Repeat("1,1\n", 1300000) + "2," + longLine, plain},
      {"workbook", "PK\x03\x04"s + std::string(1 << 21, '\0'), plain},
      {"not UTF-8 after a structure fault", "case,x\n1,\"1\"x\n2,2\n3,caf\xE9\n", plain},
      {"not UTF-8 in the header", "case,caf\xE9\n1,1\n2,2\n", plain},
      // Faults of the structure, each after a field fault that comes later in the checks.
      {"quote in an unquoted field", "case,x\n1,x\n2,2\n3,3\"\n4,4\n", plain},
      {"text after a closing quote", "case,x\n1,1\n2,\"2\"3\n3,3\n", plain},
      {"quoted field not closed on the last line", "case,x\n1,1\n2,2\n3,\"3\n", plain},
      {"quoted field not closed, CRLF", "case,x\r\n1,\"1\r\n2,2\r\n3,3\r\n", plain},
      {"too few fields on the last line", "case,x,y\n1,a,2\n2,2,2\n3,3\n", plain},
      {"too many fields", "case,x\n1,1\n2,2,2\n3,3\n", plain},
      {"field over the limit", "case,x\n1,1\n2,\"" + Repeat("5\n", static_cast<int>(kMaxFieldBytes / 2) + 1) + "\"\n", plain},
      // Faults of the header and the layout.
      {"empty", "", plain},
      {"blank lines only", "\n\r\n\n", plain},
      {"semicolon header", "case;x\n1;2\n", plain},
      {"header only", "case,x\r\n\r\n", plain},
      {"unknown variable, then a structure fault", "case,x\n1,1\n2,\"2\n",
       With([](CDataSetOptions& o) { o.vars = {"nope"}; })},
      {"unknown variable", "case,x\n1,1\n2,2\n", With([](CDataSetOptions& o) { o.vars = {"nope"}; })},
      // Faults of the values, in file order.
      {"empty case label", "case,x\n1,1\n2,2\n  ,3\n4,y\n", picked},
      {"repeated case number before a bad value", "case,x\n1,1\n2,2\n1,3\n4,x\n", picked},
      {"repeated case number on the row of a bad value", "case,x\n1,1\n2,2\n1,x\n", picked},
      {"bad value before a repeated case number", "case,x\n1,1\n2,x\n1,3\n", picked},
      {"empty case label before a repeat", "case,x\n1,1\n\"\",2\n1,3\n", plain},
      {"decimal comma without --decimal", "case,x\n1,1\n2,\"1,5\"\n", plain},
      {"full stop with --decimal ,", "case;x\n1;1,5\n2;2.5\n",
       With([](CDataSetOptions& o) { o.separator = ';', o.decimal = ','; })},
      {"infinite and out of range", "case,x,y\n1,1,2\n2,inf,1e999\n", plain},
      {"bad value on the last line, CRLF", "case,x\r\n1,1\r\n2,2\r\n\r\n3,3\r\n4,x\r\n", picked},
      {"random quoted rows, then an empty case label", RandomFile(7, 40) + ",1,a,2\r\n", noName},
      {"missing value, then a bad value", "case,x,y\n1,1,2\n2,NA,2\n3,3,x\n", pickedXY},
      {"missing values refused", "case,x,y\n1,,2\n2,2,2\n3,3,na\n4,nan,NaN\n5,1,1\n6,,\n7,1,\n", plain},
      {"a missing value, then a bad one in the same row", "case,x,y\n1,1,1\n2,,x\n", With([](CDataSetOptions& o) { o.vars = {"x", "y"}, o.missing = EMissing::kDrop; })},
      {"every case missing", "case,x\n1,\n2,NA\n", drop},
  };
  CScratchDir dir;
  for (const CExample& c : cases) {
    const std::string path = dir.Write("d.csv", c.text);
    const std::string expected = Outcome([&] { return CDataSet::LoadSerial(path, c.options); });
    const int32_t mostChunks = c.text.size() > 4096 ? 4 : 24;
    for (int32_t threads : {1, 2, 8})
      for (int32_t chunks = 1; chunks <= mostChunks; ++chunks)
        ASSERT_EQ(Outcome([&] { return CDataSet::Load(path, c.options, threads, chunks); }), expected)
            << c.name << ", " << threads << " threads, " << chunks << " parts";
  }
}

// A file large enough for the reader to cut it itself, on every core, and
// for its digest to follow the reading in several steps.
TEST(DataFileReader, CutsALargeFileByItselfAndGivesTheSerialReadersCases) {
  CScratchDir dir;
  const std::string path = dir.Write("d.csv", RandomFile(11, 60000));
  const CDataSetOptions options = With([](CDataSetOptions& o) { o.exclude = {"name"}; });
  const std::string expected = Outcome([&] { return CDataSet::LoadSerial(path, options); });
  EXPECT_EQ(expected.rfind("input error", 0), std::string::npos) << expected.substr(0, 200);
  for (int32_t threads : {0, 1, 3}) EXPECT_EQ(Outcome([&] { return CDataSet::Load(path, options, threads); }), expected);
  // Without the digest, nothing else changes.
  CDataSetOptions noDigest = options;
  noDigest.digest = false;
  std::string withoutDigest = expected;
  withoutDigest.erase(withoutDigest.find('|') + 1, 64);
  for (int32_t threads : {0, 1}) EXPECT_EQ(Outcome([&] { return CDataSet::Load(path, noDigest, threads); }), withoutDigest);
}

}  // namespace
