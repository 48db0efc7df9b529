/*
 * Turns the outcome of a run into the JSON text of a model, and reads such a text back while
 * checking the entries it takes. FormatModel gathers the options, the coding of the data, the
 * standardization and the solutions into one ordered object. In the other direction ReadModel
 * scans and parses the file, hands the tree to ReadModelEntries, and turns JSON library failures
 * into CInputError messages. UserMeansFromModel builds on ReadModel and moves the stored group
 * means from the scale of the model's run to that of the present one. Means of empty groups are
 * null in the file and NaN in memory.
 */
#include "cli/output/model_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "cli/input/csv_text_scanner.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/text_file.h"

using json = nlohmann::ordered_json;

namespace {

const char* EngineName(ECommand command) {
  switch (command) {
    case ECommand::kKMeans: return "kmeans";
    case ECommand::kHierarchical: return "hierarchical";
    case ECommand::kEnsemble: return "ensemble";
    // Leaves the switch for the return after it, which also serves a value outside the
    // enumerators.
    case ECommand::kAssign: break;
  }
  return "assign";
}

// Four entries are written for any command, then those that bear on the chosen one; kAssign adds
// nothing. p starts as null and becomes an object at its first key.
json Parameters(const COptions& o) {
  json p;
  p["min_groups"] = o.minGroups;
  p["max_groups"] = o.maxGroups;
  p["sorted_deviations"] = o.sortedDeviations;
  p["tabulate_all"] = o.tabulateAll;
  switch (o.command) {
    case ECommand::kKMeans:
      p["replications"] = o.replications;
      p["iterations"] = o.iterations;
      p["min_group_size"] = o.minGroupSize;
      p["outlier_distance"] = o.outlierDistance;
      p["start"] = StartName(o.start);
      p["keep"] = o.keepLowestSS ? "lowest-ss" : "reproducible";
      p["seed"] = o.seed;
      if (!o.userStarts.empty()) p["user_starts"] = o.userStarts;
      if (!o.userMeans.empty()) p["user_means"] = o.userMeans;
      break;
    case ECommand::kHierarchical:
      p["linkage"] = LinkageName(o.linkage);
      break;
    case ECommand::kEnsemble: {
      p["seed"] = o.seed;
      // Made an array at once, so that a list without runs is written as [] and not as null.
      json runs = json::array();
      for (const CEnsembleRunOption& run : o.runs)
        runs.push_back({{"kind", run.kmeans ? "kmeans" : "hierarchical"},
                        {"groups", run.groups},
                        {run.kmeans ? "start" : "linkage",
                         run.kmeans ? StartName(run.start) : LinkageName(run.linkage)}});
      p["runs"] = runs;
      p["default_runs"] = o.defaultEnsemble;
      if (!o.customEnsemble.empty()) p["custom_ensemble"] = o.customEnsemble;
      break;
    }
    case ECommand::kAssign: break;
  }
  return p;
}

// Model entries are read through these, so that a fault names the entry.
class CModelReader {
 public:
  explicit CModelReader(std::string path) : path_(std::move(path)) {}

  // Being noreturn, it lets callers use a value right after the test that guards it, and lets
  // ReadModel end in a catch without a return.
  [[noreturn]] void Fail(const std::string& what) const {
    throw CInputError(path_ + ": " + what + " (not a model.json written by zolv --out?)");
  }
  // Returns a reference into object, not a copy, so the parsed tree must outlive what is taken
  // from it. A value that is no object at all is refused in the same words as a missing name.
  const json& Member(const json& object, const char* name, const std::string& where) const {
    if (!object.is_object() || !object.contains(name)) Fail("no \"" + std::string(name) + "\" in " + where);
    return object.at(name);
  }
  std::string Text(const json& value, const std::string& where) const {
    if (!value.is_string()) Fail(where + " is not a text");
    return value.get<std::string>();
  }
  int64_t Whole(const json& value, const std::string& where) const {
    // The library types a number by its spelling: 3 passes, while 3.0 and 3e0 count as floating
    // and are refused.
    if (!value.is_number_integer()) Fail(where + " is not a whole number");
    return value.get<int64_t>();
  }
  // A number; null stands for the mean of an empty group.
  double Number(const json& value, const std::string& where, bool nullAllowed) const {
    // NaN carries the null through vectors of double, so whoever uses the value later has to test
    // it with std::isfinite.
    if (nullAllowed && value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!value.is_number()) Fail(where + " is not a number");
    return value.get<double>();
  }
  // size is the exact length required. npos accepts any length, zero included, so callers that
  // need at least one entry test for that themselves.
  const json& Array(const json& value, const std::string& where, size_t size) const {
    if (!value.is_array()) Fail(where + " is not a list");
    if (size != std::string::npos && value.size() != size)
      Fail(where + " has " + std::to_string(value.size()) + " entries where " +
           std::to_string(size) + " are expected");
    return value;
  }

 private:
  std::string path_;
};

// The entries of a parsed model; a JSON library failure propagates.
CModel ReadModelEntries(const CModelReader& r, const std::string& path, const json& root);

}  // namespace

std::string FormatModel(const COptions& options, const CDataSet& data,
                        const CPreparation& preparation, const CEstimationResults& results) {
  // ordered_json keeps keys as inserted, so the order of the assignments below is the order in the
  // file.
  json model;
  model["format"] = "zolv-model";
  model["format_version"] = kModelFormatVersion;
  model["zolv_version"] = ZOLV_VERSION;
  model["engine"] = EngineName(options.command);
  model["parameters"] = Parameters(options);
  model["seed_used"] = results.hasSeed ? json(results.seedUsed) : json(nullptr);
  model["data"] = {{"file", data.File()},
                   {"sha256", data.Sha256()},
                   {"id_column", options.data.noId ? json(nullptr) : json(data.IdLabel())},
                   {"separator", std::string(1, options.data.separator)},
                   {"decimal", std::string(1, options.data.decimal)},
                   {"missing", MissingName(options.data.missing)},
                   {"cases_used", data.NumCases()},
                   {"cases_dropped", data.DroppedCaseLabels().size()}};
  model["variables"] = data.Labels();
  // The coding zolv assign applies to new data: the columns read, the
  // levels of each categorical one, the means that fill in missing values.
  model["columns"] = data.SourceVariables();
  // Starts as an empty object, not as null: with no categorical variable the file must still hold
  // {}, because ReadModelEntries refuses a categorical that is not an object.
  json categorical = json::object();
  for (const CCategoricalCoding& c : data.Categoricals()) categorical[c.variable] = c.levels;
  model["categorical"] = categorical;
  if (!data.ImputedMeans().empty()) {
    json means = json::object();
    for (size_t v = 0; v < data.Labels().size(); ++v) {
      const double mean = data.ImputedMeans()[v];
      // JSON has no spelling for NaN or infinity, so such a mean becomes null; ReadModelEntries
      // then leaves the variable out of model.means.
      means[data.Labels()[v]] = std::isfinite(mean) ? json(mean) : json(nullptr);
    }
    model["missing_means"] = means;
  }
  // The reader wants one center and one scale per variable whatever the method, every scale finite
  // and above 0.
  model["standardization"] = {{"method", StandardizeName(preparation.method)},
                              {"center", preparation.center},
                              {"scale", preparation.scale}};
  json solutions = json::array();
  const size_t numVariables = data.Labels().size();
  for (const CSolutionResult& s : results.solutions) {
    // Sizes are counted from the memberships, and cases without a group (-1) are passed over. With
    // k 3 and memberships 0, 2, -1, 2 they are 1, 0, 2, which add up to fewer than the cases used.
    std::vector<int64_t> sizes(static_cast<size_t>(s.k), 0);
    for (int32_t i = 0; i < s.memberships.Size(); ++i)
      if (s.memberships[i] >= 0 && s.memberships[i] < s.k) ++sizes[static_cast<size_t>(s.memberships[i])];
    json means = json::array();
    for (int32_t g = 0; g < s.k; ++g) {
      json row = json::array();
      for (size_t v = 0; v < numVariables; ++v) {
        // The means are one flat block, group after group: with 4 variables, variable 1 of group 2
        // is at 2 * 4 + 1 = 9.
        const double mean = s.means[g * static_cast<int32_t>(numVariables) + static_cast<int32_t>(v)];
        row.push_back(std::isfinite(mean) ? json(mean) : json(nullptr));
      }
      means.push_back(row);
    }
    solutions.push_back({{"k", s.k}, {"sizes", sizes}, {"means", means}});
  }
  model["solutions"] = solutions;
  // Indented by two spaces. By default dump throws a json::type_error on text that is not valid
  // UTF-8, so names and labels have to be UTF-8 by now.
  return model.dump(2) + "\n";
}

namespace {

// The text of a JSON library message without its "[json.exception...] " tag.
// The library's own words are kept; what it quotes from the file ('...')
// is cut to an excerpt like every field.
std::string LibraryText(const json::exception& e) {
  // For example "[json.exception.out_of_range.406] number overflow parsing '1e999'" loses
  // everything up to and including the first "] ".
  std::string text = e.what();
  const size_t tag = text.find("] ");
  if (tag != std::string::npos) text = text.substr(tag + 2);
  // The library quotes at most the piece of input it stopped at, which may
  // itself hold quotes: everything from the first quote to the last is that
  // piece, cut to an excerpt.
  const size_t open = text.find('\'');
  const size_t close = open == std::string::npos ? open : text.rfind('\'');
  // Without a pair of quotes there is no quoted piece to cut, so the whole message is kept with
  // its control characters escaped.
  if (open == std::string::npos || close == open) return EscapeControls(text);
  std::string shown = EscapeControls(text.substr(0, open)) + "'" +
                      Excerpt(text.substr(open + 1, close - open - 1)) + "'" +
                      EscapeControls(text.substr(close + 1));
  return shown;
}

// Where a number too large for a double sits in text: "line L (ENTRY)", the
// entry being the name of the member that holds it, when one is found.
std::string PlaceOfNumber(const std::string& text, const std::string& library) {
  // The library names the number only inside its message, so its spelling is taken from between
  // the quotes and searched for in the file's text. Without quotes, or with nothing between them,
  // no place is given and the caller reports the fault without one.
  const size_t open = library.find('\'');
  const size_t close = library.rfind('\'');
  if (open == std::string::npos || close <= open + 1) return std::string();
  const size_t at = text.find(library.substr(open + 1, close - open - 1));
  if (at == std::string::npos) return std::string();
  std::string place =
      "line " + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  // The nearest "name": before the number.
  for (size_t colon = text.rfind(':', at); colon != std::string::npos && colon > 0;
       colon = text.rfind(':', colon - 1)) {
    // Steps back over white space between the name and its colon; end stays one past the last
    // character kept.
    size_t end = colon;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                       text[end - 1] == '\r'))
      --end;
    // A colon that does not follow a closing quote ends no member name, so the search goes on to
    // the one before it.
    if (end == 0 || text[end - 1] != '"') continue;
    const size_t begin = text.rfind('"', end - 2);
    if (begin == std::string::npos) break;
    // The length leaves out both quotes: for "scale" with its opening quote at 10, end is 17 and
    // 17 - 10 - 2 = 5 characters remain. A number deep in nested lists thus gets the name of the
    // member holding the outermost list.
    return place + " (" + Excerpt(text.substr(begin + 1, end - begin - 2)) + ")";
  }
  return place;
}

}  // namespace

CModel ReadModel(const std::string& path) {
  CLineCheck lines(path);
  size_t bytes = 0;
  const std::string text = ReadTextFile(path, [&](std::string_view piece) {
    lines(piece);
    // The size is tested as each piece arrives, so a file over the limit is given up at the piece
    // that crosses it and never reaches the parser.
    bytes += piece.size();
    if (bytes > kMaxModelBytes)
      throw CInputError(path + ": the file is larger than " + std::to_string(kMaxModelBytes >> 20) +
                        " MiB, more than any model.json zolv writes (not a model?)");
  });
  CModelReader r(path);
  json root;
  try {
    // Of the two handlers, out_of_range has to come first: it derives from json::exception, and
    // the general one would otherwise report an oversized number as text that is not JSON.
    root = json::parse(text);
  } catch (const json::out_of_range& e) {
    const std::string place = PlaceOfNumber(text, e.what());
    r.Fail((place.empty() ? std::string() : place + ": ") + "a number too large for this zolv (" +
           LibraryText(e) + ")");
  } catch (const json::exception& e) {
    r.Fail("not JSON text: " + LibraryText(e));
  }
  // The tree is sound JSON by now, so a library exception here concerns an entry's type or value.
  // The CInputError thrown by the reader's own checks passes through unchanged.
  try {
    return ReadModelEntries(r, path, root);
  } catch (const json::exception& e) {
    r.Fail(LibraryText(e));
  }
}

namespace {

CModel ReadModelEntries(const CModelReader& r, const std::string& path, const json& root) {
  // For a root that is no object, format is only a placeholder: the test below asks for an object
  // first and does not go on to look at it.
  const auto format = root.is_object() ? root.find("format") : root.end();
  if (!root.is_object() || format == root.end() || !format->is_string() ||
      format->get<std::string>() != "zolv-model")
    r.Fail("the file is not a zolv model");
  const int64_t version = r.Whole(r.Member(root, "format_version", "the model"), "format_version");
  // Thrown directly and not through Fail, whose closing words would question whether this is a
  // model at all; it is one, of another version.
  if (version != kModelFormatVersion)
    throw CInputError(path + ": model format version " + std::to_string(version) +
                      ", this zolv reads version " + std::to_string(kModelFormatVersion));
  CModel model;
  model.engine = r.Text(r.Member(root, "engine", "the model"), "engine");
  const json& variables = r.Array(r.Member(root, "variables", "the model"), "variables", std::string::npos);
  if (variables.empty()) r.Fail("variables is empty");
  for (const json& v : variables) {
    model.variables.push_back(r.Text(v, "a variable"));
    const std::string& name = model.variables.back();
    // The names go into messages and the report, as the data's headers do.
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
          // The cast keeps UTF-8 names valid: where char is signed, bytes from 0x80 up are
          // negative and would pass for control characters.
          return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        }))
      r.Fail("the variable name " + Quoted(name) + " is empty or holds a control character");
  }
  const size_t numVariables = model.variables.size();
  // A model without columns is accepted and leaves model.columns and model.levels empty. Once
  // columns is there, categorical is required too, even if it is {}.
  if (root.contains("columns")) {
    for (const json& c : r.Array(root.at("columns"), "columns", std::string::npos))
      model.columns.push_back(r.Text(c, "a column"));
    const json& categorical = r.Member(root, "categorical", "the model");
    if (!categorical.is_object()) r.Fail("categorical is not an object");
    for (const auto& [name, levels] : categorical.items()) {
      std::vector<std::string>& list = model.levels[name];
      for (const json& level : r.Array(levels, "the levels of " + Quoted(name), std::string::npos))
        list.push_back(r.Text(level, "a level of " + Quoted(name)));
      if (list.empty()) r.Fail("the categorical " + Quoted(name) + " has no level");
    }
  }
  if (root.contains("data") && root.at("data").is_object() && root.at("data").contains("missing"))
    model.missing = r.Text(root.at("data").at("missing"), "data missing");
  if (root.contains("missing_means")) {
    const json& means = root.at("missing_means");
    if (!means.is_object()) r.Fail("missing_means is not an object");
    for (const auto& [name, value] : means.items()) {
      const double mean = r.Number(value, "the missing-value mean of " + Quoted(name), true);
      // A null mean arrives as NaN and is left out, so a name absent from model.means has no value
      // to fill in.
      if (std::isfinite(mean)) model.means[name] = mean;
    }
  }

  const json& prep = r.Member(root, "standardization", "the model");
  const std::optional<EStandardize> method =
      StandardizeFromName(r.Text(r.Member(prep, "method", "standardization"), "standardization method"));
  if (!method) r.Fail("the standardization method is none of none, z, range");
  model.preparation.method = *method;
  for (const char* name : {"center", "scale"}) {
    const json& list = r.Array(r.Member(prep, name, "standardization"),
                               std::string("standardization ") + name, numVariables);
    // The first letter tells the two lists apart, here and in the test below: a center may be any
    // finite number, a scale must also be above 0. A scale of 0 would put every group at the
    // center when the means are converted back.
    std::vector<double>& target = name[0] == 'c' ? model.preparation.center : model.preparation.scale;
    for (const json& value : list) {
      target.push_back(r.Number(value, std::string("an entry of standardization ") + name, false));
      if (!std::isfinite(target.back()) || (name[0] == 's' && !(target.back() > 0.0)))
        r.Fail(std::string("an entry of standardization ") + name + " is not usable");
    }
  }

  const json& solutions = r.Array(r.Member(root, "solutions", "the model"), "solutions", std::string::npos);
  for (const json& entry : solutions) {
    CModel::CSolution solution;
    const int64_t k = r.Whole(r.Member(entry, "k", "a solution"), "k");
    // Checked before the casts to int32_t and size_t below, which could otherwise wrap a negative
    // or huge k.
    if (k < 1 || k > 100000) r.Fail("a solution's k of " + std::to_string(k) + " is outside 1..100000");
    // Strictly ascending, so a repeated k is refused too: 2, 3, 3 fails at the second 3.
    if (!model.solutions.empty() && k <= model.solutions.back().k)
      r.Fail("the solutions are not in ascending k");
    solution.k = static_cast<int32_t>(k);
    const std::string where = "solution k " + std::to_string(k);
    const json& sizes = r.Array(r.Member(entry, "sizes", where), where + " sizes", static_cast<size_t>(k));
    for (const json& size : sizes) solution.sizes.push_back(r.Whole(size, where + " size"));
    // Exactly k rows of numVariables values each are enforced here, which lets UserMeansFromModel
    // index by group and column without checks of its own.
    const json& means = r.Array(r.Member(entry, "means", where), where + " means", static_cast<size_t>(k));
    for (const json& row : means) {
      std::vector<double> values;
      for (const json& value : r.Array(row, where + " means row", numVariables))
        values.push_back(r.Number(value, where + " mean", true));
      solution.means.push_back(std::move(values));
    }
    model.solutions.push_back(std::move(solution));
  }
  if (model.solutions.empty()) r.Fail("the model holds no solution");
  return model;
}

}  // namespace

// Goes by the name alone and minds the case: "m.json" passes, "m.JSON" does not. The length test
// comes first, as size() - 5 would wrap on a shorter path.
bool IsModelFile(const std::string& path) {
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

// Gives one set of k group means for each k from minGroups to maxGroups, so the set for k is at
// index k - minGroups. A k or a variable that the model lacks is an error, as is an empty group.
std::vector<TVector<CCase>> UserMeansFromModel(const std::string& path, const CDataSet& data,
                                               int32_t minGroups, int32_t maxGroups) {
  const CModel model = ReadModel(path);
  // modelColumn[v]: the model's position of data's variable v.
  std::vector<size_t> modelColumn;
  // Variables are matched by name, so the model may hold them in another order or hold more. With
  // model variables a, b, c and data c, a, modelColumn is 2, 0 and b is ignored.
  for (const std::string& label : data.Labels()) {
    size_t found = model.variables.size();
    for (size_t c = 0; c < model.variables.size(); ++c)
      if (model.variables[c] == label) found = c;
    if (found == model.variables.size())
      throw CInputError(path + ": the model has no variable " + Quoted(label));
    modelColumn.push_back(found);
  }
  const int32_t numVariables = data.NumVariables();
  std::vector<TVector<CCase>> means;
  for (int32_t k = minGroups; k <= maxGroups; ++k) {
    const CModel::CSolution* solution = nullptr;
    for (const CModel::CSolution& s : model.solutions)
      if (s.k == k) solution = &s;
    if (solution == nullptr)
      throw CInputError(path + ": the model holds no solution for k " + std::to_string(k));
    TVector<CCase> groups(k);
    for (int32_t g = 0; g < k; ++g) {
      groups[g].Reset(g, numVariables, 0.0);
      for (int32_t v = 0; v < numVariables; ++v) {
        const size_t c = modelColumn[static_cast<size_t>(v)];
        const double mean = solution->means[static_cast<size_t>(g)][c];
        // The file's null for the mean of an empty group shows up here as NaN.
        if (!std::isfinite(mean))
          throw CInputError(path + ": group " + std::to_string(g + 1) + " of k " + std::to_string(k) +
                            " is empty in the model and has no means");
        // The stored mean is first taken back to the original units, then put on this run's scale.
        // With model center 10 and scale 2, a mean of 1.5 is 13; a run with center 12 and scale 4
        // gets (13 - 12) / 4 = 0.25. An empty data.Center() skips the second step and leaves 13.
        double value = mean * model.preparation.scale[c] + model.preparation.center[c];
        if (!data.Center().empty())
          value = (value - data.Center()[static_cast<size_t>(v)]) / data.Scale()[static_cast<size_t>(v)];
        // Finite inputs can still overflow: a mean of 1e300 times a scale of 1e10 is infinite.
        if (!std::isfinite(value))
          throw CInputError(path + ": the mean of " + Quoted(model.variables[c]) + " in group " +
                            std::to_string(g + 1) + " of k " + std::to_string(k) +
                            " lies beyond the range of numbers on this run's scale: the model's "
                            "mean, centre or scale is not usable");
        groups[g][v] = value;
      }
    }
    means.push_back(groups);
  }
  return means;
}
