# Wraps the CMake presets and CTest: `make run` and `make test` install what is missing first.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Our own sources, for clang-format.
FORMAT_FILES = $(shell git ls-files -- '*.cpp' '*.h')

.PHONY: all deps build run test sanitize install deb format format-check clean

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
	rm -rf build build-asan build-release
