\name{predict.orvane_segmentation}
\alias{predict.orvane_segmentation}
\alias{print.orvane_segmentation}
\alias{summary.orvane_segmentation}
\alias{print.summary.orvane_segmentation}
\alias{plot.orvane_segmentation}
\alias{profile.orvane_segmentation}
\alias{as.hclust.orvane_segmentation}
\alias{orvane_segmentation}
\title{Methods for Orvane segmentations}
\description{
  Printing, the summary table, plots, the groups of new cases, segment
  profiles and the dendrogram of an \code{orvane_segmentation}.
}
\usage{
\method{print}{orvane_segmentation}(x, ...)
\method{summary}{orvane_segmentation}(object, ...)
\method{print}{summary.orvane_segmentation}(x, digits = 4L, ...)
\method{plot}{orvane_segmentation}(x, y, type = c("reproducibility", "profiles"), k = NULL, ...)
\method{predict}{orvane_segmentation}(object, newdata, k = NULL, ...)
\method{profile}{orvane_segmentation}(fitted, k = NULL, data = NULL, ...)
\method{as.hclust}{orvane_segmentation}(x, ...)
}
\arguments{
  \item{x, object, fitted}{an \code{orvane_segmentation} (or its summary).}
  \item{digits}{decimals of the silhouette in the printed summary.}
  \item{y}{unused.}
  \item{type}{\code{"reproducibility"}: the reproducibility and the
    within-group sum of squares by number of groups; \code{"profiles"}: the
    group means of the \code{k}-group solution in standard deviations from
    the mean of all cases.}
  \item{k}{the number of groups of the solution; may be left out when the
    result holds one solution.}
  \item{newdata}{new cases with the columns of the data the result was
    fitted on (by name); prepared as that data was (the same categorical
    coding, fill values and standardisation). Without it, the fitted
    memberships.}
  \item{data}{for \code{profile}: the columns to profile, one row per row of
    the fitted data (such as descriptors that were not analysed); by
    default the columns of the fitted \code{x} (categorical ones by their
    levels; with \code{missing = "mean"} the numeric ones filled in, as
    they were analysed).}
  \item{...}{passed on to the plotting functions; otherwise unused.}
}
\details{
  \code{predict} puts each new case into the nearest group mean by the
  engines' Euclidean distance, the lower group of equal distances, skipping
  groups without members (the rule of \command{zolv assign}); a case so far
  from the means that its distance cannot be represented is refused.

  \code{profile} answers the long form of \command{zolv}'s
  \file{profiles.csv}: columns \code{groups}, \code{segment} (the 1-based
  group, or \code{"all"} for every case analysed), \code{variable},
  \code{level}, \code{count}, \code{share}, \code{mean} and \code{sd}.
  Numeric columns have their count, mean and standard deviation (divisor
  n - 1); other columns one row per level with its count and its share of
  the segment's cases.
}
\value{
  \code{predict}: the 1-based groups, named by the rows of \code{newdata}.
  \code{profile}: a data frame. \code{as.hclust}: an \code{hclust} object
  (hierarchical results only) that \code{plot} and \code{cutree} accept.
  \code{summary}: the summary table, printed as \command{zolv} shows it.
}
\examples{
fit <- segment_kmeans(USArrests, 2, 4, replications = 5, seed = 3, threads = 1)
summary(fit)
predict(fit, USArrests[1:3, ], k = 3)
head(profile(fit, 3))
}
