\name{segment_kmeans}
\alias{segment_kmeans}
\alias{segment_hierarchical}
\alias{segment_ensemble}
\title{Segment cases by k-means, hierarchical or ensemble clustering}
\description{
  Run one of the Orvane engines in process on the rows of \code{x}, for every
  number of groups from \code{min_groups} to \code{max_groups}. The parameters,
  defaults, rules and messages are those of the command-line host
  \command{zolv}, and so are the results: the same data, parameters and seed
  give the same memberships and means, bit for bit, and the same report.
}
\usage{
segment_kmeans(x, min_groups = 2, max_groups = 6, replications = 10, iterations = 100,
               min_group_size = 1, outlier_distance = 0, start = "distance", seed = 1,
               threads = NULL, standardize = "none", missing = "refuse",
               categorical = NULL, sorted_deviations = FALSE, tabulate_all = FALSE,
               user_starts = NULL, user_means = NULL, keep = "reproducible",
               verbose = FALSE)

segment_hierarchical(x, min_groups = 2, max_groups = 6, linkage = "average",
                     threads = NULL, standardize = "none", missing = "refuse",
                     categorical = NULL, sorted_deviations = FALSE,
                     tabulate_all = FALSE, verbose = FALSE)

segment_ensemble(x, min_groups = 2, max_groups = 6, seed = 1, threads = NULL,
                 standardize = "none", missing = "refuse", categorical = NULL,
                 sorted_deviations = FALSE, tabulate_all = FALSE, verbose = FALSE,
                 kmeans_runs = NULL, hierarchical_runs = NULL,
                 custom_ensemble = NULL)
}
\arguments{
  \item{x}{a numeric matrix or a data frame, one row per case. Its row names
    are the case labels (1, 2, ... without them), its column names the
    variables (\code{V1}, \code{V2}, ... for a matrix without them). Every
    column is analysed; columns that are not numeric must be named in
    \code{categorical}.}
  \item{min_groups, max_groups}{the range of numbers of groups, 1..100000
    (the ensemble: at least 2); numbers of groups above the number of cases
    are reported as not estimated.}
  \item{replications}{k-means replications per number of groups, at least 1.}
  \item{iterations}{most passes of one replication, at least 1
    (iterations x replications x number of group counts must stay within
    2147483647).}
  \item{min_group_size}{smallest group a kept replication should have; when
    none has it, the most reproducible one is kept with a warning in the
    report.}
  \item{outlier_distance}{0: every case is assigned; a value of at least 1:
    a case whose squared distance to its nearest group exceeds this many
    times the mean square is left unassigned (\code{NA}).}
  \item{start}{the k-means starting points: \code{"distance"},
    \code{"hierarchical"}, \code{"density"}, \code{"mixed"}, \code{"random"},
    \code{"user-case"} or \code{"user-means"}.}
  \item{seed}{the random seed; 0 takes one from the clock (the seed used is
    in \code{$seed}).}
  \item{threads}{worker threads of the estimation: \code{NULL} or 0 every
    core, 1 R's thread only. The results do not depend on it.}
  \item{standardize}{\code{"none"} (the values as given), \code{"z"} (minus
    the mean, over the standard deviation with divisor n) or \code{"range"}
    (minus the minimum, over the range); a constant variable is only
    centred.}
  \item{missing}{cases with \code{NA}: \code{"refuse"} them (an error naming
    the first), \code{"drop"} them (their memberships are \code{NA}), or
    \code{"mean"}: fill each missing value with its variable's mean over the
    cases that have it, before standardisation.}
  \item{categorical}{names of columns coded as one 0/1 indicator per level,
    levels in sorted order, named \code{VAR=LEVEL} and placed where the
    column stood.}
  \item{sorted_deviations}{also report each group's deviations from the
    grand means, sorted.}
  \item{tabulate_all}{cross-tabulate every pair of solutions in the report,
    not only neighbouring ones.}
  \item{user_starts}{with \code{start = "user-case"}: a matrix with one row
    per row of \code{x} and one column per number of groups, each case's
    1-based group (0 leaves the case out of that start).}
  \item{user_means}{with \code{start = "user-means"}: a list of k x V
    matrices of group means on the analysed scale, one per number of groups
    (named by k, or in order).}
  \item{keep}{which replication each number of groups keeps:
    \code{"reproducible"} (the engine's rule, the most reproducible one that
    reaches \code{min_group_size}) or \code{"lowest-ss"} (the one of lowest
    within-group sum of squares among those that reach it, its groups
    numbered after the solution with a group fewer), as \command{zolv}'s
    \option{--keep}; the report shows the engine's choice either way.}
  \item{verbose}{stream the engine's report to the console as it is
    computed.}
  \item{linkage}{\code{"single"}, \code{"average"} (also called
    \code{"centroid"}: the distance between the group means),
    \code{"complete"} or \code{"ward"}.}
  \item{kmeans_runs, hierarchical_runs}{the ensemble's base runs, as
    \command{zolv}'s \code{"K:NAME"} texts (\code{"3:distance"},
    \code{"4:average"}) or a data frame with columns \code{k} and
    \code{start} or \code{linkage}; the k-means runs come first. Without
    runs or a custom ensemble, the k-means runs for every k from
    \code{min_groups} to \code{max_groups + 1} from each of the three starts
    and the average-linkage runs for the same numbers of groups.}
  \item{custom_ensemble}{instead of base runs, a matrix with one row per
    row of \code{x} and one column per base solution, 1-based groups.}
}
\details{
  The estimation runs on R's thread (its worker threads aside) and checks
  for a user interrupt at every poll of the engine: Ctrl-C stops it at the
  next check, the call ends with R's interrupt and R stays usable.
}
\value{
  An object of class \code{orvane_segmentation}, a list holding
  \item{report}{the engine's report text.}
  \item{memberships}{a data frame with one column per number of groups
    (\code{k2}, \code{k3}, ...) and one row per row of \code{x}, named by
    the case labels: 1-based groups, \code{NA} for a case left unassigned or
    dropped.}
  \item{means, sizes}{lists by k (named \code{"2"}, \code{"3"}, ...) of the
    k x V group means on the analysed scale and of the group sizes.}
  \item{summary}{the summary across numbers of groups of \command{zolv}
    (its \file{summary.csv}): reproducibility, agreeing replications,
    within-group sum of squares, Calinski-Harabasz index, mean silhouette
    width, smallest and largest group, and for k-means the lowest
    within-group sum of squares of any replication and whether every
    replication began from the same deterministic start and ended the
    same.}
  \item{replications}{k-means: \command{zolv}'s \file{replications.csv},
    one row per replication and k with its start, passes, whether it stopped
    at the cap, its within-group sum of squares, its score and whether it
    was kept; \code{agreement} holds the replications' pairwise agreements
    by k. Replications that stop at the cap, and numbers of groups where no
    replication reaches \code{min_group_size}, are warned of. Ensemble:
    the replications of each consensus's first clustering step (start,
    within-group sum of squares, score, kept).}
  \item{merges}{hierarchical: the agglomeration's merges as
    \command{zolv}'s \file{merges.csv}; \code{as.hclust} turns them into an
    \code{hclust} object.}
  \item{ensemble}{ensemble: each analysed case's 1-based group in each base
    solution.}
  and the data as analysed (\code{data}), its preparation
  (\code{preparation}), the labels and the parameters.
}
\seealso{\code{\link{predict.orvane_segmentation}} for the methods.}
\examples{
fit <- segment_kmeans(USArrests, 2, 4, replications = 5, seed = 3, threads = 1)
fit$summary
head(fit$memberships)
tree <- as.hclust(segment_hierarchical(USArrests, 2, 4, standardize = "z", threads = 1))
table(cutree(tree, 3))
}
