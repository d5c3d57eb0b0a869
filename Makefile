# Set-up commands for a fresh Debian machine (as root):
#   make run   installs, builds, runs the command-line tool on its embedded sample
#   make test  installs, builds a Release and an ASan+UBSan tree, runs CTest in both
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize

.PHONY: deps release sanitize run test package bench fuzz clean

deps:
	./scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=ON -DZV_BENCH=OFF
	cmake --build $(SANITIZE) -j $(JOBS)

run: release
	$(RELEASE)/tools/zidovave

test: release sanitize
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

# build/release/zidovave_<version>_amd64.deb: library, header, tool, pkg-config
# file and CMake package; dependencies from dpkg-shlibdeps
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
