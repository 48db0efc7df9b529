# segment_kmeans, segment_hierarchical and segment_ensemble: the engines run
# in process on R's thread, with zolv's parameters, defaults and rules.

.names_cache <- new.env(parent = emptyenv())

# The engines' names for starts and linkages, with their codes.
.engine_names <- function() {
  if (is.null(.names_cache$names)) .names_cache$names <- .orvane_names()
  .names_cache$names
}

.code_of <- function(argument, value, table) {
  .choice(argument, value, names(table))
  unname(table[[value]])
}

.groups_range <- function(min_groups, max_groups, low = 1L) {
  min_groups <- .whole("min_groups", min_groups, low, 100000L)
  max_groups <- .whole("max_groups", max_groups, 1L, 100000L)
  if (max_groups < min_groups)
    stop(sprintf("max_groups %d is below min_groups %d", max_groups, min_groups), call. = FALSE)
  c(min_groups, max_groups)
}

.seed <- function(seed) .whole("seed", seed, -.Machine$integer.max)

segment_kmeans <- function(x, min_groups = 2, max_groups = 6, replications = 10, iterations = 100,
                           min_group_size = 1, outlier_distance = 0, start = "distance", seed = 1,
                           threads = NULL, standardize = "none", missing = "refuse",
                           categorical = NULL, sorted_deviations = FALSE, tabulate_all = FALSE,
                           user_starts = NULL, user_means = NULL, keep = "reproducible",
                           verbose = FALSE) {
  range <- .groups_range(min_groups, max_groups)
  replications <- .whole("replications", replications, 1L)
  iterations <- .whole("iterations", iterations, 1L)
  work <- as.double(iterations) * replications * (range[2L] - range[1L] + 1)
  if (work > .Machine$integer.max)
    stop(sprintf("iterations x replications x (number of group counts) is %.0f, above the limit of %d",
                 work, .Machine$integer.max), call. = FALSE)
  min_group_size <- .whole("min_group_size", min_group_size, 0L)
  if (!is.numeric(outlier_distance) || length(outlier_distance) != 1L || is.na(outlier_distance) ||
      !(outlier_distance == 0 || (outlier_distance >= 1 && is.finite(outlier_distance))))
    stop(sprintf("outlier_distance %s: use 0 (no outliers) or a finite distance of at least 1",
                 .shown(outlier_distance)), call. = FALSE)
  start_code <- .code_of("start", start, .engine_names()$starts)
  keep <- .choice("keep", keep, c("reproducible", "lowest-ss"))
  seed <- .seed(seed)
  if (start == "user-case" && is.null(user_starts))
    stop('start = "user-case" needs user_starts', call. = FALSE)
  if (start == "user-means" && is.null(user_means))
    stop('start = "user-means" needs user_means', call. = FALSE)
  if (!is.null(user_starts) && start != "user-case")
    stop('user_starts is used only with start = "user-case"', call. = FALSE)
  if (!is.null(user_means) && start != "user-means")
    stop('user_means is used only with start = "user-means"', call. = FALSE)
  input <- .prepare(x, standardize, missing, categorical)
  starts <- .user_starts(user_starts, input, range)
  means <- .user_means(user_means, input, range)
  raw <- .orvane_kmeans(input$values, input$variables, range[1L], range[2L], replications,
                        iterations, min_group_size, as.double(outlier_distance), start_code, seed,
                        .flag("sorted_deviations", sorted_deviations),
                        .flag("tabulate_all", tabulate_all), starts, means, keep == "lowest-ss",
                        .threads(threads), .flag("verbose", verbose))
  parameters <- list(min_groups = range[1L], max_groups = range[2L], replications = replications,
                     iterations = iterations, min_group_size = min_group_size,
                     outlier_distance = outlier_distance, start = start, seed = seed, keep = keep)
  .result("kmeans", raw, input, parameters, match.call(), .threads(threads))
}

segment_hierarchical <- function(x, min_groups = 2, max_groups = 6, linkage = "average",
                                 threads = NULL, standardize = "none", missing = "refuse",
                                 categorical = NULL, sorted_deviations = FALSE,
                                 tabulate_all = FALSE, verbose = FALSE) {
  range <- .groups_range(min_groups, max_groups)
  # "centroid" is the name other libraries give the engine's average linkage
  # (the distance between the group means).
  linkages <- .engine_names()$linkages
  linkages <- c(linkages, centroid = linkages[["average"]])
  linkage_code <- .code_of("linkage", linkage, linkages)
  input <- .prepare(x, standardize, missing, categorical)
  raw <- .orvane_hierarchical(input$values, input$variables, range[1L], range[2L], linkage_code,
                              .flag("sorted_deviations", sorted_deviations),
                              .flag("tabulate_all", tabulate_all), .threads(threads),
                              .flag("verbose", verbose))
  parameters <- list(min_groups = range[1L], max_groups = range[2L], linkage = linkage)
  .result("hierarchical", raw, input, parameters, match.call(), .threads(threads))
}

segment_ensemble <- function(x, min_groups = 2, max_groups = 6, seed = 1, threads = NULL,
                             standardize = "none", missing = "refuse", categorical = NULL,
                             sorted_deviations = FALSE, tabulate_all = FALSE, verbose = FALSE,
                             kmeans_runs = NULL, hierarchical_runs = NULL,
                             custom_ensemble = NULL) {
  if (!is.numeric(min_groups) || length(min_groups) != 1L || is.na(min_groups) || min_groups < 2)
    stop(sprintf("min_groups %s: a consensus solution needs at least 2 groups", .shown(min_groups)),
         call. = FALSE)
  range <- .groups_range(min_groups, max_groups, 2L)
  seed <- .seed(seed)
  names <- .engine_names()
  kmeans <- .runs("kmeans_runs", kmeans_runs, names$run_starts)
  hierarchical <- .runs("hierarchical_runs", hierarchical_runs, names$linkages)
  if (is.null(custom_ensemble) && length(kmeans$k) + length(hierarchical$k) == 0L) {
    # zolv's default ensemble: k-means runs for every k from min_groups to
    # max_groups + 1 from each of the three starts, then average-linkage runs.
    ks <- range[1L]:min(range[2L] + 1, .Machine$integer.max)
    kmeans <- .runs("kmeans_runs", paste0(rep(ks, each = 3L), ":", c("distance", "hierarchical", "density")),
                    names$run_starts)
    hierarchical <- .runs("hierarchical_runs", paste0(ks, ":average"), names$linkages)
  }
  if (!is.null(custom_ensemble) && length(kmeans$k) + length(hierarchical$k) > 0L)
    stop("custom_ensemble replaces the base runs: give one or the other", call. = FALSE)
  input <- .prepare(x, standardize, missing, categorical)
  custom <- .custom_ensemble(custom_ensemble, input)
  raw <- .orvane_ensemble(input$values, input$variables, range[1L], range[2L], seed,
                          .flag("sorted_deviations", sorted_deviations),
                          .flag("tabulate_all", tabulate_all),
                          c(rep(0L, length(kmeans$k)), rep(1L, length(hierarchical$k))),
                          c(kmeans$k, hierarchical$k), c(kmeans$code, hierarchical$code),
                          custom$groups, custom$memberships, .threads(threads),
                          .flag("verbose", verbose))
  parameters <- list(min_groups = range[1L], max_groups = range[2L], seed = seed,
                     kmeans_runs = kmeans$text, hierarchical_runs = hierarchical$text)
  .result("ensemble", raw, input, parameters, match.call(), .threads(threads))
}

# Base runs as zolv's "K:NAME" texts, or a data frame with columns k and
# start (k-means) or linkage (hierarchical); in the order given.
.runs <- function(argument, runs, table) {
  if (is.null(runs)) return(list(k = integer(), code = integer(), text = character()))
  if (is.data.frame(runs)) {
    column <- if (argument == "kmeans_runs") "start" else "linkage"
    if (!all(c("k", column) %in% names(runs)))
      stop(sprintf("%s as a data frame needs the columns k and %s", argument, column), call. = FALSE)
    runs <- paste0(runs$k, ":", runs[[column]])
  }
  if (!is.character(runs) || anyNA(runs))
    stop(sprintf("%s must be texts \"K:NAME\" or a data frame", argument), call. = FALSE)
  form <- sprintf("expected K:%s", paste(names(table), collapse = "|"))
  parts <- regmatches(runs, regexec("^([0-9]+):(.*)$", runs))
  k <- integer(length(runs))
  code <- integer(length(runs))
  for (i in seq_along(runs)) {
    if (length(parts[[i]]) != 3L || !(parts[[i]][3L] %in% names(table)))
      stop(sprintf("%s %s: %s", argument, .shown(runs[i]), form), call. = FALSE)
    groups <- suppressWarnings(as.numeric(parts[[i]][2L]))
    if (groups < 1 || groups > 100000)
      stop(sprintf("%s %s: the number of groups must be in 1..100000", argument, .shown(runs[i])),
           call. = FALSE)
    k[i] <- as.integer(groups)
    code[i] <- table[[parts[[i]][3L]]]
  }
  list(k = k, code = code, text = runs)
}

# A custom ensemble: a matrix or data frame with one row per row of x and
# one column per solution, 1-based groups; for the cases analysed.
.custom_ensemble <- function(custom, input) {
  if (is.null(custom)) return(list(groups = NULL, memberships = NULL))
  custom <- as.matrix(custom)
  if (!is.numeric(custom) || nrow(custom) != length(input$used) || ncol(custom) < 1L)
    stop(sprintf("custom_ensemble must be a numeric matrix with one row per row of x (%d) and a column per solution",
                 length(input$used)), call. = FALSE)
  custom <- custom[input$used, , drop = FALSE]
  if (anyNA(custom) || any(custom != round(custom)))
    stop("custom_ensemble must hold whole 1-based group numbers, without NA", call. = FALSE)
  groups <- apply(custom, 2L, max)
  if (any(groups > nrow(custom)))
    stop(sprintf("solution %d of custom_ensemble has more groups than there are cases",
                 which(groups > nrow(custom))[1L]), call. = FALSE)
  storage.mode(custom) <- "integer"
  list(groups = as.integer(pmax(groups, 1L)), memberships = custom)
}

# User starts: a matrix (or data frame) with one row per row of x and one
# column per number of groups from min_groups to max_groups, 1-based groups
# (0: the case takes no part in that start).
.user_starts <- function(starts, input, range) {
  if (is.null(starts)) return(NULL)
  starts <- as.matrix(starts)
  count <- range[2L] - range[1L] + 1L
  if (!is.numeric(starts) || nrow(starts) != length(input$used) || ncol(starts) != count)
    stop(sprintf("user_starts must be a numeric matrix of %d rows (the rows of x) and %d columns (k = %d..%d)",
                 length(input$used), count, range[1L], range[2L]), call. = FALSE)
  starts <- starts[input$used, , drop = FALSE]
  if (anyNA(starts) || any(starts != round(starts)))
    stop("user_starts must hold whole group numbers, without NA", call. = FALSE)
  storage.mode(starts) <- "integer"
  starts
}

# User means: a list of k x V matrices, one per number of groups from
# min_groups to max_groups (named by k or in order), on the analysed scale.
.user_means <- function(means, input, range) {
  if (is.null(means)) return(NULL)
  ks <- range[1L]:range[2L]
  if (!is.list(means) || length(means) != length(ks))
    stop(sprintf("user_means must be a list of %d matrices, one for each k from %d to %d",
                 length(ks), range[1L], range[2L]), call. = FALSE)
  if (!is.null(names(means))) {
    if (!setequal(names(means), as.character(ks)))
      stop(sprintf("user_means must be named by k = %d..%d", range[1L], range[2L]), call. = FALSE)
    means <- means[as.character(ks)]
  }
  lapply(seq_along(ks), function(i) {
    m <- as.matrix(means[[i]])
    if (!is.numeric(m) || nrow(m) != ks[i] || ncol(m) != length(input$variables))
      stop(sprintf("user_means for k = %d must be a %d x %d numeric matrix", ks[i], ks[i],
                   length(input$variables)), call. = FALSE)
    storage.mode(m) <- "double"
    m
  })
}
