# Wraps the CMake presets and CTest: `make run` and `make test` install what is missing first.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Our own sources, for clang-format.
FORMAT_FILES = $(shell git ls-files -- '*.cpp' '*.h')

.PHONY: all deps build run test sanitize fuzz bench bench-startup bench-step bench-summary bench-fits install deb format format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	./build/zelqor

test: build
	ctest --preset default -j $(JOBS)

sanitize: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Runs each fuzz target for FUZZ_SECONDS (default 60) with clang's libFuzzer and sanitizers.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

# Benchmarks in a Release build, each with its ratio to the reference in the same run.
BENCH_TARGETS = zelqor bench_startup zelqor_bench zelqor_bench_procedures zelqor_bench_statistics zelqor_fitbench bench_plainwindow bench_barewindow bench_designmemory
bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target $(BENCH_TARGETS)
	./build-release/bench/zelqor_bench
	./build-release/bench/bench_designmemory
	./build-release/bench/zelqor_bench_procedures
	./build-release/bench/zelqor_bench_statistics
	./build-release/bench/zelqor_fitbench

# Instructions from launch to the first frame and to idle (callgrind, under its own Xvfb), and the
# peak resident memory, against a plain Qt window with the same controls in the same fonts; the
# first frame also against a bare window with the two figures; and the observer's display against a
# plain full-screen window with its instruction text.
bench-startup: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target $(BENCH_TARGETS)
	bash scripts/bench-startup.sh build-release

# Instructions per step end to end (held ↑, ↑↓ at 10 and 390, the observer's display) on Xvfb under
# callgrind, less idle runs, each against the bare window under the same keys; then the latency from
# a key to the screen (XTest and the X server's damage, without valgrind) against the bare window.
bench-step: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target zelqor bench_barewindow bench_keylatency
	bash scripts/bench-step.sh build-release

# zelqor-summary against an awk program and DuckDB (all cores and one thread) doing the same
# grouping, and wc -l, on generated results files up to ten million rows: time and peak memory,
# and that all give the same groups; then the fits of 25,000 groups against R's glm in the same
# run (as make bench-fits).
bench-summary: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target zelqor-summary bench_summaryinput bench_fitgroups
	bash scripts/bench-summary.sh build-release
	bash scripts/bench-fits.sh build-release

# The psychometric fits of 25,000 groups against R's glm on the same groups (when R is installed),
# each timed in the same run, with their fits compared; then the bootstrap's coverage of the true
# PSE in 1,000 simulated data sets.
bench-fits: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target bench_fitgroups bench_fitcoverage
	bash scripts/bench-fits.sh build-release
	./build-release/bench/bench_fitcoverage

# Installs into PREFIX (default /usr/local); use sudo for a system prefix.
install: build
	cmake --install build --prefix $(PREFIX)

# Builds zelqor_<version>_<arch>.deb in build/.
deb: build
	cd build && cpack -G DEB

format:
	@clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run -Werror $(FORMAT_FILES)

clean:
	rm -rf build build-asan build-release build-fuzz
