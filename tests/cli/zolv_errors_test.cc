// zolv run as a process on bad command lines and bad files: exit status 2, a
// message naming the file, line and column, and nothing written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "tests/cli/zolv_process.h"

namespace {

const char* const kGood = "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n";
// A zip archive of one empty file "a" (made with Python's zipfile, stored).
const std::string kZipWithoutWorkbook(
    "\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x01\x00\x00\x00\x61\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80"
    "\x01\x00\x00\x00\x00\x61\x50\x4b\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x2f\x00\x00\x00\x1f\x00"
    "\x00\x00\x00\x00",
    100);

// One row of a table of refusals: the files to create, the command line to run and the texts the
// refusal has to contain. ExpectRefused and the address space test further down both run such
// rows.
struct CBadInput {
  const char* name;
  // File name to content. An empty map leaves the directory without the input, which is what the
  // missing file case needs. Content is a std::string with its own length, so it can hold NUL
  // bytes.
  std::map<std::string, std::string> files;  // written into the scratch directory
  // The subcommand comes first, then the rest as typed. What is added after them is up to the
  // caller of ExpectRefused.
  std::vector<std::string> args;             // --out out --report report.txt are added
  // The parts are looked up one by one, so neither their order nor the text between them is
  // checked.
  std::vector<std::string> expected;         // each must appear on standard error
};

// Gives the names directly inside dir, without descending and without looking at contents. A test
// that cares about a subdirectory lists it separately, and one that cares about contents reads the
// file. The set makes two listings comparable, because a directory iterator promises no order.
std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs each case with extraArgs added and checks exit status 2, every
// expected part on standard error, nothing on standard output, no file made.
void ExpectRefused(const std::vector<CBadInput>& cases, const std::vector<std::string>& extraArgs) {
  // A failed EXPECT does not stop the loop, so one run reports each failing case, and c.name in
  // the message tells which one it was.
  for (const CBadInput& c : cases) {
    // A new directory for each case keeps the files of one case from being found by the next.
    CScratchDir dir;
    for (const auto& [name, content] : c.files) dir.Write(name, content);
    // Taken after the inputs are written and before zolv starts, so the comparison at the end
    // fails on a created output directory, a report, a leftover temporary file or a removed input.
    const std::set<std::string> before = Listing(dir.Path());
    std::vector<std::string> args = c.args;
    // The additions go last, so a case that already holds one of these options gives it twice:
    // "--out" with an empty value is followed by "--out out", and the message about the empty
    // value must still appear.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The test goes by length alone: a case with a single argument is run without extraArgs,
    // whatever that argument is. The case "no subcommand" relies on this.
    if (c.args.size() == 1) args.resize(1);  // without a subcommand nothing else is parsed
    const CZolvRun run = RunZolv(dir, args);
    EXPECT_EQ(run.status, 2) << c.name << "\n" << run.err;
    for (const std::string& part : c.expected)
      EXPECT_NE(run.err.find(part), std::string::npos) << c.name << ": no \"" << part << "\" in\n" << run.err;
    // Nothing on standard output means the refusal came before any result or report text was
    // printed.
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(Listing(dir.Path()), before) << c.name;
  }
}

// Broad sweep over the command line, the data file, the side files and the custom ensemble. Where
// a message gives a place, the exact line and column are part of the expectation.
TEST(ZolvErrors, BadInputIsRefusedWithItsPlaceAndWritesNothing) {
  const std::string starts = "case,k2,k3\n1,1,1\n2,1,2\n3,2,3\n4,2,3\n";
  const std::vector<CBadInput> cases = {
      {"missing data file", {}, {"kmeans", "none.csv"}, {"none.csv: cannot open the file"}},
      {"data file is a directory", {}, {"kmeans", "."}, {".: is a directory"}},
      {"empty data file", {{"d.csv", ""}}, {"kmeans", "d.csv"}, {"d.csv: the file is empty"}},
      {"header only", {{"d.csv", "case,x\r\n"}}, {"kmeans", "d.csv"}, {"d.csv", "no cases"}},
      {"too few fields", {{"d.csv", "case,x,y\n1,1,2\n2,1\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 3, column 3", "2 fields where the header has 3"}},
      {"too many fields", {{"d.csv", "case,x\n1,1\n2,1,5\n"}}, {"hierarchical", "d.csv"},
       {"d.csv, line 3, column 3", "3 fields where the header has 2"}},
      {"text value in a variable --vars names", {{"d.csv", "case,x,y\n1,1,2\n\n2,one,1\n"}},
       {"kmeans", "d.csv", "--vars", "x,y"},
       {"d.csv, line 4, column 2", "\"one\" is not a number (x)"}},
      {"missing value", {{"d.csv", "case,x,y\r\n1,1,\r\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 2, column 3", "missing value (y)"}},
      {"NaN", {{"d.csv", "case,x,y\n1,1,2\n2,NaN,1\n"}}, {"ensemble", "d.csv", "--kmeans-run", "2:distance"},
       {"d.csv, line 3, column 2", "missing value (x)", "--missing drop"}},
      {"infinity", {{"d.csv", "case,x,y\n1,-inf,2\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 2, column 2", "not a finite number"}},
      {"empty case label", {{"d.csv", "case,x\n1,1\n \t,2\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 3, column 1", "the case label is empty"}},
      {"unknown option", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--linkage", "single"},
       {"--linkage"}},
      {"no subcommand", {{"d.csv", kGood}}, {"d.csv"}, {"subcommand"}},
      {"zero replications", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--replications", "0"},
       {"--replications", "0"}},
      {"maximum below minimum", {{"d.csv", kGood}},
       {"hierarchical", "d.csv", "--min-groups", "4", "--max-groups", "3"},
       {"--max-groups 3 is below --min-groups 4"}},
      {"zero groups", {{"d.csv", kGood}}, {"hierarchical", "d.csv", "--min-groups", "0"},
       {"--min-groups"}},
      {"outlier distance below 1", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--outlier-distance", "0.5"},
       {"--outlier-distance"}},
      {"work beyond the counter", {{"d.csv", kGood}},
       {"kmeans", "d.csv", "--iterations", "100000", "--replications", "100000"}, {"limit"}},
      {"unknown start", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--start", "best"}, {"--start", "best"}},
      {"unknown --vars name", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--vars", "y,z"},
       {"d.csv", "--vars names \"z\""}},
      {"--vars naming the case column", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--vars", "case"},
       {"\"case\""}},
      {"user-case start without its file", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--start", "user-case"},
       {"--user-starts"}},
      {"user start file for other groups", {{"d.csv", kGood}, {"s.csv", starts}},
       {"kmeans", "d.csv", "--start", "user-case", "--user-starts", "s.csv", "--max-groups", "4"},
       {"s.csv, line 1, column 4", "case,k2,...,k4"}},
      {"user start group out of range", {{"d.csv", kGood}, {"s.csv", "case,k2\n1,1\n2,3\n3,2\n4,2\n"}},
       {"kmeans", "d.csv", "--start", "user-case", "--user-starts", "s.csv", "--max-groups", "2"},
       {"s.csv, line 3, column 2", "group 3 is outside 1..2"}},
      {"user start rows out of step", {{"d.csv", kGood}, {"s.csv", "case,k2\n1,1\n3,1\n2,2\n4,2\n"}},
       {"kmeans", "d.csv", "--start", "user-case", "--user-starts", "s.csv", "--max-groups", "2"},
       {"s.csv, line 3, column 1", "case \"3\" where d.csv has case \"2\""}},
      {"user start rows missing", {{"d.csv", kGood}, {"s.csv", "case,k2\n1,1\n2,2\n"}},
       {"kmeans", "d.csv", "--start", "user-case", "--user-starts", "s.csv", "--max-groups", "2"},
       {"s.csv: 2 rows", "4 cases"}},
      {"user means group missing", {{"d.csv", kGood}, {"m.csv", "k,group,x,y\n2,1,1,1\n"}},
       {"kmeans", "d.csv", "--start", "user-means", "--user-means", "m.csv", "--max-groups", "2"},
       {"m.csv", "group 2 for k 2"}},
      {"user means unknown variable", {{"d.csv", kGood}, {"m.csv", "k,group,x,z\n2,1,1,1\n"}},
       {"kmeans", "d.csv", "--start", "user-means", "--user-means", "m.csv", "--max-groups", "2"},
       {"m.csv, line 1, column 4", "\"z\""}},
      {"user means unknown long variable",
       {{"d.csv", kGood}, {"m.csv", "k,group,x," + std::string(5000, 'z') + "\n2,1,1,1\n"}}, {"kmeans", "d.csv", "--start", "user-means",
       "--user-means", "m.csv", "--max-groups", "2"},
       {"m.csv, line 1, column 4", std::string(1, '"') + std::string(40, 'z') + "\u2026\" is not one"}},
      {"ensemble consensus of one group", {{"d.csv", kGood}},
       {"ensemble", "d.csv", "--min-groups", "1", "--kmeans-run", "2:distance"},
       {"ensemble --min-groups 1"}},
      {"ensemble run with a start it cannot use", {{"d.csv", kGood}},
       {"ensemble", "d.csv", "--kmeans-run", "3:random"}, {"--kmeans-run 3:random"}},
      {"ensemble run without groups", {{"d.csv", kGood}},
       {"ensemble", "d.csv", "--hierarchical-run", "single"}, {"--hierarchical-run single"}},
      {"custom ensemble id out of range", {{"d.csv", kGood}, {"c.csv", "case,2,3\n1,1,1\n2,2,4\n3,1,1\n4,1,1\n"}},
       {"ensemble", "d.csv", "--custom-ensemble", "c.csv"},
       {"c.csv, line 3, column 3", "group 4 is outside 1..3 of solution 2"}},
      {"custom ensemble with too many rows", {{"d.csv", kGood}, {"c.csv", "case,2\n1,1\n2,2\n3,1\n4,1\n5,2\n"}},
       {"ensemble", "d.csv", "--custom-ensemble", "c.csv"}, {"c.csv, line 6, column 1"}},
      {"custom ensemble and runs together", {{"d.csv", kGood}, {"c.csv", "case,2\n1,1\n2,2\n3,1\n4,1\n"}},
       {"ensemble", "d.csv", "--custom-ensemble", "c.csv", "--kmeans-run", "2:distance"},
       {"--custom-ensemble"}},
      {"NUL in a header name", {{"d.csv", std::string("case,x\0y\n1,2\n", 13)}}, {"kmeans", "d.csv"},
       {"d.csv, line 1, column 2: a NUL byte"}},
      {"control bytes and a long field", {{"d.csv", "case,x\n1,\x1b]0;t\x07" + std::string(100, 'a') + "\n"}},
       {"kmeans", "d.csv", "--vars", "x"},
       {"line 2, column 2: \"\\x1B]0;t\\x07" + std::string(34, 'a') + "\xE2\x80\xA6\" is not a number"}},
      {"empty seed", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--seed", ""}, {"--seed \"\": an empty value"}},
      {"empty seed after =", {{"d.csv", kGood}}, {"ensemble", "d.csv", "--seed=", "--kmeans-run", "2:distance"},
       {"--seed \"\": an empty value"}},
      {"empty outlier distance", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--outlier-distance", ""},
       {"--outlier-distance \"\""}},
      {"empty output directory", {{"d.csv", kGood}}, {"hierarchical", "d.csv", "--out", ""}, {"--out \"\""}},
      {"empty report name", {{"d.csv", kGood}}, {"kmeans", "--report", "", "d.csv"}, {"--report \"\""}},
      {"empty data file name", {{"d.csv", kGood}}, {"kmeans", ""}, {"an empty file name"}},
      {"empty assign option", {{"d.csv", kGood}}, {"assign", "m.json", "d.csv", "--k", ""}, {"--k \"\": an empty value"}},
      {"cancel at poll 0", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--cancel-at-poll", "0"},
       {"--cancel-at-poll 0"}},
      {"progress and quiet", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--progress", "--quiet"},
       {"--quiet"}},
      {"a number of groups in hexadecimal", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--max-groups", "0x3"},
       {"--max-groups: expected a whole number in decimal digits, not \"0x3\""}},
      {"a number of groups with a blank", {{"d.csv", kGood}}, {"hierarchical", "d.csv", "--min-groups", " 3"},
       {"--min-groups: expected a whole number in decimal digits, not \" 3\""}},
      {"a seed in exponent notation", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--seed", "1e3"},
       {"--seed: expected a whole number"}},
      {"a distance in hexadecimal", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--outlier-distance", "0x10"},
       {"--outlier-distance: expected a decimal number, not \"0x10\""}},
      {"an option given twice", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--seed", "3", "--seed=4"},
       {"--seed is given more than once; give it once"}},
      {"a flag given twice", {{"d.csv", kGood}}, {"ensemble", "d.csv", "--tabulate-all", "--tabulate-all"},
       {"--tabulate-all is given more than once"}},
      {"threads beyond any machine", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--threads", "2147483647"},
       {"--threads", "0 to 1024"}},
      {"a range beyond the double range", {{"d.csv", "case,x,y\n1,1.7e308,1\n2,-1.7e308,2\n3,0,3\n"}},
       {"kmeans", "d.csv", "--standardize", "range"},
       {"d.csv: --standardize range: the values of \"x\" span from -1.7e+308 to 1.7e+308, a range beyond "
        "the largest number; use --standardize z"}},
      {"UTF-32 text", {{"d.csv", std::string("\xFF\xFE\0\0c\0\0\0", 8)}}, {"kmeans", "d.csv"},
       {"d.csv: the file is UTF-32 text", "iconv -f UTF-32"}},
  };
  // Both kinds of output are asked for, so their absence afterwards means something.
  ExpectRefused(cases, {"--out", "out", "--report", "report.txt"});
  // Repeatable options stay repeatable.
  CScratchDir dir;
  // Counterpart of the "given twice" cases: the rule against repetition must not reach
  // --kmeans-run, which adds one base run each time it is given.
  dir.Write("d.csv", kGood);
  EXPECT_EQ(RunZolv(dir, {"ensemble", "d.csv", "--max-groups", "2", "--kmeans-run", "2:distance", "--kmeans-run", "2:density",
                          "--quiet"}).status, 0);
}

// A file without a header row is legal input, so it earns a warning and not a refusal: the run
// succeeds, and the warning appears even with --quiet.
TEST(ZolvErrors, AHeaderOfNumbersOnlyIsWarnedAbout) {
  CScratchDir dir;
  // The first row is taken as the header, which leaves four cases labelled 2 to 5. The name "1"
  // then heads both the case column and the first variable; that is accepted, unlike two variables
  // of one name.
  dir.Write("d.csv", "1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n");
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "2", "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("zolv: warning: d.csv: every column name of the header (line 1) is a number"),
            std::string::npos) << run.err;
  // The control run: with named columns, standard error must not mention the header at all, so the
  // warning is shown to depend on the names.
  dir.Write("named.csv", kGood);
  EXPECT_EQ(RunZolv(dir, {"kmeans", "named.csv", "--max-groups", "2", "--quiet"}).err.find("header"),
            std::string::npos);
}

// Second sweep: how columns are chosen, separators and decimal marks, missing values, foreign file
// formats, and the models read by assign. Many expectations include the remedy offered to the user
// as well as the fault.
TEST(ZolvErrors, BadDataLayoutsPreparationsAndModelsAreRefusedWithAHint) {
  // Shared by the cases in which the first column, read as case labels, looks like it may be a
  // variable: repeated labels, and new data whose first column is a variable of the model.
  const std::string idHint = "if this column is a variable, use --no-id or --id COL";
  // A small model that is accepted as it stands; its means are the centres of the two pairs in
  // kGood. Cases below copy it and replace one exact piece of text, such as "[2, 2]" with its 6
  // characters. The spelling here, blanks included, must match those searches: if find came back
  // with npos, replace would throw while the table is being built.
  const std::string model =
      "{\"format\": \"zolv-model\", \"format_version\": 1, \"engine\": \"kmeans\", "
      "\"variables\": [\"x\", \"y\"], \"standardization\": {\"method\": \"none\", "
      "\"center\": [0, 0], \"scale\": [1, 1]}, \"solutions\": [{\"k\": 2, \"sizes\": [2, 2], "
      "\"means\": [[1.5, 1.5], [8.5, 8.5]]}]}";
  const std::vector<CBadInput> cases = {
      {"repeated case label", {{"d.csv", "age,x\n54,1\n61,2\n54,3\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 4, column 1", "case label \"54\" repeats the one on line 2", idHint}},
      {"repeated text label", {{"d.csv", "\"\",x\n\"Ohio\",1\n\"Utah\",2\n\"Ohio\",3\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 4, column 1", "case label \"Ohio\" repeats the one on line 2", idHint}},
      {"--id naming no column", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--id", "nr"},
       {"d.csv: --id names \"nr\""}},
      {"--id with --no-id", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--id", "x", "--no-id"},
       {"--no-id and --id"}},
      {"--exclude naming no column", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--exclude", "x, z"},
       {"--exclude names \"z\""}},
      {"--exclude naming the case column", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--exclude", "case"},
       {"\"case\", the case label column"}},
      {"--exclude leaving nothing", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--exclude", "x,y"},
       {"leaves no variable"}},
      {"a control character in a variable's name", {{"d.csv", "case,a\x1b[31mred\n1,1\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 1, column 2", "\"a\\x1B[31mred\" holds a control character"}},
      {"two variables of one name", {{"d.csv", "case,x,y,x\n1,1,2,3\n2,2,1,3\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 1, column 4", "\"x\" heads column 2 too"}},
      {"--vars with --exclude", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--vars", "x", "--exclude", "y"},
       {"one or the other"}},
      {"semicolons without --sep", {{"d.csv", "case;x;y\n1;1,5;2\n2;2;1\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 1, column 1", "no comma but semicolons", "--sep ';'", "--decimal ,"}},
      {"tabs without --sep", {{"d.csv", "case\tx\n1\t1.5\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 1, column 1", "no comma but tabs", "--sep tab"}},
      {"comma decimals without --decimal", {{"d.csv", "case;x\n1;1,5\n"}}, {"kmeans", "d.csv", "--sep", ";"},
       {"d.csv, line 2, column 2", "\"1,5\" is not a number (for decimal commas use --decimal ,)"}},
      {"comma decimals with a full stop", {{"d.csv", "case;x\n1;1,5\n2;2.5\n"}},
       {"kmeans", "d.csv", "--sep", ";", "--decimal", ","}, {"d.csv, line 3, column 2", "\"2.5\""}},
      {"decimal equal to the separator", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--decimal", ","},
       {"--sep and --decimal"}},
      {"a digit as decimal mark", {{"d.csv", "case;x\n1;12\n"}}, {"kmeans", "d.csv", "--sep", ";", "--decimal", "1"},
       {"--decimal 1: a digit, sign or exponent letter"}},
      {"a minus as separator", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--sep", "-"}, {"--sep -: a digit"}},
      {"two-character separator", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--sep", ";;"}, {"--sep ;;"}},
      {"missing values refused", {{"d.csv", "case,x,y\n1,1,2\n2,NA,1\n3,8,\n4,9,8\n5,nan,nan\n"}},
       {"kmeans", "d.csv"},
       {"d.csv, line 3, column 2", "3 cases with a missing value", "lines 3, 4, 6", "--missing drop"}},
      {"every case dropped", {{"d.csv", "case,x\n1,NA\n2,\n"}}, {"kmeans", "d.csv", "--missing", "drop"},
       {"every case has a missing value"}},
      {"unknown --missing", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--missing", "median"}, {"--missing"}},
      {"unknown --standardize", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--standardize", "robust"},
       {"--standardize"}},
      {"Excel workbook", {{"d.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8)}}, {"kmeans", "d.xlsx"},
       {"d.xlsx: a damaged zip archive", "not a workbook zolv can read"}},
      {"zip archive without a workbook", {{"d.xlsx", kZipWithoutWorkbook}}, {"kmeans", "d.xlsx"},
       {"d.xlsx: a zip archive but not an Excel workbook"}},
      {"--sheet for a text file", {{"d.csv", kGood}}, {"kmeans", "d.csv", "--sheet", "2"},
       {"--sheet 2 is for workbooks"}},
      {"gzip file cut short", {{"d.csv.gz", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10)}},
       {"kmeans", "d.csv.gz"}, {"d.csv.gz: the gzip file is cut short"}},
      {"damaged SPSS file", {{"d.sav", "$FL2 and nothing else"}}, {"kmeans", "d.sav"},
       {"d.sav: cannot be read as an SPSS data file"}},
      {"old Excel workbook", {{"d.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"}}, {"kmeans", "d.xls"},
       {"d.xls: a compound document that holds no Excel 97-2003 workbook", "password-protected"}},
      {"UTF-16 text", {{"d.csv", "\xFF\xFE" "c"}}, {"kmeans", "d.csv"}, {"UTF-16", "iconv"}},
      {"Latin-1 text", {{"d.csv", "case,gr\xF6\xDF" "e\n1,2\n"}}, {"kmeans", "d.csv"},
       {"d.csv, line 1: the file is not UTF-8 text", "Windows-1252", "iconv"}},
      {"assign: model is not JSON", {{"m.json", "k,group\n"}, {"n.csv", kGood}}, {"assign", "m.json", "n.csv"},
       {"m.json: not JSON text: parse error at line 1, column 1: syntax error"}},
      {"assign: a NUL byte in the model", {{"m.json", std::string("{\"a\":\n 1\0}", 10)}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"}, {"m.json, line 2: a NUL byte, which a text file does not hold"}},
      {"assign: JSON that is no model", {{"m.json", "{\"a\": 1}"}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"}, {"m.json: the file is not a zolv model"}},
      {"assign: model of another format version",
       {{"m.json", "{\"format\": \"zolv-model\", \"format_version\": 9}"}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"}, {"model format version 9"}},
      {"assign: a long string the parser quotes", {{"m.json", "{\"format\": \"" + std::string(500, 'e') + "\n}"}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"}, {"m.json: not JSON text", "last read: '\"" + std::string(39, 'e') + "\xE2\x80\xA6'"}},
      {"assign: a format that is a number", {{"m.json", "{\"format\": 5}"}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"}, {"m.json: the file is not a zolv model"}},
      {"assign: a number beyond the double range",
       {{"m.json", "{\"format\": \"zolv-model\",\n \"format_version\": 1e400}"}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"}, {"m.json: line 2 (format_version): a number too large"}},
      {"assign: a long variable name with a NUL in it",
       {{"m.json", std::string(model).replace(model.find("\"x\""), 3, std::string("\"").append(300, 'v').append("\\u0000\""))},
        {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"},
       {"m.json: the variable name \"" + std::string(40, 'v') + "\xE2\x80\xA6\" is empty or holds a control character"}},
      {"assign: a solution without a group to take cases",
       {{"m.json", std::string(model).replace(model.find("[2, 2]"), 6, "[0, 0]")}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"},
       {"m.json: the solution for k 2 has no group with members and means"}},
      {"assign: a scale that no value survives",
       {{"m.json", std::string(model).replace(model.find("[1, 1]"), 6, "[1e-300, 1]")}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv"},
       {"m.json: the standardization of \"x\" (centre 0, scale 1e-300) takes the value 1 of case 1"}},
      {"assign: k the model lacks", {{"m.json", model}, {"n.csv", kGood}},
       {"assign", "m.json", "n.csv", "--k", "3"}, {"no solution for --k 3"}},
      {"assign: new data without a model variable", {{"m.json", model}, {"n.csv", "case,x\n1,1\n"}},
       {"assign", "m.json", "n.csv"}, {"n.csv: the model m.json names \"y\", but no variable column has that header"}},
      {"assign: a value whose distance overflows", {{"m.json", model}, {"n.csv", "case,x,y\n1,1,2\n7,1e200,1\n"}},
       {"assign", "m.json", "n.csv"}, {"n.csv: case \"7\" lies too far from the means of the 2-group solution"}},
      {"assign: new data whose first column is a model variable", {{"m.json", model}, {"n.csv", "x,y\n1,2\n"}},
       {"assign", "m.json", "n.csv"}, {"n.csv: the model m.json names \"x\", the case label column", idHint}},
      {"assign: bad value in the new data", {{"m.json", model}, {"n.csv", "case,y,x\n1,1,2\n2,one,1\n"}},
       {"assign", "m.json", "n.csv"}, {"n.csv, line 3, column 2", "\"one\" is not a number (y)"}},
      {"user starts with a row for a dropped case",
       {{"d.csv", "case,x\n1,1\n2,NA\n3,8\n4,9\n"}, {"s.csv", "case,k2\n1,1\n2,1\n3,2\n4,2\n"}},
       {"kmeans", "d.csv", "--missing", "drop", "--max-groups", "2", "--start", "user-case",
        "--user-starts", "s.csv"},
       {"s.csv, line 5, column 1", "holds only 3 cases analysed; 1 case with a missing value is left out"}},
      {"user means from a model without that k", {{"d.csv", kGood}, {"m.json", model}},
       {"kmeans", "d.csv", "--start", "user-means", "--user-means", "m.json", "--max-groups", "3"},
       {"m.json: the model holds no solution for k 3"}},
  };
  // Just --out is added here, because many of these cases run assign, whose help offers no
  // --report.
  ExpectRefused(cases, {"--out", "out"});
}

// The input is well formed here and the request simply cannot be met, so the exit status is 1 and
// not the 2 of a refused command line or file.
TEST(ZolvErrors, ARunThatEstimatesNothingFailsNamingTheRangeAndWritesNothing) {
  struct CEmptyRun {
    std::string data;
    // The first element is the subcommand; the loop puts the data file between it and the rest.
    std::vector<std::string> args;  // after the data file
    // The end of the message; the fixed beginning is added in the check.
    std::string expected;
  };
  // The rows without a range show the default of 2..6 groups. In the last row, dropping the NA
  // case leaves one case, and the message must count what is left, not what the file holds.
  const std::vector<CEmptyRun> cases = {
      {kGood, {"kmeans", "--min-groups", "5", "--max-groups", "7"}, "for 5..7 groups from 4 cases"},
      {kGood, {"hierarchical", "--min-groups", "5", "--max-groups", "7"}, "for 5..7 groups from 4 cases"},
      {kGood, {"ensemble", "--min-groups", "5", "--max-groups", "7"}, "for 5..7 groups from 4 cases"},
      {"case,x\n1,1\n", {"kmeans"}, "for 2..6 groups from 1 case"},
      {"case,x\n1,1\n2,NA\n", {"hierarchical", "--missing", "drop"}, "for 2..6 groups from 1 case"},
  };
  for (const CEmptyRun& c : cases) {
    CScratchDir dir;
    dir.Write("d.csv", c.data);
    // {"kmeans", "--min-groups", "5", ...} becomes kmeans d.csv --min-groups 5 and so on. A row of
    // the table therefore needs at least its subcommand.
    std::vector<std::string> args = {c.args[0], "d.csv"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    args.insert(args.end(), {"--out", "out", "--quiet"});
    const CZolvRun run = RunZolv(dir, args);
    EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.expected << "\n" << run.err;
    EXPECT_NE(run.err.find("zolv: No solution was estimated " + c.expected), std::string::npos) << run.err;
    // Not even an empty output directory may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.expected;
  }
}

TEST(ZolvErrors, HeadersOfHundredsOfThousandsOfColumnsAreMatchedInLinearTime) {
  // 150,000 columns of four-letter names (a header within the 1 MiB line
  // limit): a repeated name at the end of the header, and a model whose last
  // variable the new data lacks. Matching every name against every column
  // would take minutes.
  constexpr int kColumns = 150000;
  // Writes c as four base-26 digits from 'a' to 'z': 0 gives "aaaa", 7 gives "aaah", 26 gives
  // "aaba". 26 to the 4th is 456,976, more than the 150,000 columns, so no name comes twice by
  // itself.
  const auto name = [](int c) {
    std::string text(4, 'a');
    // Fills from the last letter backwards, dividing c by 26 after each one. For c = 27 the last
    // letter is 'b', c becomes 1, the next is 'b' too, and the result is "aabb".
    for (int i = 3; i >= 0; --i, c /= 26) text[static_cast<size_t>(i)] = static_cast<char>('a' + c % 26);
    return text;
  };
  std::string header = "case";
  std::string variables, zeros, ones;
  // The header reaches 4 + 150,000 * 5 = 750,004 bytes, inside the 1 MiB line limit. The pieces of
  // the model end each element with a comma and a newline, so its lines stay short and each list
  // still needs a closing element.
  for (int c = 0; c < kColumns; ++c) {
    const std::string column = name(c);
    header.append(",").append(column);
    variables.append("\"").append(column).append("\",\n");
    zeros += "0,\n";
    ones += "1,\n";
  }
  std::string row = "1";
  for (int c = 0; c < kColumns; ++c) row += ",1";
  // The closing elements "last", 0, 1 and 0 bring each list to 150,001 entries. The lengths have
  // to agree, or the model could be refused for its shape before its variables are looked up in
  // the new data.
  const std::string model = "{\"format\": \"zolv-model\", \"format_version\": 1, \"engine\": \"kmeans\", "
                            "\"variables\": [" + variables + "\"last\"], \"standardization\": {\"method\": \"none\", "
                            "\"center\": [" + zeros + "0], \"scale\": [" + ones + "1]}, \"solutions\": [{\"k\": 1, "
                            "\"sizes\": [1], \"means\": [[" + zeros + "0]]}]}";
  CScratchDir dir;
  // The added name needs an added value, so that the row has as many fields as the header.
  dir.Write("dup.csv", header + ",aaah\n" + row + ",1\n");
  dir.Write("new.csv", header + "\n" + row + "\n");
  dir.Write("m.json", model);
  // The clock starts after the files are built and written, so the bound at the end covers the two
  // zolv runs and not the preparation.
  const auto start = std::chrono::steady_clock::now();
  const CZolvRun dup = RunZolv(dir, {"kmeans", "dup.csv"});
  EXPECT_EQ(dup.status, 2);
  // The case column is column 1, so the name with index 7, "aaah", is in column 9, and the extra
  // one after 150,000 variables is in column 150,002.
  EXPECT_NE(dup.err.find("dup.csv, line 1, column " + std::to_string(kColumns + 2) + ": \"aaah\" heads column 9 too"),
            std::string::npos) << dup.err;
  const CZolvRun assign = RunZolv(dir, {"assign", "m.json", "new.csv"});
  EXPECT_EQ(assign.status, 2);
  EXPECT_NE(assign.err.find("names \"last\", but no variable column has that header"), std::string::npos)
      << assign.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Failures found by the engine during a run, as opposed to refused input: exit status 1 and no
// output directory.
TEST(ZolvErrors, AnEngineFailureExitsWithOneAndWritesNoFiles) {
  CScratchDir dir;
  dir.Write("d.csv", kGood);
  // Both base runs ask for more groups than there are cases, so the ensemble
  // stays empty and the consensus cannot be formed.
  const CZolvRun run = RunZolv(dir, {"ensemble", "d.csv", "--kmeans-run", "5:distance",
                                     "--hierarchical-run", "6:single", "--out", "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("zolv: The ensemble holds no solutions"), std::string::npos) << run.err;
  // Unlike a refusal of bad input, this failure comes after the run has begun, so standard output
  // already tells why each base run was left out.
  EXPECT_NE(run.out.find("could not be added to the ensemble"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));

  // Values whose squares overflow: refused by the engine, not estimated.
  dir.Write("huge.csv", "id,x\n1,0\n2,1e160\n3,2e160\n4,3e160\n5,1e161\n6,1.1e161\n");
  // The square of 1e160 is 1e320, already past the largest double of about 1.8e308. Several cases
  // are thus too large; the message must name case 6, which holds the largest value.
  const CZolvRun huge = RunZolv(dir, {"kmeans", "huge.csv", "--max-groups", "3", "--out", "out"});
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find("zolv: Case 6 has the value 1.1e+161 for variable 1 (x), too large"), std::string::npos)
      << huge.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// /dev/full can be opened for writing, but writes to it fail with "no space left". The failure
// therefore shows up only once the report is written, after the path itself has been accepted, and
// even then no result files may remain.
TEST(ZolvErrors, AReportThatCannotBeWrittenExitsWithTwoAndWritesNoFiles) {
  CScratchDir dir;
  dir.Write("d.csv", kGood);
  const CZolvRun run = RunZolv(dir, {"hierarchical", "d.csv", "--report", "/dev/full", "--out", "out"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("/dev/full: cannot write the report"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// The path given to --out exists as an ordinary file. Standard output stays empty, which shows the
// refusal precedes the estimation, and the content check shows that the file was not replaced or
// truncated.
TEST(ZolvErrors, AnOutputPathThatIsAFileIsRefusedBeforeTheRun) {
  CScratchDir dir;
  dir.Write("d.csv", kGood);
  dir.Write("out", "keep me");
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--out", "out"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--out out"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileText(dir / "out"), "keep me");
}

TEST(ZolvErrors, OutputPathsThatWouldClobberAnInputOrCannotBeMadeAreRefusedBeforeTheRun) {
  struct CPathCase {
    // Also chooses the command: a name beginning with "assign" runs assign in place of kmeans, so
    // renaming a case can change what it runs.
    const char* name;
    std::vector<std::string> args;  // after "kmeans d.csv"
    std::vector<std::string> expected;
  };
  // An input has to be recognised by the file it is and not by how its path is spelt. Comparing
  // the texts would miss "./sub/../d.csv", and even resolved paths would miss the hard link. The
  // last rows need a path below a plain file and one under /proc, where no directory can be
  // created.
  const std::vector<CPathCase> cases = {
      {"report is the data file", {"--report", "d.csv"}, {"--report d.csv is the input file d.csv"}},
      {"report is the data file spelt otherwise", {"--report", "./sub/../d.csv"}, {"input file d.csv"}},
      {"report is a hard link to the data file", {"--report", "link.csv"}, {"input file d.csv"}},
      {"report is a side file", {"--start", "user-means", "--user-means", "m.csv", "--max-groups", "2",
                                 "--report", "m.csv"}, {"input file m.csv"}},
      {"report is a result file", {"--out", "sub", "--report", "sub/means.csv"},
       {"--report sub/means.csv is the result file means.csv"}},
      {"report in a missing directory", {"--report", "none/r.txt"}, {"the directory none does not exist"}},
      {"report is a directory", {"--report", "sub"}, {"--report sub: is a directory"}},
      {"a result file would replace the data", {"--out", "."}, {"--out .: means.csv is the input file"}},
      {"assign's result would replace its model", {"--out", "."}, {"--out .: memberships.csv is the input file m.json"}},
      {"output directory under a file", {"--out", "plain/deeper"}, {"--out plain/deeper: plain is not a directory"}},
      {"output directory that cannot be made", {"--out", "/proc/zolv-out"}, {"/proc/zolv-out: cannot create"}},
  };
  for (const CPathCase& c : cases) {
    CScratchDir dir;
    dir.Write("d.csv", kGood);
    dir.Write("m.csv", "k,group,x,y\n2,1,1,2\n2,2,8,9\n");
    dir.Write("plain", "keep");
    // Has to exist for "./sub/../d.csv" to lead anywhere, and serves as a valid, empty output
    // directory for the case with sub/means.csv.
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_hard_link(dir / "d.csv", dir / "link.csv");
    // means.csv is the name of a result file of kmeans. As a hard link to the data, it makes
    // "--out ." a request to overwrite the input under another name.
    std::filesystem::create_hard_link(dir / "d.csv", dir / "means.csv");
    // An empty object is not a usable model, yet the expected message is the one about the output
    // path. The memberships.csv link below gives assign's result file the same identity as this
    // model.
    dir.Write("m.json", "{}");
    std::filesystem::create_hard_link(dir / "m.json", dir / "memberships.csv");
    // Taken after the links and the subdirectory are in place, since they belong to the starting
    // state.
    const std::set<std::string> before = Listing(dir.Path());
    std::vector<std::string> args = {"kmeans", "d.csv"};
    if (std::string(c.name).rfind("assign", 0) == 0) args = {"assign", "m.json", "d.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CZolvRun run = RunZolv(dir, args);
    EXPECT_EQ(run.status, 2) << c.name << "\n" << run.err;
    for (const std::string& part : c.expected)
      EXPECT_NE(run.err.find(part), std::string::npos) << c.name << ": no \"" << part << "\" in\n" << run.err;
    EXPECT_EQ(run.out, "") << c.name;  // refused before the estimation began
    EXPECT_EQ(Listing(dir.Path()), before) << c.name;
    // The listing compares names alone, so the data is read back to show it was not overwritten,
    // and sub is listed on its own because Listing does not descend.
    EXPECT_EQ(ReadFileText(dir / "d.csv"), kGood) << c.name;
    EXPECT_EQ(Listing(dir / "sub"), std::set<std::string>{}) << c.name;
  }
}

// One of the result files cannot be placed, and the run must then leave the others alone too:
// either the whole set of results is replaced or none of it.
TEST(ZolvErrors, AResultFileThatCannotBePutInPlaceLeavesEveryOldOneAsItWas) {
  CScratchDir dir;
  dir.Write("d.csv", kGood);
  std::filesystem::create_directory(dir / "out");
  dir.Write("out/memberships.csv", "old");
  // A directory bears the name of a result file, so no file can be written or renamed over it. The
  // older memberships.csv beside it shows whether a result that could have been placed was put
  // there anyway.
  std::filesystem::create_directory(dir / "out/means.csv");
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--out", "out"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("out/means.csv: cannot write the file"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileText(dir / "out/memberships.csv"), "old");
  // The exact set also rules out temporary files and results newly added by the failed run. The
  // parentheses around the set are needed because the macro would otherwise split its arguments at
  // the comma inside the braces.
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"means.csv", "memberships.csv"}));
}

// 512 MiB of address space for the child; none under AddressSanitizer, whose
// shadow memory alone needs far more (there an allocation sized by the range
// would fail the run instead).
#if defined(__SANITIZE_ADDRESS__)
const std::vector<std::pair<int, rlim_t>> kSmallAddressSpace = {};
#else
// Pairs of a resource and its limit, handed to RunZolv; 512 << 20 is 536,870,912 bytes. Tests that
// make no sense without the limit check for an empty list and skip themselves.
const std::vector<std::pair<int, rlim_t>> kSmallAddressSpace = {{RLIMIT_AS, rlim_t{512} << 20}};
#endif

TEST(ZolvErrors, SideFilesAreCheckedBeforeAnythingIsSizedByTheRange) {
  // Each file is far smaller than what the range would need (or, for the
  // model, endless); zolv must refuse it within a small address space
  // instead of sizing tables by the range or reading to an end.
  const std::vector<CBadInput> cases = {
      {"two rows of user means for up to 20000 groups", {{"m.csv", "k,group,x,y\n2,1,1,2\n2,2,8,9\n"}},
       {"kmeans", "d.csv", "--start", "user-means", "--user-means", "m.csv", "--max-groups", "20000"},
       {"m.csv: no row gives the means of group 1 for k 3"}},
      {"user starts for up to 100000 groups", {{"s.csv", "case,k2,k3\n1,1,1\n2,1,2\n3,2,3\n4,2,3\n"}},
       {"kmeans", "d.csv", "--start", "user-case", "--user-starts", "s.csv", "--max-groups", "100000"},
       {"s.csv, line 1, column 4", "case,k2,...,k100000"}},
      {"custom solution of two billion groups", {{"c.csv", "case,2000000000\n1,1\n2,2\n3,1\n4,1\n"}},
       {"ensemble", "d.csv", "--custom-ensemble", "c.csv"},
       {"c.csv, line 1, column 2", "2000000000 groups, more than the 4 cases"}},
      {"a model that never ends", {}, {"assign", "/dev/zero", "d.csv"}, {"/dev/zero, line 1: a NUL byte"}},
  };
  for (const CBadInput& c : cases) {
    CScratchDir dir;
    dir.Write("d.csv", kGood);
    for (const auto& [name, content] : c.files) dir.Write(name, content);
    // Status 2 within the limit is the point: running out of memory ends with status 1 and another
    // message, so it cannot pass for a refusal here.
    const CZolvRun run = RunZolv(dir, c.args, false, nullptr, kSmallAddressSpace);
    EXPECT_EQ(run.status, 2) << c.name << "\n" << run.err;
    for (const std::string& part : c.expected)
      EXPECT_NE(run.err.find(part), std::string::npos) << c.name << ": no \"" << part << "\" in\n" << run.err;
  }
}

// Feeds a FIFO with head and then line repeated, until the reader goes away
// (or a few GiB, far beyond any bound), as `<(yes LINE)` would.
class CEndlessFifo {
 public:
  // Creates the FIFO at once and leaves the writing to a thread, because opening the write end
  // depends on a reader that is started only after this constructor returns.
  CEndlessFifo(const std::string& path, std::string head, std::string line) {
    // Done on the calling thread, so the path exists before zolv is started.
    mkfifo(path.c_str(), 0600);
    // Captures by copy: path may refer to a temporary string that is gone once the constructor has
    // returned, while the thread goes on using it.
    writer_ = std::thread([=] {
      int fd = -1;
      // Without a reader yet, a non-blocking open fails: wait for zolv.
      for (int attempt = 0; attempt < 2000 && fd < 0; ++attempt) {
        // A blocking open would wait without end if zolv never opened the FIFO, and the destructor
        // would then hang in join. With 2000 attempts 5 ms apart, the thread gives up after
        // roughly 10 seconds.
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (fd < 0) return;
      // Clears O_NONBLOCK again, so that a full pipe makes write wait. Left set, write would fail
      // with EAGAIN, and the loop below would take that for the reader's end.
      fcntl(fd, F_SETFL, 0);
      // The first block holds head once, followed by whole lines up to at least 64 KiB.
      std::string block = head;
      while (block.size() < (1 << 16)) block += line;
      for (size_t written = 0; written < (size_t{4} << 30); written += block.size()) {
        // Fails with EPIPE once the reader has closed its end. This needs SIGPIPE to be ignored in
        // the test process, as the signal would otherwise kill it.
        if (write(fd, block.data(), block.size()) < 0) break;
        // Drops the first block, so that head is not sent again; the loop after it refills the
        // block with repeated lines only, and that block then serves for the remaining writes.
        if (written == 0) block.clear();
        while (block.size() < (1 << 16)) block += line;
      }
      close(fd);
    });
  }
  // Destroying a thread that is still joinable would terminate the program. The wait is bounded:
  // the thread ends when the reader goes away, when nobody opens the FIFO, or at the 4 GiB limit.
  ~CEndlessFifo() { writer_.join(); }

 private:
  std::thread writer_;
};

TEST(ZolvErrors, EndlessSideFilesAreRefusedAtTheFirstRowPastWhatTheyCanHold) {
  signal(SIGPIPE, SIG_IGN);  // the writer learns of the reader's end by EPIPE
  struct CEndless {
    const char* name;
    std::string head, line;
    std::vector<std::string> args;  // the FIFO is "side"
    std::string expected;
  };
  const std::vector<CEndless> cases = {
      {"user starts", "case,k2\n", "1,1\n",
       {"kmeans", "d.csv", "--max-groups", "2", "--start", "user-case", "--user-starts", "side"},
       "side, line 6, column 1: more rows than the cases of d.csv (one row per case)"},
      {"user means", "k,group,x,y\n", "2,1,1,2\n",
       {"kmeans", "d.csv", "--max-groups", "3", "--start", "user-means", "--user-means", "side"},
       "side, line 7, column 1: more rows than the 5 groups of k 2..3 (one row per group)"},
      {"custom ensemble", "case,2\n", "1,1\n", {"ensemble", "d.csv", "--custom-ensemble", "side"},
       "side, line 6, column 1: more rows than the cases of d.csv"},
      {"model", "{", " \n", {"assign", "side", "d.csv"}, "side: the file is larger than 256 MiB"},
  };
  for (const CEndless& c : cases) {
    CScratchDir dir;
    dir.Write("d.csv", kGood);
    // Declared after dir and so destroyed first: the writer is joined before the scratch directory
    // goes away.
    CEndlessFifo fifo(dir / "side", c.head, c.line);
    // The address space limit keeps a reader that stored all it receives from getting through: it
    // would run out of memory and not exit with status 2.
    const CZolvRun run = RunZolv(dir, c.args, false, nullptr, kSmallAddressSpace);
    EXPECT_EQ(run.status, 2) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.name << "\n" << run.err;
  }
}

TEST(ZolvErrors, ADataFileRewrittenWhileItIsReadIsRefused) {
  // Every read of d.csv is held back 0.4 s (strace), and the file grows
  // meanwhile: the reading would take the old rows and then the new ones.
  CScratchDir dir;
  const std::string data = dir.Write("d.csv", kGood);
  // -P limits the tracing to calls on this file, -f follows threads and child processes, and
  // delay_exit is in microseconds. The trace goes to /dev/null and not to standard error, where
  // the test looks for zolv's own messages.
  const std::vector<std::string> slowReads = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-P", data,
                                               "-e", "inject=read:delay_exit=400000"};
  const CZolvRun run = RunZolv(
      dir, {"kmeans", "d.csv", "--threads", "1", "--max-groups", "2", "--out", "out"}, false,
      [&](pid_t wrapper) {
        // Grows the file once zolv (strace's child) is reading it, whatever
        // the machine's load: a file grown before that is simply the file
        // zolv reads. zolv first looks at the file's first bytes alone, then
        // holds it open twice while it reads (once for the checks before and
        // after, once for the bytes), each read held back by strace.
        const std::filesystem::path target = std::filesystem::canonical(data);
        // Asks the kernel for the children of strace and counts, for each, the descriptors whose
        // link leads to the data file. The links under /proc show resolved paths, which is why the
        // target was made canonical first.
        const auto opened = [&] {
          std::ifstream children("/proc/" + std::to_string(wrapper) + "/task/" + std::to_string(wrapper) +
                                 "/children");
          for (pid_t child; children >> child;) {
            // A process or descriptor can vanish between being listed and being looked at. The
            // overloads with an error code then report it without throwing, and the next poll
            // tries again.
            std::error_code error;
            int open = 0;
            for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error))
              if (std::filesystem::read_symlink(fd.path(), error) == target) ++open;
            if (open >= 2) return true;
          }
          return false;
        };
        // If the file is never seen open twice, the wait ends after 30 seconds, so the test cannot
        // hang here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!opened() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The added row is a valid fifth case, so nothing in the content is wrong and the change
        // itself is the only ground for a refusal. The temporary stream is flushed and closed at
        // the end of this statement.
        std::ofstream(data, std::ios::app) << "5,5,5\n";
      },
      {}, slowReads);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("zolv: d.csv changed while it was read"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// The message has to help find the misplaced row, so it names the line of the case expected there
// and the line on which the case found there stands in the data.
TEST(ZolvErrors, RowsOfACustomEnsembleOutOfCaseOrderAreRefusedWithBothLines) {
  CScratchDir dir;
  dir.Write("d.csv", "case,x\n1,1\n\n2,2\n3,8\n4,9\n");
  // The same four labels in reverse, so neither the number of rows nor an unknown label can be the
  // reason for the refusal.
  dir.Write("c.csv", "case,2\n4,1\n3,1\n2,2\n1,2\n");
  const CZolvRun run = RunZolv(dir, {"ensemble", "d.csv", "--custom-ensemble", "c.csv", "--out", "out"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("c.csv, line 2, column 1: case \"4\" where d.csv has case \"1\" on line 2; "
                         "case \"4\" is on line 6 (rows must follow the cases in order)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(ZolvErrors, MemoryThatCannotBeHadGetsTheEnginesOneMessage) {
  if (kSmallAddressSpace.empty()) GTEST_SKIP() << "no address space limit under AddressSanitizer";
  // Three million cases do not fit into 128 MiB, however they are held.
  CScratchDir dir;
  std::string data = "case,x\n";
  // Each row bears the label 1, which would be refused as a repeated label with status 2 if the
  // reading got that far; the expected status 1 means memory runs out first.
  for (int i = 0; i < 3000000; ++i) data += "1,1\n";
  dir.Write("d.csv", data);
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv"}, false, nullptr, {{RLIMIT_AS, rlim_t{128} << 20}});
  EXPECT_EQ(run.status, 1);
  // Compared as a whole, so a second message or any other text on standard error fails the test.
  EXPECT_EQ(run.err, "zolv: The requested amount of memory could not be allocated.\n");
  // A thousand threads' stacks do not fit into 512 MiB: a worker that cannot
  // be started, in the engines or in zolv's own work, lacks memory too.
  // zolv's own work starts only the threads it is worth, so the hierarchical
  // run has cases enough for the engine to share out its distances.
  dir.Write("small.csv", kGood);
  std::string grid = "case,x,y\n";
  // Points of a 20 by 20 lattice with distinct labels: i = 25 gives the row "26,5,1".
  for (int i = 0; i < 400; ++i)
    grid += std::to_string(i + 1) + "," + std::to_string(i % 20) + "," + std::to_string(i / 20) + "\n";
  dir.Write("grid.csv", grid);
  const std::vector<std::vector<std::string>> runs = {
      {"kmeans", "small.csv"},
      {"hierarchical", "grid.csv", "--linkage", "complete"},
      {"ensemble", "small.csv", "--kmeans-run", "2:distance"}};
  // Taken by value, because the thread option is appended to each copy.
  for (std::vector<std::string> args : runs) {
    // 1000 lies within the accepted 0 to 1024, so the option passes its check and the failure
    // comes from starting the threads.
    args.insert(args.end(), {"--threads", "1000"});
    const CZolvRun threads = RunZolv(dir, args, false, nullptr, kSmallAddressSpace);
    EXPECT_EQ(threads.status, 1) << args[0];
    EXPECT_EQ(threads.err, "zolv: The requested amount of memory could not be allocated.\n") << args[0];
  }
}

// Complete linkage's distance matrix is compared with the memory the process
// may take before it is allocated: 12,000 cases need 575,952,000 bytes, more
// than a 512 MiB address space holds.
TEST(ZolvErrors, ADistanceMatrixBeyondTheAvailableMemoryIsRefusedWithItsSize) {
  if (kSmallAddressSpace.empty()) GTEST_SKIP() << "no address space limit under AddressSanitizer";
  CScratchDir dir;
  std::string data = "case,x\n";
  // The labels run from 1 to 12000 without repetition, which keeps the check for repeated labels
  // out of the way, while the values repeat after 97 cases.
  for (int i = 0; i < 12000; ++i) data += std::to_string(i + 1) + "," + std::to_string(i % 97) + "\n";
  dir.Write("d.csv", data);
  const CZolvRun run = RunZolv(dir, {"hierarchical", "d.csv", "--linkage", "complete", "--threads", "1"},
                               false, nullptr, kSmallAddressSpace);
  EXPECT_EQ(run.status, 1);
  // 12,000 * 11,999 / 2 = 71,994,000 pairs at 8 bytes each make 575,952,000 bytes, against the
  // limit of 536,870,912. The text stops before the amount available, which depends on what the
  // process already uses.
  const std::string expected = "zolv: The distance matrix of 12000 cases needs 575952000 bytes, more than the ";
  EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
  EXPECT_NE(run.err.find(" bytes available to the process.\n"), std::string::npos) << run.err;
}

TEST(ZolvErrors, HelpListsEveryOptionWithItsDefault) {
  CScratchDir dir;
  // Run in an empty directory and without a data file: asking for help must work without the
  // otherwise required input.
  const CZolvRun kmeans = RunZolv(dir, {"kmeans", "--help"});
  EXPECT_EQ(kmeans.status, 0);
  // Each option and each default is searched for on its own, so the layout and order of the help
  // text are free to change.
  for (const char* text : {"--min-groups", "=2", "--max-groups", "=6", "--replications", "=10",
                           "--iterations", "=100", "--min-group-size", "=1", "--outlier-distance",
                           "--start", "=distance", "--seed", "=1", "--user-starts", "--user-means",
                           "--vars", "--no-id", "--report", "--out", "--progress", "--quiet",
                           "--sorted-deviations", "--tabulate-all", "--id", "--exclude", "--sep", "--decimal",
                           "--missing", "=refuse", "--standardize", "=none", "--keep", "=reproducible", "Exit status"})
    EXPECT_NE(kmeans.out.find(text), std::string::npos) << text;
  // The option is accepted, as the "cancel at poll 0" case shows, but it is kept out of the help.
  EXPECT_EQ(kmeans.out.find("--cancel-at-poll"), std::string::npos);
  const CZolvRun assign = RunZolv(dir, {"assign", "--help"});
  for (const char* text : {"MODEL.json", "--k", "--out", "--id", "--missing", "memberships.csv on standard output"})
    EXPECT_NE(assign.out.find(text), std::string::npos) << text;
  // assign has no report and no default number of groups.
  for (const char* text : {"--report", "=0"}) EXPECT_EQ(assign.out.find(text), std::string::npos) << text;
  const CZolvRun hierarchical = RunZolv(dir, {"hierarchical", "--help"});
  EXPECT_NE(hierarchical.out.find("=average"), std::string::npos);
  const CZolvRun ensemble = RunZolv(dir, {"ensemble", "--help"});
  for (const char* text : {"--kmeans-run", "--hierarchical-run", "--custom-ensemble", "--seed"})
    EXPECT_NE(ensemble.out.find(text), std::string::npos) << text;
}

}  // namespace
