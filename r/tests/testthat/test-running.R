# The estimation as it runs: the report on the console, and R's interrupt.

test_that("verbose streams the report to the console as the engine sends it", {
  shown <- capture.output(fit <- segment_hierarchical(USArrests, 2, 3, verbose = TRUE, threads = 1))
  expect_identical(paste(shown, collapse = "\n"), sub("\n$", "", fit$report))
  expect_silent(segment_hierarchical(USArrests, 2, 3, threads = 1))
})

test_that("a user interrupt stops the estimation at its next check and leaves R usable", {
  skip_on_os("windows")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  library_path <- dirname(system.file(package = "orvane"))
  writeLines(c(
    sprintf("library(orvane, lib.loc = %s)", deparse(library_path)),
    "set.seed(1); x <- matrix(rnorm(200000 * 4), ncol = 4)",
    "system(sprintf('(sleep 1; kill -INT %d) >/dev/null 2>&1 &', Sys.getpid()))",
    "started <- Sys.time()",
    "answer <- tryCatch(segment_kmeans(x, 2, 40, replications = 50, threads = 1),",
    "                   interrupt = function(e) 'interrupted')",
    "cat(if (is.character(answer)) answer else 'finished', as.numeric(Sys.time() - started, units = 'secs'), '\\n')",
    "cat('afterwards', nrow(segment_kmeans(USArrests, 2, 3, threads = 1)$summary), '\\n')"), script)
  output <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = TRUE, stderr = TRUE)
  stopped <- strsplit(grep("^(interrupted|finished)", output, value = TRUE), " ")[[1]]
  expect_identical(stopped[1], "interrupted")
  # The whole estimation takes far longer; it stops within a poll of the interrupt.
  expect_lt(as.numeric(stopped[2]), 3)
  expect_true("afterwards 2 " %in% output)
})
