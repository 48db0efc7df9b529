# The cases as the engines take them: the checks and the preparation that
# zolv applies to a data file, applied to a matrix or a data frame.

.choice <- function(name, value, choices) {
  if (!is.character(value) || length(value) != 1L || is.na(value) || !(value %in% choices))
    stop(sprintf("%s must be one of %s, not %s", name,
                 paste0('"', choices, '"', collapse = ", "), .shown(value)), call. = FALSE)
  value
}

.shown <- function(value) {
  if (is.null(value)) return("NULL")
  text <- paste(format(utils::head(value, 3L)), collapse = ", ")
  if (length(value) != 1L) text <- sprintf("c(%s%s)", text, if (length(value) > 3L) ", ..." else "")
  if (is.character(value) && length(value) == 1L && !is.na(value)) text <- sprintf('"%s"', value)
  text
}

# A whole number in low..high, as an integer.
.whole <- function(name, value, low, high = .Machine$integer.max) {
  ok <- is.numeric(value) && length(value) == 1L && !is.na(value) && is.finite(value) &&
    value == round(value) && value >= low && value <= high
  if (!ok) {
    range <- if (high == .Machine$integer.max) sprintf("at least %d", low) else sprintf("in %d..%d", low, high)
    stop(sprintf("%s must be a whole number %s, not %s", name, range, .shown(value)), call. = FALSE)
  }
  as.integer(value)
}

.flag <- function(name, value) {
  if (!is.logical(value) || length(value) != 1L || is.na(value))
    stop(sprintf("%s must be TRUE or FALSE, not %s", name, .shown(value)), call. = FALSE)
  value
}

.threads <- function(threads) if (is.null(threads)) 0L else .whole("threads", threads, 0L)

# The labels of the rows: the row names, else 1, 2, ...
.row_labels <- function(x) {
  labels <- rownames(x)
  if (is.null(labels)) labels <- as.character(seq_len(nrow(x)))
  enc2utf8(as.character(labels))
}

# The shortest of value's texts with 15, 16 and 17 significant digits that
# reads back as value.
.number_name <- function(value) {
  vapply(value, function(v) {
    if (is.na(v)) return(NA_character_)
    for (digits in 15:17) {
      text <- sprintf("%.*g", digits, v)
      if (as.numeric(text) == v) return(text)
    }
    text
  }, character(1), USE.NAMES = FALSE)
}

# The level of each case of a categorical column, as zolv reads the column
# from a file: NA (and empty text) is missing; when every value is a number
# the levels are numbers, ordered by value and named by their shortest text
# ("1" and "1.0" are one level), else texts ordered by their bytes.
.level_keys <- function(column) {
  if (is.numeric(column) && !is.factor(column)) {
    values <- as.numeric(column)
  } else {
    text <- enc2utf8(as.character(column))
    text[!is.na(text) & trimws(text) == ""] <- NA
    values <- suppressWarnings(as.numeric(text))
    if (any(is.na(values) & !is.na(text)))
      return(list(keys = text, levels = sort(unique(text[!is.na(text)]), method = "radix")))
  }
  levels <- sort(unique(values[!is.na(values)]))
  list(keys = .number_name(values), levels = .number_name(levels))
}

# The most levels a categorical column is coded into.
.max_levels <- 1000L

# Each categorical column replaced by one 0/1 indicator per level, named
# "VAR=LEVEL", where the column stood; coding holds the levels by column. A
# case with NA in the column has NA in each indicator. With coding given
# (new data for a fitted model), its levels are used and an unseen level is
# refused.
.code_columns <- function(frame, categorical, coding = NULL) {
  names <- names(frame)
  if (!is.null(categorical)) {
    if (!is.character(categorical) || anyNA(categorical))
      stop("categorical must name columns of x, as a character vector", call. = FALSE)
    unknown <- setdiff(categorical, names)
    if (length(unknown))
      stop(sprintf('categorical names "%s", which is not a column of x', unknown[1L]), call. = FALSE)
  }
  pieces <- list()
  fitted <- !is.null(coding)
  if (!fitted) coding <- list()
  for (name in names) {
    column <- frame[[name]]
    if (name %in% categorical) {
      coded <- .level_keys(column)
      text <- coded$keys
      levels <- if (fitted) coding[[name]] else coded$levels
      if (!fitted && length(levels) > .max_levels)
        stop(sprintf('categorical column "%s" has %d levels; at most %d are coded (is it an identifier or a numeric variable?)',
                     name, length(levels), .max_levels), call. = FALSE)
      control <- grepl("[[:cntrl:]]", levels)
      if (!fitted && any(control))
        stop(sprintf('a level of categorical column "%s" holds a control character, which a variable name cannot hold',
                     name), call. = FALSE)
      unseen <- setdiff(unique(text[!is.na(text)]), levels)
      if (length(unseen))
        stop(sprintf('column "%s" holds the level "%s", which the model does not know', name, unseen[1L]),
             call. = FALSE)
      block <- vapply(levels, function(level) as.numeric(text == level), numeric(length(text)))
      block <- matrix(block, nrow = length(text))
      colnames(block) <- paste0(name, "=", levels)
      if (!fitted) coding[[name]] <- levels
      pieces[[length(pieces) + 1L]] <- block
    } else {
      if (!is.numeric(column) || is.factor(column)) {
        kind <- if (is.factor(column)) "a factor" else class(column)[1L]
        stop(sprintf('column "%s" is not numeric (%s): name it in categorical = or leave it out of x',
                     name, kind), call. = FALSE)
      }
      block <- matrix(as.numeric(column), ncol = 1L, dimnames = list(NULL, name))
      pieces[[length(pieces) + 1L]] <- block
    }
  }
  values <- do.call(cbind, pieces)
  list(values = values, coding = coding)
}

# Checks the variable names as zolv checks a header: present, unique, free
# of control characters.
.check_names <- function(names) {
  if (any(is.na(names) | names == ""))
    stop(sprintf("column %d of x has no name", which(is.na(names) | names == "")[1L]), call. = FALSE)
  control <- grepl("[[:cntrl:]]", names)
  if (any(control))
    stop(sprintf("the name of column %d of x holds a control character", which(control)[1L]), call. = FALSE)
  repeated <- duplicated(names)
  if (any(repeated))
    stop(sprintf('two columns of x are named "%s"', names[repeated][1L]), call. = FALSE)
}

# x as the engines take it: list(values (the cases analysed, prepared),
# labels (of every row of x), used (which rows are analysed), variables,
# raw (the analysed rows, coded, before filling and standardisation), frame
# (the columns of x, numeric ones filled in with missing = "mean") and
# preparation (method, center, scale, fill, coding, categorical, missing)).
.prepare <- function(x, standardize, missing, categorical) {
  standardize <- .choice("standardize", standardize, c("none", "z", "range"))
  missing <- .choice("missing", missing, c("refuse", "drop", "mean"))
  if (is.matrix(x)) {
    if (!is.numeric(x) && is.null(categorical))
      stop(sprintf("x is a %s matrix: the variables must be numeric", typeof(x)), call. = FALSE)
    if (is.null(colnames(x))) colnames(x) <- paste0("V", seq_len(ncol(x)))
    labels <- .row_labels(x)
    frame <- as.data.frame(x, stringsAsFactors = FALSE, optional = TRUE)
    names(frame) <- colnames(x)
  } else if (is.data.frame(x)) {
    labels <- .row_labels(x)
    frame <- x
  } else {
    stop(sprintf("x must be a numeric matrix or a data frame, not %s", class(x)[1L]), call. = FALSE)
  }
  if (nrow(frame) == 0L) stop("x has no rows: there is no case to analyse", call. = FALSE)
  if (ncol(frame) == 0L) stop("x has no columns: there is no variable to analyse", call. = FALSE)
  names(frame) <- enc2utf8(names(frame))
  .check_names(names(frame))
  if (anyDuplicated(labels))
    stop(sprintf('two rows of x are labelled "%s"', labels[duplicated(labels)][1L]), call. = FALSE)
  coded <- .code_columns(frame, categorical)
  values <- coded$values
  .check_names(colnames(values))
  infinite <- which(is.infinite(values), arr.ind = TRUE)
  if (nrow(infinite))
    stop(sprintf('the value %s in column "%s", row "%s", is not a finite number',
                 values[infinite[1L, , drop = FALSE]], colnames(values)[infinite[1L, 2L]],
                 labels[infinite[1L, 1L]]), call. = FALSE)
  incomplete <- !stats::complete.cases(values)
  used <- rep(TRUE, nrow(values))
  fill <- NULL
  if (any(incomplete)) {
    if (missing == "refuse") {
      first <- which(is.na(values), arr.ind = TRUE)
      first <- first[order(first[, 1L], first[, 2L]), , drop = FALSE][1L, ]
      stop(sprintf(paste0('%d case%s with a missing value, the first in column "%s", row "%s": ',
                          'use missing = "drop" to leave them out or missing = "mean" to fill them in'),
                   sum(incomplete), if (sum(incomplete) == 1L) "" else "s",
                   colnames(values)[first[2L]], labels[first[1L]]), call. = FALSE)
    }
    if (missing == "drop") {
      used <- !incomplete
      if (!any(used)) stop("every case of x has a missing value: there is no case to analyse", call. = FALSE)
    }
  }
  raw <- values[used, , drop = FALSE]
  analysed <- raw
  if (missing == "mean") {
    filled <- .orvane_fill_means(raw)
    empty <- which(is.na(filled$fill))
    if (length(empty))
      stop(sprintf('column "%s" has no value to take the mean of', colnames(raw)[empty[1L]]), call. = FALSE)
    analysed <- filled$values
    fill <- stats::setNames(filled$fill, colnames(raw))
    # The profiles describe the values as analysed, filled in (as zolv's do).
    for (name in intersect(names(frame), colnames(raw)))
      frame[[name]][used & is.na(frame[[name]])] <- fill[[name]]
  }
  method <- match(standardize, c("none", "z", "range")) - 1L
  scaled <- .orvane_standardize(analysed, method)
  prepared <- scaled$values
  dimnames(prepared) <- list(labels[used], colnames(raw))
  list(values = prepared, labels = labels, used = used, variables = colnames(raw), raw = raw,
       frame = frame,
       preparation = list(method = standardize,
                          center = stats::setNames(scaled$center, colnames(raw)),
                          scale = stats::setNames(scaled$scale, colnames(raw)),
                          fill = fill, coding = coded$coding, categorical = categorical,
                          missing = missing, columns = names(frame)))
}
