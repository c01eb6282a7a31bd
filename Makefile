# The two set-up commands: `make run` and `make test`. Both install what is
# missing first (scripts/install-deps), then build.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test run clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	scripts/run-app $(BUILD)

clean:
	rm -rf $(BUILD)
