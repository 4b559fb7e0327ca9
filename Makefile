# Kelvane: `make run` sets up, builds and starts the game; `make test` sets up,
# builds and runs every test headless (each display test on an Xvfb of its own).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
ARGS       ?=

.PHONY: all deps configure build run test test-unit test-asan clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/game/kelvane $(ARGS)

# Every test: the unit tests, then the end-to-end ones (the whole game as a child),
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each test that needs a display starts a virtual X server (Xvfb) of its own, so
# tests never share a screen and all can run at once; none is retried, so a test
# that fails on a busy machine fails the run. Under CI=true a test that needs a
# display and finds none fails instead of skipping.
E2E_JOBS  ?= $(JOBS)

test: build test-asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -LE e2e
	ctest --test-dir $(BUILD) --output-on-failure -j $(E2E_JOBS) --timeout 600 -L e2e
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -LE e2e

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE e2e

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
