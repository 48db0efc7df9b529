/*
 * Turns the command line into one COptions. ParseCommandLine declares the subcommands with CLI11,
 * lets two passes over the raw arguments refuse empty and repeated options, and then parses.
 * Option texts that stand for codes, lists or characters land in local strings first and are
 * converted afterwards through the name tables and the small parsers; Validate then checks the
 * rules between options, and default ensemble runs are added last. Bad usage raises CInputError,
 * while help and version requests are answered at once and yield no options.
 */
#include "cli/session/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <utility>

#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/session/standard_output.h"

namespace {

// Far above any useful number of groups; keeps the engines' per-k tables small.
constexpr int32_t kGroupsLimit = 100000;
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Far above any machine's cores; a setting beyond it would only fail later,
// after starting threads until the address space runs out.
constexpr int32_t kThreadsLimit = 1024;

// The parser reads "0x3", "0b11", "3 " and " 3" as numbers; zolv's numbers
// are written as its data files write them: an optional sign and decimal
// digits (with a fraction and an exponent for a distance).
bool IsDecimal(const std::string& text, bool whole) {
  // i is the only cursor: each part of the number moves it on, and the text is accepted only if it
  // ends at the last character. "-1.5e3" goes sign, 1, point, 5, e, 3 and reaches size 6.
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // Counts digits before and after the point together, so ".5" and "5." pass while "." and a lone
  // sign do not.
  size_t count = i - digits;
  if (!whole && i < text.size() && text[i] == '.') {
    const size_t fraction = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    count += i - fraction;
  }
  if (count == 0) return false;
  if (!whole && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    // An exponent needs a digit of its own after the optional sign: "1e" and "1e+" are refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponent = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == exponent) return false;
  }
  // Anything left over refuses the text: "3 " stops at the blank, "0x3" at the x, and "1.5" at the
  // point when whole is set.
  return i == text.size();
}
// For CLI11 an empty answer means that the value passes; any other text becomes the error message.
const CLI::Validator kWholeNumber(
    [](std::string& value) {
      return IsDecimal(value, true) ? std::string()
                                    : "expected a whole number in decimal digits, not " + Quoted(value);
    },
    "", "whole number");
const CLI::Validator kDecimalNumber(
    [](std::string& value) {
      return IsDecimal(value, false) ? std::string() : "expected a decimal number, not " + Quoted(value);
    },
    "", "decimal number");

// Option values and the engine codes they stand for, in the order --help lists them.
using CNameTable = std::vector<std::pair<std::string, int32_t>>;

// The start strategies from the engine's table; with onlyRuns, those an
// ensemble's k-means run can use.
CNameTable StartNames(bool onlyRuns) {
  CNameTable names;
  // An empty runName marks a strategy that an ensemble's k-means run cannot use.
  for (const orvane::CStartStrategyText& text : orvane::kStartStrategyTexts)
    if (!onlyRuns || text.runName[0] != L'\0') names.emplace_back(text.optionName, text.value);
  return names;
}
// The tables are built during static initialization, in the order they stand here. kEngineLinkages
// copies kLinkages and so must stay below it.
const CNameTable kStarts = StartNames(false);
const CNameTable kRunStarts = StartNames(true);
CNameTable LinkageNames() {
  CNameTable names;
  for (const CLinkageText& text : kLinkageTexts) names.emplace_back(text.optionName, text.value);
  return names;
}
const CNameTable kLinkages = LinkageNames();
// The hierarchical subcommand's linkages: the table's, and "centroid", the
// name other libraries give the engine's average (the distance between the
// group means). An ensemble base run's average is the mean distance between
// members, so base runs take only the table's names.
CNameTable EngineLinkageNames() {
  CNameTable names = kLinkages;
  // Puts centroid right behind average in the help text. The position is computed from the code,
  // so the table has to list its linkages in code order starting at 0. Both names then lead to the
  // same code.
  names.insert(names.begin() + orvane::LM_AVERAGE + 1, {kCentroidLinkageName, orvane::LM_AVERAGE});
  return names;
}
const CNameTable kEngineLinkages = EngineLinkageNames();

constexpr const char* kFooter =
    "Output: the report on standard output (or --report FILE), a progress bar on standard error\n"
    "when it is a terminal. Ctrl-C cancels at the engine's next check; a second Ctrl-C ends zolv.\n"
    "Exit status: 0 success, 1 the engine failed, 2 bad usage or bad input, 130 cancelled.";

constexpr const char* kAssignFooter =
    "Output: memberships.csv on standard output (or into --out DIR). Ctrl-C while reading ends\n"
    "zolv with status 130.\n"
    "Exit status: 0 success, 1 out of memory, 2 bad usage or bad input, 130 cancelled.";

// Feeds the IsMember checks, so that the names the parser accepts and the ones Lookup can find
// come from the same table.
std::vector<std::string> Keys(const CNameTable& names) {
  std::vector<std::string> keys;
  for (const auto& entry : names) keys.push_back(entry.first);
  return keys;
}

// The code of name, or -1.
int32_t Lookup(const CNameTable& names, const std::string& name) {
  // -1 can mean "not found" only as long as no table holds a negative code.
  for (const auto& [key, code] : names)
    if (key == name) return code;
  return -1;
}

// Joins the names with a bar, as in "a|b|c", for help texts and error messages.
std::string Names(const CNameTable& names) {
  std::string joined;
  for (const auto& [name, code] : names) joined += (joined.empty() ? "" : "|") + name;
  return joined;
}

// The names of a comma-separated list, blanks around each name dropped.
std::vector<std::string> SplitNames(const std::string& option, const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    // With no comma left, the count is npos and substr takes the rest. "age, income" gives "age"
    // from position 0 and then " income" from position 4, which is trimmed to "income".
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(" \t") - first + 1);
    // Also catches a trailing comma: after "a," the search starts at the end of the text and finds
    // an empty last name. Blanks inside a name stay, and a comma cannot be part of one.
    if (name.empty()) throw CInputError(option + " " + list + ": an empty column name");
    names.push_back(name);
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// The one character of --sep or --decimal.
char SingleCharacter(const std::string& option, const std::string& value) {
  // A tab is awkward to type in a shell, so the two characters \t and the word tab both stand for
  // it; this has to precede the length test, which would refuse them.
  if (value == "\\t" || value == "tab") return '\t';
  // The length is counted in bytes, so a character that takes several bytes in UTF-8 is refused as
  // well.
  if (value.size() != 1 || value[0] == '"' || value[0] == '\n' || value[0] == '\r')
    throw CInputError(option + " " + value + ": expected one character other than a quote or a line break");
  // A character that belongs to numbers would silently change them ("12"
  // read with the decimal mark 1 is 0.2).
  if (std::isdigit(static_cast<unsigned char>(value[0])) || std::strchr("+-eE", value[0]) != nullptr)
    throw CInputError(option + " " + value + ": a digit, sign or exponent letter is part of the numbers");
  return value[0];
}

// "K:NAME" of --kmeans-run and --hierarchical-run.
CEnsembleRunOption ParseRun(const std::string& option, const std::string& value, bool kmeans) {
  // The table decides which names are valid and also which ones the error message lists; a
  // hierarchical run gets kLinkages, so centroid is refused here.
  const CNameTable& names = kmeans ? kRunStarts : kLinkages;
  const std::string form = option + " " + value + ": expected K:" + Names(names);
  const size_t colon = value.find(':');
  if (colon == std::string::npos) throw CInputError(form);
  CEnsembleRunOption run;
  run.kmeans = kmeans;
  const char* first = value.data();
  const char* last = value.data() + colon;
  // Reads just the part before the colon. For "3:average" the colon is at 1, groups becomes 3 and
  // end equals last.
  const auto [end, error] = std::from_chars(first, last, run.groups);
  // end != last refuses trailing characters such as the x in "3x:average"; an empty number or one
  // too large for int32_t comes back as an error code. A negative number does parse and is left to
  // the range test below.
  if (error != std::errc() || end != last || colon == 0) throw CInputError(form);
  if (run.groups < 1 || run.groups > kGroupsLimit)
    throw CInputError(option + " " + value + ": the number of groups must be in 1.." +
                      std::to_string(kGroupsLimit));
  // An empty name, as in "3:", is not in the table and is refused as well. The code goes into
  // start for a k-means run and into linkage for a hierarchical one; the other field keeps its
  // default.
  const int32_t code = Lookup(names, value.substr(colon + 1));
  if (code < 0) throw CInputError(form);
  (kmeans ? run.start : run.linkage) = code;
  return run;
}

// The message is an ordinary argument and is built even when ok is true, so the expressions that
// form it must work for valid options too.
void Check(bool ok, const std::string& message) {
  if (!ok) throw CInputError(message);
}

// Cross-option rules that single validators cannot express.
void Validate(const COptions& o) {
  // The separator defaults to a comma, so --decimal , given alone already ends here, which is why
  // the message spells out the pair to use.
  Check(o.data.separator != o.data.decimal,
        "--sep and --decimal are both \"" + std::string(1, o.data.separator) +
            "\": use --sep ';' with --decimal ,");
  Check(o.data.vars.empty() || o.data.exclude.empty(),
        "--vars names the variables to use and --exclude the ones to leave out: give one or the other");
  Check(!o.data.noId || o.data.idColumn.empty(), "--no-id and --id: give one or the other");
  // The rules above concern reading data, which assign shares with the other subcommands; those
  // below concern an estimation, which it does not run.
  if (o.command == ECommand::kAssign) return;
  Check(o.maxGroups >= o.minGroups, "--max-groups " + std::to_string(o.maxGroups) +
                                        " is below --min-groups " + std::to_string(o.minGroups));
  if (o.command == ECommand::kKMeans) {
    const int64_t work = int64_t{o.iterations} * o.replications * (o.maxGroups - o.minGroups + 1);
    Check(work <= kIntMax,
          "--iterations x --replications x (number of group counts) is " + std::to_string(work) +
              ", above the limit of " + std::to_string(kIntMax));
    // %g keeps the number short in the message: 0.5 appears as 0.5, where std::to_string would
    // give 0.500000.
    char distance[32];
    std::snprintf(distance, sizeof distance, "%g", o.outlierDistance);
    Check(o.outlierDistance == 0.0 || (o.outlierDistance >= 1.0 && std::isfinite(o.outlierDistance)),
          std::string("--outlier-distance ").append(distance).append(
              ": use 0 (no outliers) or a finite distance of at least 1"));
    // These four rules tie each file to its strategy in both directions, so RunKMeans can decide
    // by the file name alone whether there are starts or means to read.
    Check(o.start != orvane::SS_USER_CASE || !o.userStarts.empty(),
          "--start user-case needs --user-starts FILE");
    Check(o.start != orvane::SS_USER_MEAN || !o.userMeans.empty(),
          "--start user-means needs --user-means FILE");
    Check(o.userStarts.empty() || o.start == orvane::SS_USER_CASE,
          "--user-starts is used only with --start user-case");
    Check(o.userMeans.empty() || o.start == orvane::SS_USER_MEAN,
          "--user-means is used only with --start user-means");
  }
  if (o.command == ECommand::kEnsemble) {
    // The consensus step ranks its replications by agreement, which one group
    // leaves undefined: such a run could only fail after all its work.
    Check(o.minGroups >= 2, "ensemble --min-groups " + std::to_string(o.minGroups) +
                                ": a consensus solution needs at least 2 groups");
    // At this point o.runs holds only runs given on the command line, because ParseCommandLine
    // adds the default runs after this check. Adding them earlier would make every
    // --custom-ensemble fail here.
    Check(o.runs.empty() || o.customEnsemble.empty(),
          "--custom-ensemble replaces the base runs: give one or the other");
  }
}

// Refuses an empty value for any option that takes one ("--seed ''" or
// "--seed=") and an empty file name, before the parser could read an
// empty value as a default or as no value at all.
void RefuseEmptyValues(const std::vector<CLI::App*>& subcommands, int argc,
                       const char* const* argv) {
  // Whether name is an option that takes a value in any subcommand.
  const auto takesValue = [&](const std::string& name) {
    // The first subcommand that knows the name answers for all of them, so an option name has to
    // be of the same kind, flag or value, wherever it occurs. A flag expects no value and fails
    // the test.
    for (const CLI::App* sub : subcommands)
      if (const CLI::Option* option = sub->get_option_no_throw(name))
        return option->get_expected_max() > 0 && option->get_type_size_max() > 0;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The = must be both the last character and the first one of its kind. "--seed=" is refused,
    // whereas "--sep==" passes, since its first = is at 5 and not at the end: there the value is
    // the character = itself.
    if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1)
      throw CInputError(arg.substr(0, arg.size() - 1) + " \"\": an empty value");
    if (!arg.empty()) continue;
    // An empty argument belongs to the option before it if that one takes a value; otherwise it
    // can only be a positional argument, which is a file name.
    if (i > 1 && takesValue(argv[i - 1]))
      throw CInputError(std::string(argv[i - 1]) + " \"\": an empty value");
    throw CInputError("\"\": an empty file name");
  }
}

// Refuses an option given twice (but the repeatable ones), whose second
// value would otherwise be refused in the parser's own words.
void RefuseRepeatedOptions(const std::vector<CLI::App*>& subcommands, int argc, const char* const* argv) {
  const CLI::App* sub = nullptr;
  int first = 1;
  // The increment still runs after a match, so first ends up on the argument that follows the
  // subcommand's name.
  for (; first < argc && sub == nullptr; ++first)
    for (const CLI::App* candidate : subcommands)
      if (candidate->get_name() == argv[first]) sub = candidate;
  // Without a subcommand there are no options to look up; the parser reports that case itself.
  if (sub == nullptr) return;
  std::vector<const CLI::Option*> seen;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return;  // the rest are arguments
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
    const size_t equals = arg.find('=');
    // Without an = the position is npos and name is the whole argument.
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = sub->get_option_no_throw(name);
    // An unknown name is left to the parser's own error, and --help may be repeated.
    if (option == nullptr || name == "--help") continue;
    const bool takesValue = option->get_expected_max() > 0 && option->get_type_size_max() > 0;
    // Steps over the value so that one which looks like an option is not counted as one: in "--id
    // --sheet", --sheet is a column name. If the value is missing, i runs past the end and the
    // loop stops.
    if (takesValue && equals == std::string::npos) ++i;  // its value
    // --kmeans-run and --hierarchical-run carry this policy and may be repeated.
    if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll) continue;
    // Compares option objects rather than texts, so "--seed 1 --seed=2" counts as a repetition.
    // Flags are covered too: --quiet given twice is refused.
    if (std::find(seen.begin(), seen.end(), option) != seen.end())
      throw CInputError(name + " is given more than once; give it once");
    seen.push_back(option);
  }
}

}  // namespace

// The base runs used when neither runs nor a custom ensemble are given: for each number of groups
// three k-means runs, one per starting strategy, and after all of those one average-linkage run
// per number of groups. For 2 to 3 groups, k goes from 2 to 4, which makes 9 k-means and 3
// hierarchical runs.
std::vector<CEnsembleRunOption> DefaultEnsembleRuns(int32_t minGroups, int32_t maxGroups) {
  std::vector<CEnsembleRunOption> runs;
  // The runs reach one group beyond maxGroups, unless adding 1 would overflow.
  const int32_t last = maxGroups < kIntMax ? maxGroups + 1 : maxGroups;
  // The linkage in a k-means run is only a filler, as is the start in a hierarchical one:
  // RunEnsemble passes on the field that fits the kind of run.
  for (int32_t k = minGroups; k <= last && k >= minGroups; ++k)
    for (int32_t start : {orvane::SS_DISTANCE, orvane::SS_HIERARCHICAL, orvane::SS_DENSITY})
      runs.push_back({true, k, start, orvane::LM_SINGLE});
  for (int32_t k = minGroups; k <= last && k >= minGroups; ++k)
    runs.push_back({false, k, orvane::SS_DISTANCE, orvane::LM_AVERAGE});
  return runs;
}

// The way back from a code to its option name; a code the table lacks is written as its number
// instead of failing.
std::string StartName(int32_t start) {
  for (const auto& [name, code] : kStarts)
    if (code == start) return name;
  return std::to_string(start);
}

// Searches kLinkages and not kEngineLinkages, so the average's code comes back under the table's
// name even when centroid was typed.
std::string LinkageName(int32_t linkage) {
  for (const auto& [name, code] : kLinkages)
    if (code == linkage) return name;
  return std::to_string(linkage);
}

// Answers the checked options, or nullopt when help or the version was printed and nothing is left
// to run. Raises CInputError for bad usage, whether the parser, one of the raw argument passes or
// a later conversion finds it.
std::optional<COptions> ParseCommandLine(int argc, const char* const* argv) {
  // The parser keeps references to the fields of o and to the strings declared below and writes
  // through them during parse, so they must all outlive app.
  COptions o;
  CLI::App app{"zolv: cluster analysis of the cases in a CSV file (k-means, hierarchical, "
               "ensemble).\nThe report goes to standard output; --out DIR writes the solutions."};
  app.name("zolv");
  app.footer("Run zolv SUBCOMMAND --help for the options of each subcommand and their defaults.\n" +
             std::string(kFooter));
  // Exactly one subcommand has to be given. Sharing variables between subcommands and choosing
  // o.command after the parse both rest on this.
  app.require_subcommand(1);
  // Subcommands inherit these settings when they are created, so this must come before
  // add_subcommand. Capturing takes the variable's value at add_option as the default shown in the
  // help, so each variable needs its default by then.
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", std::string("zolv ") + ZOLV_VERSION);

  CLI::App* kmeans = app.add_subcommand(
      "kmeans", "k-means with replications from chosen starting points, the most reproducible kept");
  CLI::App* hierarchical = app.add_subcommand(
      "hierarchical", "agglomerative clustering with single, average (centroid), complete or Ward's linkage");
  CLI::App* ensemble = app.add_subcommand(
      "ensemble", "consensus clustering over an ensemble of base solutions");
  CLI::App* assign = app.add_subcommand(
      "assign", "assign new cases to the nearest group mean of a model.json that --out wrote");

  // These defaults are not run through the IsMember checks, so each must be a name that the
  // conversion after the parse knows.
  std::string start = "distance";
  std::string linkage = "average";
  std::string vars;
  std::string exclude;
  std::string categorical;
  std::string separator = ",";
  std::string decimal = ".";
  std::string missing = "refuse";
  std::vector<CLI::Option*> missingOptions;
  std::string standardize = "none";
  std::string keep = "reproducible";
  std::vector<std::string> kmeansRuns;
  std::vector<std::string> hierarchicalRuns;
  const CLI::Range groupsRange(1, kGroupsLimit);

  assign->footer(kAssignFooter);
  assign->add_option("MODEL", o.modelFile, "model.json written by --out")
      ->required()
      ->type_name("MODEL.json");
  assign->add_option("DATA", o.dataFile,
                     "data file of the new cases (any format zolv reads): a case label column "
                     "and a column for each column of the model (found by their headers)")
      ->required()
      ->type_name("FILE");
  assign->add_option("--k", o.assignGroups,
                     "assign to the solution of this number of groups only (default: every "
                     "solution in the model)")
      ->check(kWholeNumber)->check(groupsRange)
      ->default_str("");  // 0 stands for "every solution", not a value to give
  assign->add_option("--out", o.outDir, "write memberships.csv into DIR instead of standard output")
      ->type_name("DIR");

  // Each subcommand gets its own option object, but all of them write to the same variable; since
  // a single subcommand is parsed, they cannot overwrite each other.
  for (CLI::App* sub : {kmeans, hierarchical, ensemble, assign}) {
    sub->add_option("--id", o.data.idColumn,
                    "the case label column, by its header (default: the first column); labels "
                    "are any text, unique")
        ->type_name("COL");
    sub->add_flag("--no-id", o.data.noId,
                  "the file has no case label column: label the cases 1, 2, ...");
    sub->add_option("--sheet", o.data.sheet,
                    "a workbook's sheet, by its name or 1-based number (default: the first)")
        ->type_name("NAME|NUMBER");
    sub->add_option("--sep", separator, "the field separator of the data file, e.g. ';'")
        ->type_name("CHAR");
    sub->add_option("--decimal", decimal, "the decimal mark of the data file's values, e.g. ,")
        ->type_name("CHAR");
    // Kept per subcommand so that, after the parse, a --missing that was typed can be told from
    // the default, even if its value is the default one.
    missingOptions.push_back(sub->add_option("--missing", missing,
                    "cases with an empty, NA or NaN value: refuse the file, drop the cases "
                    "(they get empty fields in memberships.csv), or fill in the variable's mean "
                    "over the cases that have it")
        ->check(CLI::IsMember({"refuse", "drop", "mean"}))
        ->type_name("refuse|drop|mean"));
  }

  for (CLI::App* sub : {kmeans, hierarchical, ensemble}) {
    sub->footer(kFooter);
    sub->add_option("DATA", o.dataFile,
                    "data file (CSV, TSV or text, .gz, - for standard input; .xlsx, .xls; "
                    ".sav, .zsav, .dta, .sas7bdat, .xpt): a header row, then one row per case; "
                    "column 1 (or --id COL) holds the case labels, the other columns are variables")
        ->required()
        ->type_name("FILE");
    // The parser accepts 1 for all three subcommands; the ensemble's lower bound of 2 is enforced
    // in Validate.
    sub->add_option("--min-groups", o.minGroups,
                    sub == ensemble ? "smallest number of groups to estimate, at least 2"
                                    : "smallest number of groups to estimate")
        ->check(kWholeNumber)->check(groupsRange);
    sub->add_option("--max-groups", o.maxGroups,
                    "largest number of groups to estimate (not below --min-groups)")
        ->check(kWholeNumber)->check(groupsRange);
    sub->add_flag("--sorted-deviations", o.sortedDeviations,
                  "also list each group's deviations from the grand means sorted by size");
    sub->add_flag("--tabulate-all", o.tabulateAll,
                  "cross-tabulate every pair of solutions, not only neighbouring ones");
    sub->add_option("--vars", vars,
                    "comma-separated variable columns to use, in this order (default: all)")
        ->type_name("A,B,...");
    sub->add_option("--exclude", exclude,
                    "comma-separated columns to leave out of the variables (default: none)")
        ->type_name("A,B,...");
    sub->add_option("--categorical", categorical,
                    "comma-separated variables coded as one 0/1 indicator per level, named "
                    "VAR=LEVEL, in sorted order where the variable stood")
        ->type_name("A,B,...");
    sub->add_option("--standardize", standardize,
                    "analyse each variable as is (none), as z-scores (z: minus the mean, divided "
                    "by the standard deviation) or scaled to 0..1 (range)")
        ->check(CLI::IsMember({"none", "z", "range"}))
        ->type_name("none|z|range");
    sub->add_option("--report", o.reportFile, "write the engine's report to FILE instead of standard output")
        ->type_name("FILE");
    sub->add_option("--out", o.outDir,
                    "write memberships.csv, means.csv, summary.csv, model.json, profiles.csv, "
                    "profile_tests.csv, results.xlsx and report.html (replications.csv, "
                    "ensemble.csv, merges.csv, treecut.csv) into DIR, created if needed")
        ->type_name("DIR");
    CLI::Option* progress = sub->add_flag(
        "--progress", o.progress,
        "draw the progress bar on standard error even when it is not a terminal");
    CLI::Option* quiet = sub->add_flag("--quiet", o.quiet, "draw no progress bar");
    // The parser refuses the two flags together, so the session never has to choose between them.
    progress->excludes(quiet);
    sub->add_option("--threads", o.threads,
                    "worker threads: 0 (the default) every core, 1 the calling thread only; "
                    "the results do not depend on it")
        ->check(kWholeNumber)->check(CLI::Range(0, kThreadsLimit));
    // Test aid, hidden from --help: answer the Nth cancel poll as Ctrl-C would.
    // (Checked after parsing: the parser leaves hidden options unnamed in its messages.)
    sub->add_option("--cancel-at-poll", o.cancelAtPoll)->check(kWholeNumber)->group("");
  }
  for (CLI::App* sub : {kmeans, ensemble})
    sub->add_option("--seed", o.seed,
                    "random seed; the default is fixed so that a rerun repeats the analysis "
                    "exactly, 0 takes a seed from the clock")
        ->check(kWholeNumber);

  kmeans->add_option("--replications", o.replications, "k-means runs per number of groups")
      ->check(kWholeNumber)->check(CLI::Range(1, kIntMax));
  kmeans->add_option("--iterations", o.iterations, "most passes of one k-means run")
      ->check(kWholeNumber)->check(CLI::Range(1, kIntMax));
  kmeans->add_option("--min-group-size", o.minGroupSize,
                     "smallest group a kept solution may have")
      ->check(kWholeNumber)->check(CLI::Range(0, kIntMax));
  kmeans->add_option("--keep", keep,
                     "which replication each number of groups keeps: reproducible (the most "
                     "reproducible, the engine's rule) or lowest-ss (the lowest within-group sum "
                     "of squares among those with the minimum group size)")
      ->check(CLI::IsMember({"reproducible", "lowest-ss"}))
      ->type_name("RULE")
      ->default_str("reproducible");
  // Only the notation is checked here; values between 0 and 1, which are neither "off" nor a
  // usable distance, are refused in Validate.
  kmeans->add_option("--outlier-distance", o.outlierDistance,
                     "0: no outliers; D >= 1: a case whose squared distance to its group exceeds "
                     "D times the mean square is left unassigned")
      ->check(kDecimalNumber);
  kmeans->add_option("--start", start, "starting points: " + Names(kStarts))
      ->check(CLI::IsMember(Keys(kStarts)))
      ->type_name("NAME");
  kmeans->add_option("--user-starts", o.userStarts,
                     "starting groups for --start user-case: header case,k<min>,...,k<max>, one "
                     "row per case in data order with its 1-based group for each number of "
                     "groups (0 leaves the case out)")
      ->type_name("FILE");
  kmeans->add_option("--user-means", o.userMeans,
                     "starting means for --start user-means: header k,group,<variables> (in any "
                     "order), one row per group (1-based) of every number of groups")
      ->type_name("FILE");

  hierarchical->add_option("--linkage", linkage,
                           "linkage: " + Names(kEngineLinkages) +
                               " (average and centroid: the distance between the group means)")
      ->check(CLI::IsMember(Keys(kEngineLinkages)))
      ->type_name("NAME");

  // The pointer is kept to recognise this option in the parse order later; the texts collected in
  // kmeansRuns alone would not tell where they stood among the hierarchical runs.
  CLI::Option* kmeansRun =
      ensemble
          ->add_option("--kmeans-run", kmeansRuns,
                       "add a k-means base run of K groups, START " + Names(kRunStarts) +
                           " (repeatable; runs keep the order given)")
          ->expected(1)
          ->allow_extra_args(false)  // one value per occurrence: a later DATA stays positional
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->type_name("K:START")
          ->default_str("");
  CLI::Option* hierarchicalRun =
      ensemble
          ->add_option("--hierarchical-run", hierarchicalRuns,
                       "add a hierarchical base run of K groups, LINKAGE " + Names(kLinkages) +
                           " (average: the mean distance between the members of two groups; "
                           "repeatable)")
          ->expected(1)
          ->allow_extra_args(false)  // one value per occurrence: a later DATA stays positional
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->type_name("K:LINKAGE")
          ->default_str("");
  ensemble->add_option("--custom-ensemble", o.customEnsemble,
                       "use these base solutions instead of runs: header case,<groups of "
                       "solution 1>,..., one row per case with its 1-based groups")
      ->type_name("FILE");

  try {
    // Both passes read argv directly and have to run before parse, which would otherwise meet the
    // empty or repeated values first.
    RefuseEmptyValues({kmeans, hierarchical, ensemble, assign}, argc, argv);
    RefuseRepeatedOptions({kmeans, hierarchical, ensemble, assign}, argc, argv);
    // In CLI11 the help and version requests are parse errors by type, so their handlers must
    // stand before the general one, which would report them as bad usage.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // help() passes on to the subcommand that was parsed, so "zolv kmeans --help" lists the
    // k-means options.
    WriteStandardOutput(app.help());
    return std::nullopt;
  } catch (const CLI::CallForAllHelp&) {
    WriteStandardOutput(app.help("", CLI::AppFormatMode::All));
    return std::nullopt;
  } catch (const CLI::CallForVersion& e) {
    WriteStandardOutput(std::string(e.what()) + "\n");
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    throw CInputError(std::string(e.what()) + "\nRun with --help for more information.");
  }

  // Exactly one subcommand was parsed, so if it is none of the first three it is ensemble.
  o.command = kmeans->parsed()         ? ECommand::kKMeans
              : hierarchical->parsed() ? ECommand::kHierarchical
              : assign->parsed()       ? ECommand::kAssign
                                       : ECommand::kEnsemble;
  // Lookup cannot answer -1 for a typed name here, because IsMember has checked it against the
  // same table.
  o.start = Lookup(kStarts, start);
  o.linkage = Lookup(kEngineLinkages, linkage);
  // An empty string can only mean that the option was not given, as RefuseEmptyValues has already
  // turned away empty values.
  if (!vars.empty()) o.data.vars = SplitNames("--vars", vars);
  if (!exclude.empty()) o.data.exclude = SplitNames("--exclude", exclude);
  if (!categorical.empty()) o.data.categorical = SplitNames("--categorical", categorical);
  o.data.separator = SingleCharacter("--sep", separator);
  o.data.decimal = SingleCharacter("--decimal", decimal);
  // The result is dereferenced without a test, so MissingFromName has to know every name in the
  // IsMember list of --missing, and the default as well. The same goes for StandardizeFromName
  // below.
  o.data.missing = *MissingFromName(missing);
  for (const CLI::Option* option : missingOptions) o.missingGiven = o.missingGiven || option->count() > 0;
  o.standardize = *StandardizeFromName(standardize);
  o.keepLowestSS = keep == "lowest-ss";

  // The runs in the order their options appeared on the command line.
  size_t nextKMeans = 0, nextHierarchical = 0;
  // The parse order has one entry per occurrence, and each entry takes the next text of its kind.
  // With --kmeans-run 3:distance --hierarchical-run 4:average --kmeans-run 2:distance, the runs
  // become 3, 4 and 2 groups in that order. For the other subcommands the list is empty.
  for (const CLI::Option* option : ensemble->parse_order()) {
    if (option == kmeansRun && nextKMeans < kmeansRuns.size())
      o.runs.push_back(ParseRun("--kmeans-run", kmeansRuns[nextKMeans++], true));
    else if (option == hierarchicalRun && nextHierarchical < hierarchicalRuns.size())
      o.runs.push_back(ParseRun("--hierarchical-run", hierarchicalRuns[nextHierarchical++], false));
  }
  // Testing the count lets an untouched default through and refuses only a typed value below 1.
  for (CLI::App* sub : {kmeans, hierarchical, ensemble})
    if (sub->parsed() && sub->count("--cancel-at-poll") > 0 && o.cancelAtPoll < 1)
      throw CInputError("--cancel-at-poll " + std::to_string(o.cancelAtPoll) +
                        ": the poll must be in 1.." + std::to_string(kIntMax));
  Validate(o);
  // Waits for Validate, which has made sure that the range of groups is not reversed and starts at
  // 2 or more. With a custom ensemble, runs stays empty; defaultEnsemble records that the runs
  // were not the user's choice.
  if (o.command == ECommand::kEnsemble && o.runs.empty() && o.customEnsemble.empty()) {
    o.runs = DefaultEnsembleRuns(o.minGroups, o.maxGroups);
    o.defaultEnsemble = true;
  }
  return o;
}
