# The set-up commands: `make run` and `make test`. Both install what is
# missing first (scripts/install-deps), then build: `make run` only what
# building and running the app needs, and only the app; `make test`
# everything. `make install` (PREFIX, DESTDIR) and `make package` (a Debian
# package in $(BUILD)/package/) build the app and install or pack it.
# `make fuzz` builds the fuzz targets (fuzz/) and runs each for FUZZ_SECONDS.
# CMake generates for Ninja (GENERATOR); a build folder an earlier make set
# up with another generator is set up again (scripts/configure).
BUILD ?= build
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
MAKEFLAGS += --no-print-directory

GENERATOR ?= Ninja

CONFIGURE = scripts/configure $(BUILD) "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING
APP_TARGETS = --target tessary-tool tessary-invoke

.PHONY: deps build app fuzz-build fuzz test run install package clean

deps:
	@scripts/install-deps

build: deps
	@echo "make: configuring $(BUILD)/ (cmake)"
	@$(CONFIGURE) -DBUILD_TESTING=ON -DTESSARY_FUZZ_BUILD_DIR=$(abspath $(FUZZ_BUILD)) >/dev/null
	@echo "make: building the app and its tests (the page's Vite build, C++ with $(JOBS) jobs)"
	@cmake --build $(BUILD) -j $(JOBS)

# The app alone: no test targets, and no package only the tests need.
app:
	@scripts/install-deps --app
	@echo "make: configuring $(BUILD)/ without the tests (cmake)"
	@$(CONFIGURE) -DBUILD_TESTING=OFF >/dev/null
	@echo "make: building tessary-tool and tessary-invoke (the page's Vite build, C++ with $(JOBS) jobs)"
	@cmake --build $(BUILD) -j $(JOBS) $(APP_TARGETS)

# clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer; only
# the targets and what they use are built.
fuzz-build: deps
	@echo "make: building the fuzz targets in $(FUZZ_BUILD)/ (clang)"
	@scripts/configure $(FUZZ_BUILD) "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTESSARY_FUZZ=ON -DBUILD_TESTING=OFF --log-level=WARNING >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	scripts/fuzz run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The tests include one run of every fuzz target over its seeds, and the
# package installed into a fresh Debian root.
test: build fuzz-build
	@echo "make: running the tests (ctest)"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: app
	@echo "make: starting $(BUILD)/tessary-tool"
	@scripts/run-app $(BUILD)

install: app
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: app
	@echo "make: packing $(BUILD)/package/ (cpack, dpkg-shlibdeps)"
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
