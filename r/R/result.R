# The orvane_segmentation result: what the engine found, in R's terms.

.result <- function(engine, raw, input, parameters, call, threads) {
  solutions <- raw$solutions
  ks <- vapply(solutions, function(s) s$k, integer(1))
  # As in zolv, a run that estimated nothing is a failure, not an empty result.
  if (length(ks) == 0L) {
    cases <- sum(input$used)
    stop(sprintf("No solution was estimated for %d..%d groups from %d %s.", parameters$min_groups,
                 parameters$max_groups, cases, if (cases == 1L) "case" else "cases"), call. = FALSE)
  }
  keys <- as.character(ks)
  n <- length(input$labels)
  memberships <- lapply(solutions, function(s) {
    column <- rep(NA_integer_, n)
    column[input$used] <- s$memberships
    column
  })
  memberships <- as.data.frame(stats::setNames(memberships, paste0("k", ks)),
                               row.names = input$labels, optional = TRUE)
  means <- stats::setNames(lapply(solutions, function(s) {
    m <- s$means
    dimnames(m) <- list(as.character(seq_len(s$k)), input$variables)
    m
  }), keys)
  sizes <- stats::setNames(lapply(solutions, function(s) {
    tabulate(s$memberships[!is.na(s$memberships)], nbins = s$k)
  }), keys)

  result <- list(engine = engine, call = call, report = raw$report, ks = ks,
                 memberships = memberships, means = means, sizes = sizes,
                 labels = input$labels, used = input$used, variables = input$variables,
                 data = input$values, raw = input$raw, columns = input$frame, preparation = input$preparation,
                 parameters = parameters, seed = raw$seed)
  figures <- .replication_figures(engine, solutions)
  result$summary <- .summary_table(input$values, solutions, figures,
                                   if (is.null(raw$seed)) 0 else raw$seed, threads)
  result$summary$lowest_within_ss <- NA_real_
  result$summary$identical_replications <- NA
  if (engine == "kmeans") {
    # zolv's replications.csv, and its warnings about them.
    result$replications <- raw$records
    result$agreement <- stats::setNames(lapply(solutions, function(s) s$pairwise), keys)
    result$summary$lowest_within_ss <- vapply(solutions, function(s) s$lowest_within_ss, numeric(1))
    result$summary$identical_replications <- vapply(solutions, function(s) s$identical, logical(1))
    # zolv's texts, with the argument's name for its option.
    for (text in raw$warnings)
      warning(sub("--iterations N", "iterations = N", sub("^warning: ", "", text), fixed = TRUE), call. = FALSE)
  }
  if (engine == "hierarchical") result$merges <- as.data.frame(raw$merges)
  if (engine == "ensemble") {
    # zolv's replications.csv for the ensemble: the replications of each
    # consensus's first clustering step.
    result$replications <- do.call(rbind, lapply(solutions, function(s) {
      count <- length(s$steps$start)
      data.frame(k = rep(s$k, count), replication = seq_len(count), start = s$steps$start,
                 iterations = rep(NA_integer_, count), capped = rep(NA, count),
                 within_ss = s$steps$within_ss, score = s$steps$score, kept = s$steps$kept)
    }))
    ensemble <- raw$ensemble
    dimnames(ensemble) <- list(input$labels[input$used],
                               paste0("s", seq_len(ncol(ensemble)), ":", raw$ensemble_groups))
    result$ensemble <- ensemble
  }
  class(result) <- "orvane_segmentation"
  result
}

# Per solution: the reproducibility, the replications that found the kept
# solution (agreement 1 with it, itself included) and the number of
# replications; NA where a figure does not apply.
.replication_figures <- function(engine, solutions) {
  lapply(solutions, function(s) {
    if (engine == "kmeans") {
      list(reproducibility = s$reproducibility, agreeing = s$agreeing, replications = s$replications)
    } else if (engine == "ensemble") {
      list(reproducibility = s$reproducibility, agreeing = NA_integer_, replications = NA_integer_)
    } else {
      list(reproducibility = NA_real_, agreeing = NA_integer_, replications = NA_integer_)
    }
  })
}

# zolv's summary across the numbers of groups, on the data as analysed.
.summary_table <- function(values, solutions, figures, seed, threads) {
  q <- .orvane_quality(values, lapply(solutions, function(s) s$memberships),
                       vapply(solutions, function(s) s$k, integer(1)), seed, threads, TRUE)
  data.frame(k = vapply(solutions, function(s) s$k, integer(1)),
             reproducibility = vapply(figures, function(f) as.double(f$reproducibility), numeric(1)),
             agreeing_replications = vapply(figures, function(f) as.integer(f$agreeing), integer(1)),
             replications = vapply(figures, function(f) as.integer(f$replications), integer(1)),
             within_ss = q$within_ss, calinski_harabasz = q$calinski_harabasz,
             silhouette = q$silhouette, silhouette_cases = q$silhouette_cases,
             smallest_group = q$smallest_group, largest_group = q$largest_group)
}
