# The two front-door commands: `make run` exports the bundled demo acquisition, `make test` runs
# every test (native, address and thread sanitizers, 32-bit Windows under wine). Both install
# missing Debian packages first when run as root, and otherwise name the one command that would.

JOBS ?= $(shell nproc)

.PHONY: run test test-native test-asan test-tsan test-win32 build bench package packages clean

run: build
	scripts/run-demo.sh build/native

test: test-native test-asan test-tsan test-win32

build: packages
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

test-native: build
	ctest --preset native -j $(JOBS)

test-asan: packages
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: packages
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

test-win32: packages
	@if grep -q '"win32"' CMakePresets.json; then \
		cmake --preset win32 && \
		cmake --build --preset win32 -j $(JOBS) && \
		ctest --preset win32 -j $(JOBS); \
	else echo "no win32 preset yet"; fi

# The Debian package of the native build (the Windows zip: see the README).
package: build
	cd build/native && cpack -G DEB
	@ls build/native/package/msexport_*.deb

bench: build
	bench/whole_run.sh build/native

packages:
	@scripts/install-packages.sh

clean:
	rm -rf build
