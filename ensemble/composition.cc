/*
 * Builds the ensemble, one record per case that gains one 0-based group per solution, in one of
 * two ways. From a run list, both runners are loaded once with the same cases, the hierarchical
 * cuts are announced ahead, and the runs are then performed in list order, each formed one being
 * appended and reported. From custom cases, the ids are checked and counted first and the records
 * are copied only afterwards. Both ways keep the number of ids in a record equal to the length of
 * numGroups.
 */
#include "ensemble/composition.h"

#include "ensemble/group_size_row.h"
#include "foundation/basic_exception.h"
#include "hierarchical/hierarchical_engine_lite.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/kmeans_engine_lite.h"
#include "kmeans/start_strategy.h"

namespace {

const wchar_t kPreparing[] = L"Preparing initial ensemble...";

void ThrowTooFewCustomCases(size_t customCases, int32_t numCases) {
  throw CBasicException(
      FormatText(L"The custom ensemble holds %d cases, fewer than the %d cases to be clustered.",
                 static_cast<int32_t>(customCases), numCases),
      E_INVALIDARG);
}

// Fresh records numbered like the cases, without memberships.
TVector<CEnsembleCase> EmptyEnsemble(const TVector<CCase>& cases) {
  TVector<CEnsembleCase> ensemble(cases.Size());
  for (int32_t i = 0; i < cases.Size(); ++i) ensemble[i].SetCaseNumber(cases[i].CaseNumber());
  return ensemble;
}

// Appends one base solution of numGroups groups to the ensemble.
void AppendSolution(const TVector<int32_t>& memberships, int32_t numGroups,
                    CComposedEnsemble& ensemble) {
  // memberships must hold an entry for each ensemble case, in case order. The ids and the number
  // of groups are appended together, so that entry s of numGroups describes id s of every record.
  for (int32_t i = 0; i < ensemble.cases.Size(); ++i) ensemble.cases[i].Append(memberships[i]);
  ensemble.numGroups.push_back(numGroups);
}

}  // namespace

// A value without a text gives an empty string instead of null, so the result can go straight into
// a %ls format.
const wchar_t* StartStrategyName(int32_t startStrategy) {
  const orvane::CStartStrategyText* text = orvane::StartStrategyText(startStrategy);
  return text != nullptr ? text->runName : L"";
}

const wchar_t* LinkageName(int32_t linkage) {
  const CLinkageText* text = LinkageText(linkage);
  return text != nullptr ? text->runName : L"";
}

// id and solution are expected counted from 1, as the message shows them; a caller with 0-based
// values adds 1 first.
void ThrowInvalidCustomId(int32_t caseNumber, int32_t id, int32_t solution, int32_t groups) {
  throw CBasicException(
      FormatText(L"While creating the custom ensemble, case %d contains an invalid group id of "
                 L"'%d' for solution %d (%d groups).",
                 caseNumber, id, solution, groups),
      E_FAIL);
}

CComposedEnsemble ComposeFromRuns(const std::vector<CEnsembleRun>& runs,
                                  const TVector<CCase>& cases, int32_t numVariables,
                                  int32_t randomSeed, const IClock& clock,
                                  CEnsembleProgress& progress, int32_t threads, bool reference) {
  progress.Status(kPreparing);
  CComposedEnsemble ensemble;
  ensemble.cases = EmptyEnsemble(cases);
  const int32_t width = GroupSizeWidth(cases.Size());

  CKMeansEngineLite kmeans;
  kmeans.SetClock(&clock);
  kmeans.SetThreadCount(threads);
  kmeans.SetReferenceMode(reference);
  kmeans.SetNumVariables(numVariables);
  kmeans.AddCases(cases);
  CHierarchicalEngineLite hierarchical;
  hierarchical.SetThreadCount(threads);
  hierarchical.SetReferenceMode(reference);
  hierarchical.SetNumVariables(numVariables);
  hierarchical.AddCases(cases);

  // Every cut the hierarchical runs will ask for, so that one pass per linkage
  // serves them all.
  std::vector<int32_t> requested[orvane::kNumLinkages];
  // The linkage is checked before it serves as an index into requested; k-means runs and invalid
  // linkages ask for no cut. Two runs of one linkage with 3 and 5 groups leave the list 3, 5.
  for (const CEnsembleRun& run : runs)
    if (run.kind == EEnsembleRunKind::kHierarchical && IsValidLinkage(run.linkage))
      requested[run.linkage].push_back(run.numGroups);
  for (int32_t linkage = orvane::LM_SINGLE; linkage < orvane::kNumLinkages; ++linkage) {
    const std::vector<int32_t>& list = requested[linkage];
    TVector<int32_t> numbers(static_cast<int32_t>(list.size()));
    for (int32_t i = 0; i < numbers.Size(); ++i) numbers[i] = list[i];
    hierarchical.AddRequests(linkage, numbers);
  }

  for (size_t j = 0; j < runs.size(); ++j) {
    const CEnsembleRun& run = runs[j];
    // The position counts runs that were left out as well: with randomSeed 100, the third run has
    // seed 102 and is reported as number 3 even when the second could not be formed.
    const int32_t position = static_cast<int32_t>(j);
    const bool isKMeans = run.kind == EEnsembleRunKind::kKMeans;
    // Wrapping addition: any seed plus any position is a valid seed.
    const int32_t seed =
        static_cast<int32_t>(static_cast<uint32_t>(randomSeed) + static_cast<uint32_t>(j));
    const bool formed = isKMeans ? kmeans.Run(run.numGroups, run.startStrategy, seed)
                                 : hierarchical.GetSolution(run.numGroups, run.linkage);
    const wchar_t* name = isKMeans ? StartStrategyName(run.startStrategy) : LinkageName(run.linkage);
    if (!formed) {
      if (progress.HasWindow())
        progress.Send(
            FormatText(isKMeans ? L"\nK-Means solution for %d groups (%ls) could not be added to "
                                  L"the ensemble because there are more groups than cases."
                                : L"\nHierarchical solution for %d groups (%ls) could not be "
                                  L"added to the ensemble because there are not enough cases.",
                       run.numGroups, name),
            0.0);
    } else {
      const TVector<int32_t> memberships =
          isKMeans ? kmeans.GetMemberships() : hierarchical.GetMemberships();
      AppendSolution(memberships, run.numGroups, ensemble);
      if (progress.HasWindow())
        progress.Send(FormatText(L"\n%d. %ls (%ls), %d groups\n   ", position + 1,
                                 isKMeans ? L"K-Means" : L"Hierarchical", name, run.numGroups) +
                          GroupSizeRow(CountGroupSizes(memberships, run.numGroups), width),
                      0.0);
    }
    // Reached after a left-out run too. Stopping here leaves a consistent ensemble, since a
    // solution's ids and its number of groups have both been appended by now.
    if (progress.PollCancel(0.0)) break;
  }
  return ensemble;
}

CComposedEnsemble ComposeFromCustom(const std::vector<int32_t>& numGroups,
                                    const std::vector<CEnsembleCase>& customCases, int32_t numCases,
                                    CEnsembleProgress& progress) {
  progress.Status(kPreparing);
  const int32_t width = GroupSizeWidth(numCases);
  for (size_t s = 0; s < numGroups.size(); ++s) {
    const int32_t solution = static_cast<int32_t>(s);
    const int32_t groups = numGroups[s];
    TVector<int32_t> sizes(groups, 0);
    for (int32_t j = 0; j < numCases; ++j) {
      // Checked inside the loop, so that a bad id in an earlier case is reported before the
      // shortage of cases.
      if (static_cast<size_t>(j) >= customCases.size())
        ThrowTooFewCustomCases(customCases.size(), numCases);
      const CEnsembleCase& custom = customCases[static_cast<size_t>(j)];
      const int32_t id = custom[solution];
      // Ids are 0-based here and 1-based in the message: id 4 in a solution of 4 groups is refused
      // and shown as '5'. The check also keeps the count below inside sizes.
      if (id < 0 || id >= groups)
        ThrowInvalidCustomId(custom.CaseNumber(), id + 1, solution + 1, groups);
      ++sizes[id];
    }
    if (progress.HasWindow())
      progress.Send(FormatText(L"\n%d. User-supplied, %d groups\n", solution + 1, groups) +
                        GroupSizeRow(sizes, width),
                    0.0);
  }
  // Needed when the list of numbers of groups is empty, because the loop above then never looks at
  // the cases, while the copy below indexes customCases up to numCases - 1.
  if (customCases.size() < static_cast<size_t>(numCases < 0 ? 0 : numCases))
    ThrowTooFewCustomCases(customCases.size(), numCases);

  CComposedEnsemble ensemble;
  ensemble.cases.Resize(numCases);
  // A list of numbers of groups shortened after the cases were added leaves
  // ids without a solution behind: the copies keep one id per solution.
  const int32_t numSolutions = static_cast<int32_t>(numGroups.size());
  for (int32_t j = 0; j < numCases; ++j) {
    const CEnsembleCase& custom = customCases[static_cast<size_t>(j)];
    CEnsembleCase& copy = ensemble.cases[j];
    copy.SetCaseNumber(custom.CaseNumber());
    // With three ids stored and two solutions left, ids 0 and 1 are copied and the third is
    // dropped.
    for (int32_t s = 0; s < numSolutions; ++s) copy.Append(custom[s]);
  }
  ensemble.numGroups = numGroups;
  return ensemble;
}
