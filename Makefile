# make demo: builds zolv and runs it on the bundled sample data (installs
#            only what the native build needs).
# make install PREFIX=DIR: builds zolv and installs it as DIR/bin/zolv.
# make test: installs what is missing, then builds and runs every test:
#            native, under AddressSanitizer/UBSan, the COM server under Wine,
#            the concurrent estimations under ThreadSanitizer, and each
#            libFuzzer target for 15 s (side by side).
# make fuzz [FUZZ_SECONDS=600] [FUZZ_WORKERS=1]: runs the fuzz targets longer.
# make r: builds the R package orvane (r/) and installs it into build/r-lib;
#         make test also runs its tests against zolv and R CMD check.

JOBS      ?= $(shell nproc)
NATIVE    := build/native
SANITIZE  := build/sanitize
WINDOWS   := build/windows
PREFIX    ?= /usr/local
TSAN      := build/tsan
FUZZ      := build/fuzz
FUZZ_SECONDS ?= 600
RPKG      := build/r-pkg
RLIB      := build/r-lib

.PHONY: all deps deps-native deps-r r r-check test-r install native sanitize windows tsan fuzz-build fuzz test test-native test-sanitize test-windows test-tsan test-fuzz demo bench clean

all: native

deps:
	@bash cmake/install-deps.sh all

deps-native:
	@bash cmake/install-deps.sh native

deps-r:
	@bash cmake/install-deps.sh r

define build_native
	cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(NATIVE) -j $(JOBS)
endef

native: deps
	$(build_native)

install: deps-native
	$(build_native)
	cmake --install $(NATIVE) --prefix $(PREFIX)

sanitize: deps
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON
	cmake --build $(SANITIZE) -j $(JOBS)

windows: deps
	cmake -S . -B $(WINDOWS) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS) -j $(JOBS)

test-native: native
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-sanitize: sanitize
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer: a small tree that builds and runs only the concurrency test.
tsan: deps
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS) --target concurrency_tests

test-tsan: tsan
	TSAN_OPTIONS=halt_on_error=1 $(TSAN)/concurrency_tests

# libFuzzer targets, built with clang. make fuzz runs each for FUZZ_SECONDS
# (FUZZ_WORKERS processes per target); make test runs each for a few seconds.
fuzz-build: deps
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DORVANE_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	tests/fuzz/run_fuzzers.sh $(FUZZ) $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	tests/fuzz/run_fuzzers.sh $(FUZZ) 15

test-windows: windows native
	tests/component/run_wine_tests.sh $(WINDOWS) $(NATIVE)

# The R package: its testthat tests against zolv of the native build, then
# R CMD check of the source tarball (which runs them once more, and the
# examples). Its repository is an empty local one, so that nothing is fetched.
r: deps-r
	r/build_package.sh $(JOBS)

r-check: r
	mkdir -p $(RPKG)/repository/src/contrib && : > $(RPKG)/repository/src/contrib/PACKAGES
	cd $(RPKG) && printf 'options(repos = c(local = "file://%s/repository"))\n' "$$PWD" > check.Rprofile && \
	  R_PROFILE_USER=$$PWD/check.Rprofile MAKEFLAGS=-j$(JOBS) R CMD check --no-manual \
	    orvane_$$(sed -n 's/^Version: *//p' ../../r/DESCRIPTION).tar.gz
	@! grep -E '^Status: .*(WARNING|ERROR)' $(RPKG)/orvane.Rcheck/00check.log

test-r: r native
	ORVANE_ZOLV=$(abspath $(NATIVE))/cli/zolv R_LIBS=$(abspath $(RLIB)) Rscript -e \
	  'testthat::test_dir("r/tests/testthat", package = "orvane", load_package = "installed", stop_on_failure = TRUE)'
	cd $$(mktemp -d) && sed -n '/^```r$$/,/^```$$/p' $(CURDIR)/README.md | sed '1d;$$d' | \
	  R_LIBS=$(abspath $(RLIB)) Rscript - >/dev/null
	ORVANE_ZOLV=$(abspath $(NATIVE))/cli/zolv $(MAKE) --no-print-directory r-check

test: test-native test-sanitize test-windows test-tsan test-fuzz test-r

demo: deps-native
	$(build_native)
	$(NATIVE)/cli/zolv kmeans examples/iris.csv --min-groups 2 --max-groups 5 --replications 10 --seed 7

bench: native
	@bash cmake/install-deps.sh bench
	$(NATIVE)/bench/orvane_bench

clean:
	rm -rf build
