# Set-up commands for a fresh Debian machine (as root):
#   make run   installs, builds, runs the command-line tool on its embedded sample
#   make test  installs, builds a Release and an ASan+UBSan tree, runs CTest in both,
#              the tests of the process-wide locks in a ThreadSanitizer tree, and
#              the Windows tree's tests under Wine
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
WINDOWS := build/windows

.PHONY: deps release sanitize tsan windows run test memcheck package bench fuzz fuzz-run fuzz-coverage clean

deps:
	./scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=ON -DZV_BENCH=OFF
	cmake --build $(SANITIZE) -j $(JOBS)

# The library and the tests of its two process-wide locks (denoise channels,
# engine factory) under ThreadSanitizer.
tsan: deps
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON -DZV_BENCH=OFF
	cmake --build $(TSAN) -j $(JOBS)

# ZidOvave.dll for 32-bit Windows (mingw-w64), its import library and its
# tests, which run under Wine. The dependencies are cross-built once per set
# of versions (scripts/build-windows-deps.sh prints their prefix); a new
# prefix configures the tree afresh.
windows: deps
	prefix=$$(./scripts/build-windows-deps.sh $(JOBS)) && \
	  { grep -qsx "ZV_WINDOWS_DEPS:PATH=$$prefix" $(WINDOWS)/CMakeCache.txt || rm -f $(WINDOWS)/CMakeCache.txt; } && \
	  cmake -S . -B $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DZV_WINDOWS_DEPS=$$prefix
	cmake --build $(WINDOWS) -j $(JOBS)

run: release
	$(RELEASE)/tools/zidovave

test: release sanitize tsan windows
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	cd $(WINDOWS) && ctest --output-on-failure -j $(JOBS)

# The Release tests and corpus replays under valgrind's memcheck.
memcheck: release
	./scripts/memcheck.sh $(RELEASE) $(JOBS)

# build/release/{libzidovave1,libzidovave-dev,zidovave-tools}_<version>_amd64.deb:
# the shared library; header, .so link, pkg-config file and CMake package; the
# tool with its manual page (cmake/packaging.cmake)
package: release
	cd $(RELEASE) && cpack -G DEB

bench: release
	./bench/compare.sh $(RELEASE)

clean:
	rm -rf build

# libFuzzer targets (clang): build/fuzz/fuzz/fuzz_<name>
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS)

# One target on its corpus with the memory limits: make fuzz-run TARGET=fuzz_wav_oracle SECONDS=1800
fuzz-run: fuzz
	./scripts/fuzz-run.sh build/fuzz $(TARGET) $(SECONDS)

# Line coverage of the library's sources by all fuzz targets' corpora.
fuzz-coverage: deps
	CC=clang CXX=clang++ cmake -S . -B build/coverage -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_COVERAGE=ON -DZV_BENCH=OFF
	cmake --build build/coverage -j $(JOBS) --target fuzz_replays zidovave
	./scripts/fuzz-coverage.sh build/coverage
