# The package and zolv on the same data, parameters and seed: the same
# memberships, the same means to the last bit and the same report.

holes <- USArrests
holes$Murder[c(3, 17)] <- NA
holes$Rape[40] <- NA
# A variable name beyond ASCII, which the report shows.
names(holes)[3] <- "Urban\u00e9"

cars <- mtcars[, c("mpg", "cyl", "disp", "hp", "gear")]
cars$origin <- c(rep("US", 10), rep("Europe", 12), rep("Japan", 10))
cars$origin[c(4, 20)] <- NA
cars$mpg[7] <- NA

engine_runs <- list(
  list(name = "kmeans", args = c("--min-groups", "2", "--max-groups", "4", "--replications", "5", "--seed", "3"),
       fit = function(x) segment_kmeans(x, 2, 4, replications = 5, seed = 3)),
  list(name = "kmeans", args = c("--min-groups", "2", "--max-groups", "5", "--start", "random",
                                 "--outlier-distance", "2", "--standardize", "z"),
       fit = function(x) segment_kmeans(x, 2, 5, start = "random", outlier_distance = 2, standardize = "z")),
  list(name = "hierarchical", args = c("--min-groups", "2", "--max-groups", "4"),
       fit = function(x) segment_hierarchical(x, 2, 4)),
  list(name = "hierarchical", args = c("--min-groups", "1", "--max-groups", "6", "--linkage", "complete",
                                       "--standardize", "range"),
       fit = function(x) segment_hierarchical(x, 1, 6, linkage = "complete", standardize = "range")),
  list(name = "kmeans", args = c("--keep", "lowest-ss", "--start", "random", "--iterations", "3", "--seed", "9",
                                 "--min-group-size", "5"),
       fit = function(x) suppressWarnings(segment_kmeans(x, keep = "lowest-ss", start = "random", iterations = 3,
                                                         seed = 9, min_group_size = 5))),
  list(name = "kmeans", args = c("--start", "density", "--replications", "3", "--max-groups", "4"),
       fit = function(x) segment_kmeans(x, max_groups = 4, start = "density", replications = 3)),
  list(name = "kmeans", data = holes, args = c("--missing", "mean", "--standardize", "z", "--seed", "2"),
       fit = function(x) segment_kmeans(x, missing = "mean", standardize = "z", seed = 2)),
  list(name = "hierarchical", data = holes, args = c("--missing", "drop", "--linkage", "ward"),
       fit = function(x) segment_hierarchical(x, missing = "drop", linkage = "ward")),
  list(name = "kmeans", data = cars,
       args = c("--categorical", "cyl,origin", "--missing", "mean", "--standardize", "z", "--seed", "4",
                "--min-groups", "2", "--max-groups", "4"),
       fit = function(x) segment_kmeans(x, 2, 4, categorical = c("cyl", "origin"), missing = "mean",
                                        standardize = "z", seed = 4)),
  list(name = "ensemble", args = c("--min-groups", "2", "--max-groups", "4", "--seed", "5",
                                   "--kmeans-run", "3:distance", "--kmeans-run", "4:density",
                                   "--hierarchical-run", "3:average"),
       fit = function(x) segment_ensemble(x, 2, 4, seed = 5, kmeans_runs = c("3:distance", "4:density"),
                                          hierarchical_runs = "3:average"))
)

test_that("memberships, means and report equal zolv's on data written by write.csv", {
  skip_if_not(l10n_info()[["UTF-8"]], "write.csv writes UTF-8 names only in a UTF-8 locale")
  for (run in engine_runs) {
    label <- paste(run$name, paste(run$args, collapse = " "))
    data <- if (is.null(run$data)) USArrests else run$data
    zolv <- run_zolv(run$name, data, run$args)
    fit <- run$fit(data)
    # zolv writes 0 for a case left unassigned and nothing for a dropped one.
    groups <- as.data.frame(lapply(fit$memberships, function(g) {
      ifelse(!fit$used, "", as.character(ifelse(is.na(g), 0L, g)))
    }), stringsAsFactors = FALSE)
    expect_equal(unname(as.list(groups)), unname(as.list(zolv$memberships[-1])), label = label)
    expect_equal(names(fit$memberships), names(zolv$memberships)[-1], label = label)
    expect_equal(rownames(fit$memberships), zolv$memberships[[1]], label = label)
    expect_equal(means_as_text(fit), zolv$means, label = label)
    expect_equal(without_clock(fit$report), without_clock(zolv$report), label = label)
    summary <- zolv$summary
    expect_equal(fit$summary$k, as.integer(summary$k), label = label)
    figure <- function(x) ifelse(is.na(x), "", sprintf("%.17g", x))
    expect_equal(figure(fit$summary$within_ss), summary$within_ss, label = label)
    expect_equal(figure(fit$summary$calinski_harabasz), summary$calinski_harabasz, label = label)
    expect_equal(figure(fit$summary$silhouette), summary$silhouette, label = label)
    expect_equal(figure(fit$summary$reproducibility), summary$reproducibility, label = label)
    expect_equal(as.character(fit$summary$smallest_group), summary$smallest_group, label = label)
    profiles <- do.call(rbind, lapply(fit$ks, function(k) profile(fit, k)))
    expect_equal(profiles$segment, zolv$profiles$segment, label = label)
    expect_equal(profiles$variable, zolv$profiles$variable, label = label)
    expect_equal(ifelse(is.na(profiles$level), "", profiles$level), zolv$profiles$level, label = label)
    expect_equal(figure(profiles$share), zolv$profiles$share, label = label)
    expect_equal(as.character(profiles$count), zolv$profiles$count, label = label)
    expect_equal(figure(profiles$mean), zolv$profiles$mean, label = label)
    expect_equal(figure(profiles$sd), zolv$profiles$sd, label = label)
    if (run$name == "hierarchical") {
      # R's cutree numbers the clusters by their first case, as treecut.csv does.
      tree <- as.hclust(fit)
      for (k in fit$ks)
        expect_equal(unname(as.character(cutree(tree, k))), zolv$treecut[[paste0("k", k)]][fit$used], label = label)
    }
    if (run$name != "hierarchical") {
      ours <- fit$replications
      theirs <- zolv$replications
      expect_equal(ours$start, theirs$start, label = label)
      expect_equal(ifelse(is.na(ours$iterations), "", as.character(ours$iterations)), theirs$iterations,
                   label = label)
      expect_equal(ifelse(is.na(ours$capped), "", as.character(as.integer(ours$capped))), theirs$capped,
                   label = label)
      expect_equal(figure(ours$within_ss), theirs$within_ss, label = label)
      expect_equal(figure(ours$score), theirs$score, label = label)
      expect_equal(as.character(as.integer(ours$kept)), theirs$kept, label = label)
    }
    if (run$name == "kmeans") {
      expect_equal(sprintf("%.17g", fit$summary$lowest_within_ss), summary$lowest_within_ss, label = label)
      expect_equal(as.character(as.integer(fit$summary$identical_replications)), summary$identical_replications,
                   label = label)
    }
  }
})

test_that("user starts and user means give zolv's solutions", {
  starts <- sapply(2:3, function(k) rep(seq_len(k), length.out = 50))
  starts[5, 1] <- 0L
  means <- list("2" = as.matrix(USArrests[c(1, 2), ]), "3" = as.matrix(USArrests[c(1, 2, 3), ]))
  # zolv's user starts name the cases by number.
  side <- list(starts = data.frame(case = 1:50, k2 = starts[, 1], k3 = starts[, 2]),
               means = data.frame(k = rep(2:3, 2:3), group = c(1:2, 1:3), rbind(means[[1]], means[[2]]),
                                  check.names = FALSE))
  runs <- list(
    list(args = c("--start", "user-case", "--user-starts", "@starts"),
         fit = segment_kmeans(USArrests, 2, 3, start = "user-case", user_starts = starts)),
    list(args = c("--start", "user-means", "--user-means", "@means"),
         fit = segment_kmeans(USArrests, 2, 3, start = "user-means", user_means = means)))
  for (run in runs) {
    zolv <- run_zolv("kmeans", USArrests, c("--min-groups", "2", "--max-groups", "3", run$args), side,
                     labels = FALSE)
    expect_equal(means_as_text(run$fit), zolv$means, label = run$args[2])
    expect_equal(without_clock(run$fit$report), without_clock(zolv$report), label = run$args[2])
  }
})
