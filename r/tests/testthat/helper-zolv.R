# zolv from the build tree (ORVANE_ZOLV, set by make test); the comparisons
# with it are skipped where it is not given, as under R CMD check.
zolv_path <- function() {
  path <- Sys.getenv("ORVANE_ZOLV")
  if (!nzchar(path) || !file.exists(path)) skip("ORVANE_ZOLV does not name zolv")
  path
}

# Runs zolv SUBCOMMAND on data written by write.csv and answers its result
# files as text (the numbers as zolv printed them, %.17g) and its report.
# side: side files by name (data frames written by write.csv without row
# names), each named in args by "@NAME". labels = FALSE writes the data
# without its row names and reads it with --no-id (cases 1, 2, ...).
run_zolv <- function(subcommand, data, args, side = list(), labels = TRUE) {
  dir <- tempfile("zolv")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (name in names(side)) {
    path <- file.path(dir, paste0(name, ".csv"))
    write.csv(side[[name]], path, row.names = FALSE)
    args[args == paste0("@", name)] <- path
  }
  csv <- file.path(dir, "data.csv")
  write.csv(data, csv, row.names = labels)
  if (!labels) args <- c("--no-id", args)
  out <- file.path(dir, "out")
  report <- file.path(dir, "report.txt")
  status <- system2(zolv_path(), c(subcommand, shQuote(csv), args, "--out", shQuote(out),
                                   "--report", shQuote(report), "--quiet"),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop(sprintf("zolv %s failed with status %d", subcommand, status))
  read <- function(name) read.csv(file.path(out, name), colClasses = "character", check.names = FALSE)
  list(memberships = read("memberships.csv"), means = read("means.csv"),
       summary = read("summary.csv"),
       profiles = read("profiles.csv"),
       treecut = if (file.exists(file.path(out, "treecut.csv"))) read("treecut.csv"),
       replications = if (file.exists(file.path(out, "replications.csv"))) read("replications.csv"), report = paste(readLines(report, encoding = "UTF-8"), collapse = "\n"))
}

# The report's lines apart from those that read the clock.
without_clock <- function(report) {
  lines <- strsplit(report, "\n", fixed = TRUE)[[1]]
  lines[!grepl("Computation (", lines, fixed = TRUE) & !grepl("elapsed time", lines, fixed = TRUE)]
}

# A result's means as zolv's means.csv rows, each number as %.17g text.
means_as_text <- function(fit) {
  rows <- lapply(names(fit$means), function(key) {
    m <- fit$means[[key]]
    cbind(k = key, group = as.character(seq_len(nrow(m))), size = as.character(fit$sizes[[key]]),
          matrix(sprintf("%.17g", m), nrow = nrow(m), dimnames = list(NULL, colnames(m))))
  })
  as.data.frame(do.call(rbind, rows), stringsAsFactors = FALSE, check.names = FALSE)
}
