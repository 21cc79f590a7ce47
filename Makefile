# make run   - install what is missing, build the interface and the program, open the window
# make test  - the same set-up, then every test
# make package - the Debian package, in build/release/talvane_VERSION_ARCH.deb
SHELL := /bin/bash
BUILD := build/release
ASAN_BUILD := build/asan
WINDOWS_BUILD := build/windows
ARTIFACTS := $(CURDIR)/build/artifacts
# Tests keep their keys, page storage and caches away from the user's own folders.
TEST_ENV := XDG_DATA_HOME=$(CURDIR)/build/test-home/data XDG_CACHE_HOME=$(CURDIR)/build/test-home/cache

.PHONY: all setup frontend build run package test test-cpp test-asan test-frontend test-package \
  fuzz-smoke fuzz bench format lint clean windows test-windows

all: build

setup:
	@scripts/setup.sh

frontend: setup
	cd frontend && npm run build

# What users run is built with Debian's hardening flags: stack protector,
# FORTIFY, RELRO and BIND_NOW (PIE is the compiler's default).
HARDENING := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

build: frontend
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$$($(HARDENING) CPPFLAGS) $$($(HARDENING) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENING) LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$($(HARDENING) LDFLAGS)"
	cmake --build $(BUILD)

run: build
	$(BUILD)/backend/talvane

package: $(if $(BUILT),,build)
	cmake --build $(BUILD) --target package

# The tests run in order in a make of their own, told the build is made
# (BUILT=1) so that it does not set up and build the interface and the
# program a second time.
test: build
	$(MAKE) --no-print-directory BUILT=1 lint test-cpp test-asan fuzz-smoke test-frontend test-package test-windows

# Fails on unformatted C++ or TypeScript and on what ESLint finds; `make format` mends the first two.
lint:
	git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
	cd frontend && npm run format:check && npm run lint

# Unit, integration (FreeRADIUS, test bridge) and real-window tests.
test-cpp:
	mkdir -p $(ARTIFACTS)
	$(TEST_ENV) TALVANE_ARTIFACTS=$(ARTIFACTS) ctest --test-dir $(BUILD) --output-on-failure --timeout 900

# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVANE_GUI=OFF -DTALVANE_SANITIZE=ON
	cmake --build $(ASAN_BUILD)
	$(TEST_ENV) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure --timeout 900

# Vitest unit tests, then the browser tests twice: Playwright in Debian's chromium
# against the test bridge (and FreeRADIUS for the RADIUS screen), and the same
# tests in the real program's window under Xvfb through WebKitWebDriver.
test-frontend:
	cd frontend && npm run test:unit
	cd frontend && $(TEST_ENV) TALVANE_TESTBRIDGE=$(CURDIR)/$(BUILD)/tools/testbridge/talvane-testbridge \
	  TALVANE_RADIUS_TESTKIT=$(CURDIR)/$(BUILD)/tools/radiustestkit/talvane-radius-testkit \
	  TALVANE_ARTIFACTS=$(ARTIFACTS) npm run test:e2e
	cd frontend && $(TEST_ENV) TALVANE_E2E_TARGET=window TALVANE_WINDOW_BINARY=$(CURDIR)/$(BUILD)/backend/talvane \
	  TALVANE_TESTBRIDGE=$(CURDIR)/$(BUILD)/tools/testbridge/talvane-testbridge \
	  TALVANE_RADIUS_TESTKIT=$(CURDIR)/$(BUILD)/tools/radiustestkit/talvane-radius-testkit \
	  TALVANE_ARTIFACTS=$(ARTIFACTS)/window xvfb-run -a -s "-screen 0 1920x1080x24" npm run test:e2e

# The package: lintian, its files, and the installed program run by an
# unprivileged user from a scratch root (dpkg-deb -x).
test-package: package
	mkdir -p $(ARTIFACTS)
	TALVANE_ARTIFACTS=$(ARTIFACTS) xvfb-run -a -s "-screen 0 1920x1080x24" \
	  python3 tests/package/package_test.py --build $(BUILD)

# The Windows build, cross-built with mingw-w64 into $(WINDOWS_BUILD); its
# OpenSSL and libcurl are built once from Debian's sources into the user's
# cache folder (scripts/windows-deps.sh).
windows: $(if $(BUILT),,frontend)
	set -o pipefail; deps=$$(scripts/windows-deps.sh | tail -n 1) && \
	  cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake -DTALVANE_WINDOWS_DEPS=$$deps
	cmake --build $(WINDOWS_BUILD)

# The cross-built unit tests under wine, the lab FreeRADIUS beside them from
# the Linux build.
test-windows: windows $(if $(BUILT),,build)
	scripts/wine-tests.sh $(WINDOWS_BUILD) $(BUILD)

fuzz-smoke:
	scripts/fuzz.sh 20

fuzz: setup
	scripts/fuzz.sh 300

bench: frontend
	scripts/bench.sh

format:
	git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format -i
	cd frontend && npm run format

clean:
	rm -rf build frontend/dist
