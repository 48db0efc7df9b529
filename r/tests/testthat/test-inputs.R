# What the package refuses, and how it prepares what it takes.

test_that("bad inputs are refused with a message naming the argument and the value", {
  x <- USArrests[1:10, ]
  text <- data.frame(a = c(1, 2, 3), b = c("u", "v", "w"))
  holes <- data.frame(a = c(1, NA, 3, 4), b = c(1, 2, NA, 4))
  cases <- list(
    list(quote(segment_kmeans(list(1, 2))), "x must be a numeric matrix or a data frame"),
    list(quote(segment_kmeans(matrix("a", 3, 2))), "character matrix"),
    list(quote(segment_kmeans(x[0, ])), "x has no rows"),
    list(quote(segment_kmeans(text)), 'column "b" is not numeric \\(character\\)'),
    list(quote(segment_kmeans(holes)), '2 cases with a missing value, the first in column "a", row "2"'),
    list(quote(segment_kmeans(data.frame(a = c(1, Inf, 2)))), 'value Inf in column "a", row "2"'),
    list(quote(segment_kmeans(setNames(data.frame(1:3, 4:6), c("a", "a")))), 'two columns of x are named "a"'),
    list(quote(segment_kmeans(x, categorical = "z")), 'categorical names "z"'),
    list(quote(segment_kmeans(data.frame(a = 1:3, g = c("u", "v\tw", "u")), categorical = "g")),
         'a level of categorical column "g" holds a control character'),
    list(quote(segment_kmeans(x, min_groups = 0)), "min_groups must be a whole number in 1..100000, not 0"),
    list(quote(segment_kmeans(x, min_groups = 2.5)), "min_groups must be a whole number"),
    list(quote(segment_kmeans(x, 4, 3)), "max_groups 3 is below min_groups 4"),
    list(quote(segment_kmeans(x, replications = 0)), "replications must be a whole number at least 1, not 0"),
    list(quote(segment_kmeans(x, iterations = 1e6, replications = 1e4)), "above the limit of 2147483647"),
    list(quote(segment_kmeans(x, outlier_distance = 0.5)), "outlier_distance 0.5: use 0 \\(no outliers\\)"),
    list(quote(segment_kmeans(x, start = "best")), 'start must be one of "distance"'),
    list(quote(segment_kmeans(x, start = "user-case")), 'start = "user-case" needs user_starts'),
    list(quote(segment_kmeans(x, user_means = list())), 'user_means is used only with start = "user-means"'),
    list(quote(segment_kmeans(x, threads = -1)), "threads must be a whole number at least 0, not -1"),
    list(quote(segment_kmeans(x, standardize = "unit")), 'standardize must be one of "none", "z", "range"'),
    list(quote(segment_kmeans(x, missing = "impute")), 'missing must be one of "refuse", "drop", "mean"'),
    list(quote(segment_kmeans(x, verbose = NA)), "verbose must be TRUE or FALSE"),
    list(quote(segment_hierarchical(x, linkage = "median")), 'linkage must be one of "single"'),
    list(quote(segment_ensemble(x, 1, 3)), "min_groups 1: a consensus solution needs at least 2 groups"),
    list(quote(segment_ensemble(x, kmeans_runs = "3:random")), 'kmeans_runs "3:random": expected K:distance\\|hierarchical\\|density'),
    list(quote(segment_ensemble(x, hierarchical_runs = "0:single")), "the number of groups must be in 1..100000"),
    list(quote(segment_ensemble(x, kmeans_runs = "3:distance", custom_ensemble = matrix(1L, 10, 1))),
         "custom_ensemble replaces the base runs"),
    list(quote(segment_kmeans(x, 11, 12)), "No solution was estimated for 11..12 groups from 10 cases."),
    # The engines' own refusals come out with their text.
    list(quote(segment_kmeans(data.frame(a = c(1, 1e200, 3)))), "1e\\+200"),
    list(quote(segment_ensemble(x, custom_ensemble = matrix(c(rep(1L, 9), 0L), 10, 1))),
         "case 10 contains an invalid group id of '0'")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("missing values are dropped or filled with the variable's mean", {
  x <- USArrests
  x$Murder[c(3, 10)] <- NA
  dropped <- segment_kmeans(x, 2, 3, missing = "drop", threads = 1)
  complete <- segment_kmeans(x[-c(3, 10), ], 2, 3, threads = 1)
  expect_true(all(is.na(dropped$memberships[c(3, 10), ])))
  expect_equal(dropped$memberships[-c(3, 10), ], complete$memberships)
  expect_identical(dropped$means, complete$means)

  filled <- x
  filled$Murder[c(3, 10)] <- sum(x$Murder[-c(3, 10)]) / 48
  by_mean <- segment_kmeans(x, 2, 3, missing = "mean", threads = 1)
  expect_identical(by_mean$means, segment_kmeans(filled, 2, 3, threads = 1)$means)
  expect_equal(by_mean$preparation$fill[["Murder"]], sum(x$Murder[-c(3, 10)]) / 48)
})

test_that("a categorical column becomes one indicator per sorted level where it stood", {
  # Texts sort by their bytes; numbers, also as text, by value, "2" and "2.0" being one level.
  x <- data.frame(a = c(1, 2, 8, 9, 1.5, 8.5), region = c("west", "east", "west", "north", "east", "North"),
                  size = c("10", "2", "2.0", "10", "9", "2"), b = c(3, 4, 1, 0, 3.5, 0.5),
                  row.names = c("p", "q", "r", "s", "t", "u"))
  coded <- cbind(a = x$a, "region=North" = c(0, 0, 0, 0, 0, 1), "region=east" = c(0, 1, 0, 0, 1, 0),
                 "region=north" = c(0, 0, 0, 1, 0, 0), "region=west" = c(1, 0, 1, 0, 0, 0),
                 "size=2" = c(0, 1, 1, 0, 0, 1), "size=9" = c(0, 0, 0, 0, 1, 0), "size=10" = c(1, 0, 0, 1, 0, 0),
                 b = x$b)
  rownames(coded) <- rownames(x)
  fit <- segment_kmeans(x, 2, 3, categorical = c("region", "size"), standardize = "z", threads = 1)
  by_hand <- segment_kmeans(coded, 2, 3, standardize = "z", threads = 1)
  expect_identical(fit$variables, colnames(coded))
  expect_identical(fit$means, by_hand$means)
  expect_identical(fit$memberships, by_hand$memberships)
  expect_identical(rownames(fit$memberships), rownames(x))
  expect_error(segment_kmeans(data.frame(id = as.character(1:1001), v = 1:1001), categorical = "id"),
               'categorical column "id" has 1001 levels; at most 1000')
})
