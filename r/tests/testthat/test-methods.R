# predict, as.hclust and profile.

test_that("predict puts new cases into the nearest mean, ties to the lower group", {
  x <- data.frame(v = c(0, 1, 10, 11), row.names = c("a", "b", "c", "d"))
  fit <- segment_kmeans(x, 2, 2, threads = 1)
  expect_identical(unname(fit$means[["2"]][, "v"]), c(10.5, 0.5))
  # 5.5 lies at exactly 5 from both means.
  new <- data.frame(v = c(5.25, 5.5, 5.75, -3), row.names = c("w", "x", "y", "z"))
  expect_identical(predict(fit, new), c(w = 2L, x = 1L, y = 1L, z = 2L))
  expect_error(predict(fit, data.frame(v = 1e200)), "cannot be represented")
  expect_error(predict(fit, data.frame(u = 1)), 'newdata has no column "v"')
})

test_that("predict prepares new cases as the fitted data was", {
  fit <- segment_kmeans(USArrests, 2, 4, standardize = "z", replications = 5, seed = 3, threads = 1)
  # The kept replications converged, so every case lies nearest its own group's mean.
  for (k in 2:4) expect_identical(unname(predict(fit, USArrests, k = k)), fit$memberships[[paste0("k", k)]])
  expect_error(predict(fit, USArrests), "k is needed")
  x <- data.frame(a = c(1, 2, 8, 9), g = c("u", "v", "u", "v"))
  coded <- segment_kmeans(x, 2, 2, categorical = "g", threads = 1)
  expect_error(predict(coded, data.frame(a = 1, g = "w")), 'the level "w", which the model does not know')
})

test_that("as.hclust gives R's hclust merges, heights and cuts", {
  # R's own hclust on the same Euclidean distances is the independent check.
  linkages <- c(single = "single", complete = "complete", ward = "ward.D2")
  for (linkage in names(linkages)) {
    ours <- as.hclust(segment_hierarchical(USArrests, 2, 3, linkage = linkage, standardize = "z", threads = 1))
    theirs <- stats::hclust(dist(scale(USArrests) * sqrt(50 / 49)), method = linkages[[linkage]])
    expect_equal(ours$height, theirs$height, tolerance = 1e-12, label = linkage)
    for (k in 2:8) {
      crossed <- table(cutree(ours, k), cutree(theirs, k))
      expect_equal(sum(crossed > 0), k, label = paste(linkage, k))
    }
    expect_identical(sort(ours$order), seq_len(50L))
    expect_identical(ours$labels, rownames(USArrests))
  }
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(ours))
  expect_error(as.hclust(segment_kmeans(USArrests, 2, 2, threads = 1)), "needs a hierarchical result")
})

test_that("profile gives counts, means and standard deviations per segment on the original scale", {
  x <- data.frame(a = c(1, 3, 10, 14, 2), kind = c("p", "q", "q", "q", "p"),
                  row.names = c("r1", "r2", "r3", "r4", "r5"))
  fit <- segment_kmeans(x["a"], 2, 2, standardize = "z", threads = 1)
  expect_identical(unname(fit$memberships$k2), c(1L, 1L, 2L, 2L, 1L))
  p <- profile(fit, 2, data = x)
  numeric <- p[p$variable == "a", ]
  expect_identical(numeric$segment, c("1", "2", "all"))
  expect_identical(numeric$count, c(3L, 2L, 5L))
  expect_equal(numeric$mean, c(2, 12, 6))
  expect_equal(numeric$sd, c(1, sqrt(8), sqrt(32.5)))
  levels <- p[p$variable == "kind", ]
  expect_identical(levels$level, c("p", "q", "p", "q", "p", "q"))
  expect_identical(levels$count, c(2L, 1L, 0L, 2L, 2L, 3L))
  expect_equal(levels$share, c(2 / 3, 1 / 3, 0, 1, 2 / 5, 3 / 5))
  expect_identical(profile(fit, 2)$mean, numeric$mean)
})

test_that("both plots draw", {
  fit <- segment_kmeans(USArrests, 2, 4, standardize = "z", threads = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(fit))
  expect_silent(plot(fit, type = "profiles", k = 3))
  expect_silent(plot(segment_hierarchical(USArrests, 2, 4, threads = 1)))
  expect_error(plot(fit, type = "profiles"), "k is needed")
})
