# print, summary, plot, predict, profile and as.hclust for orvane_segmentation.

.engine_title <- c(kmeans = "k-means", hierarchical = "hierarchical", ensemble = "ensemble")

print.orvane_segmentation <- function(x, ...) {
  cat(sprintf("Orvane %s segmentation of %d cases (%d analysed) on %d variables\n",
              .engine_title[[x$engine]], length(x$labels), sum(x$used), length(x$variables)))
  cat(sprintf("Solutions for %s groups; sizes:\n", paste(x$ks, collapse = ", ")))
  for (key in names(x$sizes)) cat(sprintf("  k = %s: %s\n", key, paste(x$sizes[[key]], collapse = " ")))
  cat("The engine's report is in $report; summary() shows the figures by k.\n")
  invisible(x)
}

summary.orvane_segmentation <- function(object, ...) {
  structure(list(engine = object$engine, table = object$summary,
                 cases = sum(object$used)), class = "summary.orvane_segmentation")
}

print.summary.orvane_segmentation <- function(x, digits = 4L, ...) {
  cat(sprintf("Summary across numbers of groups (%s, %d cases, on the data as analysed)\n",
              .engine_title[[x$engine]], x$cases))
  table <- x$table
  shown <- data.frame(k = table$k, check.names = FALSE)
  shown[["reproducibility %"]] <- round(100 * table$reproducibility, 1L)
  shown[["agreeing"]] <- ifelse(is.na(table$agreeing_replications), NA,
                                paste0(table$agreeing_replications, "/", table$replications))
  shown[["within SS"]] <- signif(table$within_ss, 6L)
  shown[["Calinski-Harabasz"]] <- round(table$calinski_harabasz, 2L)
  shown[["silhouette"]] <- round(table$silhouette, digits)
  shown[["smallest"]] <- table$smallest_group
  shown[["largest"]] <- table$largest_group
  print(shown, row.names = FALSE, na.print = "-")
  invisible(x)
}

# The key of k among the solutions, or an error naming the ones there are.
.solution_key <- function(object, k) {
  if (missing(k) || is.null(k)) {
    if (length(object$ks) == 1L) return(as.character(object$ks))
    stop(sprintf("k is needed: the result holds solutions for k = %s", paste(object$ks, collapse = ", ")),
         call. = FALSE)
  }
  if (!is.numeric(k) || length(k) != 1L || !(k %in% object$ks))
    stop(sprintf("k = %s: the result holds solutions for k = %s", .shown(k),
                 paste(object$ks, collapse = ", ")), call. = FALSE)
  as.character(k)
}

plot.orvane_segmentation <- function(x, y, type = c("reproducibility", "profiles"), k = NULL, ...) {
  type <- match.arg(type)
  if (type == "reproducibility") {
    table <- x$summary
    old <- par(mar = c(4.5, 4.5, 2, 4.5))
    on.exit(par(old))
    reproducible <- !all(is.na(table$reproducibility))
    if (reproducible) {
      plot(table$k, 100 * table$reproducibility, type = "b", pch = 19, xaxt = "n",
           xlab = "Number of groups", ylab = "Reproducibility (%)", main = "", ...)
      axis(1L, at = table$k)
      par(new = TRUE)
    }
    plot(table$k, table$within_ss, type = "b", pch = 17, lty = 2, col = "firebrick",
         axes = !reproducible, xlab = if (reproducible) "" else "Number of groups",
         ylab = if (reproducible) "" else "Within-group SS", ...)
    if (reproducible) {
      axis(4L, col.axis = "firebrick")
      mtext("Within-group SS", side = 4L, line = 3, col = "firebrick")
      legend("topright", legend = c("reproducibility", "within-group SS"), pch = c(19, 17),
             lty = c(1, 2), col = c("black", "firebrick"), bty = "n")
    }
  } else {
    key <- .solution_key(x, k)
    # The group means in standard deviations from the mean of all cases.
    centre <- colMeans(x$data)
    spread <- apply(x$data, 2L, stats::sd)
    spread[!(spread > 0)] <- 1
    profiles <- sweep(sweep(x$means[[key]], 2L, centre), 2L, spread, "/")
    colours <- hcl.colors(nrow(profiles), "Dark 3")
    matplot(t(profiles), type = "b", pch = 19, lty = 1, col = colours, xaxt = "n",
            xlab = "", ylab = "Group mean (SD from the mean of all cases)",
            main = sprintf("Profiles of the %s groups", key), ...)
    axis(1L, at = seq_along(x$variables), labels = x$variables, las = 2L)
    abline(h = 0, col = "grey")
    legend("topright", legend = paste("group", seq_len(nrow(profiles))), col = colours,
           lty = 1, pch = 19, bty = "n")
  }
  invisible(x)
}

# New cases prepared as the fitted data was: the same coding of categorical
# columns, filled with the fitted means when missing = "mean", standardised
# with the fitted centres and scales.
.prepare_new <- function(object, newdata) {
  p <- object$preparation
  if (is.matrix(newdata)) {
    if (is.null(colnames(newdata))) {
      if (ncol(newdata) != length(p$columns))
        stop(sprintf("newdata has %d columns and no names; the model has %d columns", ncol(newdata),
                     length(p$columns)), call. = FALSE)
      colnames(newdata) <- p$columns
    }
    frame <- as.data.frame(newdata, stringsAsFactors = FALSE, optional = TRUE)
    names(frame) <- colnames(newdata)
  } else if (is.data.frame(newdata)) {
    frame <- newdata
  } else {
    stop("newdata must be a matrix or a data frame", call. = FALSE)
  }
  absent <- setdiff(p$columns, names(frame))
  if (length(absent)) stop(sprintf('newdata has no column "%s"', absent[1L]), call. = FALSE)
  labels <- .row_labels(frame)
  coded <- .code_columns(frame[p$columns], p$categorical, p$coding)
  values <- coded$values[, object$variables, drop = FALSE]
  if (any(is.infinite(values))) stop("newdata holds a value that is not a finite number", call. = FALSE)
  if (anyNA(values)) {
    if (is.null(p$fill)) {
      first <- which(is.na(values), arr.ind = TRUE)[1L, ]
      stop(sprintf('newdata has a missing value in column "%s", row "%s"', colnames(values)[first[2L]],
                   labels[first[1L]]), call. = FALSE)
    }
    for (v in seq_len(ncol(values))) values[is.na(values[, v]), v] <- p$fill[[v]]
  }
  prepared <- sweep(sweep(values, 2L, p$center), 2L, p$scale, "/")
  dimnames(prepared) <- list(labels, object$variables)
  prepared
}

predict.orvane_segmentation <- function(object, newdata, k = NULL, ...) {
  if (missing(newdata)) {
    key <- .solution_key(object, k)
    return(stats::setNames(object$memberships[[paste0("k", key)]], object$labels))
  }
  key <- .solution_key(object, k)
  values <- .prepare_new(object, newdata)
  means <- object$means[[key]]
  nearest <- .orvane_nearest(values, means, as.integer(object$sizes[[key]]))
  if (nearest$unusable > 0L)
    stop(sprintf('row "%s" of newdata is so far from the group means that its distance cannot be represented',
                 rownames(values)[nearest$unusable]), call. = FALSE)
  stats::setNames(nearest$groups, rownames(values))
}

# The segment profile for k groups in the long form of zolv's profiles.csv:
# one row per segment (1..k and "all") and variable (and level, for a
# categorical variable), with count, share, mean and standard deviation
# (divisor n - 1) on the original scale. data: the data the result was
# fitted on, or other columns with a row for every case (descriptors).
profile.orvane_segmentation <- function(fitted, k = NULL, data = NULL, ...) {
  key <- .solution_key(fitted, k)
  groups <- fitted$memberships[[paste0("k", key)]]
  kk <- as.integer(key)
  if (is.null(data)) data <- fitted$columns
  if (is.matrix(data)) data <- as.data.frame(data, stringsAsFactors = FALSE, optional = TRUE)
  if (!is.data.frame(data) || nrow(data) != length(fitted$labels))
    stop(sprintf("data must have one row per case of the result (%d)", length(fitted$labels)),
         call. = FALSE)
  segments <- c(as.character(seq_len(kk)), "all")
  in_all <- fitted$used
  rows <- list()
  for (name in names(data)) {
    column <- data[[name]]
    if (is.numeric(column) && !is.factor(column) && !(name %in% fitted$preparation$categorical)) {
      moments <- .orvane_group_moments(matrix(as.double(column[in_all]), ncol = 1L), groups[in_all], kk)
      rows[[length(rows) + 1L]] <- data.frame(
        groups = kk, segment = segments, variable = name, level = NA_character_,
        count = moments$count[, 1L], share = NA_real_, mean = moments$mean[, 1L],
        sd = moments$sd[, 1L])
    } else {
      coded <- .level_keys(column[in_all])
      text <- coded$keys
      member <- groups[in_all]
      levels <- coded$levels
      for (level in levels) {
        at <- !is.na(text) & text == level
        counts <- c(vapply(seq_len(kk), function(g) sum(at & !is.na(member) & member == g), integer(1)),
                    sum(at))
        # The share of the segment's cases that have a value in the column.
        valued <- !is.na(text)
        totals <- c(vapply(seq_len(kk), function(g) sum(valued & !is.na(member) & member == g), integer(1)),
                    sum(valued))
        rows[[length(rows) + 1L]] <- data.frame(
          groups = kk, segment = segments, variable = name, level = level, count = counts,
          share = ifelse(totals > 0, counts / totals, NA_real_), mean = NA_real_, sd = NA_real_)
      }
    }
  }
  out <- do.call(rbind, rows)
  out <- out[order(match(out$segment, segments), seq_len(nrow(out))), , drop = FALSE]
  rownames(out) <- NULL
  out
}

as.hclust.orvane_segmentation <- function(x, ...) {
  if (x$engine != "hierarchical") stop("as.hclust needs a hierarchical result", call. = FALSE)
  m <- x$merges
  n <- nrow(m) + 1L
  # Ids below n are cases (R: -(id + 1)); id n + i is the cluster of row i (R: i + 1).
  to_r <- function(id) ifelse(id < n, -(id + 1L), id - n + 1L)
  merge <- cbind(to_r(m$first), to_r(m$second))
  storage.mode(merge) <- "integer"
  # The leaves from left to right: the last merge unfolded depth first.
  order <- integer(0)
  if (n > 1L) {
    stack <- nrow(merge)
    while (length(stack)) {
      top <- stack[length(stack)]
      stack <- stack[-length(stack)]
      if (top < 0L) {
        order <- c(order, -top)
      } else {
        stack <- c(stack, merge[top, 2L], merge[top, 1L])
      }
    }
  } else {
    order <- 1L
  }
  structure(list(merge = merge, height = m$distance, order = order,
                 labels = x$labels[x$used], method = x$parameters$linkage,
                 call = x$call, dist.method = "euclidean"), class = "hclust")
}
