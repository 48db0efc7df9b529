# The estimation as it runs: the report on the console, and R's interrupt.

test_that("verbose streams the report to the console as the engine sends it", {
  shown <- capture.output(fit <- segment_hierarchical(USArrests, 2, 3, verbose = TRUE, threads = 1))
  expect_identical(paste(shown, collapse = "\n"), sub("\n$", "", fit$report))
  expect_silent(segment_hierarchical(USArrests, 2, 3, threads = 1))
})

test_that("replications stopped at the cap and an unmet group size are warned of", {
  expect_warning(segment_kmeans(USArrests, 2, 3, iterations = 1, threads = 1),
                 "20 of 20 replications stopped at the iteration cap \\(1\\) without converging, for k = 2, 3; iterations = N raises the cap")
  expect_warning(segment_kmeans(USArrests, 2, 3, min_group_size = 40, threads = 1),
                 "no replication reached the minimum group size \\(40\\) for k = 2, 3")
})

test_that("a user interrupt stops each engine at its next check and leaves R usable", {
  skip_on_os("windows")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  library_path <- dirname(system.file(package = "orvane"))
  # Each estimation would take far longer than the second after which the
  # process interrupts itself.
  writeLines(c(
    sprintf("library(orvane, lib.loc = %s)", deparse(library_path)),
    "set.seed(1); x <- matrix(rnorm(200000 * 4), ncol = 4)",
    "runs <- list(kmeans = function() segment_kmeans(x, 2, 40, replications = 50, threads = 1),",
    "             hierarchical = function() segment_hierarchical(x[1:100000, ], 2, 4, threads = 1),",
    "             ensemble = function() segment_ensemble(x, 2, 30, threads = 1))",
    "for (name in names(runs)) {",
    "  system(sprintf('(sleep 1; kill -INT %d) >/dev/null 2>&1 &', Sys.getpid()))",
    "  started <- Sys.time()",
    "  answer <- tryCatch(runs[[name]](), interrupt = function(e) 'interrupted')",
    "  cat(name, if (is.character(answer)) answer else 'finished', as.numeric(Sys.time() - started, units = 'secs'), '\\n')",
    "}",
    "cat('afterwards', nrow(segment_kmeans(USArrests, 2, 3, threads = 1)$summary), '\\n')"), script)
  output <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = TRUE, stderr = TRUE)
  for (name in c("kmeans", "hierarchical", "ensemble")) {
    stopped <- strsplit(grep(paste0("^", name, " "), output, value = TRUE), " ")[[1]]
    expect_identical(stopped[2], "interrupted", label = name)
    expect_lt(as.numeric(stopped[3]), 3, label = name)
  }
  expect_true("afterwards 2 " %in% output)
})
