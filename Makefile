# Kelvane: `make run` sets up, builds and starts the game; `make test` sets up,
# builds and runs every test headless (each display test on an Xvfb of its own).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
ARGS       ?=

.PHONY: all deps configure build run test test-unit test-asan clean fuzz fuzz-build fuzz-smoke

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
	$(MAKE) fuzz-smoke

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE e2e

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Fuzzing with libFuzzer (clang): every reader of outside bytes has a target in
# tests/fuzz. `make fuzz` builds them in $(FUZZ_BUILD) and runs each for FUZZ_SECONDS,
# FUZZ_JOBS at once, and stops at the first crash, leak, hang or runaway allocation,
# whose input is kept in $(FUZZ_BUILD)/fuzz/crashes/. `make fuzz-smoke` is the short run
# that `make test` (and so CI) ends with, on a fixed random seed so that it repeats.
FUZZ_BUILD         ?= build-fuzz
FUZZ_SECONDS       ?= 180
FUZZ_SMOKE_SECONDS ?= 15
FUZZ_JOBS          ?= 8

$(FUZZ_BUILD)/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_TESTS=OFF

fuzz-build: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

fuzz-smoke: fuzz-build
	FUZZ_SEED=1 tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Speed figures from one run, printed as ratios measured side by side (no test asserts
# them): 40-robot races headless with the default thread count and with one thread
# (BENCH_THREADS, the WOLK_OPTIONS text that pins it), one robot alone, the physics per
# bike-tick, and frame times of 1 against 40 riders at 800x600 under Xvfb.
.PHONY: bench
bench: build
	bash tools/bench.sh $(BUILD)
