# The set-up commands: `make run` and `make test`. Both install what is
# missing first (scripts/install-deps), then build. `make fuzz` builds the
# fuzz targets (fuzz/) and runs each for FUZZ_SECONDS.
BUILD ?= build
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: deps build fuzz-build fuzz test run clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_FUZZ_BUILD_DIR=$(abspath $(FUZZ_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer; only
# the targets and what they use are built.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTESSARY_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	scripts/fuzz run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The tests include one run of every fuzz target over its seeds.
test: build fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	scripts/run-app $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
